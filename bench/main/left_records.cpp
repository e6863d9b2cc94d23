/*
 * Prepares a database and its files as killed deletes would leave them, and runs a mount that can
 * be made to hang. WriteLeftRecords replaces the earlier records in one transaction, and for each
 * number brings the file to the place its kind calls for before it inserts the rows. The tables
 * change only at COMMIT, while files are moved, made and removed at once. StoppableShare keeps
 * bindfs as a child process and stops or continues it by signal. Records for folders on the share
 * have to be written while its server runs, as the file calls would otherwise wait on it.
 */
#include "bench/main/left_records.h"
#include "database/recovery/left_deletes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <memory>
#include <signal.h>
#include <sqlite3.h>

namespace bench {

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};

bool exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "start: %s: %s\n", sql, sqlite3_errmsg(db));
    return false;
}

} // namespace

bool WriteLeftRecords(const QString& database, const std::vector<LeftRecords>& sets)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(QFile::encodeName(database).constData(), &raw) != SQLITE_OK) {
        std::fprintf(stderr, "start: %s cannot be opened\n", qPrintable(database));
        // SQLite hands out a handle even when the open fails, and it has to be closed too.
        sqlite3_close(raw);
        return false;
    }
    const std::unique_ptr<sqlite3, CloseDb> db(raw);
    sqlite3_busy_timeout(raw, 30000);
    // IMMEDIATE takes the write lock here, waiting up to the 30 seconds set above, instead of at
    // the first change.
    if (!exec(raw, "BEGIN IMMEDIATE") || !exec(raw, "DELETE FROM [Set Aside] WHERE [Image #] >= 1000")
        || !exec(raw, "DELETE FROM [Images] WHERE [Image #] >= 1000"))
        return false;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
                            "VALUES (?, ?, ' ', '2014-05-01 08:00:00', 'G', '4')", -1, &row, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const auto& [folder, count, firstImage, kind] : sets)
    for (int i = 0; i < count; ++i) {
        const int image = firstImage + i;
        // The same token each time, so that a file left from the last run serves again.
        const QByteArray token = QString("BENCH%1").arg(image, 11, 10, QChar('0')).toLatin1();
        // Image 1000 gives TR001000.TIF, and its token is BENCH00000001000.
        const QString path = folder + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
        const QString aside = mdlDataAccess::detail::SetAsidePath(path, QString::fromLatin1(token));
        const bool committed = kind == LeftRecords::CommittedKept || kind == LeftRecords::CommittedGone;
        // The one name the file may have afterwards; empty means that neither may exist.
        const QString lies = kind == LeftRecords::BeforeRename ? path : kind == LeftRecords::CommittedGone ? QString() : aside;
        // A file under the wrong name is renamed to the right one, or removed if that is taken or
        // none is wanted. For SetAside, a file the last start put back under `path` moves to
        // `aside` again; for CommittedGone both names are cleared.
        for (const QString& other : {path, aside})
            if (other != lies && QFileInfo::exists(other) && !(lies.isEmpty() || QFileInfo::exists(lies) ? QFile::remove(other) : QFile::rename(other, lies))) {
                std::fprintf(stderr, "start: %s cannot be moved\n", qPrintable(other));
                return false;
            }
        if (!lies.isEmpty() && !QFileInfo::exists(lies)) {
            QFile file(lies);
            if (!file.open(QIODevice::WriteOnly) || file.write("a set-aside document") <= 0) {
                std::fprintf(stderr, "start: %s cannot be written\n", qPrintable(lies));
                return false;
            }
        }
        // A committed delete has no document row left, so only the other kinds get one.
        if (!committed) {
            const QByteArray f = folder.toUtf8();
            sqlite3_bind_int(row, 1, image);
            sqlite3_bind_text(row, 2, f.constData(), int(f.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(row) != SQLITE_DONE) {
                std::fprintf(stderr, "start: a document row cannot be written: %s\n", sqlite3_errmsg(raw));
                sqlite3_finalize(row);
                sqlite3_finalize(insert);
                return false;
            }
            sqlite3_reset(row);
        }
        const QByteArray p = path.toUtf8(), a = aside.toUtf8();
        sqlite3_bind_text(insert, 1, token.constData(), int(token.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, image);
        sqlite3_bind_text(insert, 3, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        // Committed is stored as -1 for true and 0 for false.
        sqlite3_bind_int(insert, 5, committed ? -1 : 0);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "start: a record cannot be written: %s\n", sqlite3_errmsg(raw));
            sqlite3_finalize(row);
            sqlite3_finalize(insert);
            return false;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(row);
    sqlite3_finalize(insert);
    return exec(raw, "COMMIT");
}

StoppableShare::StoppableShare(const QString& backing, const QString& mountPoint) : m_mountPoint(mountPoint)
{
    // With -f bindfs stays in the foreground, so the process id held here is that of the server
    // itself.
    m_server.start("bindfs", {"-f", backing, mountPoint});
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    // Waiting in steps of 20 ms also lets QProcess notice an early exit without an event loop. A
    // failed mount is not reported; callers ask mounted().
    while (!mounted() && m_server.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_server.waitForFinished(20);
}

StoppableShare::~StoppableShare()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // A stopped server could neither answer the unmount nor exit, so it has to run again first.
    resume();
    QProcess::execute("fusermount", {"-u", m_mountPoint});
    if (!m_server.waitForFinished(30000))
        m_server.kill();
}

bool StoppableShare::mounted() const
{
    QFile mounts("/proc/mounts");
    QString point = m_mountPoint;
    // The mount table lists the point without a trailing slash: "/tmp/x/share/" is looked up as "
    // /tmp/x/share fuse", which also matches types such as fuse.bindfs.
    while (point.size() > 1 && point.endsWith('/'))
        point.chop(1);
    return m_server.state() == QProcess::Running && mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(" " + point.toUtf8() + " fuse");
}

// The mount stays in place while its requests go unanswered, and mounted() remains true, since it
// reads only the mount table and the process state.
void StoppableShare::stop() { ::kill(pid_t(m_server.processId()), SIGSTOP); }

void StoppableShare::resume() { ::kill(pid_t(m_server.processId()), SIGCONT); }

} // namespace bench
