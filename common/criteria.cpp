// Search criteria: the groups of a search and their text.

#include "common/criteria.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"

#include <QStringList>

namespace mdlCommon {

namespace {

// The value between single quotes, a quote in it doubled.
void appendQuoted(QString& out, const QString& value)
{
    out += u'\'';
    for (const QChar c : value) {
        // O'Brien comes out as 'O''Brien'; without the doubling the quote inside the name would
        // end the value early.
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
}

// " = 'A1'", " LIKE 'P%'" or " = 1234".
void appendComparison(QString& out, const CriteriaItem& item, bool numeric)
{
    // A pattern is quoted even for a numeric field, since "12%" is not a number.
    if (item.kind == CriteriaItem::Like) {
        out += QLatin1StringView(" LIKE ");
        appendQuoted(out, item.value);
        return;
    }
    out += QLatin1StringView(" = ");
    // A number is written as typed; anything else typed into a numeric field is shown as the
    // text it is compared as, so the text never reads as more conditions than there are.
    if (numeric && IsWholeNumber(item.value))
        out += item.value;
    else
        appendQuoted(out, item.value);
}

// Field and date groups bring their own leading blank, because text() joins groups with " And" and
// no blank after it. The image-number group has none: ForImage makes it the first group of a new
// object.
void appendGroup(QString& out, const CriteriaGroup& group)
{
    switch (group.kind) {
    case CriteriaGroup::EntryDate: {
        // The delimiter is chosen when the text is made, not when the bound is added, so the same
        // criteria read differently after DatabaseType changes.
        const char delimiter = g.DatabaseType == QLatin1StringView("Access") ? '#' : '\'';
        out += QLatin1StringView(group.bound == DateBound::From ? " Info.[Entry Date]>=" : " Info.[Entry Date]<=");
        out += QLatin1Char(delimiter);
        out += QString::number(group.date.month());
        out += u'/';
        out += QString::number(group.date.day());
        out += u'/';
        out += QString::number(group.date.year());
        out += QLatin1Char(delimiter);
        return;
    }
    case CriteriaGroup::ImageNumber:
        out += QLatin1StringView("Info.[Image #]=");
        out += QString::number(group.imageNumber);
        return;
    case CriteriaGroup::Field:
        break;
    }
    // For A1,B2 in the heat field the group reads " ( Info.[Heat #] = 'A1' Or Info.[Heat #] = 'B2'
    // )"; the column is repeated for each item.
    if (group.list)
        out += QLatin1StringView(" (");
    for (qsizetype i = 0; i < group.items.size(); ++i) {
        if (i > 0)
            out += QLatin1StringView(" Or");
        out += u' ';
        out += group.column;
        appendComparison(out, group.items[i], group.numeric);
    }
    if (group.list)
        out += QLatin1StringView(" )");
}

// "Info.Heat #" -> "Info.[Heat #]"; a name without "." stays as it is.
QString bracketed(const QString& column)
{
    // The name must come without brackets: "Info.[Heat #]" would become "Info.[[Heat #]]", which
    // AddToQry then refuses as an unknown column. A caller reusing its variable has to set it
    // again first.
    const qsizetype dot = column.indexOf('.');
    if (dot < 0)
        return column;
    return column.left(dot + 1) + "[" + column.mid(dot + 1) + "]";
}

} // namespace

const QStringList& SearchColumns()
{
    static const QStringList columns{"Info.Heat #", "Info.Part #", "Info.P/O #", "Info.Vend Name",
                                     "Info.Mfg Name", "Info.Image #", "Images.Path"};
    return columns;
}

bool IsWholeNumber(const QString& text, qint32* value)
{
    if (text.isEmpty())
        return false;
    qsizetype i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    // The digits are checked here because toInt alone would also take blanks around the number. A
    // lone sign is already refused above, and 2147483648 fails in toInt as too large; on failure
    // `value` keeps what it held.
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    bool ok = false;
    const qint32 n = text.toInt(&ok);   // base 10; "+12" and "-0" are taken, overflow is not
    if (ok && value)
        *value = n;
    return ok;
}

QString Criteria::text() const
{
    QString out;
    out.reserve(64 * m_groups.size());
    for (const CriteriaGroup& group : m_groups) {
        appendGroup(out, group);
        out += QLatin1StringView(" And");
    }
    return out;
}

QString Criteria::query() const
{
    QString out = text();
    // The four characters are the final " And"; the test keeps an empty text as it is. The blank
    // that starts the first group stays.
    if (out.endsWith(QLatin1StringView(" And")))
        out.chop(4);
    return out;
}

void Criteria::addEntryDate(DateBound bound, const QDate& date)
{
    if (!date.isValid())
        return;
    CriteriaGroup group;
    group.kind = CriteriaGroup::EntryDate;
    group.bound = bound;
    group.date = date;
    m_groups.append(group);
}

Criteria Criteria::ForImage(qint32 imageNumber)
{
    Criteria c;
    CriteriaGroup group;
    group.kind = CriteriaGroup::ImageNumber;
    group.imageNumber = imageNumber;
    c.m_groups.append(group);
    return c;
}

void AddToQry(Criteria& criteria, QString& column, QString& values, bool numeric)
{
    AddToQry(criteria, column, values, numeric, std::nullopt);
}

bool AssumeWild() { return IsTrue(GetIni(g.IniFile, "Info", "AssumeWild")); }

QString CutSearchItem(const QString& item, qint16 size)
{
    // With size 5, "ABCDEFG*" is cut to "ABCDE", which holds no "*" and is returned; "AB*CDEFG" is
    // cut to "AB*CD", so the whole item is returned and its ending still counts.
    const QString cut = CutToWidth(item, size);
    return cut.contains('*') ? item : cut;
}

void AddToQry(Criteria& criteria, QString& column, QString& values, bool numeric, std::optional<bool> assumeWildRead,
              qint16 columnSize)
{
    Procedure p("AddToQry", {column, values, numeric});
    p.run([&] {
        column = bracketed(column);
        static const QStringList known = [] {
            QStringList list;
            for (const QString& c : SearchColumns())
                list << bracketed(c);
            return list;
        }();
        // The column goes into the text unquoted, so it has to be one of the known names. The test
        // stands before the one for empty values: a wrong column fails even when nothing was
        // typed.
        if (!known.contains(column))
            throw RunError(rt::InvalidCall);
        const bool assumeWild = assumeWildRead ? *assumeWildRead : AssumeWild();
        if (values.isEmpty())
            return;

        CriteriaGroup group;
        group.column = column;
        group.numeric = numeric;
        // The comma alone decides this, not the number of items left: "A1," keeps its parentheses
        // around a single condition.
        group.list = values.contains(',');
        QStringList pieces = (values + ",").split(',');
        pieces.removeLast();   // what follows the comma appended above
        QString lastUsed;
        for (const QString& piece : pieces) {
            // Two commas in a row, or one at either end, leave an item of no characters: it is
            // passed over instead of leaving an " Or" without a condition.
            if (piece.isEmpty())
                continue;
            // A piece of blanks gets past the test above and is trimmed to an empty value, which
            // compares as = ''; with assumeWild it becomes "*", then "**", and ends as LIKE '%%'.
            QString item = TrimBlanks(piece);
            if (assumeWild)
                item += "*";
            if (item == "*")
                item = "**";
            lastUsed = item;
            item = CutSearchItem(item, columnSize);
            CriteriaItem c;
            // The test looks at the item after the cut, so one whose "*" was cut off compares with
            // = and not with LIKE.
            if (item.contains('*') || item.contains('?')) {
                c.kind = CriteriaItem::Like;
                c.value = item;
                c.value.replace('*', '%').replace('?', '_');
            } else {
                c.kind = CriteriaItem::Equal;
                c.value = item;
            }
            group.items << c;
        }
        // For a text of commas only, no item was used: the caller's field becomes empty and no
        // group is added.
        values = lastUsed;
        if (!group.items.isEmpty())
            criteria.append(group);
    });
}

} // namespace mdlCommon
