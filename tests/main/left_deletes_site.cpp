// The site of the tests of the main program's pass over the records of killed deletes.

#include "tests/main/left_deletes_site.h"

#include <QStatusBar>

#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace left_deletes_start {

// Helpers that put a test site into a given state and look at it from outside the pass under test.
// A pass runs as a child process of this same test binary, told its site and database through
// environment variables; its findings are read from standard error and its folder holds from the
// kernel's lock table. The database is held through a separate raw SQLite connection, so the
// program's own connection is not involved.
void serverStatement(const QString& statement)
{
    QProcess p;
    p.start("psql", {qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=postgres", "-Atqc", statement});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

QString statusText(mdiMain* frame)
{
    const QStatusBar* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && bar->isVisible() ? bar->currentMessage() : QString();
}

std::unique_ptr<QProcess> startPass(const StartSite& site, bool postgres, const QString& mount)
{
    auto pass = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVA_TEST_PASS_SITE", site.inst.root());
    env.insert("QUORVA_TEST_PASS_DATABASE", postgres ? g.OverrideConnection : g.DatabasePath);
    pass->setProcessEnvironment(env);
    // The child runs one disabled test of this binary, which an ordinary run leaves out.
    const QStringList args = {"--gtest_also_run_disabled_tests", "--gtest_filter=LeftDeletesPassChild.DISABLED_OnTheSiteNamed"};
    if (mount.isEmpty()) {
        pass->start(QCoreApplication::applicationFilePath(), args);
    } else {
        // The program's exit code is kept in rc across the unmount; 90 tells that bindfs failed
        // before the pass began.
        const QString script = "m=$1; shift; bindfs --multithreaded --enable-lock-forwarding \"$m\" \"$m\" || exit 90; \"$@\"; rc=$?; fusermount -u \"$m\"; exit $rc";
        // The second "sh" becomes $0 and the folder $1; after the shift, "$@" is the test program
        // with its arguments.
        pass->start("unshare", QStringList{"-m", "--propagation", "private", "sh", "-c", script, "sh", mount,
                                           QCoreApplication::applicationFilePath()} + args);
    }
    return pass;
}

QStringList saidBy(QProcess& pass)
{
    // Reading drains the buffer, so a second call on the same pass does not return these lines
    // again.
    return QString::fromLocal8Bit(pass.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
}

bool settlingHeld(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder + ".quorva~settling~lock").constData(), &st) != 0)
        return false;
    // The table names a file as major:minor:inode, the device in hex and the inode in decimal, as
    // in 08:01:1234.
    const QString file = QString::asprintf("%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), (unsigned long)st.st_ino);
    for (const QByteArray& line : Installation::kernelLockTable().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts);
        // An entry with "->" is a lock still waited for, which holds nothing.
        if (f.size() >= 8 && f[1] != "->" && f[5] == file)
            return true;
    }
    return false;
}

bool ended(QProcess& pass, int ms) { return pass.state() == QProcess::NotRunning || pass.waitForFinished(ms); }

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

QStringList committedInFolders(const StartSite& site, int count, int each)
{
    QStringList folders;
    for (int f = 0; f < count; ++f) {
        folders << site.inst.path(QString("F%1/").arg(f));
        QDir().mkpath(folders.back());
        // Image numbers never overlap between folders: with 40 each, F0 has 10 to 49 and F1 50 to
        // 89.
        site.killedDeletes(folders.back(), 10 + f * each, each, true);
    }
    return folders;
}

HeldDatabase::HeldDatabase()
{
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write.
    if (sqlite3_open(QFile::encodeName(g.DatabasePath).constData(), &m_db) == SQLITE_OK)
        m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Closing rolls back a transaction still open, so leaving the scope also frees the database.
HeldDatabase::~HeldDatabase() { sqlite3_close(m_db); }

// Call it once: a second ROLLBACK finds no transaction and fails the expectation.
void HeldDatabase::release() const { EXPECT_EQ(sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK); }

bool stopPass(QProcess& pass)
{
    const qint64 pid = pass.processId();
    return pass.state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0;
}

void importUnderTheNumberOf(const StartSite& site, const QString& kept)
{
    // The six digits after "~TR" are the number: "~TR000012" gives 12, and the file TR000012.TIF.
    const qint32 image = kept.mid(kept.indexOf("~TR") + 3, 6).toInt();
    QFile file(site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("imported") > 0);
    file.close();
    OpenConnection();
    {
        detail::WriteTransaction t;
        t.change("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) VALUES (?, ?, ' ', ?, 'G', '4')",
                 {image, TextValue(site.data), DateValue(QDateTime(QDate(2014, 5, 1), QTime(0, 0)))});
        t.commit();
    }
    CloseConnection();
}

const QRegularExpression kNoFileLeft(R"(^No file of a delete is in its folder any more; its records go \(image (\d+),)");

} // namespace left_deletes_start
