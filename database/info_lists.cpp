// Index entries: deletion, listing and mass changes.

#include "database/info_lists.h"
#include "database/connection.h"
#include "database/criteria_sql.h"
#include "database/info_entries.h"
#include "database/listing.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "platform/sqlite/sqlite_driver.h"
#include "common/run_error.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace mdlDataAccess {

namespace {

const char* const kJoin = "Images.[Image #] = Info.[Image #]";
const char* const kInfoColumns = "Info.[Heat #], Info.[Part #], Info.[P/O #], Info.[Vend Name], Info.[Mfg Name], "
                                 "Info.[Entry Date], Info.[Image #]";
// The columns of a listed entry, its document's path last.
const QString& listedColumns()
{
    static const QString columns = QString(kInfoColumns) + ", Images.[Path]";
    return columns;
}

const QVariant& notNull(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        throw RunError(rt::InvalidUseOfNull);
    return value;
}

// Only the five text columns of Info are ever named by the mass update.
void checkField(const QString& fieldName)
{
    static const QStringList fields{"Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name"};
    if (!fields.contains(fieldName))
        throw RunError(rt::InvalidCall);
}

// The listing: the rows newest first, at most `limit`, each with the count of all matches. Its
// text depends only on the engine and the criteria's shape, and is built once for each.
QString listing(const mdlCommon::Criteria& criteria, qint32 limit, QVariantList& values)
{
    QVariantList conditionValues;
    QByteArray shape;
    shape += ConnectionEngine() == Engine::PostgreSQL ? 'p' : 's';
    CriteriaValues(criteria, conditionValues, shape);

    // On PostgreSQL, matches that an index bounds are read once, through that index: counted
    // while they are read, sorted, and only the rows shown look up their path. Each match's
    // document row is looked up in its unique index ("OFFSET 0" keeps the check a lookup: as a
    // join, the planner hashes the whole of Images once it expects more than a few hundred
    // matches). Otherwise the planner walks the newest-first index past every entry that does
    // not match, and joins every match twice, once for the count. Images.[Image #] is unique, so
    // each entry has the one path the join gave it.
    const bool boundedOnServer = shape[0] == 'p' && InfoIndexBounded(shape, 1);
    values.reserve(values.size() + 2 * conditionValues.size() + 1);
    values << conditionValues;
    if (!boundedOnServer)
        values << conditionValues;
    values << limit;

    static QHash<QByteArray, QString> built;
    if (const auto it = built.constFind(shape); it != built.constEnd())
        return *it;
    QVariantList unused;
    const QString condition = CriteriaCondition(criteria, unused);
    QString sql;
    if (boundedOnServer) {
        const QString found = QString("SELECT ") + kInfoColumns + ", count(*) OVER () AS [Matches] FROM [Info] WHERE " +
                              condition + " AND EXISTS (SELECT 1 FROM [Images] WHERE " + kJoin + " OFFSET 0) OFFSET 0";
        sql = QString("SELECT [Found].[Heat #], [Found].[Part #], [Found].[P/O #], [Found].[Vend Name], "
                      "[Found].[Mfg Name], [Found].[Entry Date], [Found].[Image #], (SELECT [Images].[Path] FROM "
                      "[Images] WHERE [Images].[Image #] = [Found].[Image #] LIMIT 1), [Found].[Matches] FROM (") +
              found + ") AS [Found]" + OrderBy({"[Found].[Entry Date] DESC"}) + " LIMIT ?";
    } else {
        const QString where = QString(" WHERE ") + kJoin + (condition.isEmpty() ? "" : " AND " + condition);
        sql = "SELECT " + listedColumns() + ", (SELECT count(*) FROM [Info], [Images]" + where + ") " +
              "FROM [Info], [Images]" + where + OrderBy({"Info.[Entry Date] DESC"}) + " LIMIT ?";
    }
    if (built.size() >= 500)
        built.clear();
    built.insert(shape, sql);
    return sql;
}

} // namespace

