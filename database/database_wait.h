// The database as a lock: how a program that does one job waits for a database another
// connection holds, and what it says when that wait runs out.
#pragma once

#include <QString>

namespace mdlDataAccess {

// For a program that does one job and ends (the interface and job programs): an SQLite database
// held by another connection is waited for once, up to the lock limit (sys::lockWaitMs), not once
// for each statement; every later statement that meets the lock fails at once. Connections opened
// afterwards follow it. DatabaseWaitGivenUp: whether such a wait ran its whole time.
// Such a process shows no box for a database held past the limit: what the box would say
// (DatabaseLockedText) goes into the failure's text, and once to standard error.
void WaitForDatabaseOnce();
bool waitForDatabaseOnce();
bool DatabaseWaitGivenUp();
// "The database <connection> is locked by another connection ..., which did not let go within N s".
QString DatabaseLockedText();
// Writes a line to standard error, the first time this process writes that line.
void SayOnce(const QString& line);

} // namespace mdlDataAccess
