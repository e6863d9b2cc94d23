// Search criteria with bound values.

#include "database/criteria_sql.h"
#include "database/sql.h"
#include "common/run_error.h"

#include <QStringList>

namespace mdlDataAccess {

namespace {

bool isNumberColumn(const QString& column) { return column == "Info.[Image #]"; }

void checkColumn(const QString& column)
{
    for (const QString& c : mdlCommon::SearchColumns()) {
        const qsizetype dot = c.indexOf('.');
        if (column == c.left(dot + 1) + "[" + c.mid(dot + 1) + "]")
            return;
    }
    throw RunError(rt::InvalidCall);
}

QString itemCondition(const QString& column, const mdlCommon::CriteriaItem& item, QVariantList& values)
{
    const bool number = isNumberColumn(column);
    if (item.kind == mdlCommon::CriteriaItem::Like) {
        values << TextValue(item.value);
        return LikeCondition(column, number);
    }
    if (!number) {
        values << TextValue(item.value);
        return column + " = ?";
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

