// The fax dialog on the spool backend: what it loads, its questions, the order of the pages it
// sends, its output copies, when the queue is taken off, the pages and number checks, the close.

#include "common/form_registry.h"
#include "common/messages.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/trace.h"
#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "output/frm_fax.h"
#include "tests/output/fax_fixture.h"
#include "tests/support/captions.h"

#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QTest>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using output::frmFax;

namespace {

class FaxDialogTest : public FaxTest {
protected:
    void SetUp() override
    {
        FaxTest::SetUp();
        legal = makeDocument("TR000001.TIF", QList<QSizeF>{{8.5, 14}});
        letter = makeDocument("TR000002.TIF", 2);
    }
    // Queues a document as the Queue button of an earlier dialog would.
    void queue(const QString& path, const QString& heat)
    {
        g.CurImagePath = path;
        g.MsgHeat = heat;
        QString files = ini("Info", "FaxFiles"), messages = ini("Info", "FaxMessages");
        ASSERT_TRUE(mdlCommon::AddFileAndMessage(files, messages, "All"));
        setIni("Info", "FaxFiles", files);
        setIni("Info", "FaxMessages", messages);
        g.CurImagePath.clear();
        g.MsgHeat.clear();
    }
    // A dialog on the current document that closes at once when asked.
    frmFax* open()
    {
        auto* f = new frmFax;
        f->TickCount = 3;
        f->show();
        f->txtNo->setText("555-0100");
        return f;
    }
    QString legal, letter;
    ScriptedPrompter boxes;
};

} // namespace

TEST_F(FaxDialogTest, LoadsTheRememberedValuesAndTheQueueState)
{
    setIni("Fax", "To Name", "Jo Ames");
    setIni("Fax", "To #", "555-0100");
    setIni("Fax", "To Company", "Steel Co");
    setIni("Fax", "From Name", "Lee");
    queue(legal, "H1");
    g.DefaultPages = "";
    g.AnnotateOn = true;
    g.AddMessageOn = true;
    g.CurImagePath = letter;
    {
        QPointer<frmFax> f = open();
        EXPECT_EQ(f->windowTitle(), "Fax Test Report");
        EXPECT_EQ(f->txtTo->text(), "Jo Ames");
        EXPECT_EQ(f->txtNo->text(), "555-0100");
        EXPECT_EQ(f->txtComp->text(), "Steel Co");
        EXPECT_EQ(f->txtFrom->text(), "Lee");
        EXPECT_TRUE(f->chkAnnotate->isChecked());
        EXPECT_EQ(f->txtStatus->text(), "There is 1 file queued to fax");
        EXPECT_EQ(f->txtPages->text(), "All");
        EXPECT_TRUE(f->cmdQueue->isEnabled());
        EXPECT_EQ(f->width(), 11400 / 15);
        // Tab goes down the recipient rows, then down the header column
        EXPECT_EQ(TabStops(f), QStringList({"txtTo", "txtNo", "txtComp", "txtFrom", "txtMessage", "txtPages", "chkAnnotate",
                                            "txtOrder", "txtCustPO", "txtInvoice", "txtLineNum", "txtPartDesc", "txtQuantity",
                                            "txtHeat", "txtTag", "cmdFax", "cmdFind", "cmdQueue", "cmdClear", "cmdCancel"}));
        f->cmdCancel->click();
    }
    queue(legal, "H2");
    g.CurImagePath.clear();
    g.AddMessageOn = false;
    g.DefaultPages = "1";
    QPointer<frmFax> f = open();
    EXPECT_EQ(f->txtStatus->text(), "There are 2 files queued to fax");
    EXPECT_FALSE(f->cmdQueue->isEnabled());
    EXPECT_FALSE(f->txtPages->isEnabled());
    EXPECT_EQ(f->txtPages->text(), "");
    EXPECT_EQ(f->width(), 6825 / 15);
    EXPECT_EQ(f->txtStatus->width(), (6825 - 90) / 15);
    EXPECT_EQ(f->txtHeat->text(), "");
    // the header column left outside the narrowed window is hidden too: no edge of it shows and
    // Tab does not reach it
    EXPECT_TRUE(ControlsOutside(f).isEmpty()) << ControlsOutside(f).join('\n').toStdString();
    EXPECT_FALSE(f->txtOrder->isVisibleTo(f));
    f->txtTo->setText("Kim");
    f->cmdCancel->click();
    EXPECT_EQ(ini("Fax", "To Name"), "Kim");   // every close writes the recipient back
}

