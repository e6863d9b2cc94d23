#include "common/printers.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "platform/ui/printer.h"

#include <QPageSize>
#include <QPrinter>
#include <QWidget>

namespace mdlCommon {
namespace {

void selectBin(int bin)
{
    if (!ui::setPaperBin(bin))
        throw RunError(rt::InvalidCall, QString("The printer has no paper bin %1").arg(bin));
}

} // namespace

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
        if (!ui::selectPrinter(chosen))
            return;
        if (chosenBin != 0)
            selectBin(chosenBin);
    });
}

QPrinter& ChosenPrinter()
{
    SetPrinter();
    return ui::currentPrinter();
}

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
        if (choice->printer.toUpper() != ui::currentPrinterName().toUpper())
            for (const QString& installed : ui::installedPrinters())
                if (installed.toUpper() == choice->printer.toUpper())
                    ui::selectPrinter(installed);
        fromPage = qint16(choice->fromPage);
        toPage = qint16(choice->toPage);
        copies = qint16(choice->copies);
        selectBin(choice->bin);
        result = true;
    });
    return result;
}

} // namespace mdlCommon
