// The database as a lock for a program that does one job: one wait, then a failure said once.

#include "database/database_wait.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/recovery/left_deletes.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "platform/door/document_lock.h"
#include "platform/sqlite/sqlite_driver.h"

#include <QSet>
#include <cstdio>
#include <optional>

namespace mdlDataAccess {

namespace {
bool& serverGaveUp()
{
    static bool gaveUp = false;
    return gaveUp;
}

bool& waitOnceFlag()
{
    static bool once = false;
    static const bool resets = [] {
        addProcessStateReset([] {
            once = false;
            serverGaveUp() = false;
            sqlite::resetGaveUpWaiting();
            mdlCommon::FailureTeller() = nullptr;
        });
        return true;
    }();
    (void)resets;
    return once;
}
} // namespace

bool waitForDatabaseOnce() { return waitOnceFlag(); }

void WaitForDatabaseOnce()
{
    waitOnceFlag() = true;
    mdlCommon::FailureTeller() = [](qint32 number, const QString& description) {
        if (!IsLockError(number) || !DatabaseWaitGivenUp())
            return false;
        SayOnce(description);
        return true;
    };
}

QString DatabaseLockedText()
{
    // The delete holding an SQLite database is named where its records and lock tell it: asked
    // once, after the wait ran out (a read is not held by a writer that has not begun its commit).
    static std::optional<QString> holder;
    static bool asking = false;
    static const bool resets = [] {
        addProcessStateReset([] { holder.reset(); });
        return true;
    }();
    (void)resets;
    if (!holder && !asking && DatabaseWaitGivenUp() && ConnectionEngine() == Engine::SQLite) {
        asking = true;
        holder = mdlCommon::RunningDeletesText();
        asking = false;
    }
    const QString by = holder && !holder->isEmpty() ? "(" + *holder + ")" : QString("(a delete, say)");
    return "The database " + g.DisplayConnectionString + " is locked by another connection " + by + ", which did not let go within "
           + QString::number(sys::lockWaitMs() / 1000.0) + " s";
}

void SayOnce(const QString& line)
{
    static QSet<QString> said;
    if (said.contains(line))
        return;
    said.insert(line);
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

bool DatabaseWaitGivenUp() { return sqlite::gaveUpWaiting() || serverGaveUp(); }

void DatabaseWaitSpent()
{
    if (waitOnceFlag())
        serverGaveUp() = true;
}

} // namespace mdlDataAccess
