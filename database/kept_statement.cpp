// A statement run many times with new values.

#include "database/kept_statement.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/state.h"

#include <QScopeGuard>

namespace mdlDataAccess::detail {

KeptStatement::KeptStatement(const QString& sql) : m_text(RenderSql(sql)) {}

void KeptStatement::bind(int place, const QVariant& value)
{
    if (place >= m_values.size())
        m_values.resize(place + 1);
    m_values[place] = value;
}

void KeptStatement::select(const std::function<void(const QSqlQuery&)>& row)
{
    SetLastStatement(m_text, m_values);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    if (!m_prepared) {
        m_query = QSqlQuery(SharedConnection());
        m_query.setForwardOnly(true);
        if (!m_query.prepare(m_text))
            throw DbError(m_query.lastError());
        m_prepared = true;
    }
    // A place bound before takes its new value straight into it (the drivers' RebindingResult).
    for (qsizetype i = 0; i < m_values.size(); ++i)
        m_query.bindValue(int(i), m_values[i]);
    if (!m_query.exec())
        throw DbError(m_query.lastError());
    const auto letGo = qScopeGuard([this] { m_query.finish(); });
    while (m_query.next())
        row(m_query);
}

} // namespace mdlDataAccess::detail
