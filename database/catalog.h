#pragma once
// The tables, columns and indexes of the database, read and changed on a connection of its own
// (the schema creation, the schema upgrade and the column sizes use it). Names are compared
// exactly, letter case included. Structural statements run without prepare (PostgreSQL refuses
// to prepare them); they are built from fixed names only.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>
#include <QStringList>

namespace mdlDataAccess {

struct ColumnInfo {
    QString name;
    int size = 0;   // defined size of a text column, 0 for other columns
};

class Catalog {
public:
    // Opens the connection; throws the connection's DbError when it cannot be opened.
    // `createFile` lets a missing SQLite file be created.
    explicit Catalog(bool createFile = false);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // The tables of the schema the program works in, also those the login may not read.
    QStringList tables();
    // Every table and view a login can see named in the database, in any schema of its own (the
    // server's catalog schemas aside), also those the login may not read: empty only for a
    // database that holds nothing.
    QStringList allTables();
    bool hasTable(const QString& table);
    // Throw RunError 3265 when the table is missing.
    QList<ColumnInfo> columns(const QString& table);
    QStringList indexes(const QString& table);
    bool hasIndex(const QString& table, const QString& index);
    // Throws RunError 3265 when the table has no index of that name.
    int indexColumnCount(const QString& table, const QString& index);

    // Runs a structural statement written in the system's form; throws DbError on failure.
    void exec(const QString& sql);
    // Runs a query or change written in the system's form with its values bound (forward only);
    // throws DbError on failure.
    QSqlQuery run(const QString& sql, const QVariantList& values = {});
    void begin();
    void commit();
    void rollback();   // reports nothing

    // The changes the upgrade and the schema creation make, in the engine's own terms.
    void createTable(const QString& table, const QStringList& columnDefinitions);
    void createIndex(const QString& table, const QString& index, const QStringList& columns, bool unique);
    // The key of Info: a primary key on PostgreSQL, a unique index of that name on SQLite (which
    // cannot change a table's primary key in place).
    void createKey(const QString& table, const QString& key, const QStringList& columns);
    // Drops an index or a key of that name.
    void dropIndex(const QString& table, const QString& index);
    void renameTable(const QString& from, const QString& to);
    void renameColumn(const QString& table, const QString& from, const QString& to);
    void addColumn(const QString& table, const QString& columnDefinition);
    // PostgreSQL: the case-blind collation that text columns use (made when missing).
    void ensureCollation();

private:
    QSqlDatabase db();
    QString m_name;
};

// Column definitions in the system's form: [Name] and the engine's type.
QString TextColumn(const QString& name, int size);
QString DateColumn(const QString& name);
QString IntColumn(const QString& name);
QString BoolColumn(const QString& name);

} // namespace mdlDataAccess
