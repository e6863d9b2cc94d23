// The many-document chooser "Select All".

#include "tests/find/found_set_fixture.h"
#include "tests/support/damaged_documents.h"
#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_select_all.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/ui/printer.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>

// Drives the many-document chooser through its grid, fields and buttons, and checks what it leaves
// in the database, the settings file, the document folder and the print queue. The tests store
// their documents before they open the window, because the grid lists what was there when it was
// opened and rows start out selected. The fixture supplies the settings that shape the window and
// helpers to click rows and read the selection. Since a command can close the window, tests then
// let it settle and ask a guarded pointer whether it is still there.
class SelectAll : public FoundSetTest {
protected:
    // The header lines, pages and annotate choices live in the process state, but the copies
    // choice is read from the settings file, so both have to be set before a window is opened.
    // These values show the whole right-hand column; RightHandColumnCollapses overrides them case
    // by case.
    void prepare() override
    {
        FoundSetTest::prepare();
        m_folder = m_inst.path("data");
        g.AddMessageOn = true;
        g.DefaultPages = "All";
        g.AnnotateOn = false;
        g.FaxDeviceFound = true;
        mdlCommon::PutIni(g.IniFile, "Info", "AskForCopies", "True");
    }

    // Clears the calling form first, so the chooser is opened without one. The pointer returned is
    // not guarded: a test that goes on after a command which may close the window wraps it in a
    // QPointer.
    frmSelectAll* openChooser()
    {
        g.CallingForm = nullptr;
        return open<frmSelectAll>("frmSelectAll");
    }

    // Gives one flag per row in grid order, so a test can compare the whole selection at once and
    // also notices a missing or extra row.
    static QList<bool> selection(frmSelectAll* w)
    {
        QList<bool> s;
        for (int row = 0; row < w->grdImages->rowCount(); ++row)
            s << w->RowSelected(row);
        return s;
    }

    // Every cell of each row has one of the two colours, the same across the row.
    static bool rowsOfOneColour(frmSelectAll* w)
    {
        for (int row = 0; row < w->grdImages->rowCount(); ++row) {
            const QColor first = w->grdImages->item(row, 0)->background().color();
            // The first cell must have one of the two known colours before it serves as the
            // measure for the rest of its row; otherwise a row evenly painted in some third colour
            // would pass.
            if (first != frmSelectAll::SelectedColour() && first != frmSelectAll::UnselectedColour())
                return false;
            for (int c = 1; c < w->grdImages->columnCount(); ++c)
                if (w->grdImages->item(row, c)->background().color() != first)
                    return false;
        }
        return true;
    }

    // The handler takes no row, so the current cell has to be set before it is called. It toggles:
    // a second call on the same row brings the first selection back.
    static void clickRow(frmSelectAll* w, int row)
    {
        w->grdImages->setCurrentCell(row, 2);
        w->grdImages_Click();
    }

    QString m_folder;
};
QUORVA_BOTH_ENGINES(SelectAll);

// Two entries of document 1 and one of document 2 make three rows. The selection is followed
// through single clicks and both bulk buttons, and after each change the colours must still agree
// with it.
TEST_P(SelectAll, ColoursAndSelectionAgree)
{
    addStoredDocument(1, m_folder, 2);
    addStoredDocument(2, m_folder, 1);
    frmSelectAll* w = openChooser();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Select All");
    EXPECT_EQ(m_frame.centred, QStringList({"frmSelectAll"}));
    ASSERT_EQ(w->grdImages->rowCount(), 3);
    EXPECT_EQ(w->grdImages->item(0, 0)->text(), "H1-1");
    // The only entry of document 2 comes last, after the two of document 1, and its number is
    // shown padded to nine digits.
    EXPECT_EQ(w->grdImages->item(2, 5)->text(), "000000002");
    EXPECT_NE(frmSelectAll::SelectedColour(), frmSelectAll::UnselectedColour());
    EXPECT_EQ(selection(w), QList<bool>({true, true, true}));
    EXPECT_TRUE(rowsOfOneColour(w));
    EXPECT_FALSE(w->cmdSelectAll->isEnabled());
    EXPECT_TRUE(w->cmdUnselectAll->isEnabled());

    clickRow(w, 1);
    EXPECT_EQ(selection(w), QList<bool>({true, false, true}));
    EXPECT_TRUE(rowsOfOneColour(w));
    EXPECT_TRUE(w->cmdSelectAll->isEnabled());
    EXPECT_TRUE(w->cmdUnselectAll->isEnabled());
    // Clicking row 1 again makes the selection complete, yet Select All stays enabled. The two
    // buttons are therefore no measure of whether all rows are selected; only the bulk commands,
    // and opening the window, switch one of them off.
    clickRow(w, 1);
    EXPECT_EQ(selection(w), QList<bool>({true, true, true}));
    EXPECT_TRUE(w->cmdUnselectAll->isEnabled());   // both stay on after a click

    w->cmdUnselectAll->click();
    EXPECT_EQ(selection(w), QList<bool>({false, false, false}));
    EXPECT_TRUE(rowsOfOneColour(w));
    EXPECT_TRUE(w->cmdSelectAll->isEnabled());
    EXPECT_FALSE(w->cmdUnselectAll->isEnabled());
    w->cmdSelectAll->click();
    EXPECT_EQ(selection(w), QList<bool>({true, true, true}));
}

