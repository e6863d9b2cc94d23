/*
 * Settles which printer a job goes to and makes it current. SetPrinter takes a name and bin from
 * the settings in g and selects them; ChosenPrinter checks the same choice first, then calls
 * SetPrinter and confirms the outcome. The throwing ChosenPrinter and PrinterForCommand build on
 * that check and differ in how they report a failure, by exception or by message box. GetPrinter
 * lets the user pick in a dialog instead.
 */
#include "common/printers.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "platform/ui/printer.h"

#include <QPageSize>
#include <QPrinter>
#include <QWidget>

namespace mdlCommon {
namespace {

constexpr qint32 kPrinterError = 482;

void selectBin(int bin)
{
    if (!ui::setPaperBin(bin))
        throw RunError(rt::InvalidCall, QString("The printer has no paper bin %1").arg(bin));
}

} // namespace

// A bin travels with its printer: when the configured name is empty, the default printer brings
// the default bin, and a given name replaces both, so the configured bin is not carried over to
// it.
void SetPrinter(const QString& name, qint16 bin)
{
    Procedure p("SetPrinter");
    p.run([&] {
        QString chosen = g.ClientPrinter.isEmpty() ? g.DefaultPrinter : g.ClientPrinter;
        int chosenBin = g.ClientPrinter.isEmpty() ? g.DefaultPaperBin : g.ClientPrinterBin;
        if (g.App.EXEName.toUpper() == "QVAIPF") {
            chosen = g.ServerPrinter.isEmpty() ? g.DefaultPrinter : g.ServerPrinter;
            chosenBin = g.ServerPrinter.isEmpty() ? g.DefaultPaperBin : g.ServerPrinterBin;
        }
        if (!name.isEmpty()) {
            chosen = name;
            chosenBin = bin;
        }
        // Leaves before the bin is touched; otherwise the bin would be set on the printer that
        // stayed current.
        if (!ui::selectPrinter(chosen))
            return;
        if (chosenBin != 0)
            selectBin(chosenBin);
    });
}

QPrinter* ChosenPrinter(QString& why)
{
    why.clear();
    const bool server = g.App.EXEName.toUpper() == "QVAIPF";
    const QString& configured = server ? g.ServerPrinter : g.ClientPrinter;
    const QString& missing = server ? g.ServerPrinterMissing : g.ClientPrinterMissing;
    const QString chosen = configured.isEmpty() ? g.DefaultPrinter : configured;
    // The reasons built from this end without a full stop, because PrinterForCommand adds one.
    const QString word = configured.isEmpty() ? "The default printer " : "The printer ";
    if (chosen.isEmpty()) {
        if (ui::printsToFile(ui::currentPrinter()))
            return &ui::currentPrinter();
        why = missing.isEmpty() ? QString("No printer is chosen, and this workstation has no default printer")
                                : "The printer " + missing + " is not installed, and this workstation has no default printer";
        return nullptr;
    }
    const QString installed = ui::installedPrinter(chosen);
    if (installed.isEmpty()) {
        why = word + chosen + " is no longer installed";
        return nullptr;
    }
    if (!ui::acceptsJobs(installed)) {
        why = word + chosen + " does not accept jobs";
        return nullptr;
    }
    // SetPrinter returns nothing, so the current name is compared afterwards, in its installed
    // spelling, as the setting may differ from that in case.
    SetPrinter();
    if (ui::currentPrinterName() != installed) {
        why = word + chosen + " could not be chosen";
        return nullptr;
    }
    return &ui::currentPrinter();
}

QPrinter& ChosenPrinter()
{
    QString why;
    QPrinter* printer = ChosenPrinter(why);
    if (!printer)
        throw RunError(kPrinterError, why);
    return *printer;
}

std::function<void()>& PrinterSetupCommand()
{
    static std::function<void()> command;
    static const bool resets = [] {
        // Runs only at a later reset, when `resets` is already initialized, so calling the
        // function from within its own reset is no re-entry.
        addProcessStateReset([] { PrinterSetupCommand() = nullptr; });
        return true;
    }();
    (void)resets;
    return command;
}

QPrinter* PrinterForCommand()
{
    QString why;
    QPrinter* printer = ChosenPrinter(why);
    if (printer)
        return printer;
    const std::function<void()>& setup = PrinterSetupCommand();
    QString text = why + ".\r\rNothing was printed.";
    if (!setup) {
        MsgBox(text, ui::vbOKOnly | ui::vbExclamation, "Print");
        return nullptr;
    }
    text += "\r\rDo you want to choose a printer in Printer Setup now?";
    if (MsgBox(text, ui::vbYesNo | ui::vbExclamation, "Print") == ui::vbYes)
        setup();
    // Null even after Printer Setup has run: the command prints nothing this time.
    return nullptr;
}

// Only heights are compared, in points, and a code other than "G" or "A" counts as letter. Legal
// on letter paper gives 1008 > 792 + 1, true; letter on A4 gives 792 > 842 + 1, false.
bool LongerThanPaper(const QString& sizeCode, const QPrinter& printer)
{
    const QPageSize page(sizeCode == "G" ? QPageSize::Legal : sizeCode == "A" ? QPageSize::A4 : QPageSize::Letter);
    const QPageSize paper = printer.pageLayout().pageSize();
    // A point's play: the same paper measured in millimetres and in inches.
    return page.size(QPageSize::Point).height() > paper.size(QPageSize::Point).height() + 1.0;
}

bool GetPrinter(QWidget* window, qint16 maxPage, qint16& fromPage, qint16& toPage, qint16& copies)
{
    bool result = false;
    Procedure p("GetPrinter");
    p.run([&] {
        ui::PrinterChoice initial;
        initial.printer = ui::currentPrinterName();
        initial.bin = ui::currentPaperBin();
        initial.minPage = 0;
        initial.maxPage = maxPage;
        initial.fromPage = 1;
        initial.toPage = maxPage;
        initial.copies = 1;
        ui::Box box;
        box.kind = ui::BoxKind::Printer;
        box.title = maxPage == 0 ? "Print Setup" : "Print";
        box.text = window ? window->windowTitle() : QString();
        const auto choice = ui::prompter().printer(box, initial);
        if (!choice)
            return;
        // The queue chosen there, as the print system takes its name.
        if (choice->printer != ui::currentPrinterName())
            ui::selectPrinter(choice->printer);
        fromPage = qint16(choice->fromPage);
        toPage = qint16(choice->toPage);
        copies = qint16(choice->copies);
        selectBin(choice->bin);
        // Set last, so a bin that selectBin refuses leaves the result false.
        result = true;
    });
    return result;
}

} // namespace mdlCommon
