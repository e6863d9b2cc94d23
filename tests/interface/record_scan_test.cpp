// The interface program's record scan window: storing from the scanner and from read or dropped
// files, what each way out replies and leaves, and the window's remembered bounds.
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "platform/scan/sane_source.h"
#include "tests/interface/ui_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// In the order of the boxes txtHeat, txtPart, txtPO, txtVend and txtMfg, which is also the order
// in which pageFields gives a page's fields. Heat and part hold two values each, and storing them
// makes two Info rows.
const QStringList kFields{"H1 H2", "P1 P2", "PO1", "V", "M"};

QString info(const QString& key) { return mdlCommon::GetIni(g.IniFile, "Info", key); }

// Read, with `source` picked in the file dialog.
void readFile(iface::frmScan* f, const QString& source)
{
    // The prompter answers the file dialog while the click runs and goes with this function, so a
    // test can set up its own for the Save that follows.
    ScriptedPrompter boxes;
    boxes.queueText(source);
    f->cmdRead->click();
}

// Gives page `page` (from 1) of a little-endian TIF a compression that no reader knows.
void damagePage(const QString& path, int page)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    // The two readers below put the low byte first, which is right only for a file that starts
    // with II.
    ASSERT_TRUE(b.startsWith("II"));
    // The bytes 03 01 give 3 + 1 * 256 = 259.
    const auto u16 = [&b](qint64 at) { return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8; };
    const auto u32 = [&](qint64 at) { return u16(at) | u16(at + 2) << 16; };
    // The header keeps the offset of the first page's directory at byte 4.
    qint64 ifd = u32(4);
    for (int i = 1; i < page; ++i)
        ifd = u32(ifd + 2 + 12 * u16(ifd));
    // A directory is a two-byte count, entries of 12 bytes and the offset of the next directory:
    // with 10 entries that offset lies 122 bytes in. Page 2 takes one such hop, and the page asked
    // for must exist, since the end of the chain is not checked.
    for (quint32 e = 0; e < u16(ifd); ++e) {
        const qint64 at = ifd + 2 + 12 * e;
        if (u16(at) == 259) {   // Compression
            // An entry is a tag (2 bytes), a type (2), a count (4) and the value, so the value
            // starts 8 bytes in. The bytes 39 30 read as 12345.
            b[at + 8] = char(0x39);
            b[at + 9] = char(0x30);
        }
    }
    // Written back over itself at the same length, so the offsets still hold and the file keeps
    // its number of pages. Only the decoding of the one page fails.
    f.seek(0);
    f.write(b);
}

} // namespace

TEST_F(InterfaceUiTest, ScanOfTwoPassesStoresFivePagesWithTheFieldsOnTheFirstPass)
{
    iface::frmScan* f = openScan();
    EXPECT_EQ(f->windowTitle(), "Scanning Information Entry");
    EXPECT_EQ(QStringList({f->txtHeat->text(), f->txtPart->text(), f->txtPO->text(), f->txtVend->text(), f->txtMfg->text()}),
              kFields);
    // True with the window just opened: closing it without storing needs no further status, and a
    // successful store has to replace it with OK.
    EXPECT_EQ(g.StatusMessage, "Operation canceled by operator");
    // Passes, box answers and answers to the page question are all queued before the click,
    // because the whole scan runs inside click() and the test gets no turn in between.
    twn()->queuePass(scannedPages(3));
    twn()->queuePass(scannedPages(2));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    // After the first answer, 6, the second pass is scanned; after 7 the document is stored. Two
    // passes therefore need two answers.
    answerer.queueAnswer(6);
    answerer.queueAnswer(7);
    f->cmdScan->click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Put the Test Report in the Scanner");
    EXPECT_EQ(boxes.seen()[0].title, "Prepare to Scan");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbCritical);

    EXPECT_FALSE(m_scan) << "a stored document closes the window";
    const qint32 number = g.CurImageNum;
    EXPECT_EQ(m_reply, QString::number(number));
    EXPECT_EQ(job(), "OK");
    const QString stored = QDir(g.DataDir).filePath(mdlCommon::GetImageName(number));
    const QStringList index = kFields;
    // QStringList(5) is five empty strings. The three pages of the first pass carry the fields,
    // the two of the second pass carry none.
    EXPECT_EQ(pageFields(stored), (QList<QStringList>{index, index, index, QStringList(5), QStringList(5)}));
    EXPECT_EQ(rows(QString("SELECT * FROM Images WHERE [Image #] = %1").arg(number)).size(), 1);
    EXPECT_EQ(rows(QString("SELECT * FROM Info WHERE [Image #] = %1").arg(number)).size(), 2);
    EXPECT_EQ(info("Last Image"), mdlCommon::GetImageName(number));
    EXPECT_EQ(info("DPI"), g.LowDPI);
    EXPECT_TRUE(tempFiles().contains(QFileInfo(g.CurTempPath).fileName())) << "the work file stays";
}

