// The SQLite driver: values both ways, statements kept and reused, rows read forward and back,
// failures with SQLite's codes, and a file never made unless asked for.

#include "platform/sqlite/sqlite_driver.h"
#include "database/sql.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SqliteDriver : public ::testing::Test {
protected:
    QSqlDatabase open(const QString& name, sqlite::Options options = {.createFile = true})
    {
        m_names << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(new sqlite::Driver(options), name);
        db.setDatabaseName(m_dir.filePath("t.db"));
        db.open();
        return db;
    }
    void TearDown() override
    {
        for (const QString& n : m_names) {
            QSqlDatabase::database(n, false).close();
            QSqlDatabase::removeDatabase(n);
        }
    }
    QTemporaryDir m_dir;
    QStringList m_names;
};

QSqlQuery run(QSqlDatabase db, const QString& sql, const QVariantList& values = {}, bool forwardOnly = true)
{
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    return q;
}

} // namespace

TEST_F(SqliteDriver, ValuesGoInAndComeBackAsTheLayerReadsThem)
{
    QSqlDatabase db = open("values");
    ASSERT_TRUE(db.isOpen());
    QSqlQuery(db).exec("CREATE TABLE t (i INTEGER, b BOOLEAN, r REAL, s VARCHAR(20) COLLATE NOCASE, d DATETIME, x BLOB)");
    const QString text = QString::fromUtf8("Grüße 東京 \xF0\x9F\x93\x84 '?'");
    QSqlQuery insert = run(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)",
                           {5000000000LL, true, 2.5, text, QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)),
                            QByteArray("\x00\xff", 2)});
    EXPECT_EQ(insert.numRowsAffected(), 1);
    EXPECT_EQ(insert.lastInsertId().toLongLong(), 1);
    run(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)",
        {QVariant(QMetaType::fromType<int>()), false, 0.0, QString(), QVariant(), QByteArray()});

    QSqlQuery q = run(db, "SELECT i, b, r, s, d, x FROM t ORDER BY rowid");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0), QVariant(5000000000LL));
    EXPECT_THROW(mdlDataAccess::IntOf(q.value(0)), RunError);
    EXPECT_TRUE(mdlDataAccess::BoolOf(q.value(1)));
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 2.5);
    EXPECT_EQ(q.value(3).toString(), text);
    EXPECT_EQ(mdlDataAccess::DateOf(q.value(4)), QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)));
    EXPECT_EQ(q.value(5).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(q.record().indexOf("s"), 3);
    EXPECT_EQ(q.record().field("i").metaType(), QMetaType::fromType<int>());
    ASSERT_TRUE(q.next());
    for (int c : {0, 3, 4, 5}) {   // a null string and an invalid value are bound as Null
        EXPECT_TRUE(q.isNull(c)) << c;
        EXPECT_TRUE(q.value(c).isNull()) << c;
    }
    EXPECT_FALSE(mdlDataAccess::BoolOf(q.value(1)));
    EXPECT_FALSE(q.next());
}

