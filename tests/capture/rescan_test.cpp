// The rescan window in scan mode, its load, layout, brightness and closing.
#include "common/form_registry.h"
#include "common/process_state.h"
#include "database/images.h"
#include "database/records.h"
#include "platform/door/document_lock.h"
#include "platform/sys/work_files.h"
#include "tests/capture/rescan_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <optional>

namespace {

const char* kEnd = "Do you want to end without updateing?";

} // namespace

// Stores a size code in image row 7, then opens the window on it. Only a capital "G" or "A"
// selects a size of its own; a blank, a lower-case "g" and an empty code fall back to Letter.
TEST_F(RescanTest, LoadPresetsTheSizeFromTheImageRowAndNamesTheDocument)
{
    const struct {
        const char* size;
        const char* checked;
    } cases[] = {{"G", "optLegal"}, {"A", "optA4"}, {" ", "optLetter"}, {"g", "optLetter"}, {"", "optLetter"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // ReadImage fills the shared record dtvImage, so the update below writes the row back with
        // nothing but its size changed.
        ASSERT_TRUE(mdlDataAccess::ReadImage(7, false));
        mdlDataAccess::dtvImage.Size = c.size;
        ASSERT_TRUE(mdlDataAccess::UpdateImage(7, false));
        frmRescn* w = openWindow();
        EXPECT_TRUE(w->findChild<QRadioButton*>(c.checked)->isChecked());
        EXPECT_EQ(w->windowTitle(), "Reload: " + m_stored);
        EXPECT_EQ(w->opt200->text(), "200dpi");
        EXPECT_EQ(w->opt300->text(), "300dpi");
        EXPECT_TRUE(w->opt200->isChecked());
        EXPECT_TRUE(w->picDrag->isVisible());
        EXPECT_FALSE(w->imcMain->isVisible());
        EXPECT_FALSE(w->cmdSave->isVisible());
        EXPECT_EQ(g.CurTempPath, m_tm);
        // Only one rescan window may exist at a time, so this one must go before the next case
        // opens its own.
        delete w;
    }
}

// The same texts go in twice, as the stored setting and as typed input, and must give the same
// number. Leading digits count and the rest is dropped ("250xyz" gives 250), text without a number
// gives 0, and the result is held to -1000..1000, even for a number too large for 32 bits.
TEST_F(RescanTest, BrightnessIsHeldWithinTheScannersRange)
{
    // the stored setting at load, and what is typed into the box
    const struct {
        const char* text;
        int value;
    } cases[] = {{"abc", 0}, {"5000", 1000}, {"-1500", -1000}, {"250xyz", 250}, {"99999999999", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setInfo("Brightness", c.text);
        frmRescn* w = openWindow();
        EXPECT_EQ(w->Brightness, c.value);
        EXPECT_EQ(w->hsbBright->value(), c.value);
        EXPECT_EQ(w->txtBright->text(), QString::number(c.value));
        // Moves the value away from what the load left. Without this step the checks below would
        // pass even if typing had no effect.
        w->txtBright->setText("17");
        // setText does not raise editingFinished, which a line edit sends on Return or loss of
        // focus, so the test sends it itself.
        Q_EMIT w->txtBright->editingFinished();
        w->txtBright->setText(c.text);
        Q_EMIT w->txtBright->editingFinished();
        EXPECT_EQ(w->Brightness, c.value);
        EXPECT_EQ(w->txtBright->text(), QString::number(c.value));
        EXPECT_EQ(w->hsbBright->value(), c.value);
        delete w;
    }
    frmRescn* w = openWindow();
    // The other direction: moving the scroll bar must update both the value and the text box.
    w->hsbBright->setValue(-320);
    EXPECT_EQ(w->Brightness, -320);
    EXPECT_EQ(w->txtBright->text(), "-320");
}

TEST_F(RescanTest, AThreePageRescanReplacesTheStoredDocument)
{
    frmRescn* w = openWindow();
    QString finished = "none";
    // Heard only while `finished` is there: a test that stops early leaves the window to the fixture.
    const QObject listening;
    // Locals are destroyed in reverse order, so the connection ends with listening before the
    // string it writes to is gone.
    QObject::connect(w, &frmRescn::Finished, &listening, [&finished](const QString& p) { finished = p; });
    w->optA4->setChecked(true);
    w->opt300->setChecked(true);
    // A pass of n pages has heights 100, 101 and so on, starting again at 100 for the next pass.
    // The stored heights therefore show both the number of pages and their order.
    m_twn.queuePass(pass(2));
    m_twn.queuePass(pass(1));
    ScanChkAnswerer answerer;
    bool commandsOff = false;
    // Runs while the question for the next page is open, the one moment at which the buttons can
    // be seen in mid-scan. The result is kept in a variable and checked after the scan. The click
    // on Yes then starts the second pass.
    answerer.queue([&](mdlViewScan::frmScanChk* d) {
        // nothing else may start while the scan runs
        commandsOff = !w->cmdScan->isEnabled() && !w->cmdRead->isEnabled() && !w->cmdCancel->isEnabled();
        d->cmdYes->click();
    });
    answerer.queueAnswer(7);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // Prepare to Scan
    w->cmdScan->click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Prepare to Scan");
    EXPECT_EQ(boxes.seen()[0].text, "Put the Test Report in the Scanner");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbCritical);
    EXPECT_TRUE(commandsOff);
    // 100 and 101 come from the first pass and the last 100 from the second; the pages the
    // document had before are gone.
    EXPECT_EQ(pageHeights(m_stored), QList<int>({100, 101, 100}));
    EXPECT_EQ(fieldsPerPage(m_stored), QStringList(3, "H7 P7 PO7 V7 M7"));
    // The row held "G" before; choosing A4 must reach the database as well as the scanner.
    EXPECT_EQ(storedSizeCode(), "A");
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_TRUE(m_twn.calls().contains("ICAP_XRESOLUTION=300"));
    EXPECT_TRUE(m_twn.calls().contains("ICAP_FRAMES=8.5x11.7"));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
    // Hidden files are listed too, so a lock or a half-written copy left beside the document would
    // fail the test.
    EXPECT_EQ(QDir(m_inst.path("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"TR000007.TIF"});
    EXPECT_FALSE(m_window) << "the window closes";
    EXPECT_EQ(m_frame.unloaded, QStringList{"frmRescn"});
    EXPECT_EQ(finished, m_stored);
}

// In this mode the scan does not touch the stored file: the caller gets the path of the work file
// and the new pages stay there. The size code in the database is updated all the same.
TEST_F(RescanTest, OpenedByTheViewerTheNewPagesStayInTheWorkFile)
{
    const QByteArray before = Installation::readFile(m_stored);
    m_twn.queuePass(pass(3));
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    bool wasSet = false;
    // RescanFromViewer returns only when the window is done, so the test cannot act after calling
    // it. The zero timer is set beforehand and fires once the call runs its event loop, when the
    // window exists.
    QTimer::singleShot(0, [&] {
        wasSet = g.RescanFromViewer;
        frmRescn::instance()->optA4->setChecked(true);
        frmRescn::instance()->cmdScan->click();
    });
    const QString pages = frmRescn::RescanFromViewer(m_frame, capture::RescanDocument::current());
    EXPECT_TRUE(wasSet);
    // The flag is global, so it must be down again after the call, or a later rescan would be
    // taken for one from the viewer.
    EXPECT_FALSE(g.RescanFromViewer);
    EXPECT_EQ(pages, m_tm);
    EXPECT_EQ(pageHeights(m_tm), QList<int>({100, 101, 102}));
    EXPECT_EQ(Installation::readFile(m_stored), before);
    EXPECT_EQ(storedSizeCode(), "A");   // rewritten in every setting
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_FALSE(QFile::exists(m_rs));
}

// Each case gives the action, the box texts expected in order, the final status and whether the
// window closes. Whichever way a rescan is broken off, the stored file stays the same byte for
// byte and the size code stays "G".
TEST_F(RescanTest, CancelPathsLeaveTheDocumentAsItWas)
{
    const QByteArray before = Installation::readFile(m_stored);
    const QString notCreated = "Image file '" + m_tm + "' was not created!";
    const struct {
        const char* what;
        std::function<void(frmRescn*, ScriptedPrompter&)> act;
        QStringList boxes;
        QString status;
        bool closed;
    } cases[] = {
        {"Prepare to Scan answered Cancel",
         [](frmRescn* w, ScriptedPrompter& b) {
             b.queue(ui::vbCancel);
             w->cmdScan->click();
         },
         {"Put the Test Report in the Scanner"}, "before", true},
        {"Scan Next Page answered Cancel after two pages",
         [this](frmRescn* w, ScriptedPrompter& b) {
             m_twn.queuePass(pass(2));
             // The answerer may be local to the action because the click below returns only when
             // the scan is over.
             ScanChkAnswerer answerer;
             // 2 is Cancel. Both pages have arrived by then, yet they are dropped and the user is
             // told that no file was created.
             answerer.queueAnswer(2);
             b.queue(ui::vbOK);
             // The first OK answers Prepare to Scan, this one the message that the file was not
             // created.
             b.queue(ui::vbOK);
             w->cmdScan->click();
         },
         {"Put the Test Report in the Scanner", notCreated}, notCreated, true},
        {"Cancel answered No",
         [](frmRescn* w, ScriptedPrompter& b) {
             b.queue(ui::vbNo);
             w->cmdCancel->click();
         },
         {kEnd}, "before", false},
        {"Cancel answered Yes",
         [](frmRescn* w, ScriptedPrompter& b) {
             b.queue(ui::vbYes);
             w->cmdCancel->click();
         },
         {kEnd}, "Operation canceled by operator", true},
        {"the close button answered No",
         [](frmRescn* w, ScriptedPrompter& b) {
             b.queue(ui::vbNo);
             w->close();
         },
         {kEnd}, "before", false},
        {"the close button answered Yes",
         [](frmRescn* w, ScriptedPrompter& b) {
             b.queue(ui::vbYes);
             w->close();
         },
         {kEnd}, "Operation canceled by operator", true},
        {"the close button at Scan Next Page answered Yes",
         [this](frmRescn* w, ScriptedPrompter& b) {
             m_twn.queuePass(pass(2));
             ScanChkAnswerer answerer;
             b.queue(ui::vbOK);
             b.queue(ui::vbYes);   // the end question of the close
             // Closes the window while the question for the next page is open. One Yes ends both
             // the scan and the window; unlike Cancel on that question, it brings no message that
             // the file was not created.
             answerer.queueCloseOf(w);
             w->cmdScan->click();
         },
         {"Put the Test Report in the Scanner", kEnd}, "Operation canceled by operator", true},
        {"the close button at Scan Next Page answered No, then Cancel",
         [this, notCreated](frmRescn* w, ScriptedPrompter& b) {
             m_twn.queuePass(pass(2));
             ScanChkAnswerer answerer;
             // The OK queued before the click is used up by Prepare to Scan, so the queue is empty
             // when this runs. The No goes to the end question raised by close, and the OK to the
             // message that follows Cancel. Queuing them all at the start would work only in that
             // same order.
             answerer.queue([w, &b](mdlViewScan::frmScanChk* d) {
                 b.queue(ui::vbNo);
                 w->close();
                 EXPECT_TRUE(d->isVisible()) << "the scan goes on";
                 b.queue(ui::vbOK);
                 d->cmdCancel->click();
             });
             b.queue(ui::vbOK);
             w->cmdScan->click();
         },
         {"Put the Test Report in the Scanner", kEnd, notCreated}, notCreated, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A known value, so that a case expecting "before" proves that the status was not written
        // at all.
        g.StatusMessage = "before";
        frmRescn* w = openWindow();
        // Planted after the window has loaded, so its fate depends on the closing: it must go with
        // the window and stay while the window stays.
        m_inst.writeFile("temp/" + QFileInfo(m_rs).fileName(), "read pages");   // as if read meanwhile
        ScriptedPrompter boxes;
        c.act(w, boxes);
        settle();
        QStringList texts;
        for (const ui::Box& b : boxes.seen())
            texts << b.text;
        EXPECT_EQ(texts, c.boxes);
        // The end question comes at a different place in the list, or not at all, depending on the
        // case, so its box is found by its text.
        if (const qsizetype end = texts.indexOf(kEnd); end >= 0) {
            // The second button, No, is the default, so pressing Enter by habit does not throw the
            // rescan away.
            EXPECT_EQ(boxes.seen()[end].style, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2);
            EXPECT_EQ(boxes.seen()[end].title, g.App.Title);
        }
        EXPECT_EQ(g.StatusMessage, c.status);
        EXPECT_EQ(bool(!m_window), c.closed);
        EXPECT_EQ(QFile::exists(m_rs), !c.closed);
        EXPECT_FALSE(QFile::exists(m_tm));
        EXPECT_EQ(Installation::readFile(m_stored), before);
        EXPECT_EQ(storedSizeCode(), "G");
        // Cases answered No leave the window open. It is closed here, inside the loop, so that the
        // next case starts without one.
        if (m_window) {
            boxes.queue(ui::vbYes);
            m_window->cmdCancel->click();
            settle();
        }
    }
}

// The scan succeeds and only the last step, replacing the document, fails. Neither the old
// document nor the new pages may be lost: the pages are copied to a file of their own, the window
// stays open, and the size code is not changed.
TEST_F(RescanTest, AFailedReplaceKeepsTheOldDocumentAndTheNewPages)
{
    const struct {
        const char* what;
        bool readOnly;
        QString reason;
    } cases[] = {{"a document without write permission", true, "Permission denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = Installation::readFile(m_stored);
        // Only the document is made read-only; its folder keeps its permissions.
        if (c.readOnly)
            QFile::setPermissions(m_stored, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        g.StatusMessage = "before";
        frmRescn* w = openWindow();
        m_twn.queuePass(pass(2));
        ScanChkAnswerer answerer;
        answerer.queueAnswer(7);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        // The second OK is for the message that the document was not replaced.
        boxes.queue(ui::vbOK);
        w->cmdScan->click();
        settle();
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[1].text.startsWith("The image file '" + m_stored + "' was not replaced: "));
        EXPECT_TRUE(boxes.seen()[1].text.contains(c.reason)) << boxes.seen()[1].text.toStdString();
        // the new pages are kept under a name of their own, not a work file's, which a clean-up
        // would take once this process has ended
        const QString text = boxes.seen()[1].text;
        // The path begins after the 9 characters of "kept in '" and runs to the last quote in the
        // message, so a quote inside the path would not cut it short.
        const qsizetype at = text.indexOf("kept in '") + 9;
        const QString kept = text.mid(at, text.lastIndexOf('\'') - at);
        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(g.TempDir).absoluteFilePath()) << text.toStdString();
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("TM000007 kept ")) << text.toStdString();
        EXPECT_EQ(g.StatusMessage, "Can't update image size");
        EXPECT_EQ(Installation::readFile(m_stored), before);
        EXPECT_EQ(storedSizeCode(), "G");
        ASSERT_TRUE(m_window) << "the window stays open";
        EXPECT_TRUE(w->cmdCancel->isEnabled());
        // While the window is open the pages are in the work file as well as in the kept copy.
        EXPECT_EQ(pageHeights(m_tm), QList<int>({100, 101}));
        boxes.queue(ui::vbYes);
        w->cmdCancel->click();
        settle();
        EXPECT_FALSE(m_window);
        // Read after the window has closed: ending the rescan must not take the kept copy along
        // with the work files.
        EXPECT_EQ(pageHeights(kept), QList<int>({100, 101})) << "the new pages are kept";
        // Undoes what the test did to the installation: the document can be written again, and the
        // kept copy, which the program leaves in place, is removed.
        QFile::setPermissions(m_stored, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(kept);
    }
}

// No image can be read for number 8. The window still opens, so that the user sees the error, but
// scanning, reading, saving and dropping files are all shut off.
TEST_F(RescanTest, AnImageRowThatCannotBeReadLeavesOnlyCancel)
{
    g.CurImageNum = 8;
    g.CurImagePath = m_inst.path("data/TR000008.TIF");
    // A file of this process's work name, left by an earlier process of the same number
    const QString stale = m_inst.writeFile("temp/" + QFileInfo(capture::RescanWorkFile(8, "4", "TM")).fileName(), "left by someone");
    ScriptedPrompter boxes;
    // Queued before the window is opened, because the error box comes up while it loads.
    boxes.queue(ui::vbOK);
    frmRescn* w = openWindow(true);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Can't Read Image");
    EXPECT_EQ(boxes.seen()[0].title, "Error");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
    EXPECT_EQ(g.StatusMessage, "Can't Read Image");
    // The clean-up of an old work file must not depend on reading the row, or pages left by
    // someone else could later pass for this rescan's.
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(w->cmdScan->isVisible());
    EXPECT_FALSE(w->cmdRead->isVisible());
    EXPECT_FALSE(w->cmdSave->isVisible());
    EXPECT_TRUE(w->cmdCancel->isVisible());
    EXPECT_FALSE(w->acceptDrops());
    // Cancel asks the end question even here, where nothing was scanned.
    boxes.queue(ui::vbYes);
    w->cmdCancel->click();
    settle();
    EXPECT_FALSE(m_window);
    EXPECT_FALSE(QFile::exists(stale));
}

// The layout is reckoned in units of 15 to a pixel and divided with truncation, so the expected
// values repeat that arithmetic instead of naming pixels.
TEST_F(RescanTest, TheWindowKeepsItsMinimumSize)
{
    frmRescn* w = openWindow();
    w->resize(50, 50);
    settle();
    // 3285 / 15 is 219 pixels, and 219 * 15 gives 3285 again.
    EXPECT_EQ(w->width() * 15, 3285 / 15 * 15);
    // 4725 / 15 is 315 pixels. Cancel then sits at (4725 - 1005) / 15 = 248, and the image is
    // (3285 - 325) / 15 = 197 wide, with the remainder dropped.
    EXPECT_EQ(w->height(), (600 + 4125) / 15);
    EXPECT_EQ(w->cmdCancel->y(), (w->height() * 15 - 1005) / 15);
    EXPECT_EQ(w->imcMain->width(), (w->width() * 15 - 325) / 15);
    // Above both minimums, so the size must be taken as asked.
    w->resize(400, 500);
    settle();
    EXPECT_EQ(w->size(), QSize(400, 500));
    // read mode needs room for the paging controls
    w->ReadMode = true;
    w->resize(50, 50);
    settle();
    // 5165 / 15 gives 344, which is 29 pixels more than in scan mode; the image starts at 560 / 15
    // = 37.
    EXPECT_EQ(w->height(), (600 + 4565) / 15);
    EXPECT_EQ(w->imcMain->y(), 560 / 15);
    // a minimized window is not laid out
    w->showMinimized();
    w->ReadMode = false;
    // Called directly, so the test does not rely on a resize event for a minimized window. The
    // mode has changed, yet the image must keep its read-mode position of 37.
    w->Form_Resize();
    EXPECT_EQ(w->imcMain->y(), 560 / 15);
}

// Once a window exists, asking again by name or through Open gives that same window, and a rescan
// from the viewer returns an empty path instead of starting.
TEST_F(RescanTest, OneWindowAtATimeAndItsParentFormClosesWithIt)
{
    capture::RegisterRescan(m_frame);
    m_window = qobject_cast<frmRescn*>(mdlCommon::CreateForm("frmRescn"));
    ASSERT_TRUE(m_window);
    EXPECT_EQ(mdlCommon::CreateForm("frmRescn"), m_window.data());
    EXPECT_EQ(frmRescn::Open(m_frame, capture::RescanDocument::current()), m_window.data());
    EXPECT_EQ(frmRescn::RescanFromViewer(m_frame, capture::RescanDocument::current()), "");
    QPointer<QWidget> parentForm = new QWidget;
    // With this attribute close also deletes the widget, which turns the guarded pointer null;
    // that is how the check below sees that the parent closed.
    parentForm->setAttribute(Qt::WA_DeleteOnClose);
    parentForm->show();
    // The guarded pointer is captured by value, so the callback does nothing if the parent form
    // has already gone.
    m_window->setParentForm([parentForm] {
        if (parentForm)
            parentForm->close();
    });
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);
    m_window->cmdCancel->click();
    settle();
    EXPECT_FALSE(m_window);
    EXPECT_FALSE(parentForm);
    EXPECT_EQ(frmRescn::instance(), nullptr);
    // The registration is global while the frame belongs to this test, so it must not outlast it.
    mdlCommon::UnregisterForm("frmRescn");
}

// Two rescans of one document: the first holds the document from its load to its end, and its
// new pages are the ones stored; the second is refused at its load and offers only Cancel. Each
// process has work files of its own.
TEST_F(RescanTest, ASecondRescanOfTheDocumentWaitsForTheFirst)
{
    // Process 1234, for example, must have "~1234." in the name of its work file, which keeps two
    // processes on one document apart.
    EXPECT_TRUE(m_tm.contains(QString("~%1.").arg(QCoreApplication::applicationPid()))) << m_tm.toStdString();
    frmRescn* first = openWindow();
    QPointer<frmRescn> second;
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        // Built with the constructor, because Open would hand back the first window. This one
        // stands for the window of another user.
        second = new frmRescn(m_frame, capture::RescanDocument::current(), false);
        second->show();
        settle();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "The image file '" + m_stored + "' cannot be rescanned now: it is being changed "
                                        "by another user or window.");
        EXPECT_EQ(g.StatusMessage, "Can't rescan image: it is being changed by another user or window");
        EXPECT_FALSE(second->cmdScan->isVisible());
        EXPECT_FALSE(second->cmdRead->isVisible());
        EXPECT_TRUE(second->cmdCancel->isVisible());
        // The temporary tries to take the lock and gives it up at the end of the statement.
        // Failing to get it shows that the refused window did not release the first one's lock.
        EXPECT_FALSE(sys::DocumentLock(m_stored).locked()) << "the first still holds it";
    }
    m_twn.queuePass(pass(3));
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    first->cmdScan->click();
    settle();
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_EQ(pageHeights(m_stored), QList<int>({100, 101, 102}));
    // The same probe now succeeds, because closing the first window released the document.
    EXPECT_TRUE(sys::DocumentLock(m_stored).locked()) << "the lock went with the window";
    ScriptedPrompter closing;
    closing.allowDefaults();
    // The refused window was never closed and was not made by openWindow, so the test deletes it
    // itself.
    delete second.data();
}

// A rescan the document's lock refuses (another workstation or window changes it) is refused
// before any window opens, however it is asked for: by the window's name or by the job's entry.
TEST_F(RescanTest, ARescanOfADocumentBeingChangedElsewhereOpensNoWindow)
{
    capture::RegisterRescan(m_frame);
    // Held until the test ends, so both ways of asking meet a document that is in use. The lock
    // also refuses a second holder within the same process.
    sys::DocumentLock elsewhere(m_stored);
    ASSERT_TRUE(elsewhere.locked());
    // Way 0 asks by the window's name, way 1 through Open; both must show one box and return null.
    for (int way = 0; way < 2; ++way) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QWidget* w = way == 0 ? mdlCommon::CreateForm("frmRescn") : frmRescn::Open(m_frame, capture::RescanDocument::current());
        settle();
        EXPECT_EQ(w, nullptr) << way;
        ASSERT_EQ(boxes.seen().size(), 1) << way;
        EXPECT_EQ(boxes.seen()[0].text, "The image file '" + m_stored + "' cannot be rescanned now: it is being changed "
                                        "by another user or window.");
        EXPECT_EQ(frmRescn::instance(), nullptr) << way;
        // Looks through the real windows as well, since one could be on the screen without being
        // the registered instance.
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->objectName() == "frmRescn" && top->isVisible()) << way;
    }
    mdlCommon::UnregisterForm("frmRescn");
}