TEST_F(InterfaceUiTest, ScanFromTheSaneTestDeviceStoresBothPasses)
{
    PrepareSaneTestDevice();
    if (!SaneTestDeviceInstalled())
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    // Replaces the scripted scanner, and has to be in place before the window opens, as does the
    // device name in the settings.
    scan::setScannerFactory([] { return std::make_unique<scan::SaneSource>(); });
    setInfo("Device", "test:0");
    iface::frmScan* f = openScan();
    f->optLegal->setChecked(true);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(6);
    answerer.queueAnswer(7);
    f->cmdScan->click();
    settle();
    const QString stored = QDir(g.DataDir).filePath(mdlCommon::GetImageName(g.CurImageNum));
    // The test device gives one page for each pass, so one page has the fields and one is blank.
    EXPECT_EQ(pageFields(stored), (QList<QStringList>{kFields, QStringList(5)}));
    EXPECT_EQ(m_reply, QString::number(g.CurImageNum));
    EXPECT_EQ(info("Size"), "G");
    EXPECT_EQ(job(), "OK");
}

TEST_F(InterfaceUiTest, CancelAtPrepareToScanRepliesEmptyAndReservesNothing)
{
    // Compared again at the end: a Cancel before the scan must not use up an image number.
    const qint32 before = nextName();
    iface::frmScan* f = openScan();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    f->cmdScan->click();
    EXPECT_FALSE(twn()->calls().join(' ').contains("Scan")) << "the scanner was not started";
    settle();   // the window closes (and its scanner goes with it)
    EXPECT_FALSE(m_scan);
    EXPECT_EQ(m_reply, "");
    EXPECT_EQ(job(), "Operation canceled by operator");
    EXPECT_EQ(nextName(), before);
}

TEST_F(InterfaceUiTest, ReadFileWithPageTwoExcludedStoresPagesOneAndThree)
{
    const QString source = readableFile("report.tif", 3);
    const qint32 before = nextName();
    iface::frmScan* f = openScan();
    readFile(f, source);
    EXPECT_EQ(nextName(), before) << "Read reserves no number";
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_EQ(f->PageCount, 3);
    // The page browser is for files of several pages; a file of one page leaves PageMode off.
    EXPECT_TRUE(f->PageMode);
    EXPECT_TRUE(f->cmdSave->isVisible());
    EXPECT_FALSE(f->cmdScan->isVisible());
    EXPECT_EQ(f->chkInclude->text(), "Include 1/3");
    EXPECT_FALSE(f->cmdPrev->isEnabled());
    f->cmdNext->click();
    EXPECT_EQ(f->chkInclude->text(), "Include 2/3");
    f->chkInclude->click();   // page 2 left out
    f->cmdNext->click();
    EXPECT_FALSE(f->cmdNext->isEnabled());
    // Page 2 is shown again to see that its mark was kept for that page and not just in the check
    // box.
    f->cmdPrev->click();
    EXPECT_FALSE(f->chkInclude->isChecked());

    f->cmdSave->click();
    settle();
    EXPECT_FALSE(m_scan);
    const QString stored = QDir(g.DataDir).filePath(mdlCommon::GetImageName(g.CurImageNum));
    // Page n of the made file is 1200 + 10 * n high, so 1210 and 1230 are pages 1 and 3.
    EXPECT_EQ(pageHeights(stored), (QList<int>{1210, 1230}));
    // A file that is read gets the fields on its first stored page only, unlike a scan, where each
    // page of the first pass has them.
    EXPECT_EQ(pageFields(stored), (QList<QStringList>{kFields, QStringList(5)}));
    EXPECT_EQ(m_reply, QString::number(g.CurImageNum));
    EXPECT_EQ(job(), "OK");
    EXPECT_TRUE(QFileInfo::exists(source)) << "a picked file is only read";
}

