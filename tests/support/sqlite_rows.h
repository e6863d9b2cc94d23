#pragma once
// The rows of a query on an SQLite database file, read on a connection of their own so that the
// program's connection is left as it is. A query that fails fails the test.

#include <QList>
#include <QString>
#include <QVariant>

QList<QVariantList> sqliteRows(const QString& databaseFile, const QString& sql);
