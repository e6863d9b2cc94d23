#pragma once
// Database cases run on both engines: SQLite (a file in a temporary installation) and
// PostgreSQL (a database of their own on the server that tools/services starts, named by
// QUORVA_TEST_PG; those cases skip when it is unset). The process state points at the test
// database and SetConnection has run; the schema is created only when a case asks for it.

#include "tests/support/installation.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <gtest/gtest.h>

enum class TestEngine { SQLite, PostgreSQL };

class DatabaseTest : public ::testing::TestWithParam<TestEngine> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool postgres() const { return GetParam() == TestEngine::PostgreSQL; }
    // CreateSchema on the test database; fails the case when it does not succeed.
    void createSchema();
    // Runs statements in the system's form on a connection of its own (data and layouts the
    // procedures themselves do not make).
    void exec(const QString& sql, const QVariantList& values = {});
    // The rows of a query, each as its list of values.
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {});
    // Fills the folded twins of rows written by exec(), as the layer writes them itself (tables
    // without twins are passed over).
    void refold();
    // An Images row: the number, path and type code given, volume and size blank, entered
    // 1 May 2014.
    void addImage(qint32 image, const QString& path = "/data", const QString& type = "4");
    // An Info row of the values given (a null value stands for Null).
    void addEntry(const QVariant& heat, const QVariant& part, const QVariant& po, const QVariant& vend,
                  const QVariant& mfg, const QVariant& date, const QVariant& image);

    // A statement on the PostgreSQL server's maintenance database, on a connection of its own
    // (what a case does to the server itself, or to its own database from outside). False, with
    // the reason, when it fails.
    static bool serverExec(const QString& statement, QString* error = nullptr);
    // This case's PostgreSQL database ("" under SQLite).
    const QString& postgresDatabase() const { return m_database; }

    Installation m_inst;

private:
    QString m_database;   // PostgreSQL database of this case
};

// Cases that start from the created schema. A fixture sets up the rest of its state in prepare(),
// which runs after the schema is made (not when the case is skipped).
class SchemaTest : public DatabaseTest {
protected:
    void SetUp() override;
    virtual void prepare() {}
};

// "SQLite" / "PostgreSQL" as the parameter's name.
std::string EngineName(const ::testing::TestParamInfo<TestEngine>& info);

#define QUORVA_BOTH_ENGINES(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), \
                             EngineName)
