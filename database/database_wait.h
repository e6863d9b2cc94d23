// The database as a lock: how a program that does one job waits for a database another
// connection holds, and what it says when that wait runs out.
#pragma once

#include <QString>

namespace mdlDataAccess {

// For a program that does one job and ends (the interface and job programs): a database (an
// SQLite file, a PostgreSQL table or row) held by another connection is waited for once, up to
// the lock limit (sys::lockWaitMs), not once for each statement; every later statement that meets
// the lock fails at once. Connections opened
// afterwards follow it. DatabaseWaitGivenUp: whether such a wait ran its whole time.
// Such a process shows no box for a database held past the limit: what the box would say
// (DatabaseLockedText) goes into the failure's text, and once to standard error.
void WaitForDatabaseOnce();
bool waitForDatabaseOnce();
bool DatabaseWaitGivenUp();
// A PostgreSQL statement of such a process ended at the lock limit (the server's lock_timeout):
// the one wait is spent, and every later statement fails at once, as on SQLite.
void DatabaseWaitSpent();
// "The database <connection> is locked by another connection ..., which did not let go within N s".
QString DatabaseLockedText();
// Writes a line to standard error, the first time this process writes that line.
void SayOnce(const QString& line);

} // namespace mdlDataAccess
