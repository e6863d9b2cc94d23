// The end-to-end case's steps of the output: printing with no printer chosen, with the header
// burned in and on a printer removed meanwhile, the office's settings, mail, fax and the listings.

#include "batch/frm_batch.h"
#include "batch/frm_import.h"
#include "capture/frm_scan.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "find/frm_ascii.h"
#include "find/frm_delete.h"
#include "find/frm_export.h"
#include "find/frm_find.h"
#include "find/frm_list.h"
#include "find/frm_select.h"
#include "find/frm_update.h"
#include "output/frm_email.h"
#include "output/frm_fax.h"
#include "output/frm_print.h"
#include "platform/image/image_document.h"
#include "platform/image/image_view.h"
#include "settings/frm_info.h"
#include "tests/capture/capture_fixture.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/new_installation.h"
#include "tests/output/mail_support.h"
#include "tests/output/output_fixture.h"
#include "tests/support/paper_queue.h"
#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"
#include "viewer/frm_view.h"
#include "viewer/frm_vt_rec.h"
#include "viewer/frm_vt_stm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <poppler-qt6.h>

// With no printer chosen and no default printer, Print (Find, Select, Print) says so and offers
// Printer Setup, whether the user goes there and cancels or not: nothing is printed on any queue
// (Qt's printer takes the first queue by name where there is no default), and no printer is saved.
void NewInstallation::printWithNoPrinterChosen()
{
    SCOPED_TRACE("print with no printer chosen and no default printer");
    QString printer, pdfOut;
    if (!printQueue(printer, pdfOut))
        return;
    // No default printer for this process alone (a default no queue has), read as the start reads it.
    const QByteArray lpdest = qgetenv("LPDEST");
    qputenv("LPDEST", "QuorvaNoDefault_" + QByteArray::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(mdlCommon::GetWorkstationInfo());
    EXPECT_EQ(g.DefaultPrinter, "");
    EXPECT_EQ(g.ClientPrinter, "");
    const PrintWatch watch(printer, pdfOut);
    for (const bool toSetup : {false, true}) {
        SCOPED_TRACE(toSetup ? "Printer Setup, cancelled" : "no Printer Setup");
        frmSelect* c = chooser("H1001");
        ASSERT_TRUE(c);
        ScriptedPrompter boxes;
        boxes.queue(toSetup ? ui::vbYes : ui::vbNo);
        if (toSetup)
            boxes.queue(ui::vbCancel);   // the printer dialog
        click(c->cmdPrint);
        settle(20);
        if (auto* dialog = window<quorva::frmPrint>("frmPrint")) {
            click(dialog->cmdPrint);
            settle(20);
        }
        ASSERT_EQ(boxes.seen().size(), toSetup ? 2u : 1u);
        EXPECT_TRUE(boxes.seen()[0].text.contains("no default printer") && boxes.seen()[0].text.contains("Nothing was printed"))
            << boxes.seen()[0].text.toStdString();
        if (toSetup)
            EXPECT_EQ(boxes.seen()[1].kind, ui::BoxKind::Printer);
        EXPECT_FALSE(findWindow("frmPrint"));
    }
    EXPECT_EQ(watch.submitted({"TR0000"}), QStringList()) << "printed on a queue nobody chose";
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "Printer"), "");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerPrinter"), "");
    if (lpdest.isNull())
        qunsetenv("LPDEST");
    else
        qputenv("LPDEST", lpdest);
    mdlCommon::GetWorkstationInfo();
}

void NewInstallation::settingsOfTheOffice()
{
    SCOPED_TRACE("settings: printer, header, mail server");
    const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    if (!printer.isEmpty()) {
        ScriptedPrompter boxes;
        boxes.queueText(printer);   // the printer dialog
        boxes.queue(ui::vbOK);      // make it Quorva's printer
        m_frame->mnuSetup->trigger();
        settle(20);
        EXPECT_EQ(boxes.seen().size(), 2u);
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "Printer"), printer);
    }
    auto* info = qobject_cast<frmInfo*>(openFromMenu(m_frame->mnuChange, "frmInfo"));
    ASSERT_TRUE(info);
    if (!info->chkAddMessage->isChecked())
        info->chkAddMessage->click();
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
    if (!smtp.isEmpty()) {
        type(info->txtEmailServer, smtp.section(':', 0, 0));
        type(info->txtServerPort, smtp.section(':', 1));
        info->optEmailAuth[0]->click();
    }
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(info->cmdOK);
    settle(50);
    EXPECT_FALSE(findWindow("frmInfo")) << "the settings window stayed open";
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Interface", "AddMessage"), "True");
    EXPECT_TRUE(g.AddMessageOn);
    if (!smtp.isEmpty())
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Email", "EmailServer"), smtp.section(':', 0, 0));
}