// The right-hand column gives up the rows that play no part; with nothing left the grid takes the
// window's width and the window may become as narrow as 4785 twips.
TEST_P(SelectAll, RightHandColumnCollapses)
{
    struct Case {
        bool headers;
        const char* pages;
        bool copies;
        bool annotate;
        int pagesTop, copiesTop, annotateTop;   // -1: hidden
        const char* minWidth;
    };
    // Rows are 360 twips apart and move up to fill gaps. With header lines the first one is at
    // 3720, without them at 480. In the second case pages takes 480, copies is hidden, and
    // annotate follows at 480 + 360 = 840. Only when nothing is left does the minimum width drop
    // from 9615 to 4785.
    const Case cases[] = {
        {true, "All", true, true, 3720, 4080, 4440, "9615"},
        {false, "All", false, false, 480, -1, 840, "9615"},
        {false, "", true, true, -1, 480, 840, "9615"},
        {true, "", false, false, -1, -1, 3720, "9615"},
        {false, "", false, false, -1, -1, -1, "4785"},
    };
    addStoredDocument(1, m_folder, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        g.AddMessageOn = c.headers;
        g.DefaultPages = c.pages;
        g.AnnotateOn = c.annotate;
        mdlCommon::PutIni(g.IniFile, "Info", "AskForCopies", c.copies ? "True" : "False");
        frmSelectAll* w = openChooser();
        // Positions are compared in twips at 15 to the pixel, so 3720 stands for y = 248.
        // isHidden() tells whether the box itself was hidden, whatever the state of its parent
        // window.
        const auto top = [](QWidget* box) { return box->isHidden() ? -1 : box->y() * 15; };
        EXPECT_EQ(top(w->txtPages), c.pagesTop);
        EXPECT_EQ(top(w->lblPages), c.pagesTop);
        EXPECT_EQ(top(w->txtCopies), c.copiesTop);
        EXPECT_EQ(top(w->vsbCopies), c.copiesTop);
        EXPECT_EQ(top(w->chkAnnotate), c.annotateTop);
        EXPECT_EQ(w->chkAnnotate->isChecked(), c.annotate);
        EXPECT_EQ(w->txtComp->isHidden(), !c.headers);
        EXPECT_EQ(w->txtComp->isEnabled(), c.headers);
        EXPECT_EQ(w->chkPrintHeat->isHidden(), !c.headers);
        EXPECT_EQ(mdlCommon::GetTag(mdlCommon::TagOf(w), "MinWidth"), c.minWidth);
        // The grid then leaves only 330 twips, 22 pixels, of the window's width. A width of 100
        // pixels is far below the minimum, so FormReSize has to widen the window to at least 4785
        // twips, but not back to the 9615 of the full layout.
        if (QByteArray(c.minWidth) == "4785") {
            EXPECT_EQ(w->grdImages->width(), w->width() - 330 / 15);
            w->resize(100, 600);
            mdlCommon::FormReSize(w);
            EXPECT_GE(mdlCommon::OuterTwips(w).width, 4785);
            EXPECT_LT(mdlCommon::OuterTwips(w).width, 9615);
        }
        w->close();
        settle();
    }
}

