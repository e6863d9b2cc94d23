#pragma once
// Between pg::Driver and the PostgreSQL module (quorva-pg.so, the only code that sees libpq).
// Internal.

#include <QList>
#include <QPair>
#include <QSqlDriver>
#include <QString>

namespace pg {

struct PgModule {
    QSqlDriver* (*newDriver)(QList<QPair<QString, QString>> parameters);
    bool (*inTransaction)(const QSqlDriver* driver);
    int (*preparedCount)(const QSqlDriver* driver);
};

} // namespace pg
