// The Delete window and the run over the found set that it shares with the Move and Export windows.

#include "tests/find/found_set_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_delete.h"
#include "common/criteria.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "platform/door/document_lock.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>

class DeleteWindow : public FoundSetTest {
protected:
    void prepare() override
    {
        FoundSetTest::prepare();
        m_folder = m_inst.path("data");
    }

    QStringList listed(frmDelete* w)
    {
        QStringList numbers;
        for (int i = 0; i < w->lstImages->count(); ++i)
            numbers << w->lstImages->item(i)->text().left(9);
        return numbers;
    }

    QString m_folder;
};
QUORVA_BOTH_ENGINES(DeleteWindow);

TEST_P(DeleteWindow, ListsEachFoundDocumentOnceInAscendingNumber)
{
    addStoredDocument(30, m_folder, 1);
    addStoredDocument(4, m_folder, 2);
    addStoredDocument(12, m_folder, 3);
    addStoredDocument(7, m_folder, 1);
    // found: the entries of 30, 12 and 4 (the search lists them newest first)
    mdlCommon::Criteria c;
    QString column = "Info.Vend Name", values = "V";
    mdlCommon::AddToQry(c, column, values, false);
    exec("UPDATE [Info] SET [Vend Name] = 'X', [Vend Name Folded] = 'x' WHERE [Image #] = 7");
    g.FindCriteria = c;

    frmDelete* w = open<frmDelete>("frmDelete");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Delete Images");
    EXPECT_EQ(w->lblQuestion->text(), "WARNING: Are you sure you want to delete these Images?");
    EXPECT_EQ(listed(w), QStringList({"000000004", "000000012", "000000030"}));
    EXPECT_FALSE(w->Busy());
    EXPECT_FALSE(w->prgRun->isVisible());

    // a click takes the selection away again; opening it again brings the same window forward
    w->lstImages->setCurrentRow(1);
    w->lstImages_Click();
    EXPECT_TRUE(w->lstImages->selectedItems().isEmpty());
    g.FindCriteria = {};
    EXPECT_EQ(open<frmDelete>("frmDelete"), w);
    EXPECT_EQ(listed(w).size(), 3);
}

TEST_P(DeleteWindow, DeletesTheRowsThenTheFilesAndStopsAtADatabaseFailure)
{
    for (qint32 n : {1, 2, 3})
        addStoredDocument(n, m_folder, 2, true);
    frmDelete* w = open<frmDelete>("frmDelete");
    QPointer<frmDelete> alive(w);
    refuse("DELETE", "Images", 2);

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    w->cmdDelete_Click();
    settle();

    // 1 went whole; 2 keeps its rows and therefore its files; 3 was not reached
    EXPECT_EQ(imageRow(1), "-");
    EXPECT_EQ(entryCount(1), 0);
    EXPECT_NE(imageRow(2), "-");
    EXPECT_EQ(entryCount(2), 2);
    EXPECT_NE(imageRow(3), "-");
    EXPECT_EQ(filesIn(m_folder), QStringList({orName(2), orName(3), trName(2), trName(3)}));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: DeleteDocument")) << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains("SQL Command: ")) << boxes.seen()[0].text.toStdString();
    EXPECT_FALSE(alive);
}

// A document another writer holds (a viewer saving it, the rescan window) is not taken from under
// it: its rows stay with its files, the box says why, and the run stops there.
TEST_P(DeleteWindow, ADocumentAWriterHoldsKeepsItsRowsAndStopsTheRun)
{
    for (qint32 n : {1, 2, 3})
        addStoredDocument(n, m_folder, 1, true);
    const sys::DocumentLock held(m_folder + "/" + trName(2));
    ASSERT_TRUE(held.locked()) << held.error().toStdString();
    frmDelete* w = open<frmDelete>("frmDelete");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    w->cmdDelete->click();
    settle();

    EXPECT_EQ(imageRow(1), "-");
    EXPECT_NE(imageRow(2), "-");
    EXPECT_EQ(entryCount(2), 1);
    EXPECT_NE(imageRow(3), "-");
    // (besides the holder's lock file)
    EXPECT_EQ(filesIn(m_folder).filter(QRegularExpression("^[OT]R")), QStringList({orName(2), orName(3), trName(2), trName(3)}));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("being changed by another user")) << boxes.seen()[0].text.toStdString();
}

TEST_P(DeleteWindow, ADocumentWhoseImagesRowHasGoneLosesItsEntriesAndNoFile)
{
    addStoredDocument(5, m_folder, 2);
    frmDelete* w = open<frmDelete>("frmDelete");
    exec("DELETE FROM [Images] WHERE [Image #] = 5");   // another workstation
    ScriptedPrompter boxes;
    w->cmdDelete_Click();
    EXPECT_EQ(entryCount(5), 0);
    EXPECT_EQ(filesIn(m_folder), QStringList({trName(5)}));
}

// Cancel pressed, or the close box used, while the third of ten documents is in hand: three are
// deleted, seven stay, and the window closes once the third is done.
TEST_P(DeleteWindow, CancelStopsTheRunAfterTheDocumentInHand)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        for (qint32 n = 1; n <= 10; ++n)
            addStoredDocument(100 * closeBox + n, m_folder, 1);
        g.FindCriteria = {};
        mdlCommon::Criteria c;
        QString column = "Info.Heat #", values = closeBox ? "H1??-1" : "H?-1,H10-1";
        mdlCommon::AddToQry(c, column, values, false);
        g.FindCriteria = c;
        frmDelete* w = open<frmDelete>("frmDelete");
        QPointer<frmDelete> alive(w);
        ASSERT_EQ(w->lstImages->count(), 10);

        int done = 0;
        bool lockedWhileBusy = true;
        LongRun::stepHook() = [&](int step) {
            done = step;
            // Between documents the list holds those not yet handled.
            lockedWhileBusy = lockedWhileBusy && w->Busy() && !w->cmdDelete->isEnabled() && w->cmdCancel->isEnabled() &&
                              w->prgRun->isVisible() && w->prgRun->value() == done - 1 &&
                              w->lstImages->count() == 10 - done;
            if (done == 3) {
                if (closeBox)
                    QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(w->cmdCancel, "click", Qt::QueuedConnection);
            }
        };
        ScriptedPrompter boxes;
        w->cmdDelete_Click();
        settle();
        EXPECT_EQ(done, 3);
        EXPECT_TRUE(lockedWhileBusy);
        EXPECT_FALSE(alive);
        int left = 0;
        for (qint32 n = 1; n <= 10; ++n)
            left += imageRow(100 * closeBox + n) != "-" ? 1 : 0;
        EXPECT_EQ(left, 7);
        EXPECT_EQ(imageRow(100 * closeBox + 3), "-");
        EXPECT_NE(imageRow(100 * closeBox + 4), "-");
    }
}

TEST_P(DeleteWindow, CancelWhileIdleClosesAndAnEmptyListDeletesNothing)
{
    addStoredDocument(1, m_folder, 1);
    frmDelete* w = open<frmDelete>("frmDelete");
    QPointer<frmDelete> alive(w);
    w->cmdCancel->click();
    settle();
    EXPECT_FALSE(alive);

    mdlCommon::Criteria none;
    QString column = "Info.Heat #", values = "nothing";
    mdlCommon::AddToQry(none, column, values, false);
    g.FindCriteria = none;
    w = open<frmDelete>("frmDelete");
    alive = w;
    EXPECT_EQ(w->lstImages->count(), 0);
    w->cmdDelete_Click();
    settle();
    EXPECT_FALSE(alive);
    EXPECT_NE(imageRow(1), "-");
}
