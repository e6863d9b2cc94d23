// The one-document chooser: its facts, the file and volume checks, and the actions.

#include "tests/find/find_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/child_process.h"
#include "tests/database/held_delete.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_changes.h"
#include "database/sql.h"
#include "find/frm_find.h"
#include "find/frm_select.h"
#include "common/dates.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/volume.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Every path is on a volume of this label while it is installed.
class StandInLabels : public sys::VolumeLabels {
public:
    explicit StandInLabels(QString label) : label(std::move(label)) { m_previous = sys::setVolumeLabels(this); }
    ~StandInLabels() override { sys::setVolumeLabels(m_previous); }
    QString labelOf(const QString&) override { return label; }
    QString label;

private:
    sys::VolumeLabels* m_previous = nullptr;
};

} // namespace

class Chooser : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        m_folder = m_inst.path("data");
        addDocument(7, {"H7|P7|PO7|V7|M7|2014-05-03 10:00:00"}, m_folder, " DOCS1 ");
        MakeTiff(m_folder + "/TR000007.TIF", 3);
    }

    // Selects the entry of document `image` in a Find window and presses Select.
    frmSelect* select(const QString& image)
    {
        if (!m_find)
            openFind();
        search(m_find, {{"txtImgNum", image}});
        QTest::mouseClick(m_find->cmdSelect, Qt::LeftButton);
        return frmSelect::loaded();
    }

    QString m_folder;
};
QUORVA_BOTH_ENGINES(Chooser);

TEST_P(Chooser, ShowsTheFactsAndPreparesTheDocument)
{
    g.FaxDeviceFound = false;
    frmSelect* s = select("7");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->windowTitle(), "Print, View, Fax, Email and Rescan/Reread");
    EXPECT_EQ(m_frame.centred, QStringList({"frmSelect"}));
    EXPECT_EQ(g.CallingForm, m_find);
    EXPECT_EQ(g.CurImageNum, 7);
    EXPECT_EQ(s->txtImg->text(), "7");
    EXPECT_EQ(s->txtPath->text(), m_folder);
    EXPECT_EQ(s->txtVol->text(), "DOCS1");
    EXPECT_EQ(s->txtDate->text(), mdlCommon::DateToText(QDateTime(QDate(2014, 5, 1), QTime(0, 0))));
    EXPECT_EQ(s->txtSize->text(), "G");
    EXPECT_EQ(s->txtType->text(), "4");
    EXPECT_EQ(s->txtPages->text(), "3");
    for (QLineEdit* box : {s->txtImg, s->txtPath, s->txtVol, s->txtDate, s->txtSize, s->txtType, s->txtPages})
        EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(s->cmdFax->isEnabled());
    for (QPushButton* b : {s->cmdPrint, s->cmdView, s->cmdEmail, s->cmdReScan})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(g.CurImageName, "TR000007.TIF");
    EXPECT_EQ(g.CurImageDir, m_folder);
    EXPECT_EQ(g.CurImagePath, m_folder + "/TR000007.TIF");
    EXPECT_EQ(g.CurTempPath, g.TempDir + "/TR000007.TIF");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "Last Image"), "TR000007.TIF");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImageDir"), m_folder);
}

