// The Scanning Information Entry window: storing a scanned report, what a cancelled or failed
// store leaves, and the fields of the window.
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_document.h"
#include "platform/scan/sane_source.h"
#include "tests/capture/scan_entry_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/connection.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using capture::frmScan;

namespace {

// Drives the scan entry window through its button, from the typed fields to the stored document.
// The click returns only when the scan is over, so the passes of the scripted source, the answers
// to the boxes and those to the next-page question are queued before it. The outcome is then read
// from several places: the Images and Info rows, the data and work folders, the settings file and
// the fields left in the window. g carries the folders and the current image number between the
// window and the tests.
QString info(const QString& key) { return mdlCommon::GetIni(g.IniFile, "Info", key); }

// Fixes the order heat, part, P/O, vendor, manufacturer, which pageFields uses too, so whole lists
// can be compared.
QStringList fieldsOf(const QString& heat, const QString& part, const QString& po, const QString& vend,
                     const QString& mfg)
{
    return {heat, part, po, vend, mfg};
}

// Notes for each box whether another workstation could write to the database while it is shown.
class LockProbingPrompter : public ScriptedPrompter {
public:
    // One entry for each box, at the same index as in seen().
    QList<bool> writable;
    int message(const ui::Box& box) override
    {
        bool free = false;
        if (mdlDataAccess::OpenSideConnection("quorva-test-probe", false)) {
            // The query lives in this block so that it is gone before its connection is closed
            // below.
            QSqlQuery q(QSqlDatabase::database("quorva-test-probe", false));
            // BEGIN IMMEDIATE asks SQLite for the write lock at once, and a timeout of 0 makes it
            // fail instead of waiting. It succeeds only if no other connection holds that lock.
            free = q.exec("PRAGMA busy_timeout = 0") && q.exec("BEGIN IMMEDIATE");
            // Gives the lock back; otherwise the probe itself would block the window's next write.
            q.exec("ROLLBACK");
        }
        mdlDataAccess::CloseSideConnection("quorva-test-probe");
        writable << free;
        return ScriptedPrompter::message(box);
    }
};

} // namespace

