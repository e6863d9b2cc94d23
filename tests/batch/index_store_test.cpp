// Indexing a pile page by page and storing it: New, Append and Skip, the defaults, the review
// grid, Add and what it leaves, a document that fails, a store killed at each of its steps, and
// Cancel.
#include "tests/batch/batch_fixture.h"
#include "capture/new_document.h"
#include "common/image_names.h"
#include "database/connection.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// A pile of TIFF pages is loaded into the batch window, given entries page by page through its own
// controls and handlers, and stored with Add; the tests then compare the rows, the files in the
// data folder and the boxes shown. Next keeps the entry of the current page and moves on, while
// the last page has no Next and is taken by Add as it stands. The New, Append or Skip choice on
// each page decides where one document ends and another begins. Other tests make the database
// refuse a document, cancel the pile, or kill the store in a child process and store again from
// the parent.
TEST_F(BatchTest, APileOfNewAppendSkipNewAppendStoresTwoDocumentsOfTwoPages)
{
    setInfo("DupeOK", "True");
    batch::frmBatch* f = open();
    const QString a = writeTiff("a.tif", 3), b = writeTiff("b.tif", 2);
    f->LoadFilesFromOLE(dropList({a, b}), false);
    ASSERT_EQ(f->PageCount, 5);
    EXPECT_EQ(f->OriginalFiles, (QStringList{a, b}));
    EXPECT_TRUE(f->Indexing);
    EXPECT_EQ(f->tabMain->currentIndex(), 0);
    EXPECT_TRUE(f->optNew->isChecked() && f->optNew->isEnabled());
    EXPECT_FALSE(f->optAppend->isEnabled()) << "page 1 always starts a document";

    enter(f, "H1", "P1", "PO1");
    f->txtVend->setText("Acme");
    f->cmdNext_Click();
    EXPECT_EQ(f->CurPage, 2);
    // The entry of page 1 is carried over, and an unchanged entry continues the same document, so
    // New is not offered.
    EXPECT_TRUE(f->optAppend->isChecked()) << "same entry as page 1";
    EXPECT_FALSE(f->optNew->isEnabled());
    EXPECT_EQ(f->txtHeat->toPlainText(), "H1");
    f->cmdNext_Click();
    f->optSkip->setChecked(true);
    f->cmdNext_Click();
    // Row n of the grid stands for page n: row 3 is the skipped page and row 2 the appended one,
    // each with its own colour.
    EXPECT_EQ(f->grdSave->item(3, 0)->text(), "Skip");
    EXPECT_EQ(f->grdSave->item(3, 0)->background().color(), QColor(255, 255, 192));
    EXPECT_EQ(f->grdSave->item(2, 0)->background().color(), QColor(192, 255, 255));
    // Page 4 takes the entry of page 2 (the last kept page); another heat case is another document.
    EXPECT_TRUE(f->optAppend->isChecked());
    f->txtHeat->setPlainText("h1");
    EXPECT_TRUE(f->optNew->isChecked() && f->optNew->isEnabled());
    // The choice follows the text at each change and in both directions: going back to H1 restores
    // Append. The test then leaves h1 in place, so page 4 starts the second document.
    f->txtHeat->setPlainText("H1");
    EXPECT_TRUE(f->optAppend->isChecked());
    f->txtHeat->setPlainText("h1");
    f->cmdNext_Click();
    EXPECT_TRUE(f->optAppend->isChecked());
    EXPECT_EQ(f->txtHeat->toPlainText(), "h1");
    // Page 5 is the last, so Next is off and Add becomes available.
    EXPECT_TRUE(f->cmdAdd->isEnabled());
    EXPECT_FALSE(f->cmdNext->isEnabled());
    // The last page is turned a quarter by a double-click: it is stored turned.
    QTest::mouseDClick(f->imcMain, Qt::LeftButton);
    EXPECT_EQ(f->pageTurns(5), 1);

    ScriptedPrompter boxes;
    boxes.allowDefaults();
    f->cmdAdd_Click();
    ASSERT_FALSE(boxes.seen().isEmpty());
    // Pages 1 and 2 form the first document and pages 4 and 5 the second; page 3 was skipped.
    EXPECT_EQ(boxes.seen().last().text, "4 pages stored in 2 documents.\r\n1 page skipped.");
    EXPECT_TRUE(f->ImagesAdded);

    const auto images = rows("SELECT [Image #] FROM Images ORDER BY [Image #]");
    ASSERT_EQ(images.size(), 2);
    const auto info = rows("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Image #] FROM Info ORDER BY [Image #]");
    ASSERT_EQ(info.size(), 2);
    EXPECT_EQ(info[0][0].toString(), "H1");
    EXPECT_EQ(info[1][0].toString(), "h1");
    EXPECT_EQ(info[0][3].toString(), "Acme");
    const QStringList files = dataFiles();
    ASSERT_EQ(files.size(), 2);
    const QString first = g.DataDir + "/" + files[0], second = g.DataDir + "/" + files[1];
    // The entry is also written into the file itself. The fifth field, left empty here, is stored
    // as a single space.
    EXPECT_EQ(fields(first), (QStringList{"H1", "P1", "PO1", "Acme", " "}));
    EXPECT_EQ(fields(second), (QStringList{"h1", "P1", "PO1", "Acme", " "}));
    // The page heights show which pages went where: a.tif gives 300 and 301, and its skipped third
    // page is absent.
    EXPECT_EQ(pageSizes(first), (QList<QSize>{{200, 300}, {200, 301}}));
    // These are the two pages of b.tif. The second was 200 by 301 and comes out as 301 by 200
    // because of the quarter turn.
    EXPECT_EQ(pageSizes(second), (QList<QSize>{{200, 300}, {301, 200}}));

    // The pile is gone: a second Add stores nothing.
    EXPECT_EQ(f->PageCount, 0);
    EXPECT_FALSE(f->cmdAdd->isEnabled());
    // Calling the handler directly gets past the disabled button, so the handler itself must cope
    // with an empty pile.
    f->cmdAdd_Click();
    EXPECT_EQ(rows("SELECT [Image #] FROM Images").size(), 2);
    EXPECT_EQ(dataFiles().size(), 2);
}

