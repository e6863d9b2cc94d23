#include "platform/sys/work_file_owner.h"
#include "platform/sys/host.h"

#include <QFile>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace sys {

std::optional<qint64> g_clock;

namespace {

constexpr time_t kDay = 24 * 60 * 60;

QString computerPart()
{
    QString name = computerName().left(32);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '_')
            c = '_';
    return name.isEmpty() ? QStringLiteral("HOST") : name;
}

// The first eight hexadecimal digits of the id in the first of `files` that holds one.
QString idPart(std::initializer_list<const char*> files)
{
    for (const char* file : files) {
        QFile f(QString::fromLatin1(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString id = QString::fromLatin1(f.readLine(64)).trimmed().remove('-').toLower();
        id.truncate(8);
        if (id.size() == 8 && id.toULongLong(nullptr, 16) != 0)
            return id;
    }
    return {};
}

// The machine's id (made when the system was installed); the boot's id where there is none.
QString machinePart()
{
    const QString id = idPart({"/etc/machine-id", "/var/lib/dbus/machine-id", "/proc/sys/kernel/random/boot_id"});
    return id.isEmpty() ? QStringLiteral("0") : id;
}

const QString& bootPart()
{
    static const QString boot = idPart({"/proc/sys/kernel/random/boot_id"});
    return boot;
}

} // namespace

const Owner& thisMachine()
{
    static const Owner machine{computerPart(), machinePart(), 0, {}, {}};
    return machine;
}

namespace {

// When the process `pid` of this machine started, in clock ticks since the boot (the 22nd field
// of /proc/<pid>/stat); nothing when there is no such process or /proc does not say.
std::optional<qint64> startOf(qint64 pid)
{
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    text[n] = 0;
    // The command's name, in parentheses, may hold blanks and parentheses: the fields follow the last ")".
    const char* at = std::strrchr(text, ')');
    for (int field = 2; at && field < 22; ++field)
        at = std::strchr(at + 1, ' ');
    if (!at)
        return std::nullopt;
    char* end = nullptr;
    const long long ticks = std::strtoll(at + 1, &end, 10);
    if (end == at + 1 || ticks < 0)
        return std::nullopt;
    return ticks;
}

// This process as a work file's name or a lock file says it: its number, and where /proc tells
// its start, the boot and the start ("4711.3d1219c7.123456"). Read again in a forked child.
QString processPart()
{
    static QMutex mutex;
    static pid_t made = 0;
    static QString text;
    const QMutexLocker locker(&mutex);
    const pid_t pid = ::getpid();
    if (made != pid) {
        made = pid;
        text = QString::number(pid);
        const std::optional<qint64> start = startOf(pid);
        if (start && !bootPart().isEmpty())
            text += "." + bootPart() + "." + QString::number(*start);
    }
    return text;
}

} // namespace

QString ownerText() { return thisMachine().computer + "~" + thisMachine().machine + "~" + processPart(); }

namespace {

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A process's number, perhaps followed by its boot and start (processPart).
bool parseProcess(QStringView text, Owner& owner)
{
    const QList<QStringView> parts = text.split('.');
    if ((parts.size() != 1 && parts.size() != 3) || !allDigits(parts[0]) || parts[0].size() > 10)
        return false;
    owner.pid = parts[0].toLongLong();
    if (owner.pid <= 0 || owner.pid > INT_MAX)
        return false;
    if (parts.size() == 3) {
        bool hex = false;
        (void)parts[1].toULongLong(&hex, 16);
        if (parts[1].size() != 8 || !hex || !allDigits(parts[2]) || parts[2].size() > 18)
            return false;
        owner.boot = parts[1].toString().toLower();
        owner.start = parts[2].toLongLong();
    }
    return true;
}

} // namespace

// "<computer>~<machine>~<process>" at the start of `text`; `rest` gets what follows a "~" after
// it (without `rest`, the text must end there).
std::optional<Owner> parseOwner(QStringView text, QStringView* rest)
{
    const qsizetype first = text.indexOf('~');
    const qsizetype second = first < 0 ? -1 : text.indexOf('~', first + 1);
    if (first < 1 || second < first + 2)
        return std::nullopt;
    qsizetype end = text.indexOf('~', second + 1);
    if (end < 0) {
        if (rest)
            return std::nullopt;
        end = text.size();
    } else if (!rest) {
        return std::nullopt;
    }
    Owner owner;
    owner.computer = text.left(first).toString();
    owner.machine = text.mid(first + 1, second - first - 1).toString();
    if (!parseProcess(text.mid(second + 1, end - second - 1), owner) || owner.machine.size() > 32)
        return std::nullopt;
    if (rest)
        *rest = text.mid(end + 1);
    return owner;
}

bool untouchedForADay(const struct stat& st)
{
    const time_t now = g_clock ? time_t(*g_clock) : ::time(nullptr);
    return now - st.st_mtime >= kDay && now - st.st_ctime >= kDay;
}

namespace {

// The time of the boot in seconds since the epoch (/proc/stat's "btime"); 0 where it is not told.
qint64 bootTime()
{
    static const qint64 time = [] {
        QFile f(QStringLiteral("/proc/stat"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(0);
        for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong();
        return qint64(0);
    }();
    return time;
}

} // namespace

// Whether the owner, a process of this machine, is gone: its number is free, or another process
// has it now, one of another boot or started later. A number alone proves nothing: a process
// that took it over from the owner is no reason to remove anything, and no reason to keep it.
bool processGone(const Owner& owner, const struct stat& st)
{
    if (owner.start && !bootPart().isEmpty() && owner.boot != bootPart())
        return true;   // every process of another boot has ended
    const std::optional<qint64> live = startOf(owner.pid);
    if (!live)
        return ::kill(pid_t(owner.pid), 0) != 0 && errno == ESRCH;
    if (owner.start)
        return *live > *owner.start;
    // A name of before the start was recorded. Its maker started before the file was made, and so
    // before the file's entry last changed: a process started clearly after that is another.
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (bootTime() <= 0 || ticksPerSecond <= 0)
        return false;
    constexpr qint64 kClockSlack = 2;   // seconds: the boot's time is told in whole seconds
    return bootTime() + *live / ticksPerSecond > qint64(st.st_ctime) + kClockSlack;
}

bool ownerGone(const Owner& owner, const struct stat& st)
{
    const Owner& here = thisMachine();
    if (owner.computer == here.computer && owner.machine == here.machine)
        return processGone(owner, st);
    // Another machine's processes cannot be asked after: a file it still writes changes.
    return untouchedForADay(st);
}

} // namespace sys