TEST_F(ScanEntryTest, AScannedReportIsStoredWithItsRowsAndTheFirstPassCarriesTheIndex)
{
    const struct {
        const char* extension;
        const char* type;
        const char* heat;
    } cases[] = {{".TIF", "4", "H1 H2 H3"}, {".PDF", "P", "K1 K2 K3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        // Set before the window opens; it decides the extension of the stored name and the Type in
        // the Images row.
        g.SaveExtension = c.extension;
        frmScan* f = open();
        type(f, c.heat, "P1 P2 P3", "PO1 PO2");
        twn()->queuePass(scannedPages(2));   // a feeder pass: both pages belong to the first pass
        twn()->queuePass(scannedPages(1));
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        ScanChkAnswerer answerer;
        // 6 asks for another pass and 7 ends the report, so both queued passes are used: 2 pages
        // and 1 page make the 3 checked below.
        answerer.queueAnswer(6);
        answerer.queueAnswer(7);
        f->cmdScan->click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Prepare to Scan");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbCritical);

        const qint32 number = g.CurImageNum;
        const QString name = mdlCommon::GetImageName(number);
        EXPECT_TRUE(name.startsWith("TR") && name.endsWith(c.extension)) << name.toStdString();
        EXPECT_TRUE(dataFiles().contains(name));
        img::ImageDocument stored;
        ASSERT_TRUE(stored.open(QDir(g.DataDir).filePath(name)));
        EXPECT_EQ(stored.pageCount(), 3);
        QString heat, part, po, vend, mfg;
        mdlCommon::GetDataAttributes(stored, heat, part, po, vend, mfg);
        EXPECT_EQ(fieldsOf(heat, part, po, vend, mfg), fieldsOf(c.heat, "P1 P2 P3", "PO1 PO2", "Acme Steel", "Mill 7"));
        if (QString(c.extension) == ".TIF") {
            const QStringList index = fieldsOf(c.heat, "P1 P2 P3", "PO1 PO2", "Acme Steel", "Mill 7");
            // The two pages of the first pass carry the index, while the page of the second pass
            // has five empty fields.
            EXPECT_EQ(pageFields(QDir(g.DataDir).filePath(name)), (QList<QStringList>{index, index, QStringList(5)}));
        }

        const auto images = rows(QString("SELECT [Path], [Size], [Type] FROM Images WHERE [Image #] = %1").arg(number));
        ASSERT_EQ(images.size(), 1);
        EXPECT_EQ(images[0][0].toString(), g.CurImageDir);
        EXPECT_EQ(images[0][2].toString(), c.type);
        const auto entries = rows(QString("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name] FROM Info "
                                          "WHERE [Image #] = %1 ORDER BY [P/O #], [Heat #]").arg(number));
        // Heat and part words are paired by position, H1 with P1 up to H3 with P3, and each pair
        // is stored once for each P/O word.
        ASSERT_EQ(entries.size(), 6);   // two P/O words times three heat-and-part pairs
        EXPECT_EQ(entries[0], (QVariantList{QString(c.heat).left(2), "P1", "PO1", "Acme Steel", "Mill 7"}));
        // Sorted by P/O and then heat, the last row is the third pair under PO2.
        EXPECT_EQ(entries[5], (QVariantList{QString(c.heat).right(2), "P3", "PO2", "Acme Steel", "Mill 7"}));

        // Heat and part are cleared for the next report; P/O, vendor and manufacturer stay, as
        // they often repeat.
        EXPECT_TRUE(f->txtHeat->toPlainText().isEmpty());
        EXPECT_TRUE(f->txtPart->toPlainText().isEmpty());
        EXPECT_EQ(f->txtPO->toPlainText(), "PO1 PO2");
        EXPECT_EQ(f->txtVend->text(), "Acme Steel");
        EXPECT_EQ(f->txtMfg->text(), "Mill 7");
        EXPECT_EQ(info("Last Image"), name);
        EXPECT_EQ(info("ImageDir"), g.CurImageDir);
        EXPECT_EQ(info("DPI"), "200");
        EXPECT_TRUE(f->cmdScan->isEnabled());
        delete window.data();
    }
}

TEST_F(ScanEntryTest, CancelBeforeTheScanConsumesNoNumberAndCancelDuringItStoresNothing)
{
    frmScan* f = open();
    type(f, "H1", "P1", "PO1");
    // Reading the next number does not use it up, so the same value is expected after the cancel.
    const qint32 before = nextName();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        f->cmdScan->click();
    }
    EXPECT_EQ(nextName(), before);
    EXPECT_TRUE(info("Last Image").isEmpty());
    // The cancel comes before the source is touched at all.
    EXPECT_TRUE(twn()->calls().isEmpty());

    twn()->queuePass(scannedPages(2));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    // 2 is Cancel, given after both pages were delivered, so there are scanned pages to throw
    // away.
    answerer.queueAnswer(2);
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].text, "Image file was not created!");
    EXPECT_EQ(boxes.seen()[1].title, "Error");
    EXPECT_EQ(boxes.seen()[1].style, ui::vbOKOnly | ui::vbExclamation);
    EXPECT_EQ(g.CurImageNum, 0);
    // The number was taken before the scan and is not given back, so a gap in the numbers is
    // normal.
    EXPECT_GT(nextName(), before) << "the number stays consumed";
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
    // The entries stay, so the report can be scanned again without typing them anew.
    EXPECT_EQ(f->txtHeat->toPlainText(), "H1");
}

TEST_F(ScanEntryTest, AFailedCopyOrInfoRowsLeaveNoHalfDocument)
{
    // the data folder is gone when the work file is to be put in place
    frmScan* f = open();
    type(f, "H1", "P1", "PO1");
    // Removes the target of the copy but not the work folder, so scanning succeeds and only the
    // final step fails.
    ASSERT_TRUE(QDir(g.DataDir).removeRecursively());
    twn()->queuePass(scannedPages(1));
    {
        LockProbingPrompter boxes;
        boxes.queue(ui::vbOK);
        boxes.queue(ui::vbOK);
        ScanChkAnswerer answerer;
        answerer.queueAnswer(7);
        f->cmdScan->click();
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[1].text.contains("Procedure: FromTemp"));
        // The transaction has to end before the error box opens, because the box may stay open for
        // any length of time.
        EXPECT_TRUE(boxes.writable[1]) << "the box waits with the database locked for every other workstation";
    }
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(rows("SELECT * FROM Info").isEmpty());
    EXPECT_TRUE(tempFiles().contains(QFileInfo(g.CurTempPath).fileName())) << "the work file stays for another try";
    EXPECT_EQ(f->txtHeat->toPlainText(), "H1");

    // the Info rows are refused
    ASSERT_TRUE(QDir().mkpath(g.DataDir));
    // The trigger aborts each insert into Info. The checks below expect neither an Images row nor
    // a file in the data folder, so a refused index must take back the whole document.
    rows("CREATE TRIGGER refuse BEFORE INSERT ON Info BEGIN SELECT RAISE(ABORT, 'refused'); END");
    twn()->queuePass(scannedPages(2));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.contains("refused"));
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(rows("SELECT * FROM Info").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
    EXPECT_EQ(f->txtHeat->toPlainText(), "H1");
}

