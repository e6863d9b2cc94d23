// Workstation users.

#include "database/users.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"
#include "platform/sqlite/sqlite_driver.h"
#include "common/text_routines.h"
#include "common/files.h"

namespace mdlDataAccess {

namespace {

// Reads, adds, updates and deletes the row of a workstation user, with the shared record dtvUser
// as both source and target. ReadUser fills it, and AddUser and UpdateUser write from it, so a
// caller changes its fields between a read and an update. Rows are matched by machine name unless
// ReadUser is given its own criteria. Dates set here are midnight of the current day, which lets
// RecordInterfaceRun compare whole days.
QDateTime today() { return QDate::currentDate().startOfDay(); }

} // namespace

bool ReadUser(const QString& criteria, bool keepOpen)
{
    bool result = false;
    DbProcedure p("ReadUser");
    p.run([&] {
        const QString machine = mdlCommon::RetrieveComputerName();
        dtvUser.MachineName = machine;
        // Stays 1 when no row matches, so callers can tell three outcomes apart: 0 for a row
        // found, 1 for none, and the database's own number for a failed query.
        dtvUser.ErrNumber = 1;
        OpenConnection();
        QSqlQuery q;
        try {
            if (criteria.isEmpty())
                q = RunQuery("SELECT * FROM [QuorvaUsers] WHERE [MachineName] = ?", {TextValue(machine)});
            else
                q = RunQuery("SELECT * FROM [QuorvaUsers] " + criteria);
        } catch (const RunError& e) {
            // A failed query is reported through dtvUser and the false result, without reaching
            // the procedure's error box; a failed open is not caught here.
            dtvUser.ErrNumber = e.number;
            dtvUser.ErrDescription = e.description;
            CloseConnectionUnless(keepOpen);
            return;
        }
        if (q.next()) {
            dtvUser.MachineName = TextOf(q.value("MachineName"));
            dtvUser.UserName = TextOf(q.value("UserName"));
            dtvUser.CreateDate = DateOf(q.value("CreateDate"));
            dtvUser.LastLogin = DateOf(q.value("LastLogin"));
            dtvUser.LastInterface = DateOf(q.value("LastInterface"));
            // The flag is read too, so a program that only records its run writes it back as
            // it was.
            dtvUser.Scanner = BoolOf(q.value("Scanner"));
            dtvUser.ErrNumber = 0;
            dtvUser.ErrDescription = "";
            result = true;
        }
        q = QSqlQuery();
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

bool AddUser(bool retryOnLock, bool keepOpen)
{
    bool result = false;
    DbProcedure p("AddUser");
    p.run([&] {
        OpenConnection();
        const QString sql = "INSERT INTO [QuorvaUsers] ([MachineName], [UserName], [Scanner], [CreateDate], "
                            "[LastLogin], [LastInterface]) VALUES (?, ?, ?, ?, ?, ?)";
        // The dates go only into the row, not into dtvUser, so ReadUser has to run before an
        // UpdateUser that should keep them.
        const QVariantList values{TextValue(dtvUser.MachineName), TextValue(dtvUser.UserName),
                                  BoolValue(dtvUser.Scanner),     DateValue(today()),
                                  DateValue(today()),             DateValue(QDate(1900, 1, 1).startOfDay())};
        result = RunInsert(sql, values, retryOnLock, keepOpen, dtvUser.ErrNumber, dtvUser.ErrDescription);
    });
    return result;
}

bool UpdateUser(bool keepOpen)
{
    bool result = false;
    DbProcedure p("UpdateUser");
    p.run([&] {
        OpenConnection();
        const QString userName = mdlCommon::NullToBlank(dtvUser.UserName);
        // True means the statement ran, even if no row had this machine name. All four columns are
        // overwritten from dtvUser, and an invalid date is stored as Null.
        result = RunSilently([&] {
            RunChange("UPDATE [QuorvaUsers] SET [UserName] = ?, [Scanner] = ?, [LastLogin] = ?, [LastInterface] = ? "
                      "WHERE [MachineName] = ?",
                      {TextValue(userName), BoolValue(dtvUser.Scanner), DateValue(dtvUser.LastLogin),
                       DateValue(dtvUser.LastInterface), TextValue(dtvUser.MachineName)});
        }, keepOpen);
    });
    return result;
}

bool RecordInterfaceRun(bool keepOpen)
{
    const QDateTime day = today();
    // A run at 09:00 stores today's midnight, so one at 15:00 finds the same value and returns
    // without touching the connection. The shortcut needs ErrNumber 0, as a successful ReadUser
    // leaves it.
    if (dtvUser.ErrNumber == 0 && dtvUser.LastInterface == day && dtvUser.UserName == mdlCommon::NullToBlank(dtvUser.UserName))
        return true;
    dtvUser.LastInterface = day;
    // A day's mark, which the next run writes as well: no job waits for it behind another
    // connection's write.
    sqlite::NoWait noWait;
    return UpdateUser(keepOpen);
}

bool DeleteUser(bool keepOpen, QString& machineName)
{
    bool result = false;
    DbProcedure p("DeleteUser");
    p.run([&] {
        OpenConnection();
        // An empty name stands for the machine in dtvUser, and the caller's variable receives the
        // name used.
        if (machineName.isEmpty())
            machineName = dtvUser.MachineName;
        result = RunSilently([&] { RunChange("DELETE FROM [QuorvaUsers] WHERE [MachineName] = ?", {TextValue(machineName)}); },
                             keepOpen);
    });
    return result;
}

} // namespace mdlDataAccess
