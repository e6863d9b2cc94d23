// The users grid of the settings: apart from the users rows, which need no GUI library.

#include "database/connection.h"
#include "database/sql.h"
#include "database/users.h"

#include <QTableWidget>

namespace mdlDataAccess {

// Fills a table widget with the workstation users, one grid row for each database row, every cell
// as display text. `filter` is a bare condition without the word WHERE, and is joined to the
// statement as it stands. The procedure frame receives any failure, including the one raised for a
// null grid.
void LoadUsers(QTableWidget* grdTarget, const QString& filter, bool keepOpen)
{
    DbProcedure p("LoadUsers", {grdTarget ? grdTarget->objectName() : QString()});
    p.run([&] {
        if (!grdTarget)
            throw RunError(rt::InvalidCall);
        OpenConnection();
        QString sql = "SELECT * FROM [QuorvaUsers] ";
        if (!filter.isEmpty())
            sql += " WHERE " + filter + OrderBy({"[MachineName]"});
        QSqlQuery q = RunQuery(sql);
        // The old contents go only after the query has succeeded, so a failed read leaves the grid
        // as it was.
        grdTarget->clear();
        grdTarget->setRowCount(0);
        grdTarget->setColumnCount(6);
        grdTarget->setHorizontalHeaderLabels({"Machine", "Name", "Scanner", "Create", "Login", "Interface"});
        int rows = 0;
        while (q.next()) {
            // The order here must match the six header labels, because cells are placed by index.
            const QStringList cells{TextOf(q.value("MachineName")), TextOf(q.value("UserName")),
                                    BoolText(q.value("Scanner")),   DateText(q.value("CreateDate")),
                                    DateText(q.value("LastLogin")), DateText(q.value("LastInterface"))};
            grdTarget->insertRow(rows);
            for (int c = 0; c < cells.size(); ++c)
                grdTarget->setItem(rows, c, new QTableWidgetItem(cells[c]));
            ++rows;
        }
        // Releases the statement before its connection may be closed.
        q = QSqlQuery();
        CloseConnectionUnless(keepOpen);
    });
}

} // namespace mdlDataAccess
