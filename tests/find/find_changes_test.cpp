// The Find window's entry changes: Change, Add, Remove, their states and captions, and the
// maintenance buttons.

#include "tests/find/find_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_find.h"
#include "common/dates.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/mass_update.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The window's state as one text: enabled (1) or not for the entry boxes heat..date, the
// criteria boxes, and the buttons Find, Select, Select All, Change, Add, Remove, Delete, Move,
// Export, then the captions of Change and Add.
QString state(const frmFind* f)
{
    QString s;
    for (QWidget* w : {f->txtCurHeat, f->txtCurPart, f->txtCurPO, f->txtCurVend, f->txtCurMfg, f->txtCurImgNum,
                       f->txtCurPath, f->txtCurDate})
        s += w->isEnabled() ? "1" : "0";
    s += " ";
    for (QWidget* w : {f->txtHeat, f->txtPart, f->txtPO, f->txtVend, f->txtMfg, f->txtImgNum, f->txtPath, f->txtFrom,
                       f->txtTo})
        s += w->isEnabled() ? "1" : "0";
    s += " ";
    for (QPushButton* b : {f->cmdFind, f->cmdSelect, f->cmdSelectAll, f->cmdChange, f->cmdAddCur, f->cmdDelCur,
                           f->cmdDelete, f->cmdMove, f->cmdExport})
        s += b->isEnabled() ? "1" : "0";
    return s + " " + f->cmdChange->text() + " " + f->cmdAddCur->text();
}

const char* const kAddWarning =
    "Warning! This will only add a new reference to an existing image and will not not add the image itself. This "
    "should only be used to add a new reference to an image that has already been scanned. Enter the information and "
    "hit 'Update' button to add the record.";

} // namespace

class FindChanges : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        addDocument(1, {"H1|P1|PO1|V1|M1|2014-05-01 09:00:00", "H2|P1|PO1|V1|M1|2014-05-02 09:00:00"});
        addDocument(2, {"S1|P9|PO9|V9|M9|2014-04-01 00:00:00"});
    }

    // Info rows of a document, "heat/part/po/vend/mfg", in heat order.
    QStringList entries(qint32 image)
    {
        QStringList out;
        for (const QVariantList& r : rows("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name] FROM [Info] "
                                          "WHERE [Image #] = ? ORDER BY [Heat #]",
                                          {image}))
            out << QStringList{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()}.join('/');
        return out;
    }

    // Document 1 with its two entries as prepared, found by its number in a new window that
    // shows the newer, H2.
    frmFind* showNewerOfTwoEntries()
    {
        exec("DELETE FROM [Info] WHERE [Image #] = 1");
        addEntry("H1", "P1", "PO1", "V1", "M1", "2014-05-01 09:00:00", 1);
        addEntry("H2", "P1", "PO1", "V1", "M1", "2014-05-02 09:00:00", 1);
        frmFind* f = openFind();
        search(f, {{"txtImgNum", "1"}});
        return f;
    }
};
QUORVA_BOTH_ENGINES(FindChanges);

TEST_P(FindChanges, ChangeModeStatesAndCaptions)
{
    frmFind* f = openFind();
    EXPECT_EQ(state(f), "00000000 111111111 100010000 &Change Add");
    search(f, {{"txtImgNum", "1"}});
    EXPECT_EQ(state(f), "00000000 111111111 111111111 &Change Add");
    QTest::mouseClick(f->cmdChange, Qt::LeftButton);
    EXPECT_EQ(state(f), "11111001 000000000 000100000 Update Add");
    EXPECT_FALSE(f->cmdNext->isEnabled());
    // Update without an edit stores the entry again as it was.
    QTest::mouseClick(f->cmdChange, Qt::LeftButton);
    EXPECT_EQ(state(f), "00000000 111111111 111111111 Change Add");
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1", "H2/P1/PO1/V1/M1"}));
    EXPECT_EQ(f->txtCurHeat->text(), "H2");
    EXPECT_TRUE(f->cmdNext->isEnabled());
}

