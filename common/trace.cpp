#include "common/trace.h"
#include "common/cp1252.h"
#include "common/process_state.h"
#include "common/run_error.h"

#include <QFile>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace mdlCommon {
namespace {

constexpr int kZone = 14;

QFile& traceFile()
{
    static QFile f;
    return f;
}

// A worker thread (the main program's pass over the records of killed deletes) writes lines too.
std::mutex& traceMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

bool OpenTrace(const QString& path)
{
    const std::lock_guard lock(traceMutex());
    QFile& f = traceFile();
    if (f.isOpen())
        f.close();
    if (path.isEmpty())
        return false;
    // The name comes from a command line: a symbolic link there is not followed, and a new file
    // is readable by its owner only.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!f.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void CloseTrace()
{
    const std::lock_guard lock(traceMutex());
    if (traceFile().isOpen())
        traceFile().close();
}

bool TraceOpen()
{
    const std::lock_guard lock(traceMutex());
    return traceFile().isOpen();
}

void AppendTraceItem(QString& line, const QString& item)
{
    // the next zone strictly after the current position, so items never run together
    const qsizetype next = (line.size() / kZone + 1) * kZone;
    line += QString(next - line.size(), ' ');
    line += item;
}

QString TraceLine(std::initializer_list<TraceItem> items)
{
    QString line;
    bool first = true;
    for (const TraceItem& item : items) {
        if (first)
            line = item.text();
        else
            AppendTraceItem(line, item.text());
        first = false;
    }
    return line;
}

void WriteTraceText(const QString& line)
{
    if (!g.TraceOn)
        return;
    const std::lock_guard lock(traceMutex());
    QFile& f = traceFile();
    if (!f.isOpen())
        throw RunError(rt::BadFileNumber);
    f.write(cp1252::encode(line) + "\r\n");
    f.flush();
}

void WriteTrace(std::initializer_list<TraceItem> items)
{
    if (!g.TraceOn)
        return;
    WriteTraceText(TraceLine(items));
}

QString TraceValue(const QString& key, const QString& value)
{
    if (key.contains("password", Qt::CaseInsensitive))
        return value.isEmpty() ? value : QString("******");
    return value;
}

} // namespace mdlCommon
