/*
 * Builds and removes the database each case runs on and gives cases plain SQL access beside the
 * data layer. SetUp points the process state g at a file in the temporary installation or at a
 * newly created PostgreSQL database and then calls SetConnection; TearDown resets the data layer
 * before dropping that database. The SQL helpers go through rows(), which opens and closes a named
 * side connection per call, and the helpers that add rows end with refold(). Administrative
 * statements borrow g for the length of the call.
 */
#include "tests/database/database_fixture.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/catalog.h"
#include "database/schema.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "common/process_state.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace mdlDataAccess;

namespace {

const char* const kHelper = "quorva-test-helper";

// The server's maintenance database, on a connection of its own.
bool adminExec(const QString& statement, QString* error)
{
    // The target is chosen through the process state, so both values are kept here and put back at
    // the single exit, whether or not the statement succeeded.
    const QString saveType = g.DatabaseType, saveOverride = g.OverrideConnection;
    g.DatabaseType = "SQL";
    g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=postgres";
    SetConnection();
    QSqlError failure;
    bool ok = OpenSideConnection("quorva-test-admin", false, &failure);
    if (ok) {
        // The query is confined to this block so that it is gone before the connection is closed:
        // Qt connections must not be removed while a query still refers to them.
        QSqlQuery q(QSqlDatabase::database("quorva-test-admin", false));
        ok = q.exec(statement);
        if (!ok)
            failure = q.lastError();
    }
    CloseSideConnection("quorva-test-admin");
    if (!ok && error)
        *error = failure.text();
    g.DatabaseType = saveType;
    g.OverrideConnection = saveOverride;
    return ok;
}

} // namespace

std::string EngineName(const ::testing::TestParamInfo<TestEngine>& info)
{
    return info.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

void DatabaseTest::SetUp()
{
    if (postgres()) {
        // GTEST_SKIP returns with m_database still empty, which tells TearDown that there is
        // nothing to drop.
        if (qEnvironmentVariableIsEmpty("QUORVA_TEST_PG"))
            GTEST_SKIP() << "QUORVA_TEST_PG is not set: start the PostgreSQL test server with tools/services";
        static int serial = 0;
        // Process id and counter keep parallel runs and successive cases apart: the second case of
        // process 4100 gets quorva_test_4100_2.
        m_database = QString("quorva_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        QString error;
        ASSERT_TRUE(adminExec("CREATE DATABASE " + m_database, &error)) << error.toStdString();
        g.DatabaseType = "SQL";
        g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=" + m_database;
    } else {
        g.DatabaseType = "Access";
        g.DatabasePath = m_inst.path("Quorva.mdb");
    }
    ASSERT_TRUE(SetConnection());
}

void DatabaseTest::TearDown()
{
    ResetDataAccess();
    if (!m_database.isEmpty()) {
        QString error;
        // FORCE ends sessions still open on the database; a plain DROP would be refused because of
        // them.
        EXPECT_TRUE(adminExec("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)", &error))
            << error.toStdString();
    }
}

bool DatabaseTest::serverExec(const QString& statement, QString* error)
{
    // This puts g back, but its own SetConnection call was made for the maintenance database,
    // hence the second call below.
    const bool ok = adminExec(statement, error);
    SetConnection();   // the case's own settings again
    return ok;
}

void DatabaseTest::createSchema() { ASSERT_TRUE(CreateSchema()); }

QList<QVariantList> DatabaseTest::rows(const QString& sql, const QVariantList& values)
{
    QList<QVariantList> result;
    QSqlError failure;
    const bool fileMayBeNew = true;
    if (!OpenSideConnection(kHelper, fileMayBeNew, &failure)) {
        ADD_FAILURE() << failure.text().toStdString();
        return result;
    }
    {
        QSqlQuery q(QSqlDatabase::database(kHelper, false));
        const QString text = RenderSql(sql);
        // A failed prepare is forgiven when there are no values, and the text is then executed
        // directly. With values it counts as a failure.
        bool ok = q.prepare(text);
        for (const QVariant& v : values)
            q.addBindValue(v);
        // Structural statements cannot be prepared on PostgreSQL.
        ok = values.isEmpty() && !ok ? q.exec(text) : ok && q.exec();
        EXPECT_TRUE(ok) << text.toStdString() << ": " << q.lastError().text().toStdString();
        // Statements that return no rows, such as an INSERT, skip this loop and give an empty
        // list.
        while (ok && q.isSelect() && q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            result << row;
        }
    }
    CloseSideConnection(kHelper);
    return result;
}

void DatabaseTest::exec(const QString& sql, const QVariantList& values) { rows(sql, values); }

void DatabaseTest::addImage(qint32 image, const QString& path, const QString& type)
{
    exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
         "VALUES (?, ?, ' ', '2014-05-01 00:00:00', ' ', ?)", {image, path, type});
    refold();
}

void DatabaseTest::refold()
{
    Catalog catalog;
    FillFoldedColumns(catalog);
}

void DatabaseTest::addEntry(const QVariant& heat, const QVariant& part, const QVariant& po, const QVariant& vend,
                            const QVariant& mfg, const QVariant& date, const QVariant& image)
{
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
         "VALUES (?, ?, ?, ?, ?, ?, ?)", {heat, part, po, vend, mfg, date, image});
    refold();
}

void SchemaTest::SetUp()
{
    DatabaseTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be checked again
    // here before the schema is made.
    if (IsSkipped())
        return;
    createSchema();
    prepare();
}
