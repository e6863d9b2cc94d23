/*
 * Opens the file under a connection name new to each call, collects the rows and drops the
 * connection.
 */
#include "tests/support/sqlite_rows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

QList<QVariantList> sqliteRows(const QString& databaseFile, const QString& sql)
{
    QList<QVariantList> result;
    const QString connection = "test-check-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The database and query objects must be gone before removeDatabase, hence the inner
        // block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(databaseFile);
        EXPECT_TRUE(db.open()) << databaseFile.toStdString();
        QSqlQuery q(db);
        // A failed query does not stop here: next() gives false and the result is empty.
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            result << row;
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}
