// Rebuilding the embedded database file.

#include "common/process_state.h"
#include "common/version.h"
#include "database/connection.h"
#include "database/schema.h"
#include "main/compaction.h"
#include "main/frm_about.h"
#include "main/mdl_quorva.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Builds a real database file in a test installation, runs the compaction and the repair on it
// with scripted answers to the message boxes, and then inspects what is on disk. The tests follow
// three names: the database itself, the previous file under "ODB" and the rebuilt copy under
// "NDB". SQL goes through a short-lived connection that is closed again after each statement, so
// the fixture does not hold the file while a compaction runs. The last test is separate and checks
// the About box.
struct Database {
    Installation inst;
    QString path;
    Database()
    {
        path = inst.path("Quorva.mdb");
        g.DatabaseType = "Access";
        g.DatabasePath = path;
        mdlDataAccess::SetConnection();
        EXPECT_TRUE(mdlDataAccess::CreateSchema());
        mdlDataAccess::CloseConnection();
        run("INSERT INTO Contacts ([Last Name], [First Name], [Company Name], [Fax #], [Email]) VALUES ('Ames', 'Jo', 'Steel Co', '555', 'jo@x.test')");
        for (int i = 0; i < 200; ++i)
            run(QString("INSERT INTO QuorvaUsers (MachineName, UserName) VALUES ('WS%1', 'u')").arg(i));
        // Removes 199 of the 200 rows, leaving WS7, so the file has unused space for a rebuild to
        // drop.
        run("DELETE FROM QuorvaUsers WHERE MachineName <> 'WS7'");
    }
    QStringList run(const QString& sql, const QString& file = {}) const
    {
        QStringList out;
        {
            // The connection and the query live in an inner block because Qt requires both to be
            // gone before removeDatabase; otherwise it warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
            db.setDatabaseName(file.isEmpty() ? path : file);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            // Only the first column is collected. An INSERT or DELETE has no rows, so the list
            // stays empty.
            while (q.next())
                out << q.value(0).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase("probe");
        return out;
    }
    // Cuts the three letters after the dot, so "Quorva.mdb" with "ODB" gives "Quorva.ODB"; the
    // ending is passed without a dot.
    QString sibling(const char* ending) const { return path.left(path.size() - 3) + ending; }
};

} // namespace

TEST(CompactData, CancelChangesNothing)
{
    Database d;
    const QByteArray before = Installation::readFile(d.path);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    EXPECT_FALSE(mdlQuorva::CompactData());
    EXPECT_EQ(boxes.seen()[0].title, "Compact OK?");
    EXPECT_EQ(boxes.seen()[0].text, "This action will rebuild your Quorva Access database.\r\n"
                                    "When done, you will need Access 2000 or greater to view data\r\n"
                                    "outside of Quorva. Hit 'OK' to continue or 'Cancel' to abort");
    EXPECT_EQ(Installation::readFile(d.path), before);
    EXPECT_FALSE(QFileInfo::exists(d.sibling("ODB")));
}

TEST(CompactData, RebuildsKeepingThePreviousFile)
{
    Database d;
    const qint64 before = QFileInfo(d.path).size();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    ASSERT_TRUE(mdlQuorva::CompactData());
    EXPECT_EQ(d.run("SELECT [Company Name] FROM Contacts"), QStringList{"Steel Co"});
    EXPECT_EQ(d.run("SELECT MachineName FROM QuorvaUsers"), QStringList{"WS7"});
    EXPECT_LE(QFileInfo(d.path).size(), before);
    // The kept file has the exact size from before the run, while the rebuilt one may be equal or
    // smaller.
    EXPECT_EQ(QFileInfo(d.sibling("ODB")).size(), before);
    EXPECT_FALSE(QFileInfo::exists(d.sibling("NDB")));

    // a second run replaces the previous copy
    d.run("INSERT INTO QuorvaUsers (MachineName, UserName) VALUES ('WS8', 'v')");
    boxes.queue(ui::vbOK);
    ASSERT_TRUE(mdlQuorva::CompactData());
    // WS8 was added after the first run, so finding it under "ODB" proves that the copy from that
    // run was replaced.
    EXPECT_EQ(d.run("SELECT MachineName FROM QuorvaUsers ORDER BY 1", d.sibling("ODB")), (QStringList{"WS7", "WS8"}));
    EXPECT_EQ(d.run("SELECT MachineName FROM QuorvaUsers ORDER BY 1"), (QStringList{"WS7", "WS8"}));
}

TEST(CompactData, RefusedWhileTheFileIsHeld)
{
    Database d;
    const QByteArray before = Installation::readFile(d.path);
    QProcess holder;
    // The shell takes the path as $0, opens it on descriptor 3 and only then prints. Because sleep
    // replaces the shell through exec, the process that is killed later is the one holding the
    // file.
    holder.start("/bin/sh", {"-c", "exec 3<\"$0\"; echo held; exec sleep 30", d.path});
    // The output arrives only after the open, so the file is surely held before the compaction
    // starts.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    // The second answer is for the refusal box, which is read below as seen()[1]; the first one
    // confirms the compaction.
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlQuorva::CompactData());
    EXPECT_TRUE(boxes.seen()[1].text.contains("in use"));
    EXPECT_EQ(Installation::readFile(d.path), before);
    EXPECT_FALSE(QFileInfo::exists(d.sibling("NDB")));
    holder.kill();
    holder.waitForFinished();
}