bool DeleteInfo(bool keepOpen)
{
    bool result = false;
    DbProcedure p("DeleteInfo");
    p.run([&] {
        OpenConnection();
        const InfoRec entry = CutToColumns(dtvInfo);
        result = RunSilently([&] {
            RunChange("DELETE FROM [Info] WHERE [Part #] = ? AND [Heat #] = ? AND [P/O #] = ? AND [Mfg Name] = ? "
                             "AND [Image #] = ?",
                             {TextValue(entry.Part), TextValue(entry.Heat), TextValue(entry.PO), TextValue(entry.Mfg),
                              entry.ImageNo});
        }, keepOpen);
    });
    return result;
}

QString LoadInfoStatement(const mdlCommon::Criteria& criteria, qint32 capacity, QVariantList& values)
{
    return RenderSql(listing(criteria, std::max(capacity, 1), values));
}

qint32 LoadInfo(const mdlCommon::Criteria& criteria, QList<InfoRec>& rows, qint32& matchCount, bool keepOpen)
{
    qint32 result = -1;
    DbProcedure p("LoadInfo");
    p.run([&] {
        OpenConnection();
        const QString text = criteria.query();
        QString shown;
        shown.reserve(200 + text.size());
        shown += QLatin1StringView("Select ");
        shown += listedColumns();
        shown += QLatin1StringView(" From Info, Images Where ");
        shown += QLatin1StringView(kJoin);
        if (!text.isEmpty()) {
            shown += QLatin1StringView("AND ");
            shown += text;
        }
        shown += QLatin1StringView(" Order By Info.[Entry Date] Desc");
        const qint32 capacity = qint32(rows.size()) - 1;
        QVariantList values;
        // One row is fetched even for no room, so that the count comes with it.
        const QString sql = listing(criteria, std::max(capacity, 1), values);
        detail::Listing listing(shown, sql, values);
        QSqlQuery& q = listing.query();
        if (!q.next()) {
            matchCount = 0;
        } else {
            matchCount = IntOf(q.value(8));
            if (capacity < 0)
                throw RunError(rt::SubscriptOutOfRange);
            detail::ListedDates dates;
            // A text is made from the bytes SQLite keeps, without a Qt value between; a Null, a
            // number and the other engine's values are read as everywhere else.
            const sqlite::ColumnTexts texts(q);
            const auto text = [&texts, &q](int field) {
                const std::optional<QByteArrayView> bytes = texts.text(field);
                return bytes ? QString::fromUtf8(*bytes) : TextOf(notNull(q.value(field)));
            };
            for (qint32 i = 0; i < capacity; ++i) {
                if (i > 0 && !q.next())
                    break;
                InfoRec& r = rows[i];
                r.Heat = text(0);
                r.Part = text(1);
                r.PO = text(2);
                r.Vend = text(3);
                r.Mfg = text(4);
                const std::optional<QByteArrayView> date = texts.text(5);
                r.EntryDate = date ? dates.read(*date) : dates.read(notNull(q.value(5)));
                r.ImageNo = IntOf(notNull(q.value(6)));
                r.Path = text(7);
                result = i;
            }
        }
        q.finish();
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

qint16 CheckCount(const QString& fieldName, const QString& value, bool keepOpen)
{
    qint16 result = 0;
    DbProcedure p("CheckCount");
    p.run([&] {
        OpenConnection();
        checkField(fieldName);
        QSqlQuery q = RunQuery("SELECT count(*) FROM [Info] WHERE [" + fieldName + " Folded] = ?",
                               {TextValue(SearchFold(value))});
        const qint32 count = q.next() ? IntOf(q.value(0)) : 0;
        q = QSqlQuery();
        if (count > 32767)
            throw RunError(rt::Overflow);
        result = qint16(count);
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

void UpdateField(const QString& fieldName, const QString& oldValue, const QString& newValue, bool keepOpen)
{
    DbProcedure p("UpdateField");
    p.run([&] {
        OpenConnection();
        checkField(fieldName);
        RunChange("UPDATE [Info] SET [" + fieldName + "] = ?, [" + fieldName + " Folded] = ? WHERE [" + fieldName +
                      " Folded] = ?",
                  {TextValue(newValue), TextValue(SearchFold(newValue)), TextValue(SearchFold(oldValue))});
        CloseConnectionUnless(keepOpen);
    });
}

} // namespace mdlDataAccess
