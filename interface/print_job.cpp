// The print job window of the interface programs: cover sheet, copies and missing-report pages.

#include "common/dates.h"
#include "common/process_state.h"
#include "common/printers.h"
#include "common/settings_file.h"
#include "interface/document_location.h"
#include "interface/interface_state.h"
#include "interface/output_job_windows.h"
#include "output/frm_common.h"
#include "output/printer_session.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/ui/printer.h"

#include <QDate>
#include <QFile>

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

frmPrint::frmPrint() = default;

frmPrint::~frmPrint()
{
    for (const QString& copy : m_copies)
        sys::removeFile(sys::nativePath(copy));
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
        Take();
        if (gi.MoreToCome) {
            g.StatusMessage = gi.PrintFailure.isEmpty() ? QString("OK") : gi.PrintFailure;
            return;
        }
        if (m_stop.isEmpty()) {
            p.step("Read every document");
            if (const QString unreadable = CheckTaken(); !unreadable.isEmpty()) {
                m_stop = "Error - " + unreadable + "; nothing was printed";
                throw RunError(rt::InvalidCall, unreadable + "; nothing was printed");
            }
        }
        if (m_stop.isEmpty())
            PrintTaken();
        g.StatusMessage = gi.PrintFailure.isEmpty() ? QString("OK") : gi.PrintFailure;
    });
    if (!ran) {
        printer.endDoc();
        if (m_stop.isEmpty())
            Failed(why);
    }
    if (!gi.MoreToCome && !m_stop.isEmpty()) {
        // Nothing of the job went out: the status says what stopped it (rorizu ends a run with
        // its job message).
        gi.PrintFailure = m_stop;
        g.StatusMessage = m_stop;
        gi.JobMessage = m_stop;
    }
}

void frmPrint::Take()
{
    if (!m_stop.isEmpty())
        return;
    if (!gi.CopyFailure.isEmpty()) {
        // The document is there but could not be copied: nothing of the job is printed.
        m_stop = gi.CopyFailure + "; nothing was printed";
    } else if (!gi.RowRefusal.isEmpty()) {
        m_stop = gi.RowRefusal + "; nothing was printed";
    } else if (gi.BeingDeleted) {
        // Busy, not missing: no page says it is missing, and nothing of the job goes.
        m_stop = "Error - " + gi.JobMessage + "; nothing was printed";
    } else if (g.CurTempPath.isEmpty()) {
        m_taken.append({Taken::Missing, {}, {}, 1, {}, {}});
    } else if (g.CurImageNum > -1) {
        // The working copy stays until the job has printed: the next document gets its own.
        if (const QString copy = mdlCommon::TakeWorkingCopy(); !copy.isEmpty())
            m_copies << copy;
        m_taken.append({Taken::Document, g.CurTempPath, gi.CmdPages, g.Copies, {}, {}});
    } else {
        m_taken.append({Taken::MissingNum, {}, {}, 1, "Missing Image File '" + g.CurImagePath + "'", gi.JobMessage});
    }
}

QString frmPrint::CheckTaken() const
{
    // One document read at a time, one page at a time; nothing of it is kept.
    for (const Taken& taken : m_taken)
        if (taken.kind == Taken::Document)
            if (const QString why = frmCommon::CheckPrintDoc(taken.file); !why.isEmpty())
                return why;
    return {};
}

void frmPrint::PrintTaken()
{
    frmCommon::PrinterSession& printer = frmCommon::printerSession();
    bool stopped = false;   // the printer refused a document: nothing after it goes
    for (const Taken& taken : m_taken) {
        if (stopped)
            break;
        switch (taken.kind) {
        case Taken::Document:
            if (gi.LastMessage != gi.CmdMessage)
                PrintMessage();
            // Read whole a moment ago, from this same working copy: not read again first.
            for (int copy = 1; copy <= taken.copies && !stopped; ++copy) {
                const QString failure =
                    frmCommon::PrintDoc(taken.pages, taken.file, "N", nullptr, nullptr, frmCommon::PrintCheck::Done);
                if (!failure.isEmpty()) {
                    Failed(failure);
                    stopped = true;
                }
            }
            break;
        case Taken::MissingNum:
            MissingMessage(taken.title, taken.detail);
            break;
        case Taken::Missing:
            PrintMissing();
            break;
        }
    }
    // A cover sheet whose document printed nothing after it still goes out on its own.
    if (const QString failure = printer.endDoc(); !failure.isEmpty())
        Failed(failure);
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
