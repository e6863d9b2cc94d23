/*
 * Gives a test its own QUORVA folder and puts the environment back afterwards, and reads what the
 * system reports about locks and traced calls. The environment is shared by the whole process, so
 * installations that overlap must end in the reverse order of their making. The static helpers and
 * free functions need no installation.
 */
#include "tests/support/installation.h"
#include "common/process_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

Installation::Installation()
{
    resetProcessState();
    EXPECT_TRUE(m_dir.isValid());
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this flag
    // tells the destructor which to restore.
    m_hadQuorva = qEnvironmentVariableIsSet("QUORVA");
    m_oldQuorva = qgetenv("QUORVA");
    qputenv("QUORVA", root().toLocal8Bit());
}

Installation::~Installation()
{
    resetProcessState();
    if (m_hadQuorva)
        qputenv("QUORVA", m_oldQuorva);
    else
        qunsetenv("QUORVA");
}

QString Installation::root() const { return m_dir.path() + "/"; }

QString Installation::path(const QString& name) const { return root() + name; }

QString Installation::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString p = path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return p;
}

QByteArray Installation::readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Installation::kernelLockTable()
{
    QByteArray table = readFile("/proc/locks");
    // At most 50 further readings are made; if no two in a row agree, the last one is returned.
    for (int reading = 0; reading < 50; ++reading) {
        QByteArray again = readFile("/proc/locks");
        if (again == table)
            break;
        table = std::move(again);
    }
    return table;
}

bool TracerWorks()
{
    static const bool works = [] {
        if (QStandardPaths::findExecutable("strace").isEmpty())
            return false;
        // Finding the program is not enough, so a trial trace of `true` must also succeed. The
        // answer is kept for the rest of the process.
        QProcess p;
        p.start("strace", {"-f", "-o", "/dev/null", "true"});
        return p.waitForFinished(30'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return works;
}

QList<TracedCall> ReadTracedCalls(const QString& log)
{
    // name(first argument, "string"...: the first argument a folder's descriptor with its path
    // (-y), AT_FDCWD, another descriptor, or the string itself.
    static const QRegularExpression line(R"re(^(\w+)\((?:AT_FDCWD, |\d+<([^>]*)>, |\d+, )?(?:"([^"]*)")?)re");
    QList<TracedCall> calls;
    for (const QByteArray& text : Installation::readFile(log).split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
        if (!m.hasMatch())
            continue;
        const QString folder = m.captured(2), string = m.captured(3);
        // A descriptor may also stand for something without a path, such as "socket:[91]"; its
        // string is then kept as it is.
        const bool relative = folder.startsWith('/') && !string.isEmpty() && !string.startsWith('/');
        calls.push_back({m.captured(1), relative ? folder + (folder.endsWith('/') ? "" : "/") + string : string});
    }
    return calls;
}

QStringList TraceFileArguments(const QString& file) { return {"-P", file, "-P", QFileInfo(file).fileName()}; }