TEST_P(Chooser, EachActionOpensItsWindowAndCloses)
{
    g.FaxDeviceFound = true;
    const QString path = m_folder + "/TR000007.TIF";
    struct Case {
        QPushButton* const frmSelect::*button;
        QString logged;
    };
    const Case cases[] = {
        {&frmSelect::cmdView, "frmView " + path},
        {&frmSelect::cmdFax, "frmFax " + path},
        {&frmSelect::cmdEmail, "frmEmail " + path},
        {&frmSelect::cmdReScan, "frmRescn " + path},
        {&frmSelect::cmdPrint, "frmPrint " + path},
    };
    for (const Case& c : cases) {
        StandIn::log().clear();
        frmSelect* s = select("7");
        ASSERT_TRUE(s);
        EXPECT_TRUE((s->*c.button)->isEnabled());
        QTest::mouseClick(s->*c.button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(frmSelect::loaded()) << c.logged.toStdString();
        ASSERT_FALSE(StandIn::log().isEmpty());
        EXPECT_EQ(StandIn::log()[0], c.logged);
    }
    EXPECT_EQ(StandIn::log(), QStringList({"frmPrint " + path, "frmPrint PrintOne 'G' txtPrintMsg"}));

    // Two Views from two showings give two viewers.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmView")
            w->close();
    StandIn::log().clear();
    QTest::mouseClick(select("7")->cmdView, Qt::LeftButton);
    QTest::mouseClick(select("7")->cmdView, Qt::LeftButton);
    EXPECT_EQ(StandIn::log(), QStringList({"frmView " + path, "frmView " + path}));
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        viewers += w->objectName() == "frmView" && w->isVisible();
    EXPECT_EQ(viewers, 2);
}

TEST_P(Chooser, ADocumentThatCannotBeUsedIsReportedAndTheWindowCloses)
{
    addDocument(8, {"H8|P8|PO8|V8|M8|2014-05-03 10:00:00"}, m_inst.path("gone"), " DOCS1 ");
    StandInLabels labels("DOCS1");
    struct Case {
        QString image;
        QString label;
        QList<int> answers;
        QStringList titles;
        QString last;
    };
    const QString question = "The current volume in drive / is 'OTHER'\rIt should be 'DOCS1'\rSelect 'Retry' to "
                             "retry or 'Cancel' to abort";
    const Case cases[] = {
        // On the right volume the file is gone; blanks around a label do not count.
        {"8", " DOCS1  ", {ui::vbOK}, {"Error"},
         "This image file no longer exists!\rIt was looked for in the folder " + m_inst.path("gone")},
        // Letter case counts: asked for the volume; Retry asks again, Cancel gives up.
        {"8", "docs1", {ui::vbRetry, ui::vbCancel, ui::vbOK}, {"Error", "Error", "Error"}, "Invalid Volume!"},
        {"8", "OTHER", {ui::vbCancel, ui::vbOK}, {"Error", "Error"}, "Invalid Volume!"},
    };
    for (const Case& c : cases) {
        labels.label = c.label;
        ScriptedPrompter boxes;
        for (int a : c.answers)
            boxes.queue(a);
        EXPECT_FALSE(select(c.image)) << c.label.toStdString();
        ASSERT_EQ(boxes.seen().size(), c.answers.size());
        EXPECT_EQ(boxes.seen().last().text, c.last);
        EXPECT_EQ(boxes.seen().last().icon(), ui::vbCritical);
        for (int i = 0; i + 1 < boxes.seen().size(); ++i) {
            EXPECT_EQ(boxes.seen()[i].buttons(), ui::vbRetryCancel);
            if (c.label == "OTHER")
                EXPECT_EQ(boxes.seen()[i].text, question);
        }
    }
}

// View reads the document again: one that another workstation deleted after the window read it
// (its file, or its rows and its file), or is deleting, is said in the window's own words, no
// viewer opens and no error box shows; the window closes as after every action.
TEST_P(Chooser, ViewSaysADocumentGoneSinceTheWindowReadIt)
{
    StandInLabels labels("DOCS1");
    struct Case {
        const char* what;
        bool rowsGo;
        bool held;   // else the file goes
    };
    const Case cases[] = {
        {"file deleted", false, false},
        {"rows and file deleted", true, false},
        {"being deleted", false, true},
    };
    qint32 n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = m_folder + QString("/TR%1.TIF").arg(++n, 6, 10, QChar('0'));
        addDocument(n, {QString("H%1|P1|PO1|V1|M1|2014-05-03 10:00:00").arg(n)}, m_folder, "DOCS1");
        MakeTiff(path, 1);
        frmSelect* s = select(QString::number(n));
        ASSERT_TRUE(s);
        StandIn::log().clear();
        std::unique_ptr<HeldDelete> deletion;
        if (c.held) {
            deletion = std::make_unique<HeldDelete>(n);
            ASSERT_TRUE(deletion->held());
        } else {
            if (c.rowsGo)
                ASSERT_TRUE(mdlDataAccess::DeleteImageAll(n, false));
            ASSERT_TRUE(QFile::remove(path));
        }
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QTest::mouseClick(s->cmdView, Qt::LeftButton);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, c.held ? QString("image %1 is being deleted by another job; try again.").arg(n)
                                                : "This image file no longer exists!\rIt was looked for in the folder " + m_folder);
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_TRUE(StandIn::log().isEmpty());
        EXPECT_FALSE(frmSelect::loaded());
        if (deletion)
            EXPECT_TRUE(deletion->commit());
    }
}