TEST_P(FindChanges, ChangeReplacesTheShownEntry)
{
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "1"}});
    f->cmdChange_Click();
    f->txtCurHeat->setText("H7");
    f->txtCurVend->setText("New Vendor");
    f->txtCurPO->setText("");
    f->txtCurDate->setText("6/1/2014");
    f->cmdChange_Click();
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1", "H7/P1/ /New Vendor/M1"}));
    EXPECT_EQ(f->txtCurHeat->text(), "H7");
    EXPECT_EQ(mdlCommon::TagOf(f->txtCurHeat), "H7");
    EXPECT_EQ(f->lblResults->text(), "2 found 2 shown");
    // The tags now name the stored entry: a second change finds it.
    f->cmdChange_Click();
    f->txtCurHeat->setText("H8");
    f->cmdChange_Click();
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1", "H8/P1/ /New Vendor/M1"}));
}

TEST_P(FindChanges, AChangeThatCannotBeStoredLeavesTheOldEntry)
{
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "1"}});   // H2 first: it is the newer
    f->cmdChange_Click();
    f->txtCurHeat->setText("H1");       // the same key as the other entry
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdChange_Click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_TRUE(boxes.seen()[0].text.startsWith("Record could not be re-added:\r\n")) << boxes.seen()[0].text.toStdString();
        EXPECT_GT(boxes.seen()[0].text.size(), QString("Record could not be re-added:\r\n").size());
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_EQ(boxes.seen()[0].icon(), ui::vbCritical);
    }
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1", "H2/P1/PO1/V1/M1"}));
    EXPECT_EQ(f->txtCurHeat->text(), "H2");
    EXPECT_EQ(f->cmdChange->text(), "Change");

    // A date that is no date is refused before anything changes; the edits stay for correction.
    f->cmdChange_Click();
    f->txtCurHeat->setText("H5");
    f->txtCurDate->setText("31/31/2014");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdChange_Click();
        EXPECT_EQ(boxes.onlyText(), "Invalid Date");
    }
    EXPECT_EQ(f->cmdChange->text(), "Update");
    EXPECT_EQ(f->txtCurHeat->text(), "H5");
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1", "H2/P1/PO1/V1/M1"}));
}

TEST_P(FindChanges, AddChecksTheImageAndTheDate)
{
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "2"}});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->cmdAddCur_Click();
    EXPECT_EQ(boxes.onlyText(), kAddWarning);
    EXPECT_EQ(boxes.seen()[0].title, "Add reference only!");
    EXPECT_EQ(state(f), "11111101 000000000 000010000 &Change &Update");
    EXPECT_EQ(f->txtCurHeat->text(), "");
    EXPECT_EQ(f->txtCurPart->text(), "");
    EXPECT_EQ(f->txtCurPO->text(), "PO9");
    EXPECT_EQ(f->txtCurImgNum->text(), "2");
    EXPECT_EQ(f->lblResults->text(), "");

    // An image number without a document: OK keeps the values for correction.
    f->txtCurHeat->setText("S2");
    f->txtCurPart->setText("P2");
    f->txtCurImgNum->setText("77");
    boxes.clear();
    boxes.queue(ui::vbOK);
    f->cmdAddCur_Click();
    EXPECT_EQ(boxes.onlyText(), "Warning! This image number is not on file. Hit 'OK' to re-enter the Image Number or "
                                "'Cancel' to end without adding.");
    EXPECT_EQ(boxes.seen()[0].title, "Image Number Not on File!");
    EXPECT_EQ(f->cmdAddCur->text(), "&Update");
    EXPECT_EQ(f->txtCurHeat->text(), "S2");

    // A date that is no date.
    f->txtCurImgNum->setText("2");
    f->txtCurDate->setText("2/30/2014");
    boxes.clear();
    boxes.queue(ui::vbOK);
    f->cmdAddCur_Click();
    EXPECT_EQ(boxes.onlyText(), "Warning! The date is invalid. Hit 'OK' to re-enter the Date or 'Cancel' to end without adding.");
    EXPECT_EQ(boxes.seen()[0].title, "Invalid Date!");
    EXPECT_EQ(f->cmdAddCur->text(), "&Update");

    // Stored: the window ends without a shown entry; a search shows the new one.
    f->txtCurDate->setText("2/28/2014");
    boxes.clear();
    f->cmdAddCur_Click();
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_EQ(state(f), "00000000 111111111 100010000 &Change Add");
    EXPECT_EQ(entries(2), QStringList({"S1/P9/PO9/V9/M9", "S2/P2/PO9/V9/M9"}));
    search(f, {{"txtHeat", "S2"}});
    EXPECT_EQ(f->txtCurDate->text(), mdlCommon::DateToText(QDateTime(QDate(2014, 2, 28), QTime(0, 0))));

    // Cancel in a warning ends Add mode without adding.
    boxes.clear();
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbCancel);
    f->cmdAddCur_Click();
    f->txtCurImgNum->setText("0");
    f->cmdAddCur_Click();
    EXPECT_EQ(f->cmdAddCur->text(), "Add");
    EXPECT_TRUE(f->cmdFind->isEnabled());
    EXPECT_EQ(entries(2).size(), 2);
}

