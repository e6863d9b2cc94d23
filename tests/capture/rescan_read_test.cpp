// The rescan window in read mode: pages read from files or dropped, paging, include marks, Save.
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "tests/capture/rescan_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

// Adds ways to feed pages to the window: read answers the file prompt of the Read button, drop
// sends the drag events. Both settle before they return, so a test can check the window at once.
// The boxes a drop raised are kept in m_dropBoxes, because its prompter ends with the call.
class RescanReadTest : public RescanTest {
protected:
    // A source file of pages with these heights.
    QString source(const QString& name, const QList<int>& heights)
    {
        // Sources lie outside both the data folder and the work folder, so they do not show up in
        // tempFiles or tempFolders.
        QDir().mkpath(m_inst.path("in"));
        return writeDocument(m_inst.path("in/" + name), heights);
    }
    void read(frmRescn* w, const QString& path)
    {
        ScriptedPrompter boxes;
        boxes.queueText(path);
        w->cmdRead->click();
        settle();
    }
    // Drops local files on the window, as the file manager does.
    void drop(frmRescn* w, const QStringList& paths, int expectedBoxes = 0)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        drop(w, data, expectedBoxes);
    }
    void drop(frmRescn* w, const QMimeData& data, int expectedBoxes = 0)
    {
        ScriptedPrompter boxes;
        for (int i = 0; i < expectedBoxes; ++i)
            boxes.queue(ui::vbOK);
        // A real drop follows an accepted drag enter, so both events are sent in that order and
        // both must be accepted.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent e(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        EXPECT_TRUE(e.isAccepted());
        settle();
        m_dropBoxes = boxes.seen();
    }
    // The folders in the work folder (the drop intake saves each mail drop's attachments in one).
    static QStringList tempFolders()
    {
        // Without NoDotAndDotDot the list would hold "." and ".." and could not be empty.
        return QDir(g.TempDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QList<ui::Box> m_dropBoxes;
};

} // namespace

// Follows pages by their heights, which differ from page to page, through two reads, one page left
// out and a save.
TEST_F(RescanReadTest, SaveWritesTheIncludedPagesInOrder)
{
    frmRescn* w = openWindow();
    read(w, source("three.tif", {101, 102, 103}));
    EXPECT_FALSE(w->frmSize->isVisible());
    EXPECT_FALSE(w->cmdScan->isVisible());
    EXPECT_TRUE(w->cmdSave->isVisible());
    EXPECT_TRUE(w->ReadMode);
    w->cmdNext->click();
    EXPECT_EQ(w->chkInclude->text(), "Include 2/3");
    w->chkInclude->click();   // page 2 left out
    read(w, source("two.pdf", {104, 105}));
    // A second read adds to the first, 3 + 2 pages, and shows page 1 again; the marks set before
    // it must survive.
    EXPECT_EQ(w->PageCount, 5);
    EXPECT_EQ(w->chkInclude->text(), "Include 1/5");
    EXPECT_TRUE(w->chkInclude->isChecked());
    w->cmdNext->click();
    EXPECT_FALSE(w->chkInclude->isChecked()) << "page 2 is still left out";
    for (int n = 3; n <= 5; ++n) {
        w->cmdNext->click();
        EXPECT_TRUE(w->chkInclude->isChecked());
    }
    EXPECT_FALSE(w->cmdNext->isEnabled());
    EXPECT_TRUE(w->cmdPrev->isEnabled());
    // The work file still holds page 2 (height 102): leaving a page out sets a mark, and the page
    // is dropped when Save writes the document.
    EXPECT_EQ(pageHeights(m_rs), QList<int>({101, 102, 103, 104, 105}));

    // Starts as a value the signal would not carry, so a signal that did not come differs from one
    // with an empty path.
    QString finished = "none";
    // Heard only while `finished` is there: a test that stops early leaves the window to the fixture.
    const QObject listening;
    QObject::connect(w, &frmRescn::Finished, &listening, [&finished](const QString& p) { finished = p; });
    ScriptedPrompter boxes;
    w->cmdSave->click();
    settle();
    EXPECT_EQ(pageHeights(m_stored), QList<int>({101, 103, 104, 105}));
    // The source pages had no fields: those of the old first page are carried over to the new
    // first page.
    EXPECT_EQ(fieldsPerPage(m_stored), QStringList({"H7 P7 PO7 V7 M7", "", "", ""}));
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_EQ(storedSizeCode(), "G") << "Save does not touch the Images row";
    EXPECT_FALSE(m_window);
    // The signal names the stored document here; a window opened by the viewer names its work file
    // instead.
    EXPECT_EQ(finished, m_stored);
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
}

