#pragma once
// Workstation users: one row of QuorvaUsers per workstation, through dtvUser.

#include <QString>

class QTableWidget;

namespace mdlDataAccess {

// Reads this workstation's row (MachineName = this computer's name) into dtvUser: MachineName
// always, ErrNumber 1 before the query; UserName, Scanner, the three dates (Null as "" or an
// empty date), ErrNumber 0 and ErrDescription "" when a row is read. A failing query puts its
// error into ErrNumber/ErrDescription without a box. `criteria` replaces the machine-name
// condition with a clause of the program's own (it begins with "Where"); never outside input.
// True when a row was read.
bool ReadUser(const QString& criteria, bool keepOpen);
// Inserts dtvUser's MachineName, UserName and Scanner; CreateDate and LastLogin today,
// LastInterface 1 January 1900.
bool AddUser(bool retryOnLock, bool keepOpen);
// Rewrites UserName (trimmed, one blank when empty), Scanner, LastLogin and LastInterface of the
// row of dtvUser.MachineName. True when the statement ran (also when no row matched); a failing
// statement returns false without a box.
bool UpdateUser(bool keepOpen);

// Records today as the day of this workstation's last interface run (LastInterface). The order
// system starts the interface programs many times a day: the row read at the start (ReadUser)
// is written only when it holds another day, or could not be read. True unless the write failed.
bool RecordInterfaceRun(bool keepOpen);
// Deletes the row of `machineName`; an empty name is first set (in the caller's variable) to
// dtvUser.MachineName. True when the statement ran; a failing statement returns false silently.
bool DeleteUser(bool keepOpen, QString& machineName);
// Fills the grid with the heading "Machine", "Name", "Scanner", "Create", "Login", "Interface"
// (its header row) and one row per workstation in the order the database returns them (by
// machine name when `filter`, a clause of the program's own, is given). A failing query leaves
// the grid as it was.
void LoadUsers(QTableWidget* grdTarget, const QString& filter, bool keepOpen);

} // namespace mdlDataAccess