// One window serves all the cases, so each case sets its own text before validating and nothing
// depends on what the last one left behind.
TEST_P(SelectAll, PagesAndCopiesAreChecked)
{
    addStoredDocument(1, m_folder, 1);
    frmSelectAll* w = openChooser();
    struct PagesCase {
        const char* typed;
        const char* after;
        bool warned;
    };
    // A range such as "1-3" is refused with a box, and so is "all", because letter case counts. An
    // empty field becomes "All" without a word. After a refusal the field holds "All" again, not
    // the text that was typed.
    for (const PagesCase& c : {PagesCase{"1,3", "1,3", false}, PagesCase{"1-3", "All", true},
                               PagesCase{"all", "All", true}, PagesCase{"", "All", false}, PagesCase{"All", "All", false}}) {
        SCOPED_TRACE(c.typed);
        ScriptedPrompter boxes;
        if (c.warned)
            boxes.queue(ui::vbOK);
        w->txtPages->setText(c.typed);
        EXPECT_EQ(w->txtPages_Validate(), !c.warned);
        EXPECT_EQ(w->txtPages->text(), c.after);
        if (c.warned) {
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen()[0].title, "Invalid Pages");
            EXPECT_EQ(boxes.seen()[0].text, "Pages must be 'All' or in the form 'n,m,l'");
            EXPECT_EQ(boxes.seen()[0].icon(), ui::vbExclamation);
        }
    }
    // The count is kept between 1 and 100: "0" and "abc" become 1 and "250" becomes 100. Digits at
    // the front are enough, so "7x" gives 7. No box is expected for any of these.
    for (const auto& [typed, after] : {std::pair{"0", "1"}, {"abc", "1"}, {"250", "100"}, {"5", "5"}, {"7x", "7"}}) {
        w->txtCopies->setText(typed);
        w->txtCopies_Validate();
        EXPECT_EQ(w->txtCopies->text(), after) << typed;
    }
    // the spin control writes its own count, whatever was typed
    w->txtCopies->setText("5");
    // The texts validated above never moved the spin control, which still stands at 1. One step
    // therefore writes 2, not the 6 that would follow from the typed 5.
    w->vsbCopies->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w->txtCopies->text(), "2");
}

// The settings are written before the window opens, since it takes its choices and column widths
// from them then. What it stores is read back only after it has closed.
TEST_P(SelectAll, KeepsItsChoicesInTheSettings)
{
    addStoredDocument(1, m_folder, 1);
    mdlCommon::PutIni(g.IniFile, "Info", "SelectAllPrintHeat", "True");
    mdlCommon::PutIni(g.IniFile, "Info", "SelectAllPrintPart", "False");
    mdlCommon::PutIni(g.IniFile, "Form", "frmSelectAll_GridSizes", "1500,1200,900,900,900,1350,1800,");
    frmSelectAll* w = openChooser();
    EXPECT_TRUE(w->chkPrintHeat->isChecked());
    EXPECT_FALSE(w->chkPrintPart->isChecked());
    // Widths are stored in twips and shown in pixels: 1500 / 15 = 100 for the first column and
    // 1800 / 15 = 120 for the last. On the way back, the 90 pixels set on column 1 below become
    // 1350.
    EXPECT_EQ(w->grdImages->columnWidth(0), 100);
    EXPECT_EQ(w->grdImages->columnWidth(6), 120);
    w->chkPrintPart->setChecked(true);
    w->grdImages->setColumnWidth(1, 90);
    // Cancel keeps the changed choice and widths too; it gives up the job, not the settings.
    w->cmdCancel->click();
    settle();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "SelectAllPrintPart"), "True");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Form", "frmSelectAll_GridSizes"), "1500,1350,900,900,900,1350,1800,");

    // header lines off: both choices are stored as "False"
    g.AddMessageOn = false;
    w = openChooser();
    w->close();
    settle();
    // The part choice was stored as "True" by the first window, so "False" here shows that the
    // second one wrote over it rather than leaving it alone.
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "SelectAllPrintHeat"), "False");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "SelectAllPrintPart"), "False");
}

