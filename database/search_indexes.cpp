// The folded twins of the searched columns and the search indexes.

#include "database/search_indexes.h"
#include "database/catalog.h"
#include "database/connection.h"
#include "database/sql.h"

#include <QSqlQuery>
#include <QVariantList>

namespace mdlDataAccess {

namespace {

bool isPostgres() { return ConnectionEngine() == Engine::PostgreSQL; }

const char* const kFolded = " Folded";

struct SearchIndex {
    const char* table;
    const char* name;
    QStringList columns;   // a column followed by " DESC" is kept newest first
};

const QList<SearchIndex>& searchIndexes()
{
    // [Image #] lets the count of a search's matches come from the index alone; [Entry Date]
    // lets a field's entries come newest first without a sort.
    static const QList<SearchIndex> indexes{
        {"Info", "Info Heat # Folded", {"Heat # Folded", "Image #"}},
        {"Info", "Info Part # Folded", {"Part # Folded", "Image #"}},
        {"Info", "Info P/O # Folded", {"P/O # Folded", "Image #"}},
        {"Info", "Info Vend Name Folded", {"Vend Name Folded", "Entry Date DESC", "Image #"}},
        {"Info", "Info Mfg Name Folded", {"Mfg Name Folded", "Entry Date DESC", "Image #"}},
        {"Info", "Info Newest", {"Entry Date DESC"}},
        {"Images", "Images Path Folded", {"Path Folded"}},
    };
    return indexes;
}

// Indexes of an earlier layout, on the values themselves, that no search uses any more.
const QStringList& formerIndexes()
{
    static const QStringList names{"Info Heat #", "Info P/O #", "Info Vend Name", "Info Mfg Name", "Info Entry Date"};
    return names;
}

// A newest-first column puts empty dates last on both engines, as the listings sort them.
QString indexColumn(const QString& column)
{
    if (!column.endsWith(" DESC"))
        return "[" + column + "]";
    return "[" + column.chopped(5) + "] DESC" + (isPostgres() ? " NULLS LAST" : "");
}

// The twin compares byte for byte (code point order) whatever the database's own collation.
QString twinDefinition(const QString& column)
{
    return "[" + column + kFolded + (isPostgres() ? "] text COLLATE \"C\"" : "] TEXT");
}

bool hasColumn(const QList<ColumnInfo>& columns, const QString& name)
{
    for (const ColumnInfo& c : columns)
        if (c.name == name)
            return true;
    return false;
}

QVariant folded(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return TextValue(SearchFold(value.toString()));
}

// The twins of one table, in batches of rows in the order of their row identity.
void fillTable(Catalog& catalog, const QString& table)
{
    if (!catalog.hasTable(table))
        return;
    const QList<ColumnInfo> have = catalog.columns(table);
    QStringList columns;
    for (const QString& c : SearchedColumns(table))
        if (hasColumn(have, c) && hasColumn(have, c + kFolded))
            columns << c;
    if (columns.isEmpty())
        return;
    QStringList values, empty, sets;
    for (const QString& c : columns) {
        values << "[" + c + "]";
        empty << "([" + c + kFolded + "] IS NULL AND [" + c + "] IS NOT NULL)";
        sets << "[" + c + kFolded + "] = ?";
    }
    // The row identity: SQLite's rowid, PostgreSQL's tuple address (stable within the
    // transaction the upgrade runs in; an updated row moves past the batch's end).
    const QString id = isPostgres() ? "ctid" : "rowid";
    const QString idValue = isPostgres() ? "CAST(? AS tid)" : "?";
    const QString select = "SELECT " + (isPostgres() ? "CAST(ctid AS text)" : id) + ", " + values.join(", ") + " FROM [" +
                           table + "] WHERE " + id + " > " + idValue + " AND (" + empty.join(" OR ") + ") ORDER BY " +
                           id + " LIMIT 5000";
    const QString update = "UPDATE [" + table + "] SET " + sets.join(", ") + " WHERE " + id + " = " + idValue;
    QVariant last = isPostgres() ? QVariant(QString("(0,0)")) : QVariant(qint64(0));
    while (true) {
        QList<QVariantList> rows;
        {
            QSqlQuery q = catalog.run(select, {last});
            while (q.next()) {
                QVariantList row{isPostgres() ? QVariant(q.value(0).toString()) : q.value(0)};
                for (int i = 0; i < columns.size(); ++i)
                    row << folded(q.value(i + 1));
                rows << row;
            }
        }
        if (rows.isEmpty())
            break;
        for (const QVariantList& row : rows) {
            QVariantList bound = row.mid(1);
            bound << row[0];
            catalog.run(update, bound);
        }
        last = rows.last()[0];
    }
}

} // namespace

QString SearchFold(const QString& text) { return text.toCaseFolded(); }

QString FoldedColumn(const QString& column)
{
    const qsizetype open = column.lastIndexOf('[');
    if (open < 0 || !column.endsWith(']'))
        return QString();
    QString table = column.left(open);
    if (table.endsWith('.'))
        table.chop(1);
    const QString name = column.mid(open + 1, column.size() - open - 2);
    bool searched = false;
    for (const char* t : {"Info", "Images"})
        if ((table.isEmpty() || table == t) && SearchedColumns(t).contains(name))
            searched = true;
    return searched ? column.chopped(1) + kFolded + "]" : QString();
}

QStringList SearchedColumns(const QString& table)
{
    static const QStringList info{"Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name"}, images{"Path"};
    if (table == "Info")
        return info;
    if (table == "Images")
        return images;
    return {};
}

void CreateSearchIndexes(Catalog& catalog)
{
    for (const char* table : {"Info", "Images"}) {
        const QList<ColumnInfo> have = catalog.columns(table);
        for (const QString& c : SearchedColumns(table))
            if (!hasColumn(have, c + kFolded))
                catalog.addColumn(table, twinDefinition(c));
    }
    FillFoldedColumns(catalog);
    for (const char* table : {"Info", "Images"}) {
        const QStringList have = catalog.indexes(table);
        for (const QString& name : formerIndexes())
            if (have.contains(name))
                catalog.dropIndex(table, name);
    }
    for (const SearchIndex& index : searchIndexes()) {
        if (catalog.hasIndex(index.table, index.name))
            continue;
        QStringList columns;
        for (const QString& c : index.columns)
            columns << indexColumn(c);
        catalog.exec(QString("CREATE INDEX [") + index.name + "] ON [" + index.table + "] (" + columns.join(", ") + ")");
    }
}

void FillFoldedColumns(Catalog& catalog)
{
    fillTable(catalog, "Info");
    fillTable(catalog, "Images");
}

} // namespace mdlDataAccess
