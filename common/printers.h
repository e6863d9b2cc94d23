#pragma once
// Which printer the program prints on.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace mdlCommon {

// Makes the configured printer current: with an empty name this workstation's printer (the job
// program: the server printer), else the start-up default; a given name and bin take their
// place. A name is matched as the print system matches it (in any case); one that no installed
// printer has changes nothing. Bin 0 keeps the printer's own bin.
void SetPrinter(const QString& name = {}, qint16 bin = 0);

// The printer the user chose, made current (SetPrinter with no name: this workstation's printer,
// the job program's server printer, else the start-up default, with its bin) and returned on its
// own paper. Every print path begins here, whatever was printed before in the run. A printer the
// settings named that was not installed at start has given way to the default printer then.
// When no printer can take the job, nothing is made current, `why` names the printer and says
// what is wrong, and the result is null: the chosen (or default) printer is no longer installed,
// nothing is chosen and there is no default printer (unless the current printer writes into a
// file), or the printer does not accept jobs. No other printer is ever taken in its place.
QPrinter* ChosenPrinter(QString& why);
// The same; no printer throws RunError 482 with the reason.
QPrinter& ChosenPrinter();
// The same for a print command of a window: when no printer can take the job, a box says why and
// that nothing was printed, offers the program's Printer Setup when it has one, and the result
// is null.
QPrinter* PrinterForCommand();
// The program's Printer Setup, offered when there is no printer; unset where there is none.
std::function<void()>& PrinterSetupCommand();

// True when a page of the page-size code (" " letter, "G" legal, "A" A4) is longer than the paper
// of `printer`: the page is not of standard size there.
bool LongerThanPaper(const QString& sizeCode, const QPrinter& printer);

// Shows the printer dialog over `window`, preset to the current printer; with maxPage 0 it offers
// no page choice. On OK the chosen printer and bin become current, the pages and copies are put in
// the caller's variables, and the result is true. Cancel changes nothing and gives false.
bool GetPrinter(QWidget* window, qint16 maxPage, qint16& fromPage, qint16& toPage, qint16& copies);

} // namespace mdlCommon
