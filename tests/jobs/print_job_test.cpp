// The print job window's pages as they come out of the printer: printed into PDF files here so
// that their text can be read back (the cups-pdf queue re-encodes text).

#include "common/dates.h"
#include "common/process_state.h"
#include "interface/interface_state.h"
#include "interface/output_job_windows.h"
#include "output/printer_session.h"
#include "platform/ui/printer.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/output_fixture.h"
#include "tests/platform/image_samples.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>

using mdlInterface::gi;

namespace {

// The current printer writes a PDF file for as long as it lives (each job replaces the file).
struct PdfPrinter {
    QString file;
    explicit PdfPrinter(const QString& path) : file(path)
    {
        g.DefaultPrinter.clear();   // SetPrinter keeps the printer as it is
        ui::currentPrinter().setOutputFileName(file);
    }
    ~PdfPrinter()
    {
        ui::currentPrinter().setOutputFileName(QString());
        ui::selectPrinter(qEnvironmentVariable("QUORVA_TEST_PRINTER"));
    }
    // The text of the pages, each line as laid out, blanks at line ends dropped; form feeds
    // between pages.
    QString text() const
    {
        if (!QFile::exists(file))
            return {};
        QString out = samples::runTool("pdftotext", {"-layout", file, "-"}).output;
        out.replace(QRegularExpression(" +\n"), "\n");
        return out.trimmed();
    }
    int pages() const
    {
        const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(samples::runTool("pdfinfo", {file}).output);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
};

// The command of a print job with the header values of a record.
void printCommand(const QString& reference, const QString& lastPrinted)
{
    gi.CmdMessage = reference;
    gi.LastMessage = lastPrinted;
    gi.CmdPages = "All";
    gi.CmdToName = "Jo Ames";
    gi.CmdPO = "PO9";
    g.Copies = 1;
    g.FaxCompanyName = "Steel Co";
    g.MsgToCompany = "Acme";
    g.MsgOrder = "SO1";
    g.MsgHeat = "H1";
    g.MsgTag = "T7";
}

// The words of a line with the blanks between them squeezed to one.
QStringList lines(const QString& text)
{
    QStringList out;
    for (QString line : text.split('\n')) {
        line = line.simplified();
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

} // namespace

TEST(PrintJob, MissingReportPagesFollowTheirCoverSheetInOneJob)
{
    struct Case {
        const char* name;
        const char* lastPrinted;
        bool imageFailed;     // GetImage failed for image 42 (else: no document was ever located)
        const char* dontPrintCover;
        const char* dontPrintMissing;
        int pages;
        QStringList text;      // the lines of the output, cover sheet first
        const char* lastAfter;
    };
    const QStringList cover = {"Steel Co " + QDate::currentDate().toString(mdlCommon::ShortDateFormat()),
                               "Customer Name : Acme", "Attention : Jo Ames", "Sales Order # : SO1",
                               "Purchase Order # :", "Invoice # :", "Reference : R1",
                               "The M.T.R.s you requested are attached.", "Thank you for your business!"};
    const QStringList missing = {"Missing Test Report for:", "Heat Number : H1", "P/O Number : PO9", "S/O Number : SO1",
                                 "Tag: T7", "Reference : R1"};
    const QStringList missingFile = {"Missing Image File '42'", "Image number '42' not in data base", "Heat Number : H1",
                                     "P/O Number : PO9", "S/O Number : SO1", "Tag: T7", "Reference : R1"};
    const Case cases[] = {
        {"new reference", "R0", false, "", "", 2, cover + missing, "R1"},
        {"cover sheet off", "R0", false, "True", "", 1, missing, "R1"},
        {"missing pages off", "R0", false, "", "True", 0, {}, "R0"},
        {"image not found, same reference", "R1", true, "", "True", 1, missingFile, "R1"},
        {"image not found, new reference", "", true, "", "", 2, cover + missingFile, "R1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        site.setIni("Info", "DontPrintCover", c.dontPrintCover);
        site.setIni("Info", "DontPrintMissing", c.dontPrintMissing);
        site.setIni("Interface", "LastMessage", c.lastPrinted);
        PdfPrinter pdf(site.inst.path("out.pdf"));
        printCommand("R1", c.lastPrinted);
        if (c.imageFailed) {
            g.CurImageNum = -1;
            g.CurImagePath = "42";
            g.CurTempPath = site.temp + "/TR000007.TIF";   // an earlier document of the run
            gi.JobMessage = "Image number '42' not in data base";
        }
        g.StatusMessage = "Error";
        iface::frmPrint().Form_Load();
        EXPECT_EQ(g.StatusMessage, "OK");
        EXPECT_FALSE(frmCommon::printerSession().isOpen());
        EXPECT_EQ(pdf.pages(), c.pages);
        EXPECT_EQ(lines(pdf.text()).join("\n").toStdString(), c.text.join("\n").toStdString());
        EXPECT_EQ(site.ini("Interface", "LastMessage"), c.lastAfter);
        EXPECT_EQ(gi.LastMessage, c.lastAfter);
    }
}

TEST(PrintJob, TheLabelsLineUpInTheirColumns)
{
    JobSite site;
    PdfPrinter pdf(site.inst.path("out.pdf"));
    printCommand("R1", "");
    g.MsgPartDesc = "Flange";
    g.MsgQuantity = "12";
    iface::frmPrint().Form_Load();
    const QStringList page = pdf.text().split('\f').value(1).split('\n');
    auto valueColumn = [&](const QString& label) {
        for (const QString& line : page)
            if (line.startsWith(label))
                return line.indexOf(':', label.size());
        return qsizetype(-1);
    };
    // The values of the missing-report page start in one column, whatever the label's length.
    EXPECT_GT(valueColumn("Heat Number"), 0);
    EXPECT_EQ(valueColumn("Quantity"), valueColumn("Heat Number"));
    EXPECT_EQ(valueColumn("Part Description"), valueColumn("Heat Number"));
}

TEST(PrintJob, AFailedPrintIsTheStatusOfTheRunAndPrintsNothingOfItsJob)
{
    JobSite site;
    PdfPrinter pdf(site.inst.path("out.pdf"));
    printCommand("R1", "");
    g.CurImageNum = 5;
    g.CurImagePath = site.data + "TR000005.TIF";
    g.CurTempPath = site.inst.writeFile("TEMP/TR000005.TIF", "no picture in here");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the document cannot be opened
        iface::frmPrint().Form_Load();
    }
    const QString failed = "Error - The document (image 5, " + g.CurTempPath + ") could not be opened: ";
    EXPECT_TRUE(g.StatusMessage.startsWith(failed)) << g.StatusMessage.toStdString();
    EXPECT_FALSE(frmCommon::printerSession().isOpen());
    EXPECT_EQ(pdf.pages(), 0) << "nothing went out, not even the cover sheet";
    EXPECT_EQ(gi.LastMessage, "");

    // The next job of the run prints, and the run still reports the failure.
    g.CurTempPath = site.temp + "/TR000006.TIF";
    writeTextDocument(g.CurTempPath, {{8.5, 11}});
    iface::frmPrint().Form_Load();
    EXPECT_EQ(pdf.pages(), 2) << "the cover sheet and the page, as one job";
    EXPECT_TRUE(g.StatusMessage.startsWith(failed)) << g.StatusMessage.toStdString();
}