TEST_F(RescanReadTest, PagingShowsTheCounterAndKeepsWithinThePages)
{
    frmRescn* w = openWindow();
    read(w, source("one.tif", {101}));
    EXPECT_FALSE(w->ReadMode) << "one page: no paging controls";
    EXPECT_FALSE(w->cmdNext->isVisible());
    EXPECT_FALSE(w->chkInclude->isVisible());
    read(w, source("six.tif", {102, 103, 104, 105, 106, 107}));
    EXPECT_TRUE(w->ReadMode);
    EXPECT_TRUE(w->cmdNext->isVisible());
    EXPECT_TRUE(w->chkInclude->isVisible());
    EXPECT_FALSE(w->cmdPrev->isEnabled());
    // Clicking a disabled button does nothing in Qt, so the counter must stay at page 1 of 1 + 6.
    w->cmdPrev->click();
    EXPECT_EQ(w->chkInclude->text(), "Include 1/7");
    w->cmdNext->click();
    w->cmdNext->click();
    EXPECT_EQ(w->chkInclude->text(), "Include 3/7");
    // Page 3 is the second page of six.tif: 101 came from one.tif, then 102 and 103.
    EXPECT_EQ(w->imcMain->doc().height(), 103);
    // the paging controls sit over the page area: Next at its right edge, the counter centred
    EXPECT_EQ(w->cmdNext->geometry().right(), w->imcMain->geometry().right());
    // One pixel of tolerance, as the centre of a rectangle is rounded to whole pixels.
    EXPECT_LE(std::abs(w->chkInclude->geometry().center().x() - w->imcMain->geometry().center().x()), 1);
}

TEST_F(RescanReadTest, ADropReplacesWhatWasRead)
{
    frmRescn* w = openWindow();
    read(w, source("three.tif", {101, 102, 103}));
    w->cmdNext->click();
    // Page 2 is left out before the drop, so that a mark surviving the replacement would show up
    // below.
    w->chkInclude->click();
    drop(w, {source("four.tif", {111, 112, 113, 114})});
    EXPECT_TRUE(m_dropBoxes.isEmpty());
    // Four pages and not 3 + 4: a drop starts the work file afresh, where the Read button appends.
    EXPECT_EQ(w->PageCount, 4);
    EXPECT_EQ(w->chkInclude->text(), "Include 1/4");
    EXPECT_EQ(pageHeights(m_rs), QList<int>({111, 112, 113, 114}));
    for (int n = 2; n <= 4; ++n) {
        w->cmdNext->click();
        EXPECT_TRUE(w->chkInclude->isChecked()) << n;
    }
    // two files become one read file in drop order
    drop(w, {source("a.tif", {121, 122}), source("b.PDF", {123, 124, 125})});
    EXPECT_EQ(pageHeights(m_rs), QList<int>({121, 122, 123, 124, 125}));
    // a drop with nothing to read warns and leaves the pages read before
    const QString doc = m_inst.writeFile("in/notes.doc", "text");
    drop(w, {doc}, 1);
    ASSERT_EQ(m_dropBoxes.size(), 1);
    EXPECT_EQ(m_dropBoxes[0].title, "Invalid Content");
    EXPECT_EQ(m_dropBoxes[0].text, "You may only drag and drop PDF or TIF files and attachments to add them to Quorva.");
    // The refused drop must not have cleared the work file before it found nothing to read.
    EXPECT_EQ(w->PageCount, 5);
    EXPECT_EQ(pageHeights(m_rs), QList<int>({121, 122, 123, 124, 125}));
    // a dropped file of the user's own is never deleted
    EXPECT_TRUE(QFile::exists(m_inst.path("in/a.tif")));
}

// Attachments dragged out of a message are saved for the drop in a folder of its own: they and
// that folder go once their pages are read, and with the window when their read failed.
TEST_F(RescanReadTest, DroppedMailAttachmentsAndTheirFolderGoOnceReadOrWithTheWindow)
{
    const QByteArray report = Installation::readFile(source("report.tif", {131, 132}));
    frmRescn* w = openWindow();
    QMimeData mail;
    offerAttachments(mail, {{"report.tif", report}});
    drop(w, mail);
    EXPECT_TRUE(m_dropBoxes.isEmpty());
    EXPECT_EQ(pageHeights(m_rs), QList<int>({131, 132}));
    EXPECT_TRUE(tempFolders().isEmpty()) << tempFolders().join(' ').toStdString();
    EXPECT_FALSE(w->picDrag->isVisible());
    EXPECT_TRUE(w->imcMain->isVisible());

    // an attachment that cannot be read stops the load with nothing deleted ...
    QMimeData broken;
    // The readable attachment comes first, so the failure happens with one file already read; the
    // folder must still remain.
    offerAttachments(broken, {{"report.tif", report}, {"broken.pdf", "not a pdf"}});
    drop(w, broken, 1);
    ASSERT_EQ(m_dropBoxes.size(), 1);
    EXPECT_TRUE(m_dropBoxes[0].text.contains("broken.pdf")) << m_dropBoxes[0].text.toStdString();
    EXPECT_EQ(tempFolders().size(), 1);
    // ... and the window's end takes the drop's folder with it
    ScriptedPrompter boxes;
    // Answers the question Cancel asks before it ends the window.
    boxes.queue(ui::vbYes);
    w->cmdCancel->click();
    settle();
    EXPECT_FALSE(m_window);
    EXPECT_TRUE(tempFolders().isEmpty()) << tempFolders().join(' ').toStdString();
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
}