frmSelect* NewInstallation::chooser(const QString& heat)
{
    if (find("txtHeat", heat).size() != 1)
        return nullptr;
    click(finder()->cmdSelect);
    auto* c = window<frmSelect>("frmSelect");
    EXPECT_TRUE(c) << "the chooser did not open";
    return c;
}

bool NewInstallation::printQueue(QString& printer, QString& pdfOut)
{
    printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (printer.isEmpty() || pdfOut.isEmpty())
        ADD_FAILURE() << "no print queue: start tools/services";
    return !printer.isEmpty() && !pdfOut.isEmpty();
}

QImage NewInstallation::printedPage(const QString& pdf)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
    EXPECT_TRUE(doc && doc->numPages() == 1) << pdf.toStdString();
    if (!doc || doc->numPages() < 1)
        return {};
    return doc->page(0)->renderToImage(50, 50).convertToFormat(QImage::Format_Grayscale8);
}

// Document 4 (two pages) printed on the cups-pdf queue with the header burned in: the header's
// lines stand above the page's own content, which moves down (its black bar, half an inch from
// the top edge of the document, comes lower on the print).
void NewInstallation::printWithHeader()
{
    SCOPED_TRACE("print with the header burned in");
    QString printer, pdfOut;
    if (!printQueue(printer, pdfOut))
        return;
    const PrintWatch watch(printer, pdfOut);
    frmSelect* c = chooser("H4001");
    ASSERT_TRUE(c);
    click(c->cmdPrint);
    auto* dialog = window<quorva::frmPrint>("frmPrint");
    ASSERT_TRUE(dialog) << "the print dialog did not ask for the header";
    type(dialog->txtComp, "E2E STEEL WORKS");
    type(dialog->txtOrder, "ORD-77");
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(dialog->cmdPrint);
    const QStringList pdfs = watch.jobs({"TR000004.TIF"}, 2);
    ASSERT_EQ(pdfs.size(), 2) << watch.why().toStdString();
    const QImage page = printedPage(pdfs[0]);
    ASSERT_FALSE(page.isNull());
    // The document's bar: the first row that is dark across most of the text's width.
    int bar = -1;
    for (int y = 0; y < page.height() && bar < 0; ++y)
        if (inkIn(page, QRect(page.width() / 5, y, page.width() * 3 / 5, 1)) > 0.9)
            bar = y;
    ASSERT_GT(bar, 0) << "the page's bar is not on the print";
    EXPECT_GT(bar, 50 * 0.5 + 5) << "the content did not move down for the header";
    EXPECT_GT(inkIn(page, QRect(0, 0, page.width(), bar - 2)), 0.001) << "no header above the content";
}

// Print says which printer is gone and offers Printer Setup, where the user chooses another one;
// nothing is printed on any printer meanwhile.
void NewInstallation::printOnARemovedPrinter()
{
    SCOPED_TRACE("print on a printer removed meanwhile");
    QString printer, pdfOut;
    if (!printQueue(printer, pdfOut))
        return;
    QString removed;
    {
        const PaperQueue chosen(printer, "Letter");
        removed = chosen.name;
        ScriptedPrompter boxes;
        boxes.queueText(chosen.name);   // the printer dialog
        boxes.queue(ui::vbOK);          // make it Quorva's printer
        m_frame->mnuSetup->trigger();
        settle(20);
        ASSERT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "Printer"), chosen.name);
    }
    const PrintWatch watch(printer, pdfOut);
    frmSelect* c = chooser("H4001");
    ASSERT_TRUE(c);
    click(c->cmdPrint);
    auto* dialog = window<quorva::frmPrint>("frmPrint");
    ASSERT_TRUE(dialog) << "the print dialog did not ask for the header";
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);        // to Printer Setup
    boxes.queueText(printer);      // the printer dialog
    boxes.queue(ui::vbOK);         // make it Quorva's printer
    click(dialog->cmdPrint);
    settle(20);
    ASSERT_EQ(boxes.seen().size(), 3u);
    EXPECT_TRUE(boxes.seen()[0].text.contains(removed + " is no longer installed")) << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(boxes.seen()[0].buttons(), ui::vbYesNo);
    EXPECT_EQ(boxes.seen()[1].kind, ui::BoxKind::Printer);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "Printer"), printer);
    EXPECT_EQ(watch.submitted({"TR000004.TIF"}), QStringList()) << "printed on another printer";
    EXPECT_FALSE(findWindow("frmPrint"));
}