TEST(CompactData, AStaleCopyOfAKilledRunIsRemovedUnlessAnotherRunHoldsIt)
{
    Database d;
    d.inst.writeFile("Quorva.NDB", "stale copy");
    QProcess holder;
    holder.start("/bin/sh", {"-c", "exec 3<\"$0\"; echo held; exec sleep 30", d.sibling("NDB")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlQuorva::CompactData());
    EXPECT_TRUE(boxes.seen()[1].text.contains("in use")) << boxes.seen()[1].text.toStdString();
    EXPECT_EQ(Installation::readFile(d.sibling("NDB")), "stale copy");
    holder.kill();
    // Waiting for the holder to end releases the stale copy, so the next run meets the same file
    // with nobody holding it.
    holder.waitForFinished();

    boxes.queue(ui::vbOK);
    ASSERT_TRUE(mdlQuorva::CompactData());
    EXPECT_EQ(d.run("SELECT [Company Name] FROM Contacts"), QStringList{"Steel Co"});
    EXPECT_FALSE(QFileInfo::exists(d.sibling("NDB")));
}

TEST(CompactData, ADatabaseLeftWithoutItsNameGetsItBack)
{
    // A run stopped between its two renames left the database under the "ODB" name and the
    // sound rebuilt copy under "NDB"; either may be all that is left.
    const struct { const char* what; bool keepOld; bool keepNew; } cases[] = {
        {"both copies", true, true},
        {"only the rebuilt copy", false, true},
        {"only the previous file", true, false},
        {"a broken rebuilt copy and the previous file", true, false},
    };
    // Recreates the stopped state. The copy has to come before the rename, since the database's
    // own name is gone afterwards.
    const auto stopped = [](const Database& d, const auto& c) {
        ASSERT_TRUE(QFile::copy(d.path, d.sibling("NDB")));
        ASSERT_TRUE(QFile::rename(d.path, d.sibling("ODB")));
        if (!c.keepOld)
            QFile::remove(d.sibling("ODB"));
        if (!c.keepNew)
            QFile::remove(d.sibling("NDB"));
        // This case has keepNew false, so the sound copy is deleted first and 8192 bytes of 'x'
        // then take its place. The repair has to fall back on the previous file.
        if (std::string(c.what).starts_with("a broken"))
            d.inst.writeFile("Quorva.NDB", QByteArray(8192, 'x'));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Database d;
        stopped(d, c);
        // at the next start
        EXPECT_TRUE(mdlQuorva::RepairCompaction());
        EXPECT_EQ(d.run("SELECT [Company Name] FROM Contacts"), QStringList{"Steel Co"});
        EXPECT_FALSE(QFileInfo::exists(d.sibling("NDB")));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", at the next compaction");
        Database d;
        stopped(d, c);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        ASSERT_TRUE(mdlQuorva::CompactData());
        EXPECT_EQ(d.run("SELECT [Company Name] FROM Contacts"), QStringList{"Steel Co"});
        // Holds even where only the rebuilt copy was left: the recovered database becomes the
        // previous file of this compaction.
        EXPECT_EQ(d.run("SELECT [Company Name] FROM Contacts", d.sibling("ODB")), QStringList{"Steel Co"});
    }
    // nothing sound is left: nothing is deleted, and the user is told
    Database d;
    ASSERT_TRUE(QFile::rename(d.path, d.sibling("ODB")));
    const QByteArray broken(8192, 'x');
    // Overwrites the only remaining file, so neither the database's own name nor "NDB" offers a
    // replacement.
    d.inst.writeFile("Quorva.ODB", broken);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlQuorva::RepairCompaction());
    EXPECT_TRUE(boxes.onlyText().contains(d.path)) << boxes.onlyText().toStdString();
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlQuorva::CompactData());
    EXPECT_EQ(Installation::readFile(d.sibling("ODB")), broken);
    EXPECT_FALSE(QFileInfo::exists(d.path));
}

TEST(About, ShowsTheVersionsOfProgramsAndLibraries)
{
    frmAbout* box = frmAbout::instance();
    EXPECT_EQ(box->windowTitle(), "About Quorva");
    EXPECT_EQ(box->size(), QSize(319, 395));
    ASSERT_EQ(box->grdVersion->rowCount(), frmAbout::Components().size());
    EXPECT_EQ(box->grdVersion->horizontalHeaderItem(0)->text(), "File");
    EXPECT_EQ(box->grdVersion->item(0, 0)->text(), "quorva");
    EXPECT_EQ(box->grdVersion->item(0, 1)->text(), mdlCommon::ProgramVersionText());
    for (int row = 0; row < box->grdVersion->rowCount(); ++row)
        EXPECT_FALSE(box->grdVersion->item(row, 1)->text().isEmpty());
    EXPECT_NE(box->grdVersion->item(6, 1)->text(), "Unknown");   // libtiff is installed here
    EXPECT_EQ(frmAbout::instance(), box);                          // one About box at a time
    // Integer division: 2437 / 15 gives 162 pixels.
    EXPECT_EQ(box->grdVersion->columnWidth(0), 2437 / 15);

    // the copyright text is shown whole, inside the box and below the grid
    const QLabel* copyright = box->lblCopyright;
    EXPECT_FALSE(copyright->text().isEmpty());
    // The height the wrapped text needs at the label's width must not exceed the label's height,
    // or lines would be cut off.
    EXPECT_LE(copyright->heightForWidth(copyright->width()), copyright->height());
    EXPECT_TRUE(box->rect().contains(copyright->geometry()));
    EXPECT_GT(copyright->y(), box->grdVersion->geometry().bottom());

    // Escape closes it
    QPointer<frmAbout> shown = box;
    box->show();
    QTest::keyClick(box, Qt::Key_Escape);
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // guarded pointer can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}