// Leaves out both pages, so Save has nothing to write: it must say so, keep the window and leave
// the stored document byte for byte as it was.
TEST_F(RescanReadTest, SavingWithEveryPageLeftOutKeepsTheWindowOpen)
{
    frmRescn* w = openWindow();
    read(w, source("two.tif", {101, 102}));
    w->chkInclude->click();
    w->cmdNext->click();
    w->chkInclude->click();
    const QByteArray before = Installation::readFile(m_stored);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        w->cmdSave->click();
        settle();
        EXPECT_EQ(boxes.onlyText(), "Image file was not created!");
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation | ui::vbOKOnly);
    }
    // An assertion that stops the test, because w would dangle if the window had gone.
    ASSERT_TRUE(m_window);
    EXPECT_EQ(Installation::readFile(m_stored), before);
    // The window still shows page 2, so this click includes that page again and the save yields
    // height 102 alone.
    w->chkInclude->click();
    ScriptedPrompter boxes;
    w->cmdSave->click();
    settle();
    EXPECT_FALSE(m_window);
    EXPECT_EQ(pageHeights(m_stored), QList<int>({102}));
}

TEST_F(RescanReadTest, DeskewStraightensEverySavedPage)
{
    // Set before the window opens, so the window cannot miss it whether it reads the setting early
    // or late.
    setInfo("Deskew", "True");
    QImage page(1200, 1500, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        // Moves the origin to the middle of the 1200 x 1500 page, so the bars turn about its
        // centre by 2.5 degrees and stay on the page.
        p.translate(600, 750);
        p.rotate(2.5);
        for (int y = -600; y < 600; y += 40)
            p.fillRect(-450, y, 900, 12, Qt::black);
    }
    img::ImageDocument skewed;
    skewed.setImage(page, 200, 200);
    const QString file = m_inst.path("in/skewed.tif");
    QDir().mkpath(m_inst.path("in"));
    ASSERT_TRUE(skewed.saveAs(file).ok());
    ASSERT_TRUE(skewed.saveAs(file).ok());
    // Append mode is on for the last save alone; a save without it starts the file anew, so the
    // result has two pages.
    skewed.setAppendImage(true);
    ASSERT_TRUE(skewed.saveAs(file).ok());

    frmRescn* w = openWindow();
    read(w, file);
    ScriptedPrompter boxes;
    w->cmdSave->click();
    settle();
    img::ImageDocument saved;
    ASSERT_TRUE(saved.open(m_stored).ok());
    ASSERT_EQ(saved.pageCount(), 2);
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(saved.setPageNumber(n).ok());
        // An impossible start value: a deskew that succeeds without reporting an angle fails the
        // check below.
        double found = 99;
        ASSERT_TRUE(saved.deskew(&found).ok());
        EXPECT_LT(std::abs(found), 0.5) << "page " << n + 1;
    }
    // The counter-check: the same measurement on the unsaved page finds more than 2 degrees, so
    // the small angles above come from the window's work and not from a blind measurement.
    double before = 0;
    ASSERT_TRUE(skewed.deskew(&before).ok());
    EXPECT_GT(std::abs(before), 2.0);
}

// Tries reads that must be turned down: an empty answer, the window's own work file, and names
// with control characters. After each one the pages and the work file have to be as before.
TEST_F(RescanReadTest, ACancelledSelfOrUnlistableReadChangesNothing)
{
    frmRescn* w = openWindow();
    {
        ScriptedPrompter boxes;
        boxes.queueText("");   // the dialog cancelled
        w->cmdRead->click();
        settle();
    }
    EXPECT_TRUE(w->picDrag->isVisible());
    EXPECT_TRUE(w->cmdScan->isVisible());
    EXPECT_FALSE(QFile::exists(m_rs));
    read(w, source("two.tif", {101, 102}));
    ScriptedPrompter boxes;
    // The work file is what a read writes into, so it cannot serve as its own source.
    boxes.queueText(m_rs);
    boxes.queue(ui::vbOK);
    w->cmdRead->click();
    settle();
    // The first box is the file prompt, the second the refusal.
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.contains("cannot be read into it")) << boxes.seen()[1].text.toStdString();
    EXPECT_EQ(pageHeights(m_rs), QList<int>({101, 102}));
    EXPECT_EQ(w->PageCount, 2);

    // a name with a TAB or a line break is refused as the drop intake refuses it
    for (const QString& name : {QString("a\tb.tif"), QString("c\nd.tif")}) {
        ScriptedPrompter refused;
        refused.queueText(source(name, {103}));
        refused.queue(ui::vbOK);
        w->cmdRead->click();
        settle();
        ASSERT_EQ(refused.seen().size(), 2) << name.toStdString();
        EXPECT_EQ(refused.seen()[1].title, "Invalid Content");
        // The message shows the control character as a question mark: "a", TAB, "b.tif" appears as
        // "a?b.tif".
        EXPECT_TRUE(refused.seen()[1].text.contains(m_inst.path("in/" + name.left(1) + "?" + name.mid(2))))
            << refused.seen()[1].text.toStdString();
        EXPECT_EQ(pageHeights(m_rs), QList<int>({101, 102}));
        EXPECT_EQ(w->PageCount, 2);
    }
}