TEST_P(FindChanges, AFailedAddSaysWhy)
{
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "2"}});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    f->cmdAddCur_Click();
    f->txtCurHeat->setText("S1");   // an entry already stored
    f->txtCurPart->setText("P9");
    f->cmdAddCur_Click();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.startsWith("Record could not be added:\r\n"));
    EXPECT_EQ(boxes.seen()[1].title, "Error");
    EXPECT_EQ(f->cmdAddCur->text(), "Add");
    EXPECT_EQ(entries(2), QStringList({"S1/P9/PO9/V9/M9"}));
}

TEST_P(FindChanges, RemoveKeepsTheLastEntryOfADocument)
{
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "2"}});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    f->cmdDelCur_Click();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].title, "Remove reference only!");
    EXPECT_EQ(boxes.seen()[0].icon(), ui::vbExclamation);
    EXPECT_EQ(boxes.seen()[1].title, "Can't remove only reference!");
    EXPECT_EQ(entries(2).size(), 1);
    EXPECT_EQ(f->txtCurHeat->text(), "S1");   // the search ran again

    // Of two entries one goes; the search shows the other.
    search(f, {{"txtImgNum", "1"}});
    boxes.clear();
    boxes.queue(ui::vbOK);
    f->cmdDelCur_Click();
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1"}));
    EXPECT_EQ(f->lblResults->text(), "1 found 1 shown");
    EXPECT_EQ(f->txtCurHeat->text(), "H1");

    // Anything but OK removes nothing.
    boxes.clear();
    boxes.queue(ui::vbCancel);
    f->cmdDelCur_Click();
    EXPECT_EQ(entries(1).size(), 1);
}

TEST_P(FindChanges, MaintenanceButtonsOpenTheirWindowsByName)
{
    frmFind* f = openFind();
    search(f, {{"txtHeat", "H*"}});
    QTest::mouseClick(f->cmdDelete, Qt::LeftButton);
    QTest::mouseClick(f->cmdMove, Qt::LeftButton);
    QTest::mouseClick(f->cmdExport, Qt::LeftButton);
    QTest::mouseClick(f->cmdSelectAll, Qt::LeftButton);
    EXPECT_EQ(StandIn::log(), QStringList({"frmDelete ", "frmMove ", "frmExport ", "frmSelectAll "}));
    EXPECT_EQ(g.FindQuery, " Info.[Heat #] LIKE 'H%'");
    EXPECT_EQ(g.CallingForm, f);

    // A window that is not there yet is the error box, and the Find window goes on.
    mdlCommon::UnregisterForm("frmMove");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QTest::mouseClick(f->cmdMove, Qt::LeftButton);
    EXPECT_TRUE(boxes.onlyText().contains("cmdMove_Click"));
}