TEST_F(FaxDialogTest, TheQuestionDecidesWhatIsSentAndTheQueueGoesFirst)
{
    struct Case {
        int answer;
        QList<int> rows;       // the pages of the fax after its cover page; empty: nothing sent
        bool queueKept;
    };
    const Case cases[] = {
        {ui::vbYes, {faxRows(14), faxRows(11), faxRows(11)}, false},
        {ui::vbNo, {faxRows(11), faxRows(11)}, false},
        {ui::vbCancel, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        setIni("Info", "FaxFiles", "");
        setIni("Info", "FaxMessages", "");
        for (const fax::FaxItem& job : jobs(fax::Queue::Pending))
            spool().remove(job);
        queue(legal, "H1");
        g.CurImagePath = letter;
        QPointer<frmFax> f = open();
        boxes.queue(c.answer);
        f->cmdFax->click();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "Fax Queued Images?");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbYesNoCancel | ui::vbQuestion);
        boxes.clear();
        EXPECT_TRUE(f.isNull() || !f->isVisible());   // every answer closes the dialog
        EXPECT_EQ(ini("Info", "FaxFiles").isEmpty(), !c.queueKept);
        const QList<fax::FaxItem> sent = jobs(fax::Queue::Pending);
        if (c.rows.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].values.toFaxNumber, "555-0100");
        EXPECT_EQ(sent[0].values.subject, "Requested MTR's");
        EXPECT_EQ(sent[0].pages, c.rows.size() + 1);
        EXPECT_EQ(pageRows(jobFolder(sent[0]) + "/job.fmf"), c.rows);
        // the job file made in TempDir goes once the fax control has its own copy
        EXPECT_TRUE(QDir(g.TempDir).entryList({"FX*.FMF"}, QDir::Files).isEmpty());
    }
}

TEST_F(FaxDialogTest, NoCurrentDocumentSendsTheQueueAndAPageListSendsBurnedInCopiesThatAreDeleted)
{
    queue(letter, "H7");
    g.AddMessageOn = false;
    ASSERT_TRUE(mdlCommon::OpenTrace(inst.path("trace.log")));
    g.TraceOn = true;
    QPointer<frmFax> f = open();
    f->cmdFax->click();   // no question without a current document
    EXPECT_TRUE(boxes.seen().empty());
    // no cover page file: the built-in layout, and the trace says so
    const QString trace = QString::fromLatin1(Installation::readFile(inst.path("trace.log")));
    EXPECT_TRUE(trace.contains("Built-in cover page: Cannot read the cover page " + g.CoverPage)) << trace.toStdString();
    EXPECT_TRUE(trace.contains("Done with send"));
    g.TraceOn = false;
    ASSERT_EQ(jobs(fax::Queue::Pending).size(), 1);
    EXPECT_EQ(pageRows(jobFolder(jobs(fax::Queue::Pending)[0]) + "/job.fmf").size(), 2);
    EXPECT_EQ(ini("Info", "FaxFiles"), "");
    EXPECT_EQ(ini("Info", "FaxMessages"), "");

    // the second page only, as an output copy that is gone once the fax is handed over
    g.CurImagePath = letter;
    f = open();
    f->txtPages->setText("2");
    f->cmdFax->click();
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(jobs(fax::Queue::Pending).size(), 2);
    EXPECT_EQ(pageRows(jobFolder(jobs(fax::Queue::Pending)[1]) + "/job.fmf"), QList<int>{faxRows(11)});
    EXPECT_TRUE(outputFiles().isEmpty());
    EXPECT_EQ(ini("Fax", "To #"), "555-0100");
}

