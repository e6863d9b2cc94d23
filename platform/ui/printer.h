#pragma once
// The program's current printer: whatever is printed goes to it. Printers are the installed print
// queues (CUPS); a paper bin N is the printer's N-th paper source, 0 its own default.

#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace ui {

// The installed printers in the order the system lists them.
QStringList installedPrinters();
// The system's default printer; "" when there is none.
QString defaultPrinterName();

// The paper sources of an installed printer, in the order its driver lists them.
QStringList inputSlots(const QString& printer);

// A printer of its own on the named installed printer (the system's default for ""), on that
// printer's own paper: for a dialog whose changes must not reach the current printer.
std::unique_ptr<QPrinter> newPrinter(const QString& name);

// The current printer, created on first use on the system's default printer.
QPrinter& currentPrinter();
QString currentPrinterName();
// Makes the named installed printer current, on that printer's own paper; false (nothing
// changed) when it is not installed.
bool selectPrinter(const QString& name);
// The current printer's paper bin (0 = the printer's own) and setting it; a bin the printer does
// not have is refused with false.
int currentPaperBin();
bool setPaperBin(int bin);

// The paper bin chosen for a printer in the print dialog (its paper-source option); `otherwise`
// when none was chosen there.
int chosenPaperBin(QPrinter& printer, int otherwise);

} // namespace ui