TEST_F(BatchTest, ADocumentWhoseRowsFailIsUndoneWholeAndItsOriginalIsKept)
{
    setInfo("DeletePrompt", "True");
    // The trigger makes the database refuse the Info row of one heat only, so the first document
    // is stored normally and the second fails in the middle of its store.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.[Heat #] = 'BAD' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    batch::frmBatch* f = open();
    const QString good = writeTiff("good.tif", 1), bad = writeTiff("bad.tif", 2);
    f->LoadFilesFromOLE(dropList({good, bad}), false);
    ASSERT_EQ(f->PageCount, 3);
    enter(f, "GOOD", "P1", "PO1");
    f->cmdNext_Click();
    enter(f, "BAD", "P2", "PO2", f->optNew);
    f->cmdNext_Click();
    f->optAppend->setChecked(true);

    ScriptedPrompter boxes;
    // Answers are used in the order queued, so this list also fixes the order in which the boxes
    // must appear.
    boxes.queue(ui::vbOK);    // the database's box for the refused rows
    boxes.queue(ui::vbOK);    // the summary
    boxes.queue(ui::vbYes);   // delete the originals
    boxes.queue(ui::vbOK);    // one was kept
    f->cmdAdd_Click();
    ASSERT_EQ(boxes.seen().size(), 4);
    EXPECT_TRUE(boxes.seen()[0].text.contains("refused")) << boxes.seen()[0].text.toStdString();
    // Both pages of bad.tif belong to the refused document, so both count as not stored.
    EXPECT_EQ(boxes.seen()[1].text, "1 page stored in 1 document.\r\n0 pages skipped.\r\n2 pages not stored.");
    EXPECT_EQ(boxes.seen()[2].text, "Delete Original Files");
    EXPECT_EQ(boxes.seen()[3].text, "1 original file was kept: not all of its pages were stored.");
    // One document did go in, but the flag is set only when no page of the pile failed.
    EXPECT_FALSE(f->ImagesAdded);

    // A single Images row shows that the refused document left none behind, not even one without
    // Info rows.
    EXPECT_EQ(rows("SELECT [Image #] FROM Images").size(), 1);
    EXPECT_EQ(rows("SELECT [Heat #] FROM Info"), (QList<QVariantList>{{"GOOD"}}));
    EXPECT_EQ(dataFiles().size(), 1);
    // The Yes to deleting applies per original: good.tif was stored in full and goes, bad.tif
    // stays.
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_TRUE(QFile::exists(bad));
}