// An original copy left under the name of the number a new document takes (the delete of an
// earlier document of that number killed halfway) goes when the new document is stored: it holds
// none of its pages, and the viewer would take it for the new document's original.
TEST_F(ScanEntryTest, AnOriginalLeftUnderTheNewNumberGoes)
{
    // The leftover has to carry exactly the number the scan will take, so it is read before the
    // scan uses it.
    const qint32 next = nextName();
    const QString left = QDir(g.DataDir).filePath(mdlCommon::GetImageName(next, mdlCommon::GetType(), QString("OR")));
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    file.close();
    frmScan* f = open();
    type(f, "H1", "P1", "PO1");
    twn()->queuePass(scannedPages(1));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    f->cmdScan->click();
    // If the scan took another number, the leftover would not belong to it and the last check
    // would mean nothing.
    ASSERT_EQ(g.CurImageNum, next);
    EXPECT_TRUE(dataFiles().contains(mdlCommon::GetImageName(next)));
    EXPECT_FALSE(QFile::exists(left));
}

TEST_F(ScanEntryTest, DuringAScanTheCommandsAreRefusedAndACloseCancelsAfterThePage)
{
    frmScan* f = open();
    type(f, "H1", "P1", "PO1");
    twn()->queuePass(scannedPages(1));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    // The close arrives while the next-page question is open, which is in the middle of the scan.
    // The checks then run with the window still needed by the click that started it.
    answerer.queueCloseOf(f, [&] {
        EXPECT_TRUE(window) << "no window closes under a running scan";
        EXPECT_FALSE(f->cmdScan->isEnabled());
        EXPECT_FALSE(f->cmdCancel->isEnabled());
        // Called directly, because click() does nothing on a disabled button. That the nested call
        // shows no box is covered by onlyText() below.
        f->cmdScan_Click();   // a second report while one is scanned: nothing
    });
    f->cmdScan->click();
    EXPECT_EQ(boxes.onlyText(), "Put the Test Report in the Scanner") << "a close is no failure to report";
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
    QTest::qWait(1);
    // Deferred deletes are not carried out by ordinary event processing at this level, so they are
    // sent explicitly before the window is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "the window closes once the scan is over";
    EXPECT_EQ(frame.unloaded.size(), 1);
}

TEST_F(ScanEntryTest, TheDittoKeyRepeatsTheLastPart)
{
    // A typed quote mark adds a blank and the last word: "12 34" becomes "12 34 34". A leading
    // blank is trimmed, and an empty box has no word to repeat, so just the blank remains.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"12 34", "12 34 34"}, {" 12 34", "12 34 34"}, {"12", "12 12"}, {"", " "}};
    frmScan* f = open();
    for (const auto& c : cases) {
        f->txtPart->setPlainText(c.before);
        f->txtPart->setFocus();
        QTest::keyClicks(f->txtPart, "\"");
        EXPECT_EQ(f->txtPart->toPlainText(), c.after) << c.before;
        // The cursor ends behind the new text, so typing goes on there.
        EXPECT_EQ(f->txtPart->textCursor().position(), QString(c.after).size());
    }
}

// Enter on the keypad, and Return with Shift, leave no line break in a heat, part or P/O box: they
// are Return, which presses the default button as in the other entry windows.
TEST_F(ScanEntryTest, NoReturnKeyBreaksAnEntry)
{
    frmScan* f = open();
    f->cmdScan->setEnabled(false);   // the key is only seen, no scan is started
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Return, Qt::ShiftModifier}};
    for (const auto& k : keys)
        for (QPlainTextEdit* box : {f->txtHeat, f->txtPart, f->txtPO}) {
            SCOPED_TRACE(box->objectName().toStdString() + " mods " + std::to_string(int(k.mods)));
            box->setPlainText("12");
            box->setFocus();
            // At the end of the text an accepted break would show as a trailing line feed in the
            // comparison.
            box->moveCursor(QTextCursor::End);
            QTest::keyClick(box, k.key, k.mods);
            EXPECT_EQ(box->toPlainText().toStdString(), "12");
        }
}