TEST_P(SelectAll, DeleteAsksAboutTheEntriesAndRemovesALastEntryWithItsDocument)
{
    addStoredDocument(1, m_folder, 12, true);
    addStoredDocument(2, m_folder, 1, true);
    frmSelectAll* w = openChooser();
    // A QPointer turns null when its window is destroyed, so the test can ask whether a command
    // closed the window without touching a deleted object.
    QPointer<frmSelectAll> alive(w);
    ASSERT_EQ(w->grdImages->rowCount(), 13);

    // nothing selected: nothing asked, the window stays
    w->cmdUnselectAll->click();
    w->cmdDelete_Click();
    EXPECT_TRUE(alive);

    // Document 1 fills rows 0 to 11 and document 2 has row 12. Nothing is selected at this point,
    // so one click on each of the first twelve selects exactly the entries of document 1.
    for (int row = 0; row < 12; ++row)
        clickRow(w, row);   // the twelve entries of 1
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        w->cmdDelete_Click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "Are you sure you want to delete the 12 entries you have selected?");
        // The second button, Cancel, is the default, so pressing Enter by habit deletes nothing.
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbDefaultButton2);
        EXPECT_EQ(boxes.seen()[0].title, g.App.Title);
    }
    EXPECT_TRUE(alive);
    EXPECT_EQ(entryCount(1), 12);

    w->cmdUnselectAll->click();
    clickRow(w, 12);   // the only entry of 2
    clickRow(w, 0);    // one entry of 1
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        w->cmdDelete_Click();
        settle();
        EXPECT_EQ(boxes.seen().value(0).text, "Are you sure you want to delete the 2 entries you have selected?");
    }
    // Once the deletions are confirmed the window closes. Document 1 goes from 12 entries to 11
    // and keeps its image row and both files; document 2 loses its only entry, and its image row
    // and files go with it.
    EXPECT_FALSE(alive);
    EXPECT_EQ(entryCount(1), 11);
    EXPECT_NE(imageRow(1), "-");
    EXPECT_EQ(imageRow(2), "-");
    EXPECT_EQ(entryCount(2), 0);
    EXPECT_EQ(filesIn(m_folder), QStringList({orName(1), trName(1)}));

    // one entry; all entries of a document go one by one and the document with the last
    w = openChooser();
    w->cmdUnselectAll->click();
    clickRow(w, 3);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        w->cmdDelete_Click();
        EXPECT_EQ(boxes.onlyText(), "Are you sure you want to delete the one entry you have selected?");
    }
    w->cmdSelectAll->click();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    w->cmdDelete_Click();
    settle();
    EXPECT_EQ(imageRow(1), "-");
    EXPECT_EQ(entryCount(1), 0);
    EXPECT_TRUE(filesIn(m_folder).isEmpty());
}

// The database is made to refuse the removal of document 1's image row. Its entry must survive as
// well, so the entry and the image row go together or not at all, and the files stay with them.
TEST_P(SelectAll, ADocumentWhoseRowsCannotGoKeepsItsFiles)
{
    addStoredDocument(1, m_folder, 1, true);
    addStoredDocument(2, m_folder, 1, true);
    refuse("DELETE", "Images", 1);
    frmSelectAll* w = openChooser();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // the question
    boxes.queue(ui::vbOK);   // the database box
    w->cmdDelete_Click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.contains("Procedure: DeleteEntry")) << boxes.seen()[1].text.toStdString();
    EXPECT_NE(imageRow(1), "-");
    EXPECT_EQ(entryCount(1), 1);
    EXPECT_NE(imageRow(2), "-");   // the deletions stopped there
    EXPECT_EQ(filesIn(m_folder), QStringList({orName(1), orName(2), trName(1), trName(2)}));
}