// The bytes of a text column as the file keeps them, for a row in hand only; every other value is
// read as a Qt value.
TEST_F(SqliteDriver, ColumnTextsGiveTheBytesOfTextOnly)
{
    QSqlDatabase db = open("texts");
    QSqlQuery(db).exec("CREATE TABLE t (i INTEGER, r REAL, s VARCHAR(20), d DATETIME, x BLOB, n VARCHAR(20))");
    const QString text = QString::fromUtf8("Caf\u00e9 \"7\"\r");
    run(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", {42, 2.5, text, "2014-05-01 10:32:15", QByteArray("ab"), QVariant()});
    QSqlQuery q = run(db, "SELECT i, r, s, d, x, n FROM t");
    const sqlite::ColumnTexts texts(q);
    EXPECT_FALSE(texts.text(2)) << "before the first row";
    ASSERT_TRUE(q.next());
    EXPECT_EQ(texts.text(2), std::optional<QByteArrayView>(text.toUtf8()));
    EXPECT_EQ(texts.text(3), std::optional<QByteArrayView>("2014-05-01 10:32:15"));
    for (int c : {0, 1, 4, 5, 6})   // a number, a blob, Null, no such column
        EXPECT_FALSE(texts.text(c)) << c;
    EXPECT_FALSE(q.next());
    EXPECT_FALSE(texts.text(2)) << "after the last row";
    EXPECT_FALSE(sqlite::ColumnTexts(QSqlQuery()).text(0)) << "another driver's query";
}

TEST_F(SqliteDriver, StatementsAreKeptAndRunAgainWithNewValues)
{
    QSqlDatabase db = open("kept");
    auto* driver = static_cast<sqlite::Driver*>(db.driver());
    QSqlQuery(db).exec("CREATE TABLE t (n INTEGER)");
    for (int i = 1; i <= 5; ++i)
        run(db, "INSERT INTO t VALUES (?)", {i});
    const QString select = "SELECT n FROM t WHERE n >= ? ORDER BY n";
    QSqlQuery first = run(db, select, {2});
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.value(0).toInt(), 2);
    {
        // The same text while the first is still being read: a statement of its own.
        QSqlQuery second = run(db, select, {4});
        ASSERT_TRUE(second.next());
        EXPECT_EQ(second.value(0).toInt(), 4);
    }
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.value(0).toInt(), 3);
    const int kept = driver->keptCount();
    EXPECT_GE(kept, 2);   // the insert and the second select came back
    // The same query object run again starts afresh with its new values.
    first.bindValue(0, 5);
    ASSERT_TRUE(first.exec());
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.value(0).toInt(), 5);
    EXPECT_FALSE(first.next());
    QSqlQuery again = run(db, select, {1});   // takes a kept statement, compiles nothing new
    EXPECT_EQ(driver->keptCount(), kept - 1);
    int n = 0;
    while (again.next())
        ++n;
    EXPECT_EQ(n, 5);

    // Not forward only: going back runs the statement again.
    QSqlQuery back = run(db, select, {3}, false);
    ASSERT_TRUE(back.last());
    EXPECT_EQ(back.value(0).toInt(), 5);
    ASSERT_TRUE(back.first());
    EXPECT_EQ(back.value(0).toInt(), 3);
    ASSERT_TRUE(back.seek(1));
    EXPECT_EQ(back.value(0).toInt(), 4);
    EXPECT_EQ(back.size(), -1);

    // Several statements in one text run in turn; the rows are the last one's.
    QSqlQuery several(db);
    ASSERT_TRUE(several.exec("UPDATE t SET n = n * 10; SELECT sum(n) FROM t"));
    ASSERT_TRUE(several.next());
    EXPECT_EQ(several.value(0).toInt(), 150);
    ASSERT_TRUE(several.exec("SELECT count(*) FROM t; -- how many"));
    ASSERT_TRUE(several.next());
    EXPECT_EQ(several.value(0).toInt(), 5);
    EXPECT_FALSE(several.exec("UPDATE t SET n = 0; SELECT x FROM nowhere"));
}

TEST_F(SqliteDriver, FailuresCarrySqlitesCodesAndLocksAreLockErrors)
{
    QSqlDatabase db = open("one", {.createFile = true, .busyTimeoutMs = 50});
    QSqlQuery(db).exec("CREATE TABLE t (n INTEGER PRIMARY KEY)");
    QSqlQuery bad(db);
    EXPECT_FALSE(bad.prepare("SELECT n FROM nowhere"));
    EXPECT_EQ(bad.lastError().databaseText(), "no such table: nowhere");
    run(db, "INSERT INTO t VALUES (?)", {1});
    QSqlQuery twice(db);
    twice.prepare("INSERT INTO t VALUES (?)");
    twice.addBindValue(1);
    EXPECT_FALSE(twice.exec());
    EXPECT_EQ(twice.lastError().nativeErrorCode().toInt() & 0xff, 19);   // constraint
    EXPECT_EQ(mdlDataAccess::DbError(twice.lastError()).number, mdlDataAccess::dberr::ErrorsInCommand);

    QSqlDatabase other = open("two", {.createFile = false, .busyTimeoutMs = 50});
    ASSERT_TRUE(other.transaction());
    QSqlQuery(other).exec("INSERT INTO t VALUES (2)");
    QSqlQuery locked(db);
    locked.prepare("INSERT INTO t VALUES (?)");
    locked.addBindValue(3);
    EXPECT_FALSE(locked.exec());
    EXPECT_EQ(locked.lastError().nativeErrorCode().toInt() & 0xff, 5);   // busy
    EXPECT_TRUE(other.rollback());
    EXPECT_TRUE(other.rollback());   // none open: nothing to do
    EXPECT_TRUE(locked.exec());

    // Closing lets go of every statement, even one still being read; opening again works.
    QSqlQuery reading = run(db, "SELECT n FROM t");
    ASSERT_TRUE(reading.next());
    db.close();
    EXPECT_FALSE(reading.next());
    ASSERT_TRUE(db.open());
    EXPECT_EQ(db.driver()->hasFeature(QSqlDriver::QuerySize), false);
    QSqlQuery count = run(db, "SELECT count(*) FROM t");
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 2);
}

TEST_F(SqliteDriver, NoFileIsMadeUnlessAskedFor)
{
    QSqlDatabase db = open("missing", {.createFile = false});
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.lastError().isValid());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("t.db")));
    QSqlDatabase readOnly = open("read-only", {.readOnly = true});
    EXPECT_FALSE(readOnly.isOpen());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("t.db")));
}