// Document 1 mailed to the SMTP sink, which asks for no login: the message carries the From
// address typed and the document as its attachment.
void NewInstallation::mailWithoutLogin()
{
    SCOPED_TRACE("e-mail without a login");
    const QString maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
    if (maildir.isEmpty()) {
        ADD_FAILURE() << "no SMTP sink: start tools/services";
        return;
    }
    frmSelect* c = chooser("H1001");
    ASSERT_TRUE(c);
    click(c->cmdEmail);
    auto* mail = window<quorva::frmEmail>("frmEmail");
    ASSERT_TRUE(mail) << "the e-mail dialog did not open";
    const QString subject = uniqueSubject("end to end");
    type(mail->txtTo, "Jo Buyer");
    type(mail->txtToAddress, "buyer@example.test");
    type(mail->txtComp, "Buyer Inc");
    type(mail->txtFrom, "Quality Office");
    type(mail->txtFromAddress, "office@example.test");
    type(mail->txtSubject, subject);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(mail->cmdEmail);
    bool failed = false;
    for (const auto& b : boxes.seen()) {
        EXPECT_FALSE(b.text.contains("rror")) << b.text.toStdString();
        failed = failed || b.text.contains("rror");
    }
    QList<Received> got;
    waitFor([&] { return !(got = receivedWith(maildir, subject)).isEmpty(); }, failed ? 0 : 20'000);
    ASSERT_EQ(got.size(), 1) << "the message did not reach the sink";
    EXPECT_TRUE(got[0].headers.value("from").contains("office@example.test")) << got[0].headers.value("from").toStdString();
    EXPECT_TRUE(got[0].headers.value("to").contains("buyer@example.test"));
    ASSERT_EQ(got[0].attachmentOrder.size(), 1);
    const QString name = got[0].attachmentOrder[0];
    // The document, or its output copy with the header burned in (TM000001_ 1.TIF).
    EXPECT_TRUE(QRegularExpression("^T[RM]000001(_ \\d+)?\\.(TIF|PDF|pdf)$").match(name).hasMatch()) << name.toStdString();
    const QString attached = m_inst.writeFile("received/" + name, got[0].attachments.value(name));
    img::ImageDocument doc;
    ASSERT_TRUE(doc.open(attached)) << "the attachment is no document";
    EXPECT_EQ(doc.pageCount(), 1);
}

namespace {

// The number this step faxes to: no other test's, so that its job is told from those other tests
// send to the same server meanwhile.
const QString kFaxNumber = "555-0147";

// The ids of the jobs to `number` that faxstat lists on the test server (its job format from the
// .hylarc of a home folder of its own).
QStringList faxJobs(const QString& server, const QString& number)
{
    QTemporaryDir home;
    QFile hylarc(home.filePath(".hylarc"));
    if (!hylarc.open(QIODevice::WriteOnly) || hylarc.write("JobFmt: \"%j|%e\"\n") < 0)
        return {};
    hylarc.close();
    QProcess stat;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    stat.setProcessEnvironment(env);
    stat.setStandardInputFile(QProcess::nullDevice());
    stat.start("faxstat", {"-s", "-h", server});
    stat.waitForFinished(20'000);
    const auto digits = [](const QString& text) { return QString(text).remove(QRegularExpression("[^0-9]")); };
    QStringList ids;
    const QString out = QString::fromLocal8Bit(stat.readAllStandardOutput());
    for (const QString& line : out.split('\n')) {
        const QRegularExpressionMatch m = QRegularExpression("^\\s*(\\d+)\\|(.*)$").match(line);
        if (m.hasMatch() && digits(m.captured(2)) == digits(number))
            ids << m.captured(1);
    }
    return ids;
}

} // namespace

// Document 2 faxed through the office's HylaFAX server (named in [Fax] FaxServer by whoever sets
// up the workstations): the server lists the job, waiting for a modem.
void NewInstallation::faxToTheServer()
{
    SCOPED_TRACE("fax to the HylaFAX server");
    const QString server = qEnvironmentVariable("QUORVA_TEST_HYLAFAX");
    if (server.isEmpty()) {
        ADD_FAILURE() << "no HylaFAX server: start tools/services as root";
        return;
    }
    mdlCommon::PutIni(g.IniFile, "Fax", "FaxServer", server);
    const QStringList before = faxJobs(server, kFaxNumber);
    frmSelect* c = chooser("H2002");
    ASSERT_TRUE(c);
    click(c->cmdFax);
    auto* f = window<output::frmFax>("frmFax");
    ASSERT_TRUE(f) << "the fax dialog did not open";
    type(f->txtTo, "Jo Ames");
    type(f->txtNo, kFaxNumber);
    type(f->txtComp, "Steel Co");
    type(f->txtFrom, "Quality Office");
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(f->cmdFax);
    settle(100);
    for (const auto& b : boxes.seen())
        EXPECT_FALSE(b.text.contains("rror") || b.text.contains("fail")) << b.text.toStdString();
    QStringList added;
    waitFor([&] {
        added.clear();
        for (const QString& id : faxJobs(server, kFaxNumber))
            if (!before.contains(id))
                added << id;
        return !added.isEmpty();
    }, 10'000);
    ASSERT_EQ(added.size(), 1) << "the server lists no new job";
    QProcess rm;
    rm.setStandardInputFile(QProcess::nullDevice());
    rm.start("faxrm", {"-h", server, added[0]});
    rm.waitForFinished(20'000);
}

// From heat H1001 to H3001, sorted by heat, printed on the office's printer.
void NewInstallation::rangeListing()
{
    SCOPED_TRACE("range listing");
    QString printer, pdfOut;
    if (!printQueue(printer, pdfOut))
        return;
    auto* l = qobject_cast<frmList*>(openFromMenu(m_frame->mnuList, "frmList"));
    ASSERT_TRUE(l);
    // The dates come filled in with today's date, which the window takes as it stands.
    EXPECT_EQ(l->txtFromDate->text(), QDate::currentDate().toString("M/d/yyyy"));
    type(l->txtFromHeat, "H1001");
    type(l->txtToHeat, "H3001");
    l->optHeat->click();
    if (l->ckbWindow->isChecked())
        l->ckbWindow->click();
    const PrintWatch watch(printer, pdfOut);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(l->cmdPrint);
    settle(50);
    for (const auto& b : boxes.seen())
        ADD_FAILURE() << b.text.toStdString();
    if (!boxes.seen().isEmpty())
        return;
    const QStringList pdfs = watch.jobs({"Test_Reports_by_Heat_Number"}, 1);   // the listing's title
    ASSERT_EQ(pdfs.size(), 1) << watch.why().toStdString();
    const QImage page = printedPage(pdfs[0]);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(inkIn(page, page.rect()), 0.001) << "an empty listing";
    if (findWindow("frmList"))
        click(l->cmdEnd);
}

// Today's entries, oldest first, into a text file the user names.
void NewInstallation::textListing()
{
    SCOPED_TRACE("text listing");
    auto* a = qobject_cast<frmAscii*>(openFromMenu(m_frame->mnuAscii, "frmAscii"));
    ASSERT_TRUE(a);
    const QString today = QDate::currentDate().toString("M/d/yyyy");   // the short form under the C locale
    type(a->txtFrom, today);
    type(a->txtTo, today);
    const QString file = m_inst.path("listing.txt");
    type(a->txtName, file);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(a->cmdPrint);
    settle(50);
    for (const auto& b : boxes.seen())
        ADD_FAILURE() << b.text.toStdString();
    const QList<QByteArray> lines = Installation::readFile(file).split('\n');
    ASSERT_EQ(lines.size(), 10) << "a header, eight entries and nothing after the last line end";
    EXPECT_TRUE(lines[0].startsWith("Heat #")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("H1001")) << lines[1].toStdString();
    EXPECT_TRUE(lines[8].startsWith("H5003")) << lines[8].toStdString();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "AsciiName"), file);
    if (findWindow("frmAscii"))
        ADD_FAILURE() << "the window stayed open after its listing";
}