TEST_P(SelectAll, QueuesEachSelectedDocumentOnceAfterTheQueueQuestion)
{
    addStoredDocument(1, m_folder, 3);
    addStoredDocument(2, m_folder, 1);
    const QString one = m_folder + "/" + trName(1), two = m_folder + "/" + trName(2);
    // A queue is one settings value of path and pages in turn, parted by semicolons, which is why
    // the check further down walks the items two at a time.
    struct Case {
        const char* kind;
        const char* queued;   // the queue already there
        int answer;           // 0: no question
        bool opened;
        QStringList files;    // the paths of the queue afterwards
    };
    // Document 1 has three selected entries but is queued once. Yes puts the new documents behind
    // the old one, No replaces the old queue, and Cancel leaves it as it was and opens no window.
    // The chooser closes in all four cases.
    const Case cases[] = {
        {"Email", "", 0, true, {one, two}},
        {"Email", "/old/TR000099.TIF;All", ui::vbYes, true, {"/old/TR000099.TIF", one, two}},
        {"Fax", "/old/TR000099.TIF;All", ui::vbNo, true, {one, two}},
        {"Fax", "/old/TR000099.TIF;All", ui::vbCancel, false, {"/old/TR000099.TIF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const QString kind = c.kind;
        mdlCommon::PutIni(g.IniFile, "Info", kind + "Files", c.queued);
        mdlCommon::PutIni(g.IniFile, "Info", kind + "Messages", *c.queued ? "\"AOld" : "");
        StandIn::log().clear();
        frmSelectAll* w = openChooser();
        QPointer<frmSelectAll> alive(w);
        w->txtPages->setText("2");   // plays no part in a queue
        ScriptedPrompter boxes;
        if (c.answer)
            boxes.queue(c.answer);
        (kind == "Email" ? w->cmdEmail : w->cmdFax)->click();
        settle();
        EXPECT_FALSE(alive);
        if (c.answer) {
            ASSERT_EQ(boxes.seen().size(), 1);
            const QString k = kind.toLower();
            EXPECT_EQ(boxes.seen()[0].title, kind + " Queued Images?");
            EXPECT_EQ(boxes.seen()[0].text, "There are other images queued up to " + k + ". Hit 'Yes' to " + k +
                                                " these images along with the current one(s), 'No' to only " + k +
                                                " the current image(s), or 'Cancel' to end without " + k + "ing");
            EXPECT_EQ(boxes.seen()[0].style, ui::vbQuestion | ui::vbYesNoCancel);
        } else {
            EXPECT_TRUE(boxes.seen().isEmpty());
        }
        QStringList paths;
        const QStringList items = mdlCommon::GetIni(g.IniFile, "Info", kind + "Files").split(';', Qt::SkipEmptyParts);
        for (int i = 0; i + 1 < items.size(); i += 2) {
            paths << items[i];
            EXPECT_EQ(items[i + 1], "All");
        }
        EXPECT_EQ(paths, c.files);
        // contains() on a string list matches a whole item. The logged item must therefore end
        // right after the blank, where a path would stand if a single document were current.
        EXPECT_EQ(StandIn::log().contains("frm" + kind + " "), c.opened) << StandIn::log().join(" / ").toStdString();
        EXPECT_TRUE(g.CurImagePath.isEmpty());
    }
}

// Every selected document once per copy, copy after copy, in grid order; an entry whose document
// has gone is passed over and said once.
TEST_P(SelectAll, PrintsEachDocumentOncePerCopyInGridOrder)
{
    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (queue.isEmpty() || out.isEmpty())
        GTEST_SKIP() << "no CUPS test queue (start tools/services)";
    g.DefaultPrinter = queue;
    ASSERT_TRUE(ui::selectPrinter(queue));
    // Jobs are found by document name, so separate numbers for the two engines keep the jobs of
    // one run from being counted in the other.
    const qint32 a = postgres() ? 7201 : 7101, b = a + 1, gone = a + 2;
    addStoredDocument(a, m_folder, 3, false, 1);
    addStoredDocument(b, m_folder, 1, false, 1);
    addStoredDocument(gone, m_folder, 2, false, 1);
    const PrintWatch watch(queue, out);

    frmSelectAll* w = openChooser();
    QPointer<frmSelectAll> alive(w);
    // The rows go only after the grid was read, so the chooser still lists and selects two entries
    // whose document has gone.
    exec("DELETE FROM [Images] WHERE [Image #] = ?", {gone});
    w->txtCopies->setText("2");
    ScriptedPrompter boxes;
    w->cmdPrint->click();
    settle();
    EXPECT_TRUE(boxes.seen().isEmpty());
    ASSERT_TRUE(alive);   // it stays to say what was not printed
    // The message counts entries, not documents or copies: the missing document had two entries,
    // and asking for two copies does not make them four.
    EXPECT_EQ(w->txtPrintMsg->text(), "2 selected entries were not printed: their documents are no longer in the database.");
    EXPECT_TRUE(w->cmdPrint->isEnabled());

    // Three entries of the first document and one of the second are two documents; with two copies
    // that makes four jobs. The order is first, second, first, second, not both copies of one
    // document together.
    const QStringList jobs = watch.jobs({trName(a), trName(b), trName(gone)}, 4);
    ASSERT_EQ(jobs.size(), 4) << watch.why().toStdString();
    const QStringList expected{trName(a), trName(b), trName(a), trName(b)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFileInfo(jobs[i]).fileName().startsWith(expected[i])) << jobs[i].toStdString();
    // Asks for a fifth job and must still find four, so that a surplus job arriving late is
    // noticed.
    EXPECT_EQ(watch.jobs({trName(a), trName(b), trName(gone)}, 5, 3000).size(), 4);
}

// Every selected document is read whole before the first page goes: a damaged one among them
// (a text in a document's place), first, in the middle or last, stops all of them, and the window
// says which and why.
TEST_P(SelectAll, ADamagedDocumentAmongTheSelectedPrintsNone)
{
    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (queue.isEmpty() || out.isEmpty())
        GTEST_SKIP() << "no CUPS test queue (start tools/services)";
    g.DefaultPrinter = queue;
    ASSERT_TRUE(ui::selectPrinter(queue));
    const qint32 first = postgres() ? 7221 : 7121;
    const QStringList names{trName(first), trName(first + 1), trName(first + 2)};
    for (qint32 i = 0; i < 3; ++i)
        addStoredDocument(first + i, m_folder, 1, false, 1);
    // All three files are written anew in each pass, which makes the document damaged in the pass
    // before whole again. With 2 as the damaged one, two good documents stand ahead of it and
    // still must not be sent.
    for (const int bad : {1, 0, 2}) {
        SCOPED_TRACE(bad);
        for (qint32 i = 0; i < 3; ++i)
            if (i == bad)
                ASSERT_TRUE(damaged::write(damaged::Fault::Text, m_folder + "/" + names[i]));
            else
                MakeTiff(m_folder + "/" + names[i], 1);
        const PrintWatch watch(queue, out);
        frmSelectAll* w = openChooser();
        QPointer<frmSelectAll> alive(w);
        w->txtCopies->setText("2");
        ScriptedPrompter boxes;
        w->cmdPrint->click();
        settle();
        EXPECT_EQ(watch.submitted(names), QStringList());
        EXPECT_TRUE(boxes.seen().isEmpty());
        ASSERT_TRUE(alive);   // it stays to say what was not printed
        EXPECT_TRUE(w->txtPrintMsg->text().contains(names[bad]) && w->txtPrintMsg->text().contains("nothing was printed"))
            << w->txtPrintMsg->text().toStdString();
        EXPECT_TRUE(w->cmdPrint->isEnabled());
        // The window stays open after the refused print, so it is closed here before the next pass
        // opens the chooser again.
        w->close();
        settle();
    }
}

// Cancel, or the close box, while the third of ten entries is being deleted: three go, seven
// stay, the buttons are off while the run is busy, and the window closes.
TEST_P(SelectAll, CancelStopsADeleteRunAfterTheRowInHand)
{
    for (qint32 n = 1; n <= 10; ++n)
        addStoredDocument(n, m_folder, 1);
    // The second pass works on what the first one left: ten entries become seven, then seven
    // become four. The row count is therefore taken afresh for each window.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        frmSelectAll* w = openChooser();
        QPointer<frmSelectAll> alive(w);
        const int before = w->grdImages->rowCount();
        bool locked = true;
        // The progress text, "3 of 10" in the first pass, is the signal to act on. The flag is
        // only ever lowered, so one wrong button state at any step fails the test. It would stay
        // true if the text never changed; the row count at the end shows that the run did start.
        QObject::connect(w->txtPrintMsg, &QLineEdit::textChanged, w, [&](const QString& text) {
            locked = locked && w->Busy() && !w->cmdPrint->isEnabled() && !w->cmdDelete->isEnabled() &&
                     !w->cmdSelectAll->isEnabled() && w->cmdCancel->isEnabled();
            if (text == QString("3 of %1").arg(before)) {
                if (closeBox)
                    QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(w->cmdCancel, "click", Qt::QueuedConnection);
            }
        });
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        w->cmdDelete_Click();
        settle();
        EXPECT_TRUE(locked);
        EXPECT_FALSE(alive);
        EXPECT_EQ(int(rows("SELECT [Image #] FROM [Images]").size()), before - 3);
    }
}

TEST_P(SelectAll, AnEntryIsCountedAndDeletedWhileNoOtherWorkstationChangesItsDocument)
{
    addStoredDocument(1, m_folder, 2, true);
    frmSelectAll* w = openChooser();
    w->cmdUnselectAll->click();
    clickRow(w, 0);   // one of its two entries
    // Another workstation is changing the entries of document 1 and holds it.
    whileAnotherWorkstationHolds(1, [&] {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the question
        boxes.queue(ui::vbOK);   // the database box of the lock
        w->cmdDelete_Click();
        settle();
        // Inside the lambda a failed ASSERT leaves only the lambda, so the checks on entries and
        // files below still run.
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[1].text.contains("Procedure: DeleteEntry")) << boxes.seen()[1].text.toStdString();
    });
    EXPECT_EQ(entryCount(1), 2);
    EXPECT_EQ(filesIn(m_folder), QStringList({orName(1), trName(1)}));
}