TEST_F(FaxDialogTest, TheQueueStaysUntilAFaxIsAcceptedAndARetrySendsEachDocumentOnce)
{
    queue(legal, "H1");
    g.CurImagePath = letter;
    // the spool folder cannot be made: the fax is refused
    inst.writeFile("FaxSpool", "in the way");
    QPointer<frmFax> f = open();
    boxes.queue(ui::vbYes);
    boxes.queue(ui::vbOK);
    f->cmdFax->click();
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_TRUE(boxes.seen()[1].text.contains("cmdFax_Click"));
    EXPECT_TRUE(boxes.seen()[1].text.contains("spool"));
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(ini("Info", "FaxFiles").isEmpty());
    EXPECT_FALSE(ini("Info", "FaxMessages").isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty());

    boxes.clear();
    QFile::remove(inst.path("FaxSpool"));
    boxes.queue(ui::vbYes);
    f->cmdFax->click();
    ASSERT_EQ(jobs(fax::Queue::Pending).size(), 1);
    EXPECT_EQ(pageRows(jobFolder(jobs(fax::Queue::Pending)[0]) + "/job.fmf"),
              (QList<int>{faxRows(14), faxRows(11), faxRows(11)}));
    EXPECT_EQ(ini("Info", "FaxFiles"), "");
    // a send restarts the count: the dialog went only after three more ticks
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->TickCount, 3);
}

TEST_F(FaxDialogTest, QueueKeepsEachDocumentWithItsOwnHeaderValues)
{
    g.AddMessageOn = true;
    for (const auto& [path, heat] : {std::pair{legal, "H1"}, std::pair{letter, "H2"}}) {
        g.CurImagePath = path;
        QPointer<frmFax> f = open();
        f->txtHeat->setText(heat);
        f->txtPages->setText("1");
        f->cmdQueue->click();
        EXPECT_TRUE(f.isNull() || !f->isVisible());
    }
    EXPECT_EQ(ini("Info", "FaxFiles"), legal + ";1;" + letter + ";1");
    const QStringList messages = ini("Info", "FaxMessages").split(';');
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(mdlCommon::GetArg(messages[0], "H"), "H1");
    EXPECT_EQ(mdlCommon::GetArg(messages[1], "H"), "H2");

    QPointer<frmFax> f = open();
    f->cmdClear->click();
    EXPECT_EQ(ini("Info", "FaxFiles"), "");
    EXPECT_EQ(ini("Info", "FaxMessages"), "");
}

TEST_F(FaxDialogTest, NumbersAndPagesAreCheckedBeforeAnythingIsSent)
{
    g.CurImagePath = letter;
    QPointer<frmFax> f = open();
    for (const char* number : {"", "-o root", "555;0100", "call me"}) {
        SCOPED_TRACE(number);
        f->txtNo->setText(number);
        boxes.queue(ui::vbOK);
        f->cmdFax->click();
        EXPECT_EQ(boxes.onlyText().left(31), "The fax number must hold only d");
        EXPECT_EQ(boxes.seen()[0].title, "Invalid Fax Number");
        boxes.clear();
        EXPECT_TRUE(f->isVisible());
    }
    EXPECT_TRUE(jobs(fax::Queue::Pending).isEmpty());

    const struct {
        const char* typed;
        const char* after;
        bool passes;
    } pages[] = {{"", "All", true}, {"All", "All", true}, {"1,,3", "1,,3", true},
                 {"all", "All", false}, {"1-3", "All", false}, {"1, 2", "All", false}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.typed);
        f->txtPages->setText(p.typed);
        if (!p.passes)
            boxes.queue(ui::vbOK);
        EXPECT_EQ(f->txtPages_Validate(), p.passes);
        EXPECT_EQ(f->txtPages->text(), p.after);
        if (!p.passes) {
            EXPECT_EQ(boxes.onlyText(), "Pages must be 'All' or in the form 'n,m,l'");
            EXPECT_EQ(boxes.seen()[0].title, "Invalid Pages");
        }
        boxes.clear();
    }
    f->cmdCancel->click();
}

TEST_F(FaxDialogTest, ClosingWaitsForTheThirdTick)
{
    QPointer<frmFax> f = new frmFax;
    EXPECT_EQ(f->TickCount, 0);
    f->cmdCancel->click();
    ASSERT_FALSE(f.isNull());   // deleted only when the event loop comes round again
    EXPECT_EQ(f->TickCount, 3);
    EXPECT_FALSE(f->isVisible());
}


