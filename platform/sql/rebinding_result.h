#pragma once
// What the SQL drivers' results share: a value bound to a place that was bound before goes
// straight into its place. Qt's result looks each place up by a name it makes anew for every
// value, a cost that a statement run thousands of times with new values feels. Only the drivers
// include this.

#include <QSqlResult>
#include <QVariant>

namespace sqldriver {

class RebindingResult : public QSqlResult {
protected:
    using QSqlResult::QSqlResult;
    using QSqlResult::bindValue;
    void bindValue(int pos, const QVariant& value, QSql::ParamType type) override
    {
        QVariantList& values = boundValues();
        if (type == QSql::In && pos >= 0 && pos < values.size() && bindValueType(pos) == QSql::In)
            values[pos] = value;
        else
            QSqlResult::bindValue(pos, value, type);
    }
};

} // namespace sqldriver
