// Tables, columns and indexes on a connection of its own; the column sizes of Info.

#include "database/catalog.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/state.h"
#include "common/numbers.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <atomic>

namespace mdlDataAccess {

namespace {

bool isPostgres() { return ConnectionEngine() == Engine::PostgreSQL; }

RunError notFound() { return RunError(dberr::ItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal."); }

// Forward-only has to be set before the query runs. The caller can then only step onward with
// next(), starting before the first row.
QSqlQuery lookup(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ExecPrepared(q, sql, values);
    return q;
}

QStringList firstColumn(QSqlQuery q)
{
    QStringList list;
    while (q.next())
        list << q.value(0).toString();
    return list;
}

QString joinNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << "[" + n + "]";
    return quoted.join(", ");
}

} // namespace

Catalog::Catalog(bool createFile)
{
    static std::atomic<int> serial = 0;   // a worker thread makes its own
    // The counter gives each Catalog of the process a connection name of its own, so two that live
    // at once, on one thread or several, do not share a connection.
    m_name = "quorva-catalog-" + QString::number(++serial);
    QSqlError error;
    if (!OpenSideConnection(m_name, createFile, &error))
        throw DbError(error, true);
}

// A query returned by run() works on this connection, so it must be done with before the Catalog
// goes.
Catalog::~Catalog() { CloseSideConnection(m_name); }

// Looks the connection up by name at each call instead of keeping a handle in the object; false
// means that the lookup does not open it, which the constructor has done.
QSqlDatabase Catalog::db() { return QSqlDatabase::database(m_name, false); }

QStringList Catalog::tables()
{
    // The server's own catalog lists every table; its information schema only those the login
    // holds a right on.
    if (isPostgres())
        return firstColumn(lookup(db(), "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p')", {}));
    // The escape makes the underscore literal: "sqlite_sequence" is left out, while a table named
    // "sqlite2" stays in the list.
    return firstColumn(lookup(db(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!'", {}));
}

// Wider than tables(): views count too, and on PostgreSQL so do materialized views, foreign tables
// and the other schemas. A name that exists in two schemas appears twice.
QStringList Catalog::allTables()
{
    if (isPostgres())
        return firstColumn(lookup(db(), "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                                        "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                                        "AND n.nspname NOT LIKE 'pg!_toast%' ESCAPE '!' "
                                        "AND n.nspname NOT LIKE 'pg!_temp!_%' ESCAPE '!' ORDER BY 1", {}));
    return firstColumn(lookup(db(), "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                    "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY 1", {}));
}

// The comparison is case-sensitive, although SQL on SQLite would accept the name in another case.
bool Catalog::hasTable(const QString& table) { return tables().contains(table); }

QList<ColumnInfo> Catalog::columns(const QString& table)
{
    // Both catalog queries give no rows, not an error, for an unknown table; without this check it
    // would look like a table without columns.
    if (!hasTable(table))
        throw notFound();
    QList<ColumnInfo> list;
    if (isPostgres()) {
        QSqlQuery q = lookup(db(), "SELECT column_name, character_maximum_length FROM information_schema.columns "
                                   "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position",
                             {table});
        // The length is Null for columns that are not text, and toInt() turns that into 0, the
        // same "no size" as in the other branch.
        while (q.next())
            list << ColumnInfo{q.value(0).toString(), q.value(1).toInt()};
    } else {
        // SQLite keeps the declared type as text: "VARCHAR(30)" gives 30, while "DATETIME" and
        // "DECIMAL(10,2)" do not match and give 0.
        static const QRegularExpression size(R"(\(\s*(\d+)\s*\))");
        QSqlQuery q = lookup(db(), "SELECT name, type FROM pragma_table_info(?)", {table});
        while (q.next()) {
            const auto m = size.match(q.value(1).toString());
            list << ColumnInfo{q.value(0).toString(), m.hasMatch() ? m.captured(1).toInt() : 0};
        }
    }
    return list;
}

// An unknown table gives an empty list here, not an error. On PostgreSQL the index behind a
// primary key is listed under the constraint's name.
QStringList Catalog::indexes(const QString& table)
{
    if (isPostgres())
        return firstColumn(lookup(db(), "SELECT ic.relname FROM pg_index i "
                                        "JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
                                        "WHERE t.relname = ? AND pg_table_is_visible(t.oid)", {table}));
    return firstColumn(lookup(db(), "SELECT name FROM pragma_index_list(?)", {table}));
}

bool Catalog::hasIndex(const QString& table, const QString& index) { return indexes(table).contains(index); }

int Catalog::indexColumnCount(const QString& table, const QString& index)
{
    if (!hasIndex(table, index))
        throw notFound();
    QSqlQuery q = isPostgres()
        ? lookup(db(), "SELECT i.indnatts FROM pg_index i "
                       "JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
                       "WHERE t.relname = ? AND ic.relname = ? AND pg_table_is_visible(t.oid)", {table, index})
        : lookup(db(), "SELECT count(*) FROM pragma_index_info(?)", {index});
    return q.next() ? q.value(0).toInt() : 0;
}

// For statements without bound values. The sizes are marked unread before the statement runs, so
// they are read again even if it fails.
void Catalog::exec(const QString& sql)
{
    detail::SetFieldLengthsRead(false);   // a structural change may change the column sizes
    const QString text = RenderSql(sql);
    detail::SetLastSql(text);
    QSqlQuery q(db());
    if (!q.exec(text))
        throw DbError(q.lastError());
}

// Unlike exec(), this leaves the column sizes marked as read, so changes to the structure belong
// in exec(). The recorded text has the values worked in by Readable, while lookup gets text and
// values apart.
QSqlQuery Catalog::run(const QString& sql, const QVariantList& values)
{
    const QString text = RenderSql(sql);
    detail::SetLastSql(Readable(text, values));
    return lookup(db(), text, values);
}

void Catalog::begin()
{
    if (!db().transaction())
        throw DbError(db().lastError());
}

void Catalog::commit()
{
    if (!db().commit())
        throw DbError(db().lastError());
}

// The result is not checked, so a failed rollback raises no DbError that would replace the error
// being handled.
void Catalog::rollback() { db().rollback(); }

void Catalog::createTable(const QString& table, const QStringList& columnDefinitions)
{
    exec("CREATE TABLE [" + table + "] (" + columnDefinitions.join(", ") + ")");
}

void Catalog::createIndex(const QString& table, const QString& index, const QStringList& columns, bool unique)
{
    exec(QString(unique ? "CREATE UNIQUE INDEX [" : "CREATE INDEX [") + index + "] ON [" + table + "] (" +
         joinNames(columns) + ")");
}

// SQLite cannot add a primary key to an existing table, so a unique index of that name stands in.
// Unlike a primary key, it accepts Nulls, and several rows may hold them.
void Catalog::createKey(const QString& table, const QString& key, const QStringList& columns)
{
    if (isPostgres())
        exec("ALTER TABLE [" + table + "] ADD CONSTRAINT [" + key + "] PRIMARY KEY (" + joinNames(columns) + ")");
    else
        createIndex(table, key, columns, true);
}

void Catalog::dropIndex(const QString& table, const QString& index)
{
    // PostgreSQL refuses DROP INDEX for an index that belongs to a constraint, such as a key made
    // by createKey(). The constraint is looked for first, and dropping it takes the index along.
    if (isPostgres()) {
        QSqlQuery q = lookup(db(), "SELECT 1 FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid "
                                   "WHERE t.relname = ? AND c.conname = ? AND pg_table_is_visible(t.oid)",
                             {table, index});
        if (q.next()) {
            // Releases the lookup's result before the table is altered on the same connection.
            q.finish();
            exec("ALTER TABLE [" + table + "] DROP CONSTRAINT [" + index + "]");
            return;
        }
    }
    exec("DROP INDEX [" + index + "]");
}

void Catalog::renameTable(const QString& from, const QString& to)
{
    exec("ALTER TABLE [" + from + "] RENAME TO [" + to + "]");
}

void Catalog::renameColumn(const QString& table, const QString& from, const QString& to)
{
    exec("ALTER TABLE [" + table + "] RENAME COLUMN [" + from + "] TO [" + to + "]");
}

void Catalog::addColumn(const QString& table, const QString& columnDefinition)
{
    exec("ALTER TABLE [" + table + "] ADD COLUMN " + columnDefinition);
}

// On PostgreSQL this must run before a table is created with TextColumn(), whose definition names
// the collation. Level 2 ignores case but not accents, and a collation that is not deterministic
// lets "abc" equal "ABC".
void Catalog::ensureCollation()
{
    if (!isPostgres())
        return;
    QSqlQuery q = lookup(db(), "SELECT 1 FROM pg_collation WHERE collname = 'quorva_nocase' "
                               "AND pg_collation_is_visible(oid)", {});
    if (!q.next())
        exec("CREATE COLLATION IF NOT EXISTS quorva_nocase "
             "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
}

// For "Heat #" and 30, SQLite gets [Heat #] VARCHAR(30) COLLATE NOCASE, from which columns() reads
// the 30 back. NOCASE folds ASCII letters only.
QString TextColumn(const QString& name, int size)
{
    const QString n = QString::number(size);
    if (isPostgres())
        return "[" + name + "] varchar(" + n + ") COLLATE quorva_nocase";
    return "[" + name + "] VARCHAR(" + n + ") COLLATE NOCASE";
}

QString DateColumn(const QString& name) { return "[" + name + (isPostgres() ? "] timestamp(0)" : "] DATETIME"); }

QString IntColumn(const QString& name) { return "[" + name + (isPostgres() ? "] integer" : "] INTEGER"); }

QString BoolColumn(const QString& name) { return "[" + name + (isPostgres() ? "] boolean" : "] BOOLEAN"); }

namespace {

// The sizes are read once for a connection (and again for other settings or after a change of the
// schema): a search or an insert then costs no catalog query.
void readInfoFieldLengths()
{
    if (detail::FieldLengthsCurrent())
        return;
    Catalog catalog;
    // The position in this list is the index in InfoFieldLengths(): "Heat #" is 0 and "Mfg Name"
    // is 4. Reordering it would put sizes under the wrong field. Other columns of Info give -1 and
    // are skipped.
    static const QStringList names{"Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name"};
    for (const ColumnInfo& column : catalog.columns("Info")) {
        const qsizetype i = names.indexOf(column.name);
        if (i >= 0)
            InfoFieldLengths()[i] = mdlCommon::ToInt16(double(column.size));
    }
    // Marked only after the whole loop, so a read that throws is not taken as done.
    detail::SetFieldLengthsRead(true);
}

} // namespace

void GetInfoFieldLengths()
{
    DbProcedure p("GetInfoFieldLengths", {}, DbProcedure::WithoutSql);
    p.run([&] { readInfoFieldLengths(); });
}

// The same reading without a DbProcedure around it, for a caller that wants a result instead of an
// exception.
bool ReadInfoFieldLengths()
{
    try {
        readInfoFieldLengths();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace mdlDataAccess
