// The Move window and a row that names a folder the site keeps no documents in.

#include "tests/find/found_set_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "database/images.h"
#include "database/records.h"
#include "find/frm_move.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

class ForeignFolderMove : public FoundSetTest {};
QUORVA_BOTH_ENGINES(ForeignFolderMove);

// A row that names a folder the site keeps no documents in is refused and named by Move, Relink
// and Convert: the file there stays, nothing reaches the target and the row is as it was. A run
// to a target the site did not list lists it first, so the documents moved there stay in reach.
TEST_P(ForeignFolderMove, ARowNamingAFolderOutsideTheSiteIsRefusedAndATargetIsListedFirst)
{
    const QString m_old = m_inst.path("Old Place");
    QDir().mkpath(m_old);
    addStoredDocument(1, m_old, 1);
    addStoredDocument(2, m_old, 1);
    const QString mine = m_inst.path("private");
    QDir().mkpath(mine);
    MakeTiff(mine + "/" + trName(1), 2);
    const QByteArray kept = Installation::readFile(mine + "/" + trName(1));
    exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 1", {mine});
    const QString before = imageRow(1);
    const QString third = m_inst.path("Third Place");
    QDir().mkpath(third);
    for (const char* run : {"move", "relink", "convert"}) {
        SCOPED_TRACE(run);
        frmMove* w = open<frmMove>("frmMove");
        w->txtTargetDir->setText(third);
        QPointer<frmMove> alive(w);
        ScriptedPrompter boxes;
        if (run == std::string("convert"))
            boxes.queue(ui::vbYes);   // into that folder
        boxes.queue(ui::vbOK);        // the refusal
        QPushButton* button = run == std::string("move") ? w->cmdMove : run == std::string("relink") ? w->cmdRelink : w->cmdPDF;
        button->click();
        settle();
        QStringList said;
        for (const ui::Box& b : boxes.seen())
            said << b.text;
        EXPECT_TRUE(said.join("\n").contains("The folder " + mine + " of image 1 is not a folder this site keeps documents in"))
            << said.join("\n").toStdString();
        EXPECT_EQ(Installation::readFile(mine + "/" + trName(1)), kept);
        EXPECT_EQ(imageRow(1), before);
        EXPECT_FALSE(QFileInfo::exists(third + "/" + trName(1)));
        EXPECT_FALSE(QFileInfo::exists(third + "/" + trName(1, "PDF")));
        if (alive)
            delete w;
        if (run == std::string("move")) {
            // the other document went, and is the site's where it is now
            EXPECT_TRUE(imageRow(2).startsWith(third + "|")) << imageRow(2).toStdString();
            mdlDataAccess::ImageRec row;
            EXPECT_EQ(mdlDataAccess::FindImage(2, row, false), mdlDataAccess::ImageFound::Row);
        }
    }
}
