// Search criteria with bound values.

#include "database/criteria_sql.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "common/run_error.h"

#include <QStringList>

namespace mdlDataAccess {

namespace {

bool isNumberColumn(const QString& column) { return column == "Info.[Image #]"; }

// The position of `column` among the search columns; RunError 5 when it is none of them.
char columnIndex(const QString& column)
{
    static const QStringList columns = [] {
        QStringList list;
        for (const QString& c : mdlCommon::SearchColumns()) {
            const qsizetype dot = c.indexOf('.');
            list << c.left(dot + 1) + "[" + c.mid(dot + 1) + "]";
        }
        return list;
    }();
    const qsizetype i = columns.indexOf(column);
    if (i < 0)
        throw RunError(rt::InvalidCall);
    return char('0' + i);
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

// What one walk over the criteria gives: the values in order, the shape (one letter for every
// choice that the text depends on), and the text itself only when `text` is set.
struct Built {
    QVariantList& values;
    QByteArray& shape;
    QStringList* text;
};

// A pattern on the folded twin. What comes before the first wildcard bounds the twin from both
// sides, so the twin's index is used whatever the pattern bound; a pattern that is that text
// followed by "%" needs nothing else.
void likeCondition(const QString& folded, const QString& value, Built& out, QStringList* items)
{
    const QString pattern = SearchFold(value);
    qsizetype wild = 0;
    while (wild < pattern.size() && pattern[wild] != '%' && pattern[wild] != '_')
        ++wild;
    const bool bounded = wild > 0;
    bool ended = false;
    if (bounded) {
        const QString prefix = pattern.left(wild);
        out.values << TextValue(prefix);
        const QString end = prefixEnd(prefix);
        ended = !end.isEmpty();
        if (ended)
            out.values << TextValue(end);
    }
    const bool like = !bounded || wild + 1 != pattern.size() || pattern[wild] != '%';
    if (like)
        out.values << TextValue(pattern);
    out.shape += char('a' + (bounded ? 1 : 0) + (ended ? 2 : 0) + (like ? 4 : 0));
    if (!items)
        return;
    QStringList parts;
    if (bounded)
        parts << folded + " >= ?";
    if (ended)
        parts << folded + " < ?";
    if (like)
        parts << LikeCondition(folded);
    *items << (parts.size() == 1 ? parts[0] : "(" + parts.join(" AND ") + ")");
}

void itemCondition(const QString& column, const mdlCommon::CriteriaItem& item, Built& out, QStringList* items)
{
    const bool number = isNumberColumn(column);
    if (item.kind == mdlCommon::CriteriaItem::Like) {
        if (!number)
            return likeCondition(items ? FoldedColumn(column) : QString(), item.value, out, items);
        out.values << TextValue(item.value);
        out.shape += 'L';
        if (items)
            *items << LikeCondition(column, true);
        return;
    }
    if (!number) {
        out.values << TextValue(SearchFold(item.value));
        out.shape += 'E';
        if (items)
            *items << FoldedColumn(column) + " = ?";
        return;
    }
    qint32 n = 0;
    if (mdlCommon::IsWholeNumber(item.value, &n)) {
        out.values << n;
        out.shape += 'N';
        if (items)
            *items << column + " = ?";
        return;
    }
    // No stored number reads as this text, so the item matches nothing, and the database is not
    // asked to read the text as a number.
    out.values << TextValue(item.value);
    out.shape += 'T';
    if (items)
        *items << "CAST(" + column + " AS TEXT) = ?";
}

void build(const mdlCommon::Criteria& criteria, Built& out)
{
    for (const mdlCommon::CriteriaGroup& group : criteria.groups()) {
        switch (group.kind) {
        case mdlCommon::CriteriaGroup::EntryDate: {
            const bool from = group.bound == mdlCommon::DateBound::From;
            // A "to" date takes in the whole of its day; entries are stored to the second.
            out.values << DateValue(from ? group.date.startOfDay() : group.date.endOfDay());
            out.shape += from ? 'f' : 't';
            if (out.text)
                *out.text << QString("Info.[Entry Date] ") + (from ? ">=" : "<=") + " ?";
            break;
        }
        case mdlCommon::CriteriaGroup::ImageNumber:
            out.values << group.imageNumber;
            out.shape += 'i';
            if (out.text)
                *out.text << "Info.[Image #] = ?";
            break;
        case mdlCommon::CriteriaGroup::Field: {
            out.shape += columnIndex(group.column);
            QStringList items;
            for (const mdlCommon::CriteriaItem& item : group.items)
                itemCondition(group.column, item, out, out.text ? &items : nullptr);
            out.shape += ';';
            if (items.isEmpty())
                break;
            *out.text << (items.size() == 1 ? items[0] : "(" + items.join(" OR ") + ")");
            break;
        }
        }
    }
}

} // namespace

QString CriteriaCondition(const mdlCommon::Criteria& criteria, QVariantList& values)
{
    QByteArray shape;
    QStringList conditions;
    Built out{values, shape, &conditions};
    build(criteria, out);
    return conditions.join(" AND ");
}

void CriteriaValues(const mdlCommon::Criteria& criteria, QVariantList& values, QByteArray& shape)
{
    Built out{values, shape, nullptr};
    build(criteria, out);
}

bool InfoIndexBounded(const QByteArray& shape, qsizetype from)
{
    static const char imagesPath = char('0' + mdlCommon::SearchColumns().indexOf("Images.Path"));
    bool bounded = false;
    for (qsizetype i = from; i < shape.size();) {
        const char c = shape[i++];
        if (c == 'i') {   // Info.[Image #] = ?
            bounded = true;
            continue;
        }
        if (c < '0' || c > '9')   // an entry date bound
            continue;
        if (c == imagesPath)
            return false;
        // A field group: its items up to ';'. An exact text ('E') or image number ('N') is
        // bounded, and so is a pattern on text whose letter has bit 1 set (text before its
        // wildcard); a pattern on the image number ('L') or a number that is none ('T') is not.
        bool all = true, any = false;
        for (; i < shape.size() && shape[i] != ';'; ++i) {
            const char item = shape[i];
            any = true;
            if (item != 'E' && item != 'N' && !(item >= 'a' && item <= 'h' && ((item - 'a') & 1) != 0))
                all = false;
        }
        ++i;
        bounded = bounded || (any && all);
    }
    return bounded;
}

} // namespace mdlDataAccess

