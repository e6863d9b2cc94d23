// rorizu's record jobs on both engines: ADD and DELETE of one document started at the same moment
// (the DELETE comes in on a connection of its own while the ADD holds the document), and REMOVE
// of an entry that ADD stored cut to its columns.

#include "common/process_state.h"
#include "database/connection.h"
#include "database/info_entries.h"
#include "database/sql.h"
#include "interface/frm_add.h"
#include "interface/interface_state.h"
#include "tests/database/database_fixture.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace mdlDataAccess;

namespace {

class RecordRace : public SchemaTest {};

// The rows of DELETE, as its job removes them: both tables in one transaction, on a connection of
// this thread's own. The error text, "" when it was committed.
QString deleteDocument(qint32 image)
{
    const QString name = "quorva-test-race";
    QString failure;
    QSqlError error;
    if (!OpenSideConnection(name, false, &error))
        return error.text();
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        const QStringList steps{ConnectionEngine() == Engine::SQLite ? "BEGIN IMMEDIATE" : "BEGIN",
                                "DELETE FROM [Images] WHERE [Image #] = " + QString::number(image),
                                "DELETE FROM [Info] WHERE [Image #] = " + QString::number(image), "COMMIT"};
        for (const QString& step : steps)
            if (failure.isEmpty() && !q.exec(RenderSql(step)))
                failure = step + ": " + q.lastError().text();
    }
    CloseSideConnection(name);
    return failure;
}

} // namespace

// Whichever comes first, no entry is left without its document: the DELETE started between the
// ADD's look-up and its insert waits for the ADD, then takes the new entry with the rest.
TEST_P(RecordRace, AnAddAndADeleteOfOneDocumentNeverLeaveAnEntryWithoutItsDocument)
{
    if (g.ConnectionTimeout == 0)
        g.ConnectionTimeout = 30;
    SetConnection();
    addImage(5);
    addEntry("H1", "P1", " ", " ", " ", "2014-05-01 00:00:00", 5);
    refold();

    std::thread deleter;
    QString deleteFailure;
    AddInfoToDocumentHook() = [&] {
        deleter = std::thread([&] { deleteFailure = deleteDocument(5); });
        QThread::msleep(500);   // time enough for the DELETE to reach the document
    };
    const auto unhook = qScopeGuard([] { AddInfoToDocumentHook() = nullptr; });

    mdlInterface::gi.CmdJob = "ADD";
    mdlInterface::SetCurImageNum("5");
    g.MsgHeat = "H2";
    g.MsgPart = "P2";
    iface::frmAdd().Form_Load();
    ASSERT_TRUE(deleter.joinable()) << "the ADD found the document";
    deleter.join();

    EXPECT_EQ(deleteFailure, "");
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_TRUE(rows("SELECT [Image #] FROM [Images]").isEmpty());
    EXPECT_TRUE(rows("SELECT [Heat #] FROM [Info]").isEmpty());
}

// REMOVE compares the entry as ADD stored it, its fields cut to their columns, and an entry that
// is not there is said.
TEST_P(RecordRace, RemoveFindsTheEntryAddCutToItsColumns)
{
    if (g.ConnectionTimeout == 0)
        g.ConnectionTimeout = 30;
    SetConnection();
    addImage(5);
    const auto run = [](const char* job) {
        mdlInterface::gi.CmdJob = job;
        mdlInterface::SetCurImageNum("5");
        g.MsgHeat = QString(60, 'H');
        g.MsgPart = "P2";
        mdlInterface::gi.CmdMfg = QString(70, 'M');
        iface::frmAdd().Form_Load();
        return g.StatusMessage;
    };
    EXPECT_EQ(run("ADD"), "OK");
    ASSERT_EQ(rows("SELECT [Heat #] FROM [Info]").size(), 1);
    EXPECT_EQ(run("REMOVE"), "OK");
    EXPECT_TRUE(rows("SELECT [Heat #] FROM [Info]").isEmpty());
    EXPECT_EQ(run("REMOVE"), "OK") << "an entry that is not there";
}

QUORVA_BOTH_ENGINES(RecordRace);