TEST_P(FindChanges, RemovalWaitsForAnotherWorkstationOnTheSameDocument)
{
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "1"}});
    // Another workstation is removing an entry of document 1 and holds it.
    whileAnotherWorkstationHolds(1, [&] {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // Remove reference only!
        boxes.queue(ui::vbOK);   // the database box of the lock
        boxes.queue(ui::vbOK);   // Record could not be deleted
        f->cmdDelCur_Click();
        ASSERT_EQ(boxes.seen().size(), 3);
        EXPECT_TRUE(boxes.seen()[1].text.contains("RemoveInfo")) << boxes.seen()[1].text.toStdString();
        EXPECT_EQ(boxes.seen()[2].text, "Record could not be deleted");
    });
    EXPECT_EQ(entries(1).size(), 2);
    EXPECT_EQ(f->lblResults->text(), "2 found 2 shown");
}

TEST_P(FindChanges, AStaleChangeWritesNothingAndShowsTheEntryAsItIsNow)
{
    // Both workstations show the entry H2 of document 1; the other one changes it first.
    struct Case {
        const char* what;
        const char* otherChange;    // on the other workstation's connection
        QStringList entriesAfter;
        const char* shownAfter;     // heat/vendor of the entry the window shows then
    };
    const Case cases[] = {
        {"replaced", "UPDATE [Info] SET [Heat #] = 'H2B' WHERE [Heat #] = 'H2'",
         {"H1/P1/PO1/V1/M1", "H2B/P1/PO1/V1/M1"}, "H2B/V1"},
        {"vendor changed", "UPDATE [Info] SET [Vend Name] = 'V7' WHERE [Heat #] = 'H2'",
         {"H1/P1/PO1/V1/M1", "H2/P1/PO1/V7/M1"}, "H2/V7"},
        {"letter case changed", "UPDATE [Info] SET [Heat #] = 'h2' WHERE [Heat #] = 'H2'",
         {"H1/P1/PO1/V1/M1", "h2/P1/PO1/V1/M1"}, "h2/V1"},
        {"dated anew", "UPDATE [Info] SET [Entry Date] = '2014-05-02 09:00:01' WHERE [Heat #] = 'H2'",
         {"H1/P1/PO1/V1/M1", "H2/P1/PO1/V1/M1"}, "H2/V1"},
        {"removed", "DELETE FROM [Info] WHERE [Heat #] = 'H2'", {"H1/P1/PO1/V1/M1"}, "H1/V1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frmFind* f = showNewerOfTwoEntries();
        ASSERT_EQ(f->txtCurHeat->text(), "H2");
        f->cmdChange_Click();
        f->txtCurHeat->setText("H2A");
        exec(c.otherChange);
        refold();

        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdChange_Click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_TRUE(boxes.seen()[0].text.contains("Another workstation has changed or removed this entry"))
            << boxes.seen()[0].text.toStdString();
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_EQ(boxes.seen()[0].icon(), ui::vbCritical);
        EXPECT_EQ(entries(1), c.entriesAfter);
        EXPECT_EQ(f->txtCurHeat->text() + "/" + f->txtCurVend->text(), c.shownAfter);
        EXPECT_EQ(mdlCommon::TagOf(f->txtCurHeat), f->txtCurHeat->text());
        EXPECT_EQ(f->cmdChange->text(), "Change");
        EXPECT_TRUE(f->cmdFind->isEnabled());

        // What is shown now can be changed.
        f->cmdChange_Click();
        f->txtCurPart->setText("P5");
        boxes.clear();
        f->cmdChange_Click();
        EXPECT_TRUE(boxes.seen().isEmpty());
        EXPECT_EQ(entries(1).size(), c.entriesAfter.size());
        EXPECT_TRUE(entries(1).join(',').contains("/P5/")) << entries(1).join(',').toStdString();
        f->close();
        delete f;
    }
}

TEST_P(FindChanges, TwoWorkstationsChangingOneEntryLeaveOneEntry)
{
    // Both show the one entry S1 of document 2; the other workstation stores S1B first.
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "2"}});
    f->cmdChange_Click();
    f->txtCurHeat->setText("S1A");
    exec("DELETE FROM [Info] WHERE [Image #] = 2 AND [Heat #] = 'S1'");
    addEntry("S1B", "P9", "PO9", "V9", "M9", "2014-04-01 00:00:00", 2);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->cmdChange_Click();
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(entries(2), QStringList({"S1B/P9/PO9/V9/M9"}));
    EXPECT_EQ(f->txtCurHeat->text(), "S1B");
}