// In viewer mode Save writes the included pages to the TM work file and hands over that path
// through Finished. The stored document stays untouched, and the RS file is removed with the
// window.
TEST_F(RescanReadTest, OpenedByTheViewerSaveLeavesThePagesInTheWorkFile)
{
    const QByteArray before = Installation::readFile(m_stored);
    frmRescn* w = openWindow(true);
    read(w, source("three.tif", {101, 102, 103}));
    w->cmdNext->click();
    w->chkInclude->click();
    QString finished;
    // Heard only while `finished` is there: a test that stops early leaves the window to the fixture.
    const QObject listening;
    QObject::connect(w, &frmRescn::Finished, &listening, [&finished](const QString& p) { finished = p; });
    ScriptedPrompter boxes;
    w->cmdSave->click();
    settle();
    EXPECT_FALSE(m_window);
    EXPECT_EQ(finished, m_tm);
    EXPECT_EQ(pageHeights(m_tm), QList<int>({101, 103}));
    EXPECT_EQ(Installation::readFile(m_stored), before);
    EXPECT_FALSE(QFile::exists(m_rs));
    EXPECT_EQ(g.StatusMessage, "OK");
}

// Makes the stored document read-only so that the replacement fails after the new pages are
// written, then lifts that and saves again from the same window.
TEST_F(RescanReadTest, ASaveWhoseReplaceFailsKeepsTheWindowAndTheNewPages)
{
    const QByteArray before = Installation::readFile(m_stored);
    QFile::setPermissions(m_stored, QFile::ReadOwner | QFile::ReadGroup);
    frmRescn* w = openWindow();
    read(w, source("two.tif", {101, 102}));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    w->cmdSave->click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("was not replaced")) << boxes.seen()[0].text.toStdString();
    EXPECT_NE(g.StatusMessage, "OK");
    EXPECT_TRUE(m_window);
    EXPECT_EQ(Installation::readFile(m_stored), before);
    // The new pages wait in the TM work file, so a failed replacement loses neither the old
    // document nor the new pages.
    EXPECT_EQ(pageHeights(m_tm), QList<int>({101, 102}));
    // once the document may be written again, the same Save succeeds
    QFile::setPermissions(m_stored, QFile::ReadOwner | QFile::WriteOwner);
    w->cmdSave->click();
    settle();
    EXPECT_FALSE(m_window);
    EXPECT_EQ(pageHeights(m_stored), QList<int>({101, 102}));
    EXPECT_EQ(g.StatusMessage, "OK");
}

TEST_F(RescanReadTest, ClosingWhileAReadRunsStopsItAfterThePageAtHand)
{
    frmRescn* w = openWindow();
    const QString five = source("five.tif", {101, 102, 103, 104, 105});
    bool commandsOff = false;
    // The zero timer fires when the read first lets events through, which is inside the click
    // below. The state is noted in a variable there, as it is over once click returns.
    QTimer::singleShot(0, w, [&] {
        commandsOff = !w->cmdCancel->isEnabled() && !w->cmdSave->isEnabled() && !w->cmdRead->isEnabled() && w->busy();
        w->close();
    });
    ScriptedPrompter boxes;
    boxes.queueText(five);
    boxes.queue(ui::vbYes);   // the question comes once the read has stopped
    w->cmdRead->click();
    // The click returns with the window still open: closing during a read just asks the read to
    // stop, and the question and the end follow in settle.
    ASSERT_TRUE(m_window);
    EXPECT_TRUE(commandsOff);
    // One page of five was taken in: the close came during the first page, which was still
    // finished.
    EXPECT_EQ(w->PageCount, 1);
    settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].text, "Do you want to end without updateing?");
    EXPECT_FALSE(m_window);
    EXPECT_EQ(g.StatusMessage, "Operation canceled by operator");
    EXPECT_TRUE(tempFiles().isEmpty());
}
