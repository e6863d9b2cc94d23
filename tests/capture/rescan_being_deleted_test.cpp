// The rescan window opened on a document that another process is deleting: it says so, offers
// only Cancel and writes nothing; once the delete is committed, it cannot read the image, as for
// any document without a row.

#include "common/process_state.h"
#include "database/images.h"
#include "database/records.h"
#include "tests/capture/rescan_fixture.h"
#include "tests/database/held_delete.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QPushButton>

TEST_F(RescanTest, ADocumentBeingDeletedIsSaidAndNotRescanned)
{
    for (const bool fromViewer : {false, true}) {
        SCOPED_TRACE(fromViewer ? "from the viewer" : "from the menu");
        if (fromViewer) {   // a document of its own: the first one's delete has gone through
            m_stored = writeDocument(m_inst.path("data/TR000007.TIF"), {90, 91}, {"H7", "P7", "PO7", "V7", "M7"});
            mdlDataAccess::dtvImage = {};
            mdlDataAccess::dtvImage.ImageNo = 7;
            mdlDataAccess::dtvImage.Path = m_inst.path("data");
            mdlDataAccess::dtvImage.EntryDate = QDateTime::currentDateTime();
            mdlDataAccess::dtvImage.Type = "4";
            ASSERT_TRUE(mdlDataAccess::AddImage(false, false));
        }
        const auto opened = [&] {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbOK);
            frmRescn* w = openWindow(fromViewer);
            EXPECT_EQ(boxes.seen().size(), 1);
            const QString said = boxes.seen().value(0).text;
            EXPECT_EQ(g.StatusMessage, said);
            EXPECT_FALSE(w->cmdScan->isVisible());
            EXPECT_FALSE(w->cmdSave->isVisible());
            EXPECT_TRUE(w->cmdCancel->isVisible());
            boxes.queue(ui::vbYes);
            w->cmdCancel->click();
            settle();
            return said;
        };
        HeldDelete deletion(7);
        ASSERT_TRUE(deletion.held());
        const QStringList before = QDir(m_inst.path("data")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(opened(), "image 7 is being deleted by another job; try again");
        EXPECT_EQ(QDir(m_inst.path("data")).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_FALSE(QFile::exists(m_stored));   // still set aside by the delete, not written anew
        ASSERT_TRUE(deletion.commit());
        EXPECT_EQ(opened(), "Can't Read Image");
        EXPECT_FALSE(QFile::exists(m_stored));
        EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(", ").toStdString();
    }
}