TEST_P(FindChanges, AStaleRemoveRemovesNothing)
{
    const struct {
        const char* otherChange;
        QStringList entriesAfter;
    } cases[] = {
        {"UPDATE [Info] SET [Vend Name] = 'V7' WHERE [Heat #] = 'H2'", {"H1/P1/PO1/V1/M1", "H2/P1/PO1/V7/M1"}},
        {"DELETE FROM [Info] WHERE [Heat #] = 'H2'", {"H1/P1/PO1/V1/M1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.otherChange);
        frmFind* f = showNewerOfTwoEntries();
        ASSERT_EQ(f->txtCurHeat->text(), "H2");
        exec(c.otherChange);
        refold();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // Remove reference only!
        boxes.queue(ui::vbOK);   // the refusal
        f->cmdDelCur_Click();
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[1].text.contains("Another workstation has changed or removed this entry"))
            << boxes.seen()[1].text.toStdString();
        EXPECT_EQ(entries(1), c.entriesAfter);
        f->close();
        delete f;
    }
}

TEST_P(FindChanges, TheFoundEntriesFollowWhatOtherWindowsChange)
{
    frmFind* f = openFind();
    search(f, {{"txtHeat", "*"}});
    ASSERT_EQ(f->txtCurHeat->text(), "H2");
    EXPECT_EQ(f->lblResults->text(), "3 found 3 shown");

    // The mass update: the shown heat follows, however its letters are written.
    ASSERT_TRUE(mdlDataAccess::UpdateFields("Heat #", {{"h2", "H9"}}, nullptr, false));
    EXPECT_EQ(f->txtCurHeat->text(), "H9");
    EXPECT_EQ(mdlCommon::TagOf(f->txtCurHeat), "H9");

    // A document moved: its folder.
    ASSERT_TRUE(mdlDataAccess::RelinkImage(1, "/moved", " ", "4", false));
    EXPECT_EQ(f->txtCurPath->text(), "/moved");

    // While an entry is edited the edits stay; the window catches up when the editing ends.
    f->cmdChange_Click();
    f->txtCurVend->setText("V5");
    ASSERT_TRUE(mdlDataAccess::RelinkImage(1, "/moved/again", " ", "4", false));
    EXPECT_EQ(f->txtCurVend->text(), "V5");
    EXPECT_EQ(f->txtCurPath->text(), "/moved");
    f->cmdChange_Click();
    EXPECT_EQ(f->txtCurVend->text(), "V5");
    EXPECT_EQ(f->txtCurPath->text(), "/moved/again");
    EXPECT_EQ(entries(1), QStringList({"H1/P1/PO1/V1/M1", "H9/P1/PO1/V5/M1"}));

    // A document deleted leaves the found set.
    f->cmdLast_Click();
    ASSERT_EQ(f->txtCurHeat->text(), "S1");
    ASSERT_EQ(mdlDataAccess::DeleteDocument(2, true, false), mdlDataAccess::DocumentDeletion::Deleted);
    EXPECT_EQ(f->lblResults->text(), "2 found 2 shown");
    EXPECT_EQ(f->txtCurHeat->text(), "H1");
    EXPECT_FALSE(f->cmdNext->isEnabled());
}