// Entries another workstation changed or removed since the grid was read are left alone, and one
// box says which they are and why.
TEST_P(SelectAll, AnEntryChangedElsewhereSinceTheGridWasReadIsNotDeletedAndSaidSo)
{
    for (qint32 n : {1, 2, 3})
        addStoredDocument(n, m_folder, 1, true);
    frmSelectAll* w = openChooser();
    ASSERT_EQ(w->grdImages->rowCount(), 3);
    // Since then another workstation changed the only entry of 1 and deleted 3; 2 is as listed.
    exec("UPDATE [Info] SET [Vend Name] = 'Other' WHERE [Image #] = 1");
    exec("DELETE FROM [Info] WHERE [Image #] = 3");
    exec("DELETE FROM [Images] WHERE [Image #] = 3");
    refold();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // delete the three entries
    boxes.queue(ui::vbOK);   // the two left
    QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
    settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    // The box has one line for each entry left alone, with its image number and the values shown
    // in the grid, so the user can find it again.
    EXPECT_EQ(boxes.seen()[1].text, "2 selected entries were not deleted: another workstation changed or deleted them "
                                    "after this list was read.\rImage # 1: H1-1 / P1-1 / PO1\rImage # 3: H3-1 / P3-1 / PO3");
    EXPECT_EQ(boxes.seen()[1].title, "Entries Not Deleted");
    EXPECT_EQ(boxes.seen()[1].style, ui::vbInformation | ui::vbOKOnly);
    EXPECT_NE(imageRow(1), "-");
    EXPECT_EQ(entryCount(1), 1);
    // Document 2 is deleted although the entry before it was left alone: a changed entry is passed
    // over and does not end the run, unlike a delete the database refuses.
    EXPECT_EQ(imageRow(2), "-");
    // The files of document 3 are still listed because only its database rows were removed above;
    // passing over its entry must not touch them.
    EXPECT_EQ(filesIn(m_folder), QStringList({orName(1), orName(3), trName(1), trName(3)}));
}

// With no printer chosen and no default printer, Print prints none of the selected documents and
// says so once, as every print command does, whatever the number of documents and copies.
TEST_P(SelectAll, WithNoPrinterPrintsNothingAndSaysSoOnce)
{
    // Both names are cleared, so neither a chosen printer nor a default one is left to fall back
    // on.
    g.DefaultPrinter.clear();
    g.ClientPrinter.clear();
    const qint32 a = postgres() ? 7211 : 7111;
    addStoredDocument(a, m_folder, 1, false, 1);
    addStoredDocument(a + 1, m_folder, 1, false, 1);
    frmSelectAll* w = openChooser();
    QPointer<frmSelectAll> alive(w);
    w->txtCopies->setText("2");
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    settle();
    // Two documents in two copies would make four prints, yet one box has to speak for the whole
    // command.
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("no default printer") && boxes.seen()[0].text.contains("Nothing was printed"))
        << boxes.seen()[0].text.toStdString();
    // The window may close or stay after this message; only if it stayed must Print be usable
    // again.
    if (alive)
        EXPECT_TRUE(w->cmdPrint->isEnabled());
}