TEST_P(Chooser, ShownAgainItDescribesTheDocumentLastChosen)
{
    addDocument(9, {"H9|P9|PO9|V9|M9|2014-05-04 10:00:00"}, m_folder, "DOCS1", "P");
    MakeTiff(m_folder + "/TR000009.TIF", 1);
    QFile::rename(m_folder + "/TR000009.TIF", m_folder + "/TR000009.PDF");   // opened by its content
    frmSelect* first = select("7");
    ASSERT_TRUE(first);
    EXPECT_EQ(select("9"), first);
    EXPECT_EQ(first->txtImg->text(), "9");
    EXPECT_EQ(first->txtType->text(), "P");
    EXPECT_EQ(first->txtPages->text(), "1");
    EXPECT_EQ(g.CurImagePath, m_folder + "/TR000009.PDF");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "Last Image"), "TR000009.PDF");

    // A file the image engine cannot open: the box names the document and why, as the jobs say
    // it, and the window stays (the document may be scanned again), without a page count.
    QFile broken(m_folder + "/TR000007.TIF");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a document");
    broken.close();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(select("7"), first);
    const QString said = boxes.onlyText();
    EXPECT_TRUE(said.startsWith("Document " + m_folder + "/TR000007.TIF (image number 7) cannot be read whole: "))
        << said.toStdString();
    EXPECT_FALSE(said.contains("Error Number")) << said.toStdString();
    EXPECT_EQ(first->txtImg->text(), "7");
    EXPECT_EQ(first->txtPages->text(), "");
    EXPECT_TRUE(first->isVisible());
}

TEST_P(Chooser, NoSuchDocument)
{
    for (const QString& number : {"0", "99"}) {
        g.CurImageNum = number.toInt();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        frmSelect* s = frmSelect::instance(m_frame);
        g.CallingForm = s;
        s->Present();
        EXPECT_EQ(boxes.onlyText(), "Can't find image in data base!");
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        QCoreApplication::processEvents();
        EXPECT_FALSE(frmSelect::loaded());
    }
    // Nothing shown in the Find window: Select does nothing.
    frmFind* f = openFind();
    f->cmdSelect_Click();
    EXPECT_FALSE(frmSelect::loaded());
}

// A delete of the document killed before its commit, its files set aside: the chooser, from which
// the main program prints, views, faxes and e-mails the document, finds it whole.
TEST_P(Chooser, ADocumentWhoseDeleteWasKilledBeforeItsCommitIsFoundWhole)
{
    mdlDataAccess::EndConnection();   // the child opens its own
    ChildProcess killed([&](ChildProcess&) {
        mdlDataAccess::DocumentDeletionHook() = [](const QString& at) {
            if (at == "Set aside")
                ::raise(SIGKILL);
        };
        mdlDataAccess::DeleteDocument(7, false, false);
        return 0;
    });
    killed.exitCode();
    ASSERT_FALSE(QFile::exists(m_folder + "/TR000007.TIF"));
    ScriptedPrompter boxes;
    frmSelect* s = select("7");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->txtPages->text(), "3");
    EXPECT_TRUE(QFile::exists(m_folder + "/TR000007.TIF"));
}

// The last entry of a document deleted while another workstation adds an entry to it between the
// setting aside of its files and the delete's transaction: only the entry goes, and the document
// keeps its files under their names, its rows, the new entry, and no record of a delete.
TEST_P(Chooser, AnEntryAddedWhileTheLastOneIsDeletedKeepsTheDocument)
{
    mdlDataAccess::InfoRec entry;
    entry.ImageNo = 7;
    entry.Heat = "H7";
    entry.Part = "P7";
    entry.PO = "PO7";
    entry.Mfg = "M7";
    const std::optional<mdlDataAccess::InfoRec> shown = mdlDataAccess::ReadInfo(entry, true);
    ASSERT_TRUE(shown);
    mdlDataAccess::DocumentDeletionHook() = [](const QString& at) {
        if (at == "Set aside") {
            mdlDataAccess::RunQuery("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Image #]) "
                                    "VALUES ('H8', 'P8', 'PO8', 'V8', 'M8', 7)", {});
        }
    };
    const mdlDataAccess::EntryDeletion done = mdlDataAccess::DeleteEntry(*shown, false);
    mdlDataAccess::DocumentDeletionHook() = nullptr;
    EXPECT_EQ(done, mdlDataAccess::EntryDeletion::Entry);
    EXPECT_TRUE(QFile::exists(m_folder + "/TR000007.TIF"));
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList({"TR000007.TIF"}));
    mdlDataAccess::OpenConnection();
    QSqlQuery q = mdlDataAccess::RunQuery("SELECT [Heat #] FROM [Info] WHERE [Image #] = 7", {});
    QStringList heats;
    while (q.next())
        heats << q.value(0).toString();
    EXPECT_EQ(heats, QStringList({"H8"}));
    EXPECT_TRUE(mdlDataAccess::RunQuery("SELECT [Path] FROM [Images] WHERE [Image #] = 7", {}).next());
    EXPECT_FALSE(mdlDataAccess::RunQuery("SELECT [Token] FROM [Set Aside] WHERE [Image #] = 7", {}).next());
}