TEST_F(InterfaceUiTest, EveryPageExcludedStoresNothingAndANewIntakeStartsIncluded)
{
    const QString source = readableFile("report.tif", 2);
    iface::frmScan* f = openScan();
    readFile(f, source);
    // Both pages are left out, one before and one after cmdNext.
    f->chkInclude->click();
    f->cmdNext->click();
    f->chkInclude->click();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdSave->click();
        settle();
        EXPECT_EQ(boxes.onlyText(), "Image file was not created!");
        EXPECT_EQ(boxes.seen()[0].title, "Error");
    }
    ASSERT_TRUE(m_scan) << "the window stays";
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    // The failed try leaves no number behind, neither in the process state nor in the window's own
    // reply.
    EXPECT_EQ(g.CurImageNum, 0);
    EXPECT_EQ(f->ImgNum(), "0");
    EXPECT_EQ(g.StatusMessage, "Image not created");

    // a drop of the same file is a new intake: its pages start included
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(source)});
    f->DropFiles(&drop);
    // A drop is worked on as a copy in the temporary folder, whereas Read uses the picked file
    // where it lies.
    EXPECT_TRUE(QFileInfo(f->ReadFile).fileName().contains("~RorizuScan.tif~")) << f->ReadFile.toStdString();
    EXPECT_EQ(QFileInfo(f->ReadFile).absolutePath(), QFileInfo(g.TempDir).absoluteFilePath());
    EXPECT_EQ(f->PageCount, 2);
    EXPECT_TRUE(f->chkInclude->isChecked());
    f->cmdSave->click();
    settle();
    EXPECT_FALSE(m_scan);
    // Both heights are there, so the marks taken off in the first intake did not carry over to the
    // drop.
    EXPECT_EQ(pageHeights(QDir(g.DataDir).filePath(mdlCommon::GetImageName(g.CurImageNum))), (QList<int>{1210, 1220}));
    EXPECT_EQ(m_reply, QString::number(g.CurImageNum)) << "the reply describes the last try";
    EXPECT_EQ(job(), "OK");
}

TEST_F(InterfaceUiTest, ADropOfNothingReadableKeepsTheEarlierWorkFile)
{
    const QString source = readableFile("report.tif", 2);
    iface::frmScan* f = openScan();
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(source)});
    f->DropFiles(&drop);
    const QString work = f->ReadFile;
    ASSERT_TRUE(QFileInfo::exists(work));

    QMimeData other;
    // The settings file exists and can be opened but is no image, so it is the content that is
    // refused. The window's page state goes back to nothing all the same.
    other.setUrls({QUrl::fromLocalFile(m_inst.path("Quorva.ini"))});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->DropFiles(&other);
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Invalid Content");
    EXPECT_EQ(f->PageCount, 0);
    EXPECT_EQ(f->CurPage, 0);
    EXPECT_FALSE(f->PageMode);
    EXPECT_EQ(pageHeights(work).size(), 2) << "the earlier drop's work file stays";
}

