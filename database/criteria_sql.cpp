// Search criteria with bound values.

#include "database/criteria_sql.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "common/run_error.h"

#include <QStringList>

namespace mdlDataAccess {

namespace {

bool isNumberColumn(const QString& column) { return column == "Info.[Image #]"; }

void checkColumn(const QString& column)
{
    static const QStringList columns = [] {
        QStringList list;
        for (const QString& c : mdlCommon::SearchColumns()) {
            const qsizetype dot = c.indexOf('.');
            list << c.left(dot + 1) + "[" + c.mid(dot + 1) + "]";
        }
        return list;
    }();
    if (!columns.contains(column))
        throw RunError(rt::InvalidCall);
}

// The first text after `prefix` in code point order that does not begin with it: the prefix with
// its last character one higher ("" when there is none).
QString prefixEnd(const QString& prefix)
{
    QList<uint> codes = prefix.toUcs4();
    while (!codes.isEmpty()) {
        uint c = codes.takeLast();
        if (c >= 0x10FFFF)
            continue;
        ++c;
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xE000;
        codes << c;
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size());
    }
    return QString();
}

// A pattern on the folded twin. What comes before the first wildcard bounds the twin from both
// sides, so the twin's index is used whatever the pattern bound; a pattern that is that text
// followed by "%" needs nothing else.
QString likeCondition(const QString& folded, const QString& value, QVariantList& values)
{
    const QString pattern = SearchFold(value);
    qsizetype wild = 0;
    while (wild < pattern.size() && pattern[wild] != '%' && pattern[wild] != '_')
        ++wild;
    const QString prefix = pattern.left(wild);
    QStringList parts;
    if (!prefix.isEmpty()) {
        parts << folded + " >= ?";
        values << TextValue(prefix);
        const QString end = prefixEnd(prefix);
        if (!end.isEmpty()) {
            parts << folded + " < ?";
            values << TextValue(end);
        }
    }
    if (prefix.isEmpty() || pattern != prefix + "%") {
        parts << LikeCondition(folded);
        values << TextValue(pattern);
    }
    return parts.size() == 1 ? parts[0] : "(" + parts.join(" AND ") + ")";
}

QString itemCondition(const QString& column, const mdlCommon::CriteriaItem& item, QVariantList& values)
{
    const bool number = isNumberColumn(column);
    if (item.kind == mdlCommon::CriteriaItem::Like) {
        if (!number)
            return likeCondition(FoldedColumn(column), item.value, values);
        values << TextValue(item.value);
        return LikeCondition(column, true);
    }
    if (!number) {
        values << TextValue(SearchFold(item.value));
        return FoldedColumn(column) + " = ?";
    }
    qint32 n = 0;
    if (mdlCommon::IsWholeNumber(item.value, &n)) {
        values << n;
        return column + " = ?";
    }
    // No stored number reads as this text, so the item matches nothing, and the database is not
    // asked to read the text as a number.
    values << TextValue(item.value);
    return "CAST(" + column + " AS TEXT) = ?";
}

} // namespace

QString CriteriaCondition(const mdlCommon::Criteria& criteria, QVariantList& values)
{
    QStringList conditions;
    for (const mdlCommon::CriteriaGroup& group : criteria.groups()) {
        switch (group.kind) {
        case mdlCommon::CriteriaGroup::EntryDate:
            conditions << QString("Info.[Entry Date] ") + (group.bound == mdlCommon::DateBound::From ? ">=" : "<=") + " ?";
            // A "to" date takes in the whole of its day; entries are stored to the second.
            values << DateValue(group.bound == mdlCommon::DateBound::From ? group.date.startOfDay() : group.date.endOfDay());
            break;
        case mdlCommon::CriteriaGroup::ImageNumber:
            conditions << "Info.[Image #] = ?";
            values << group.imageNumber;
            break;
        case mdlCommon::CriteriaGroup::Field: {
            checkColumn(group.column);
            QStringList items;
            for (const mdlCommon::CriteriaItem& item : group.items)
                items << itemCondition(group.column, item, values);
            if (items.isEmpty())
                break;
            conditions << (items.size() == 1 ? items[0] : "(" + items.join(" OR ") + ")");
            break;
        }
        }
    }
    return conditions.join(" AND ");
}

} // namespace mdlDataAccess

