// Search criteria: the groups of a search and their text.

#include "common/criteria.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"

#include <QStringList>

namespace mdlCommon {

namespace {

QString quoted(const QString& value)
{
    QString v = value;
    return "'" + v.replace("'", "''") + "'";
}

// " = 'A1'", " LIKE 'P%'" or " = 1234".
QString comparison(const CriteriaItem& item, bool numeric)
{
    if (item.kind == CriteriaItem::Like)
        return " LIKE " + quoted(item.value);
    // A number is written as typed; anything else typed into a numeric field is shown as the
    // text it is compared as, so the text never reads as more conditions than there are.
    if (numeric && IsWholeNumber(item.value))
        return " = " + item.value;
    return " = " + quoted(item.value);
}

QString groupText(const CriteriaGroup& group)
{
    switch (group.kind) {
    case CriteriaGroup::EntryDate: {
        const QString delimiter = g.DatabaseType == "Access" ? "#" : "'";
        const QString date = QString("%1/%2/%3").arg(group.date.month()).arg(group.date.day()).arg(group.date.year());
        return QString(" Info.[Entry Date]") + (group.bound == DateBound::From ? ">=" : "<=") + delimiter + date +
               delimiter;
    }
    case CriteriaGroup::ImageNumber:
        return "Info.[Image #]=" + QString::number(group.imageNumber);
    case CriteriaGroup::Field:
        break;
    }
    QStringList conditions;
    for (const CriteriaItem& item : group.items)
        conditions << " " + group.column + comparison(item, group.numeric);
    if (group.list)
        return " (" + conditions.join(" Or") + " )";
    return conditions.join(" Or");
}

// "Info.Heat #" -> "Info.[Heat #]"; a name without "." stays as it is.
QString bracketed(const QString& column)
{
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
    for (const CriteriaGroup& group : m_groups)
        out += groupText(group) + " And";
    return out;
}

QString Criteria::query() const
{
    QString out = text();
    if (out.endsWith(" And"))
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

void AddToQry(Criteria& criteria, QString& column, QString& values, bool numeric, std::optional<bool> assumeWildRead)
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
        if (!known.contains(column))
            throw RunError(rt::InvalidCall);
        const bool assumeWild = assumeWildRead ? *assumeWildRead : AssumeWild();
        if (values.isEmpty())
            return;

        CriteriaGroup group;
        group.column = column;
        group.numeric = numeric;
        group.list = values.contains(',');
        QStringList pieces = (values + ",").split(',');
        pieces.removeLast();   // what follows the comma appended above
        QString lastUsed;
        for (const QString& piece : pieces) {
            // Two commas in a row, or one at either end, leave an item of no characters: it is
            // passed over instead of leaving an " Or" without a condition.
            if (piece.isEmpty())
                continue;
            QString item = TrimBlanks(piece);
            if (assumeWild)
                item += "*";
            if (item == "*")
                item = "**";
            lastUsed = item;
            CriteriaItem c;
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
        values = lastUsed;
        if (!group.items.isEmpty())
            criteria.append(group);
    });
}

} // namespace mdlCommon