// Two scan windows that share the temporary folder (two runs, or two in one process) each keep
// the pages dropped on them: the work file is the window's own.
TEST_F(InterfaceUiTest, TwoScanWindowsKeepTheirDroppedPagesApart)
{
    // The different page counts tell at the end whose pages each work file holds.
    const QString two = readableFile("two.tif", 2), three = readableFile("three.tif", 3);
    iface::frmScan* first = openScan();
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(two)});
    first->DropFiles(&drop);
    iface::frmScan* second = nullptr;
    // Opened directly, with a reply that is ignored, so that m_scan and m_reply go on describing
    // the first window. The last argument receives the new window.
    iface::RunScanJob({"H1 H2", "P1 P2", "PO1", "V", "M"}, [](const QString&) {}, &second);
    ASSERT_TRUE(second);
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(three)});
    second->DropFiles(&other);
    EXPECT_NE(first->ReadFile, second->ReadFile);
    EXPECT_EQ(pageHeights(first->ReadFile).size(), 2) << "the first window's pages";
    EXPECT_EQ(pageHeights(second->ReadFile).size(), 3);
    // This window was not opened by openScan(), so the test deletes it itself.
    delete second;
}

TEST_F(InterfaceUiTest, AFailedTryIsUndoneWholeAndTheReplyFollowsIt)
{
    const QString source = readableFile("report.tif", 1);
    iface::frmScan* f = openScan();
    readFile(f, source);
    EXPECT_FALSE(f->PageMode) << "one page: no page browser";

    // the Images row is refused: it goes in with the file and the Info rows, so nothing is stored
    // and the reply is 0
    rows("CREATE TRIGGER refuseImage BEFORE INSERT ON Images BEGIN SELECT RAISE(ABORT, 'no image row'); END");
    {
        ScriptedPrompter boxes;
        // How many boxes a refused store shows is not fixed here, so each gets its default button
        // and the test asks only that something was said.
        boxes.allowDefaults();
        f->cmdSave->click();
        EXPECT_FALSE(boxes.seen().isEmpty());
    }
    EXPECT_EQ(f->ImgNum(), "0");
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
    // With this trigger still there, the next try would stop at the Images row and not get as far
    // as the Info rows.
    rows("DROP TRIGGER refuseImage");

    // the Info rows are refused: rows, Images row and stored file go; reply 0; the window stays
    rows("CREATE TRIGGER refuseInfo BEFORE INSERT ON Info BEGIN SELECT RAISE(ABORT, 'refused'); END");
    {
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        // The same window is used again: the first failed try has to leave it able to save.
        f->cmdSave->click();
        settle();
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_TRUE(boxes.seen().back().text.contains("refused"));
    }
    expectTryUndone();
}

TEST_F(InterfaceUiTest, APageThatCannotBeCopiedStoresNothing)
{
    const QString source = readableFile("report.tif", 3);
    iface::frmScan* f = openScan();
    readFile(f, source);
    ASSERT_EQ(f->PageCount, 3);
    // Damaged after the read, so the window has already counted three good pages. As it reads the
    // picked file itself and not a copy, Save meets the damage at page 2, with page 1 already
    // taken.
    damagePage(source, 2);
    {
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        f->cmdSave->click();
        settle();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: SetPicture")) << boxes.seen()[0].text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(g.CurTempPath)) << "no work file of part of the pages";
    expectTryUndone();
}

TEST_F(InterfaceUiTest, ClosingTheWindowAtScanNextPageStoresNothingAndSaysNothingMore)
{
    iface::frmScan* f = openScan();
    twn()->queuePass(scannedPages(2));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    // Instead of answering the page question this closes the scan window underneath it, while the
    // click on cmdScan is still running.
    answerer.queueCloseOf(f);
    f->cmdScan->click();
    settle();
    EXPECT_EQ(boxes.onlyText(), "Put the Test Report in the Scanner");
    EXPECT_FALSE(m_scan) << "the window closes once the scan has ended";
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(g.CurTempPath));
    // A Cancel before the scan replies with an empty text. Here the scan had begun and a number
    // was reserved, so the reply is 0.
    EXPECT_EQ(m_reply, "0") << "the number reserved for the try is given back";
    EXPECT_EQ(job(), "Operation canceled by operator");
}

