#pragma once
// A statement of the shared connection prepared once and run many times with new values, each
// bound into its place without a list of values made anew (not for callers outside the database
// layer).

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace mdlDataAccess::detail {

class KeptStatement {
public:
    // `sql` in the system's form, rendered once; prepared on the shared connection at its first
    // run. The connection stays open while the statement is kept.
    explicit KeptStatement(const QString& sql);
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    // The value of the "?" at `place` (from 0) for the runs that follow, until bound again.
    void bind(int place, const QVariant& value);
    // Runs the query (LastSql set) and hands `row` the query standing on each row it gives.
    // However reading ends, also by a throw from `row`, the statement then holds no rows: on
    // SQLite it keeps no read lock of the file while it waits for its next run. Throws the DbError.
    void select(const std::function<void(const QSqlQuery&)>& row);

private:
    QString m_text;
    QVariantList m_values;
    QSqlQuery m_query;
    bool m_prepared = false;
};

} // namespace mdlDataAccess::detail
