#pragma once
// The program's current printer: whatever is printed goes to it. Printers are the installed print
// queues (CUPS); a paper bin N is the printer's N-th paper source, 0 its own default.

#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QPrinter;

namespace ui {

// The installed printers in the order the system lists them.
QStringList installedPrinters();
// The installed printer a name stands for, as the print system matches names (without regard to
// the case of the letters A to Z): its name as installed; "" when no installed printer has the name.
QString installedPrinter(const QString& name);
// The system's default printer; "" when there is none.
QString defaultPrinterName();

// The paper sources of an installed printer, in the order its driver lists them.
QStringList inputSlots(const QString& printer);

// Whether the installed printer takes new jobs now (the print system's "accepting jobs"); false
// when it is not installed or the print system cannot tell.
bool acceptsJobs(const QString& name);

// A printer of its own on the named installed printer (installedPrinter; the system's default for ""), on that
// printer's own paper: for a dialog whose changes must not reach the current printer. With no
// such printer (not installed, no default) it stands on no queue and prints nowhere: no queue
// is ever taken in its place.
std::unique_ptr<QPrinter> newPrinter(const QString& name);

// The current printer, created on first use on the system's default printer (on no queue when
// there is none).
QPrinter& currentPrinter();
QString currentPrinterName();
// Makes the named installed printer current (the name matched as installedPrinter matches it),
// on that printer's own paper; false (nothing changed) when it is not installed.
bool selectPrinter(const QString& name);
// The current printer's paper bin (0 = the printer's own) and setting it; a bin the printer does
// not have is refused with false.
int currentPaperBin();
bool setPaperBin(int bin);

// True when `printer` writes into a file rather than to a queue.
bool printsToFile(const QPrinter& printer);
// True when `printer` has somewhere to print: a queue, or a file.
bool printsSomewhere(const QPrinter& printer);

// Ends the painter's document on `printer`, which hands it to the print system as one job. ""
// when the print system took the job (or the printer writes into a file), else why not, naming
// the printer.
QString endJob(QPainter& painter, QPrinter& printer);
// The same check for a document on `printer` that has just ended (in this thread).
QString jobRefusal(const QPrinter& printer);

// The paper bin chosen for a printer in the print dialog (its paper-source option); `otherwise`
// when none was chosen there.
int chosenPaperBin(QPrinter& printer, int otherwise);

} // namespace ui