TEST_F(InterfaceUiTest, ReturnPressesScanOrInReadModeSave)
{
    iface::frmScan* f = openScan();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        // The box text below shows that Return in a text box had the effect of cmdScan.
        QTest::keyClick(f->txtPO, Qt::Key_Return);
        EXPECT_EQ(boxes.onlyText(), "Put the Test Report in the Scanner");
        settle();
    }
    EXPECT_FALSE(m_scan) << "Cancel to Prepare to Scan closes the window";

    const QString source = readableFile("report.tif", 1);
    f = openScan();
    readFile(f, source);
    // The keypad's Enter is a different key from Return, and the focus is in another box this
    // time; after a read the key goes to cmdSave.
    QTest::keyClick(f->txtBright, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_FALSE(m_scan) << "Save stored the page";
    EXPECT_EQ(job(), "OK");
}

TEST_F(InterfaceUiTest, TheWindowKeepsItsBoundsInIntFormAndItsMinimumSize)
{
    iface::frmScan* f = openScan();
    // The limits are in twips, 15 to a pixel: 7395 / 15 = 493 pixels wide and 3930 / 15 = 262
    // high.
    EXPECT_GE(f->width() * 15, 7395);
    EXPECT_GE(f->height() * 15, 3930);
    // Larger than the minimum both ways, so the size expected from the reopened window can only
    // come from the stored bounds.
    f->setGeometry(40, 50, 700, 400);
    f->close();
    settle();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "IntForm", "frmScanState"), "0");
    EXPECT_FALSE(mdlCommon::GetIni(g.IniFile, "IntForm", "frmScanWidth").isEmpty());
    // The bounds belong in the section IntForm; the section Form must stay without them.
    EXPECT_TRUE(mdlCommon::GetIni(g.IniFile, "Form", "frmScanWidth").isEmpty());

    startup.unloaded = false;
    f = openScan();
    EXPECT_EQ(f->size(), QSize(700, 400));
    // The controls beside the picture take 4980 / 15 = 332 pixels, which leaves 368 of the 700 for
    // it.
    EXPECT_EQ(f->imcMain->width(), 700 - 4980 / 15);

    // a brightness typed out of range is held at the end of the scroll bar
    f->txtBright->setText("5000");
    // setText() does not send textEdited, which Qt keeps for changes made by the user, so the test
    // sends it to stand for typing.
    Q_EMIT f->txtBright->textEdited("5000");
    EXPECT_EQ(f->BrightnessValue, 1000);
    EXPECT_EQ(f->hsbBright->value(), 1000);
    EXPECT_EQ(f->txtBright->text(), "1000");
}

// An Alt letter of a button not shown (Save, before a read) or of no control leaves the box as it was.
TEST_F(InterfaceUiTest, AnAltLetterThatNoControlTakesLeavesTheBoxAsItWas)
{
    mdlCommon::UseProgramKeys();   // as the program does when it starts its windows
    iface::frmScan* f = openScan();
    ASSERT_FALSE(f->cmdSave->isVisible());
    // Without an active window QApplication::focusWidget() is null, and the key presses below
    // would have no target.
    QApplication::setActiveWindow(f->window());
    QTest::mouseClick(f->txtPO, Qt::LeftButton);
    f->txtPO->selectAll();
    QTest::keyClicks(f->txtPO, "PO7");
    // The focus is looked up again for each letter, so every key goes where a user's would, even
    // if an earlier one had moved the focus.
    for (Qt::Key letter : {Qt::Key_V, Qt::Key_Q, Qt::Key_J})
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
    EXPECT_EQ(f->txtPO->text().toStdString(), "PO7");
    EXPECT_TRUE(m_scan);
}
