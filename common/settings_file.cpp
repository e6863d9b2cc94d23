#include "common/settings_file.h"
#include "common/cp1252.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/trace.h"
#include "platform/sys/paths.h"
#include "platform/sys/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mdlCommon {
namespace {

constexpr qsizetype kProfileValueLimit = 8191;

// Lines of a text whose lines end with CR LF, CR or LF, as views into the text; one pass.
QList<QStringView> lineViews(const QString& text)
{
    QList<QStringView> lines;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c != '\r' && c != '\n')
            continue;
        lines << QStringView(p + start, i - start);
        if (c == '\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << QStringView(p + start, n - start);
    return lines;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    for (const QStringView line : lineViews(text))
        lines << line.toString();
    return lines;
}

// The same text with every line ended by CR LF; one pass.
QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (const QStringView line : lineViews(text)) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}

// The whole file, read with the system's calls: a program reads its settings files some ninety
// times a run, and QFile's opening costs more than the reading.
QString readText(const QString& path, bool* ok)
{
    *ok = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {   // a folder, or the read failed
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    *ok = true;
    return cp1252::decode(bytes);
}

void refuseLineBreaks(const QString& value)
{
    if (value.contains('\r') || value.contains('\n'))
        throw RunError(rt::InvalidCall, "A settings value cannot hold a line break");
}

// Makes sure the file exists (empty when new); the folder must exist.
void createIfAbsent(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw RunError(rt::PathNotFound);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw RunError(rt::PermissionDenied);
}

// --- profile rules (names that are not network names) ---

struct ProfileLine {
    bool header = false;
    QStringView name;    // section name of a header, key name of a key line
    QStringView value;
};

ProfileLine parseProfileLine(QStringView line)
{
    ProfileLine p;
    const QStringView t = line.trimmed();
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        p.header = true;
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return p;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return p;
    p.name = line.left(eq).trimmed();
    QStringView v = line.mid(eq + 1).trimmed();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    p.value = v;
    return p;
}

QString profileRead(const QString& path, const QString& section, const QString& key)
{
    bool ok = false;
    const QString text = readText(path, &ok);
    bool inSection = false;
    for (const QStringView line : lineViews(text)) {
        const ProfileLine p = parseProfileLine(line);
        if (p.header) {
            inSection = p.name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && !p.name.isEmpty() && p.name.compare(key, Qt::CaseInsensitive) == 0)
            return p.value.left(kProfileValueLimit).toString();
    }
    return {};
}

QString profileMerge(const QString& text, const QString& section, const QString& key, const QString& value)
{
    QStringList lines = splitLines(text);
    const QString keyLine = key + "=" + value;
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ProfileLine p = parseProfileLine(lines[i]);
        if (p.header && p.name.compare(section, Qt::CaseInsensitive) == 0) {
            header = i;
            break;
        }
    }
    if (header < 0) {
        lines << "[" + section + "]" << keyLine;
    } else {
        qsizetype lastContent = header;
        qsizetype i = header + 1;
        for (; i < lines.size(); ++i) {
            const ProfileLine p = parseProfileLine(lines[i]);
            if (p.header)
                break;
            if (!p.name.isEmpty() && p.name.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = keyLine;
                return lines.join("\r\n") + "\r\n";
            }
            if (!lines[i].trimmed().isEmpty())
                lastContent = i;
        }
        lines.insert(lastContent + 1, keyLine);
    }
    return lines.join("\r\n") + "\r\n";
}

// Reads, merges and replaces the file under its lock; throws when the file does not hold the
// merged text afterwards. `lockFailed`, when given, is set when the lock could not be taken
// (nothing is written then).
void rewriteLocked(const QString& path, const std::function<QString(const QString&)>& merge, Procedure& p,
                   const QString& readStep, const QString& writeStep, bool* lockFailed = nullptr)
{
    p.step(readStep);
    // A file that already says so is left alone without taking its lock: a writer that changes it
    // meanwhile would have come after this one either way.
    bool read = false;
    const QString current = readText(path, &read);
    if (read && merge(current) == current)
        return;
    createIfAbsent(path);
    sys::FileLock lock(path);
    if (!lock.locked()) {
        if (lockFailed)
            *lockFailed = true;
        throw RunError(rt::PathFileAccess, "Cannot lock " + path + ": " + lock.error());
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RunError(rt::PermissionDenied);
    const QByteArray before = f.readAll();
    f.close();
    const QByteArray after = cp1252::encode(merge(cp1252::decode(before)));
    if (after == before)
        return;   // the file already says so: nothing is written (nor flushed)
    p.step(writeStep);
    if (sys::isReadOnly(path))
        throw RunError(rt::PermissionDenied, path + " is read only");
    QString error;
    if (!sys::replaceFile(path, after, &error))
        throw RunError(rt::PathFileAccess, error.isEmpty() ? RunError::standardDescription(rt::PathFileAccess) : error);
}

// The files whose failed lock PutIni has told the user of.
QSet<QString>& lockFailuresTold()
{
    static QSet<QString> told;
    static const bool resets = [] {
        addProcessStateReset([] { lockFailuresTold().clear(); });
        return true;
    }();
    (void)resets;
    return told;
}

} // namespace

bool IsTrue(const QString& value) { return value == QLatin1String("True"); }

