// The print job window of the interface programs: cover sheet, copies and missing-report pages.

#include "common/dates.h"
#include "common/process_state.h"
#include "common/printers.h"
#include "common/settings_file.h"
#include "interface/interface_state.h"
#include "interface/output_job_windows.h"
#include "output/frm_common.h"
#include "output/printer_session.h"
#include "platform/ui/printer.h"

#include <QDate>

using namespace mdlCommon;
using mdlInterface::gi;

namespace iface {

bool RunCatching(Procedure& p, QString& why, const std::function<void()>& body)
{
    const bool ran = p.run([&] {
        try {
            body();
        } catch (const RunError& e) {
            why = e.description;
            throw;
        }
    });
    if (!ran && why.isEmpty())
        why = "Unexpected failure in " + p.name();
    return ran;
}

void frmPrint::Failed(const QString& why)
{
    gi.PrintFailure = "Error - " + why;
    g.StatusMessage = gi.PrintFailure;
}

void frmPrint::Form_Load()
{
    frmCommon::PrinterSession& printer = frmCommon::printerSession();
    Procedure p("Form_Load", {"frmPrint"});
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        if (!gi.CopyFailure.isEmpty()) {
            // The document is there but could not be copied: nothing is printed for it, and the
            // run says so.
            gi.PrintFailure = gi.CopyFailure;
        } else if (gi.BeingDeleted) {
            // Busy, not missing: no page says it is missing, and the run says why nothing went.
            Failed(gi.JobMessage);
        } else if (g.CurTempPath.isEmpty()) {
            PrintMissing();
        } else if (g.CurImageNum > -1) {
            if (gi.LastMessage != gi.CmdMessage)
                PrintMessage();
            for (int copy = 1; copy <= g.Copies; ++copy) {
                const QString failure = frmCommon::PrintDoc(gi.CmdPages, g.CurTempPath, "N", nullptr, nullptr);
                if (!failure.isEmpty())
                    Failed(failure);
            }
        } else {
            PrintMissingNum();
        }
        // A cover sheet whose document printed nothing after it still goes out on its own.
        if (const QString failure = printer.endDoc(); !failure.isEmpty())
            Failed(failure);
        g.StatusMessage = gi.PrintFailure.isEmpty() ? QString("OK") : gi.PrintFailure;
    });
    if (!ran) {
        printer.endDoc();
        Failed(why);
    }
}

void frmPrint::PrintMessage()
{
    frmCommon::PrinterSession& printer = frmCommon::printerSession();
    Procedure p("PrintMessage");
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        p.step("Getting Coverpage Flag");
        if (!IsTrue(GetIni(g.IniFile, "Info", "DontPrintCover"))) {
            ChosenPrinter();
            p.step("Printing to " + ui::currentPrinterName());
            printer.setDocName("Cover Sheet " + gi.CmdMessage);
            printer.setFont("Arial", 16);
            printer.print(g.FaxCompanyName);
            printer.tab(61);
            printer.print(QDate::currentDate().toString(ShortDateFormat()));
            printer.newLine();
            printer.newLine();
            printer.setFont("Arial", 12);
            const std::pair<const char*, QString> lines[] = {
                {"Customer Name", g.MsgToCompany}, {"Attention", gi.CmdToName},  {"Sales Order #", g.MsgOrder},
                {"Purchase Order #", g.MsgCustPO}, {"Invoice #", g.MsgInvoice}, {"Reference", gi.CmdMessage},
            };
            for (const auto& [label, value] : lines) {
                printer.print(label);
                printer.tab(22);
                printer.print(": " + value);
                printer.newLine();
            }
            printer.newLine();
            printer.print("The M.T.R.s you requested are attached.");
            printer.newLine();
            printer.print("Thank you for your business!");
            printer.newLine();
            // The document stays open: what is printed next follows on the next page, in the same job.
            printer.newPage();
        }
        p.step("Setting LastMessage");
        PutIni(g.IniFile, "Interface", "LastMessage", gi.CmdMessage, false);
        gi.LastMessage = gi.CmdMessage;
    });
    if (!ran) {
        // Whatever part of the sheet was drawn goes out; the next document tries the sheet again.
        printer.endDoc();
        Failed(why);
    }
}

void frmPrint::PrintMissingNum()
{
    MissingMessage("Missing Image File '" + g.CurImagePath + "'", gi.JobMessage);
}

void frmPrint::PrintMissing()
{
    Procedure p("PrintMissing");
    p.run([&] {
        if (!IsTrue(GetIni(g.IniFile, "Info", "DontPrintMissing")))
            MissingMessage("Missing Test Report for: ", QString());
    });
}

void frmPrint::MissingMessage(const QString& title, const QString& detail)
{
    frmCommon::PrinterSession& printer = frmCommon::printerSession();
    Procedure p("MissingMessage", {title, detail});
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        if (gi.LastMessage != gi.CmdMessage)
            PrintMessage();
        if (!printer.isOpen()) {
            // The page goes where the job's documents go, cover sheet or not.
            ChosenPrinter();
            printer.setDocName("Missing Test Report " + gi.CmdMessage);
        }
        printer.setFont("Arial", 14);
        printer.print(title);
        printer.newLine();
        if (!detail.isEmpty()) {
            printer.print(detail);
            printer.newLine();
        }
        printer.newLine();
        const struct {
            const char* label;
            const char* separator;
            QString value;
        } lines[] = {
            {"Heat Number ", ": ", g.MsgHeat},         {"Part Number ", ": ", g.MsgPart},
            {"P/O Number ", ": ", gi.CmdPO},           {"S/O Number ", ": ", g.MsgOrder},
            {"Invoice Number ", ": ", g.MsgInvoice},   {"Line Number ", ": ", g.MsgLineNum},
            {"Customer P/O Number ", ": ", g.MsgCustPO}, {"Part Description ", ": ", g.MsgPartDesc},
            {"Quantity ", ": ", g.MsgQuantity},        {"Tag: ", " ", g.MsgTag},
            {"Reference ", ": ", gi.CmdMessage},
        };
        for (const auto& line : lines) {
            if (line.value.isEmpty())
                continue;
            printer.print(line.label);
            printer.tab(26);
            printer.print(line.separator + line.value);
            printer.newLine();
        }
        // The cover sheet (when it came just before) and this page leave as one job.
        if (const QString failure = printer.endDoc(); !failure.isEmpty())
            throw RunError(482, failure);
    });
    if (!ran) {
        printer.endDoc();
        Failed(why);
    }
}

} // namespace iface
