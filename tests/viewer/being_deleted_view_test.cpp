// A viewer whose document another process is deleting: every action on the document's file says
// so and leaves the file and the viewer as they are; once the delete is committed, the action
// says the deletion as for any document deleted elsewhere.

#include "tests/database/held_delete.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "platform/sys/paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <functional>

TEST_F(ViewerTest, ADocumentBeingDeletedIsSaidAndLeftAloneUntilTheDeleteEnds)
{
    struct Case {
        const char* what;
        std::function<void(frmView*)> act;
        int questionsBefore;   // boxes the action asks before it reaches the file
    };
    const Case cases[] = {
        {"rotate", [this](frmView*) { QTest::keyClick(frame(), Qt::Key_C, Qt::ControlModifier); }, 0},
        {"next page", [this](frmView*) { QTest::keyClick(frame(), Qt::Key_F3); }, 0},
        {"delete page", [](frmView* v) { v->mnuDelete->trigger(); }, 1},
        {"save as", [](frmView* v) { v->mnuSaveAs->trigger(); }, 1},
    };
    qint32 n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(QString("TR%1.TIF").arg(++n, 6, 10, QChar('0')), 2);
        const QString rescued = m_inst.path(QString("rescued %1.pdf").arg(n));
        QPointer<frmView> v = openViewer(path);
        frame()->workspace()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(v->parentWidget()));
        settle();
        const auto act = [&] {
            ScriptedPrompter boxes;
            if (QString(c.what) == "save as")
                boxes.queueText(rescued);
            else if (c.questionsBefore)
                boxes.queue(ui::vbOK);
            boxes.queue(ui::vbOK);
            c.act(v);
            settle();
            const auto& seen = boxes.seen();
            EXPECT_EQ(seen.size(), c.questionsBefore + 1) << ui::describe(seen.value(seen.size() - 1)).toStdString();
            return seen.isEmpty() ? ui::Box() : seen.back();
        };

        HeldDelete deletion(n);
        ASSERT_TRUE(deletion.held());
        const ui::Box busy = act();
        EXPECT_EQ(busy.text, QString("image %1 is being deleted by another job; try again.").arg(n));
        EXPECT_EQ(busy.style, ui::vbExclamation | ui::vbOKOnly);
        ASSERT_FALSE(v.isNull());   // it stays, showing the document as it was
        EXPECT_EQ(v->PageCount, 2);
        EXPECT_EQ(v->CurPage, 1);
        EXPECT_FALSE(QFile::exists(rescued));

        ASSERT_TRUE(deletion.commit());
        const ui::Box gone = act();
        EXPECT_EQ(gone.text, QString("Document TR%1.TIF (image number %2) was deleted by another workstation while it "
                                     "was open here. It is no longer stored.")
                                 .arg(n, 6, 10, QChar('0'))
                                 .arg(n));
        EXPECT_TRUE(v.isNull());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "TV", true)));
        EXPECT_FALSE(QFile::exists(rescued));
    }
}

namespace {

QByteArray digestOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Renames the Images table from another connection: the viewer's reading of the row fails.
void renameImages(const QString& from, const QString& to)
{
    mdlDataAccess::CloseConnection();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rename");
        db.setDatabaseName(g.DatabasePath);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(QSqlQuery(db).exec(QString("ALTER TABLE %1 RENAME TO %2").arg(from, to)));
        db.close();
    }
    QSqlDatabase::removeDatabase("rename");
}

} // namespace

// Unsaved marks on a document that another job is deleting, or whose row cannot be read: a save
// (from the menu, or the question as the window closes) keeps them and the window for a later
// try, and writes nothing; once the row reads again they are saved, and once the delete is
// committed the window goes as for any document deleted elsewhere.
TEST_F(ViewerTest, MarksStayWhenTheDocumentCannotBeSavedIntoNow)
{
    struct Case {
        const char* what;
        bool deleting;   // else the row cannot be read
        bool closing;    // else Save from the menu
    };
    const Case cases[] = {
        {"being deleted, save", true, false},
        {"being deleted, close", true, true},
        {"row unreadable, save", false, false},
        {"row unreadable, close", false, true},
    };
    qint32 n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(QString("TR%1.TIF").arg(++n, 6, 10, QChar('0')), 2);
        const QByteArray stored = digestOf(path);
        QPointer<frmView> v = openViewer(path, n);
        frame()->workspace()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(v->parentWidget()));
        settle();
        mark(v);
        std::unique_ptr<HeldDelete> deletion;
        if (c.deleting) {
            deletion = std::make_unique<HeldDelete>(n);
            ASSERT_TRUE(deletion->held());
        } else {
            renameImages("Images", "ImagesAway");
        }
        {
            ScriptedPrompter boxes;
            if (c.closing)
                boxes.queue(ui::vbYes);   // save the changes?
            boxes.queue(ui::vbOK);        // what stops the save
            if (c.closing)
                v->parentWidget()->close();
            else
                v->mnuSave_Click();
            settle();
            EXPECT_EQ(boxes.seen().size(), c.closing ? 2 : 1);
        }
        ASSERT_FALSE(v.isNull());
        EXPECT_TRUE(v->mnuSave->isEnabled());
        if (c.deleting) {
            ASSERT_TRUE(deletion->commit());
            ScriptedPrompter boxes;
            boxes.queue(ui::vbOK);   // deleted by another workstation
            v->mnuSave_Click();
            settle();
            EXPECT_TRUE(v.isNull());
            continue;
        }
        renameImages("ImagesAway", "Images");
        EXPECT_EQ(digestOf(path), stored);
        {
            ScriptedPrompter boxes;   // nothing asked
            v->mnuSave_Click();
            settle();
        }
        EXPECT_FALSE(v->mnuSave->isEnabled());
        EXPECT_NE(digestOf(path), stored);   // the marks went into the document
        v->parentWidget()->close();
        settle();
    }
}