QString GetIni(const QString& fileName, const QString& section, const QString& key)
{
    QString result;
    Procedure p("GetIni", {fileName, section, key});
    p.run([&] {
        if (sys::isNetworkName(fileName))
            result = ReadIniValue(fileName, section, key);
        else
            result = profileRead(fileName, section, key);
    });
    return result;
}

bool PutIni(const QString& fileName, const QString& section, const QString& key, const QString& value, bool guard)
{
    bool written = false;
    Procedure p("PutIni", {fileName, section, key, TraceValue(key, value)});
    p.run([&] {
        const QString path = sys::nativePath(fileName);
        if (guard) {
            if (!QFileInfo::exists(path))
                throw RunError(rt::FileNotFound);
            if (sys::isReadOnly(path)) {
                MsgBox("The " + fileName + " file is read only. Can't update '" + section + "/" + key + "'.",
                       ui::vbCritical | ui::vbOKOnly);
                return;
            }
        }
        refuseLineBreaks(value);
        if (sys::isNetworkName(fileName)) {
            written = WriteIniValue(fileName, section, key, value);
            return;
        }
        // Every failure is told. A lock that cannot be taken (a share mounted without locking,
        // say) is told once for each file while the program runs, and traced each time after:
        // nothing is written unguarded.
        bool lockFailed = false;
        try {
            rewriteLocked(path, [&](const QString& old) { return profileMerge(old, section, key, value); }, p,
                          "Can't open " + fileName + " for reading", "Can't open " + fileName + " for writing",
                          &lockFailed);
            written = true;
        } catch (const RunError& e) {
            if (!lockFailed)
                throw;
            p.step("The settings were not written");
            if (!lockFailuresTold().contains(path)) {
                lockFailuresTold().insert(path);
                throw;
            }
            if (g.TraceOn && TraceOpen())
                WriteTraceText("PutIni: " + e.description);
        }
    });
    return written;
}

QString ReadIniValue(const QString& fileName, const QString& section, const QString& key)
{
    QString result;
    Procedure p("ReadIniValue", {fileName, section, key});
    p.run([&] {
        p.step("Can't open " + fileName + " for reading");
        const QString path = sys::nativePath(fileName);
        createIfAbsent(path);
        bool ok = false;
        const QString text = readText(path, &ok);
        if (!ok)
            throw RunError(rt::PermissionDenied);
        const QString header = "[" + section.toLower() + "]";
        const QString prefix = key.toLower() + "=";
        bool inSection = false;
        for (const QStringView line : lineViews(text)) {
            // Only the part of a line that is compared is lower-cased.
            if (line.startsWith(u'[')) {
                inSection = line.size() == header.size() && line.toString().toLower() == header;
                continue;
            }
            if (inSection && line.size() >= prefix.size() && line.left(prefix.size()).toString().toLower() == prefix) {
                result = line.mid(prefix.size()).toString();
                return;
            }
        }
    });
    return result;
}

QString MergeIniText(const QString& fileText, const QString& section, const QString& key, const QString& value)
{
    const QString header = "\r\n[" + section.toLower() + "]\r";
    const QString keyPattern = "\n" + key.toLower() + "=";
    QString w = "\r\n" + withCrLf(fileText);
    const QString lower = w.toLower();
    const qsizetype p = lower.indexOf(header);
    if (p >= 0) {
        const qsizetype s = p + header.size();              // the LF that ends the header line
        qsizetype n = lower.indexOf("\n[", s);
        if (n < 0)
            n = w.size();
        const qsizetype k = lower.indexOf(keyPattern, p);
        if (k >= 0 && k < n) {
            qsizetype e = w.indexOf('\r', k);
            if (e < 0)
                e = w.size();
            w = w.left(k + 1) + key + "=" + value + w.mid(e);
        } else {
            w = w.left(s + 1) + key + "=" + value + "\r\n" + w.mid(s + 1);
        }
    } else {
        w += "\r\n\r\n[" + section + "]\r\n" + key + "=" + value;
    }
    // Drop the CR added in front; no more than one blank line in a row; no control characters
    // at either end. One pass each.
    const QLatin1String threeEnds("\r\n\r\n\r\n");
    QString out;
    out.reserve(w.size() + 2);
    for (qsizetype i = 1; i < w.size();) {
        const qsizetype run = w.indexOf(threeEnds, i);
        if (run < 0) {
            out += QStringView(w).mid(i);
            break;
        }
        out += QStringView(w).mid(i, run - i);
        out += QLatin1String("\r\n\r\n");
        i = run;
        while (i + 1 < w.size() && w[i] == u'\r' && w[i + 1] == u'\n')
            i += 2;
    }
    qsizetype first = 0;
    qsizetype last = out.size();
    while (last > 0 && out[last - 1].unicode() <= 13)
        --last;
    while (first < last && out[first].unicode() <= 13)
        ++first;
    return out.mid(first, last - first) + "\r\n";
}

bool WriteIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    Procedure p("WriteIniValue", {fileName, section, key, TraceValue(key, value)});
    return p.run([&] {
        p.step("Can't open " + fileName + " for reading");
        refuseLineBreaks(value);
        rewriteLocked(sys::nativePath(fileName),
                      [&](const QString& old) { return MergeIniText(old, section, key, value); }, p,
                      "Can't open " + fileName + " for reading", "Can't open " + fileName + " for writing");
    });
}

} // namespace mdlCommon