TEST_F(BatchTest, CancelAsksOnlyWhenThereAreEntriesAndLeavesNothingToStore)
{
    batch::frmBatch* f = open();
    f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 3)}), false);
    {
        ScriptedPrompter boxes;   // nothing typed yet: no question
        f->cmdCancel_Click();
    }
    EXPECT_EQ(f->PageCount, 0);
    EXPECT_FALSE(f->Indexing);
    EXPECT_FALSE(f->picDrag->isHidden());

    f->LoadFilesFromOLE(dropList({writeTiff("b.tif", 3)}), false);
    enter(f, "H1", "P1", "PO1");
    f->cmdNext_Click();
    f->cmdNext_Click();
    // The current page 3 is blank while page 1 still holds H1, so the question must come from the
    // entries of the whole pile and not from the fields on screen.
    enter(f, "", "", "");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbNo);
    f->cmdCancel_Click();
    // Checked before the second Cancel, while there is still just one box to look at.
    EXPECT_EQ(boxes.onlyText(), "Do you want to clear you current entries?");
    EXPECT_EQ(f->PageCount, 3);
    boxes.queue(ui::vbYes);
    f->cmdCancel_Click();
    EXPECT_EQ(f->PageCount, 0);
    EXPECT_FALSE(f->cmdAdd->isEnabled());
    EXPECT_TRUE(rows("SELECT [Image #] FROM Images").isEmpty());
}

TEST_F(BatchTest, WhenTheWorkFolderIsTheDataFolderTheStoredDocumentStays)
{
    // Set before the window opens, so that it works with the shared folder from the start.
    // Clearing away a temporary file could then take the stored document with it.
    g.TempDir = g.DataDir;   // as a first run sets them up
    batch::frmBatch* f = open();
    f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 2)}), false);
    enter(f, "H1", "P1", "PO1");
    f->cmdNext_Click();
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    f->cmdAdd_Click();
    const auto images = rows("SELECT [Image #] FROM Images");
    ASSERT_EQ(images.size(), 1);
    const QString document = g.DataDir + "/" + mdlCommon::GetImageName(images[0][0].toInt());
    // Both pages at their full size show that the document is still there and complete.
    EXPECT_EQ(pageSizes(document), (QList<QSize>{{200, 300}, {200, 301}}));
}

// A store killed at each of its steps leaves at most a file without rows: never an Images row
// without its file or without its Info rows. Storing the pile again then stores every document.
TEST_F(BatchTest, AStoreKilledAtAnyStepLeavesNoRowWithoutItsFileAndTheNextStoreStoresAll)
{
    setInfo("DupeOK", "True");   // a document stored before the kill is stored again
    batch::frmBatch* f = open();
    // Every Images row has its file and Info rows.
    auto whole = [&] {
        for (const QVariantList& r : rows("SELECT [Image #], [Path], [Type] FROM Images")) {
            const QString file = mdlCommon::GetPath(r[1].toString(), mdlCommon::GetImageName(r[0].toInt(), r[2].toString()));
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
            EXPECT_FALSE(rows("SELECT [Heat #] FROM Info WHERE [Image #] = " + r[0].toString()).isEmpty()) << r[0].toInt();
        }
    };
    // Each name must be one that the store reports to the hook; a name it never reports would let
    // the child finish and fail the WIFSIGNALED check.
    for (const char* step : {"GetNextImage", "Saving Image", "Add data", "Copy from Temp", "Commit data", "Stored"}) {
        SCOPED_TRACE(step);
        // The tables are emptied for each step, so the counts at the end of the loop belong to
        // that step alone.
        exec("DELETE FROM Info");
        exec("DELETE FROM Images");
        f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 3)}), false);
        ASSERT_EQ(f->PageCount, 3);
        enter(f, "H1", "P1", "PO1");
        f->cmdNext_Click();
        // Page 1 is the first document; pages 2 and 3 become the second, as page 3 takes over the
        // H2 entry.
        enter(f, "H2", "P2", "PO2", f->optNew);
        f->cmdNext_Click();
        // An open database connection must not be carried across a fork, so it is closed first.
        mdlDataAccess::EndConnection();   // the child opens its own
        const pid_t pid = ::fork();
        if (pid == 0) {
            const QString at = step;
            // Set in the child's own memory only, so the later store in the parent runs without
            // it. SIGKILL cannot be caught, so no destructor or rollback gets to tidy up.
            capture::NewDocumentStepHook() = [at](const QString& s) {
                if (s == at)
                    ::raise(SIGKILL);
            };
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            f->cmdAdd_Click();
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that exits by itself was never stopped, and the checks below would then prove
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the store was not killed at its step";
        whole();

        ScriptedPrompter boxes;
        boxes.allowDefaults();
        // The parent's pile was not touched by the child's death, so the same pages are stored
        // again from the first document on.
        f->cmdAdd_Click();
        whole();
        // The child dies during its first document at every step, so H2 can come only from this
        // second store.
        EXPECT_EQ(rows("SELECT [Image #] FROM Info WHERE [Heat #] = 'H2'").size(), 1);
        // At "Stored" the first document was already complete when the child died, so its one row
        // and the two of the new store make 3. At the earlier steps nothing of it remains in the
        // table, which leaves 2.
        EXPECT_EQ(rows("SELECT [Image #] FROM Images").size(), std::string(step) == "Stored" ? 3 : 2);
    }
}