// The documents reach the job file as a list: a "+" in a document's folder or in the temporary
// folder breaks nothing, with the stored files and with burned-in copies.
TEST_F(FaxDialogTest, APlusInTheDocumentOrTemporaryFolderBreaksNoFax)
{
    const QString plus = inst.path("docs+2") + "/TR000003.TIF";
    QDir().mkpath(inst.path("docs+2"));
    writeTextDocument(plus, {{8.5, 14}});
    for (bool burnIn : {false, true}) {
        SCOPED_TRACE(burnIn);
        if (burnIn) {
            g.TempDir = inst.path("temp+3");
            QDir().mkpath(g.TempDir);
            g.AddMessageOn = true;
        }
        queue(plus, "H3");
        g.CurImagePath = letter;
        QPointer<frmFax> f = open();
        boxes.queue(ui::vbYes);
        f->cmdFax->click();
        EXPECT_EQ(boxes.seen().size(), 1u);
        boxes.clear();
        const QList<fax::FaxItem> sent = jobs(fax::Queue::Pending);
        ASSERT_EQ(sent.size(), burnIn ? 2 : 1);
        EXPECT_EQ(pageRows(jobFolder(sent.last()) + "/job.fmf").size(), 3);
        EXPECT_EQ(ini("Info", "FaxFiles"), "");
        EXPECT_TRUE(outputFiles().isEmpty());
    }
}

// A document whose copy cannot be made is left out after its box; the rest is faxed and the
// dialog says what was left out. When no copy can be made, nothing goes and the queue stays.
TEST_F(FaxDialogTest, ADocumentWhoseCopyCannotBeMadeIsLeftOutAndNamed)
{
    const QString broken = inst.writeFile("docs/TR000009.TIF", "not an image");
    queue(broken, "H9");
    queue(legal, "H1");
    g.CurImagePath = letter;
    g.AddMessageOn = true;
    QPointer<frmFax> f = open();
    boxes.queue(ui::vbYes);
    boxes.allowDefaults();   // the copy's own box
    f->cmdFax->click();
    ASSERT_GE(boxes.seen().size(), 3u);
    EXPECT_TRUE(boxes.seen()[1].text.contains("TR000009.TIF")) << boxes.seen()[1].text.toStdString();
    EXPECT_EQ(boxes.seen().last().text,
              "The fax was sent without these documents, whose copies could not be made:\r" + broken);
    const QList<fax::FaxItem> sent = jobs(fax::Queue::Pending);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(pageRows(jobFolder(sent[0]) + "/job.fmf").size(), 3);   // the legal page and the letter's two
    EXPECT_EQ(ini("Info", "FaxFiles"), "");
    EXPECT_TRUE(outputFiles().isEmpty());

    boxes.clear();
    queue(broken, "H9");
    g.CurImagePath.clear();
    f = open();
    f->cmdFax->click();
    EXPECT_FALSE(f.isNull() || !f->isVisible());   // the dialog stays open
    EXPECT_EQ(f->txtStatus->text(), "Nothing was sent: the documents to fax could not be made.");
    EXPECT_EQ(jobs(fax::Queue::Pending).size(), 1);
    EXPECT_EQ(ini("Info", "FaxFiles"), broken + ";All");
    EXPECT_TRUE(outputFiles().isEmpty());
    f->cmdCancel->click();
}

// Another run or workstation sharing the temporary folder may give a job file the day's first
// name while the dialog makes its fax: the dialog's job file takes the next free name, and the
// other one stays as it was, neither replaced nor removed.
TEST_F(FaxDialogTest, AJobFileNamedByAnotherRunMeanwhileStaysAndTheFaxTakesTheNextName)
{
    g.CurImagePath = letter;
    const QString name = frmCommon::FaxJobFileName(QDate::currentDate().day() * 10000);
    const QString taken = QDir(g.TempDir).filePath(name);
    frmCommon::hooks().progress = [&](int, int) {
        if (!QFileInfo::exists(taken))
            inst.writeFile("temp/" + name, "another run's job file");
        return true;
    };
    QPointer<frmFax> f = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->txtPages->setText("2");   // a page list: the page is copied first
    QTest::mouseClick(f->cmdFax, Qt::LeftButton);
    frmCommon::hooks().progress = nullptr;
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(jobs(fax::Queue::Pending).size(), 1);
    EXPECT_EQ(pageRows(jobFolder(jobs(fax::Queue::Pending)[0]) + "/job.fmf"), QList<int>{faxRows(11)});
    EXPECT_EQ(Installation::readFile(taken), "another run's job file");
    EXPECT_EQ(QDir(g.TempDir).entryList(QDir::Files | QDir::Hidden), QStringList{name})
        << "the dialog's own job file and work files went once the fax was handed over";
}