TEST_F(ScanEntryTest, BrightnessIsLimitedAndWholeWhereverItComesFrom)
{
    // The range is -1000 to 1000. Text without a number gives 0, "250xyz" counts up to its first
    // letter, and "2.5" gives 2. The twenty nines are too big for an integer and must end at 1000
    // instead of wrapping round.
    const struct {
        const char* text;
        qint16 brightness;
    } cases[] = {{"abc", 0},      {"5000", 1000}, {"-1500", -1000}, {"250xyz", 250},
                 {"2.5", 2},      {"", 0},        {"99999999999999999999", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // stored: the window opens with it limited
        setInfo("Brightness", c.text);
        frmScan* f = open();
        EXPECT_EQ(f->Brightness(), c.brightness);
        EXPECT_EQ(f->hsbBright->value(), c.brightness);
        EXPECT_EQ(f->txtBright->text(), QString::number(c.brightness));
        EXPECT_EQ(frame.loaded.last(), f) << "the window registered with its frame";
        // typed: taken when the field is left
        f->hsbBright->setValue(500);
        EXPECT_EQ(f->txtBright->text(), "500");
        f->txtBright->setText(c.text);
        // Focus changes reach the fields only in an active window. Moving the focus to the heat
        // box then makes the window take the typed value.
        QApplication::setActiveWindow(f);
        f->txtBright->setFocus();
        f->txtHeat->setFocus();
        EXPECT_EQ(f->Brightness(), c.brightness);
        EXPECT_EQ(f->hsbBright->value(), c.brightness);
        delete window.data();
    }
}

TEST_F(ScanEntryTest, TheWindowKeepsItsMinimumSizeAndTheImageFollowsIt)
{
    frmScan* f = open();
    f->resize(100, 100);
    // Sizes are in twips, 15 to the pixel: the request for 100 by 100 is raised to 637 by 409.
    EXPECT_EQ(f->size(), QSize(9555 / 15, (600 + 5535) / 15));
    EXPECT_EQ(f->imcMain->size(), QSize((9555 - 5700) / 15, (6135 - 600 + 120) / 15));
    f->resize(800, 600);
    // 800 by 600 pixels are 12000 by 9000 twips, which leaves 6300 / 15 = 420 by 8520 / 15 = 568
    // for the image.
    EXPECT_EQ(f->imcMain->size(), QSize((12000 - 5700) / 15, (9000 - 600 + 120) / 15));
    // The entry box keeps its place and size while the window grows; only the image takes up the
    // space.
    EXPECT_EQ(f->txtHeat->geometry(), QRect(720 / 15, 120 / 15, 4695 / 15, 975 / 15));
}

TEST_F(ScanEntryTest, WithTheSaneTestDeviceATwoPageReportIsStored)
{
    PrepareSaneTestDevice();
    if (!SaneTestDeviceInstalled())
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    // Replaces the scripted source, and has to be set before the window opens and scans with it.
    scan::setScannerFactory([] { return std::make_unique<scan::SaneSource>(); });
    setInfo("Device", "test:0");
    frmScan* f = open();
    type(f, "S1 S2", "Q1 Q2", "PO9");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(6);
    answerer.queueAnswer(7);
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    const QString path = QDir(g.DataDir).filePath(mdlCommon::GetImageName(g.CurImageNum));
    const QStringList index = fieldsOf("S1 S2", "Q1 Q2", "PO9", "Acme Steel", "Mill 7");
    // Two passes of one page each: the first page carries the index and the second has empty
    // fields.
    EXPECT_EQ(pageFields(path), (QList<QStringList>{index, QStringList(5)}));
    EXPECT_EQ(rows(QString("SELECT * FROM Images WHERE [Image #] = %1").arg(g.CurImageNum)).size(), 1);
    // Two heat-and-part pairs times one P/O word.
    EXPECT_EQ(rows(QString("SELECT * FROM Info WHERE [Image #] = %1").arg(g.CurImageNum)).size(), 2);
}

TEST_F(ScanEntryTest, APageThatCannotBeSavedIsNotCountedAsScanned)
{
    frmScan* f = open();
    type(f, "H1", "P1", "PO1");
    // The scanner still delivers its page, but there is no folder to save it in.
    ASSERT_TRUE(QDir(g.TempDir).removeRecursively());   // the work folder is gone
    twn()->queuePass(scannedPages(1));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);   // SaveImage's box
    boxes.queue(ui::vbOK);   // "Image file was not created!"
    ScanChkAnswerer answerer;   // no page was stored: no question
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 3);
    EXPECT_TRUE(boxes.seen()[1].text.contains("Procedure: SaveImage"));
    EXPECT_EQ(boxes.seen()[2].text, "Image file was not created!");
    // The question follows only a stored page, so the scan ends here as if nothing had been
    // scanned.
    EXPECT_EQ(answerer.asked(), 0);
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
}
