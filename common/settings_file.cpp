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
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlCommon {
namespace {

constexpr qsizetype kProfileValueLimit = 8191;
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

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

// --- the copy of a file in memory ---

// What says that a file is still the one read: a rewrite through a sibling gives a new inode, a
// write in place a new size or time.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};
    bool operator==(const FileId& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileId idOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A file changed within this many seconds of its reading may change again within the same tick
// of the file system's clock (or of another machine's clock) without its times showing it: its
// copy is checked against the bytes on every read until it is older.
constexpr time_t kRacySeconds = 2;

enum class LineEnd { CrLf, Lf, Cr };

// The code of a file's text. A file that starts with a byte-order mark is in the code the mark
// names, where the rest reads in that code; every other file is Windows-1252.
enum class Code {
    Cp1252,
    Utf8,          // the UTF-8 mark, then UTF-8
    Cp1252Marked,  // the UTF-8 mark, then bytes that are no UTF-8: kept as they were
    Utf16Le,       // FF FE, then UTF-16 little-endian
    Utf16Be,       // FE FF, then UTF-16 big-endian
};

// One settings file as read: its bytes, its text, how it is stored, and its keys looked up once.
struct Copy {
    FileId id;
    bool trusted = false;    // its times are old enough for the id alone to vouch for the bytes
    QByteArray bytes;
    QString text;
    Code code = Code::Cp1252;
    LineEnd lineEnd = LineEnd::CrLf;
    std::unique_ptr<QHash<QString, QString>> profileKeys, networkKeys;
};

// UTF-16 of the given byte order after its mark; false when the bytes are no UTF-16 (an odd count,
// a surrogate without its partner).
bool decodeUtf16(QByteArrayView bytes, bool bigEndian, QString& text)
{
    if (bytes.size() % 2 != 0)
        return false;
    text.resize(bytes.size() / 2);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i, in += 2)
        out[i] = bigEndian ? char16_t(in[0] << 8 | in[1]) : char16_t(in[1] << 8 | in[0]);
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(out[i])) {
            if (i + 1 == n || !QChar::isLowSurrogate(out[i + 1]))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(out[i])) {
            return false;
        }
    }
    return true;
}

QByteArray encodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray bytes(2 + text.size() * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    *out++ = bigEndian ? 0xFE : 0xFF;
    *out++ = bigEndian ? 0xFF : 0xFE;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = (unsigned char)(bigEndian ? u >> 8 : u & 0xFF);
        *out++ = (unsigned char)(bigEndian ? u & 0xFF : u >> 8);
    }
    return bytes;
}

// How a file's text is stored: in the code its byte-order mark names (UTF-8, UTF-16 of either
// order), Windows-1252 otherwise (also where the bytes after a mark do not read in its code, so
// that a write keeps them as they were). Its line ends: LF or CR where the file ends its lines
// with that alone, CR LF otherwise (the format's own, also for a file that mixes them or has none).
void decodeInto(Copy& c)
{
    c.code = Code::Cp1252;
    const bool le = c.bytes.startsWith("\xFF\xFE"), be = c.bytes.startsWith("\xFE\xFF");
    if (c.bytes.startsWith(kUtf8Mark)) {
        const QByteArray rest = c.bytes.sliced(kUtf8Mark.size());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        c.text = utf8(rest);
        c.code = utf8.hasError() ? Code::Cp1252Marked : Code::Utf8;
        if (utf8.hasError())
            c.text = cp1252::decode(rest);
    } else if ((le || be) && decodeUtf16(QByteArrayView(c.bytes).sliced(2), be, c.text)) {
        c.code = be ? Code::Utf16Be : Code::Utf16Le;
    } else {
        c.text = cp1252::decode(c.bytes);
    }
    if (c.text.contains(QLatin1String("\r\n")) || (!c.text.contains('\n') && !c.text.contains('\r')))
        c.lineEnd = LineEnd::CrLf;
    else
        c.lineEnd = c.text.contains('\n') ? LineEnd::Lf : LineEnd::Cr;
}

// The bytes of a text (whose lines end with CR LF) stored as the file stores its text.
QByteArray encodeLike(const Copy* like, QString text)
{
    const LineEnd end = like ? like->lineEnd : LineEnd::CrLf;
    if (end != LineEnd::CrLf)
        text.replace(QLatin1String("\r\n"), end == LineEnd::Lf ? QLatin1String("\n") : QLatin1String("\r"));
    switch (like ? like->code : Code::Cp1252) {
    case Code::Utf8:
        return kUtf8Mark + text.toUtf8();
    case Code::Cp1252Marked:
        return kUtf8Mark + cp1252::encode(text);
    case Code::Utf16Le:
        return encodeUtf16(text, false);
    case Code::Utf16Be:
        return encodeUtf16(text, true);
    case Code::Cp1252:
        break;
    }
    return cp1252::encode(text);
}

// Whether the file's code holds every character of `text`.
bool codeHolds(const Copy* like, const QString& text)
{
    const Code code = like ? like->code : Code::Cp1252;
    if (code == Code::Cp1252 || code == Code::Cp1252Marked)
        return cp1252::decode(cp1252::encode(text)) == text;
    return true;
}

struct Read {
    enum Kind { Ok, Absent, Failed, Unusable } kind = Failed;
    QString reason;                        // Unusable: why the file is no settings file
    std::shared_ptr<const Copy> copy;      // Ok
};

QMutex& cacheMutex()
{
    static QMutex m;
    return m;
}

QHash<QString, std::shared_ptr<const Copy>>& cache()
{
    static QHash<QString, std::shared_ptr<const Copy>> files;
    static const bool resets = [] {
        addProcessStateReset([] {
            QMutexLocker lock(&cacheMutex());
            cache().clear();
        });
        return true;
    }();
    (void)resets;
    return files;
}

QString tooLarge() { return QString("it is larger than %1 MB").arg(kSettingsFileLimit >> 20); }

// Why a file of this kind is no settings file; "" when it may be one.
QString unusableReason(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_size > kSettingsFileLimit)
        return tooLarge();
    return {};
}

bool isRacy(const FileId& id)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return id.mtime.tv_sec > now.tv_sec - kRacySeconds || id.ctime.tv_sec > now.tv_sec - kRacySeconds;
}

void remember(const QString& path, std::shared_ptr<Copy> copy)
{
    if (cache().size() >= 64 && !cache().contains(path))
        cache().clear();   // a program uses a handful of settings files: this bounds the rest
    cache().insert(path, std::move(copy));
}

// The file's copy: from memory when the file is still the one read, else read afresh (one stat
// per call when nothing changed). `fresh` reads the bytes in any case (a writer under its lock).
// Called with the cache's mutex held.
Read load(const QString& path, bool fresh = false)
{
    Read r;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        r.kind = errno == ENOENT || errno == ENOTDIR ? Read::Absent : Read::Failed;
        cache().remove(path);
        return r;
    }
    r.reason = unusableReason(st);
    if (!r.reason.isEmpty()) {
        r.kind = Read::Unusable;
        cache().remove(path);
        return r;
    }
    const auto known = cache().constFind(path);
    if (!fresh && known != cache().cend() && (*known)->trusted && (*known)->id == idOf(st)) {
        r.kind = Read::Ok;
        r.copy = *known;
        return r;
    }
    // Opened without waiting (a FIFO put in the file's place meanwhile does not hold the run), then
    // checked again through the descriptor, and never read past the limit.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.kind = errno == ENOENT ? Read::Absent : Read::Failed;
        return r;
    }
    auto copy = std::make_shared<Copy>();
    bool ok = ::fstat(fd, &st) == 0;
    if (ok)
        r.reason = unusableReason(st);
    if (ok && r.reason.isEmpty()) {
        copy->bytes.resize(qsizetype(st.st_size));
        qsizetype have = 0;
        for (;;) {
            if (have == copy->bytes.size()) {
                if (have > kSettingsFileLimit)
                    break;
                copy->bytes.resize(std::min<qsizetype>(have * 2 + 4096, kSettingsFileLimit + 1));
            }
            const ssize_t n = ::read(fd, copy->bytes.data() + have, size_t(copy->bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        copy->bytes.truncate(have);
        if (have > kSettingsFileLimit)
            r.reason = tooLarge();
    }
    ::close(fd);
    if (!ok) {
        r.kind = Read::Failed;
        return r;
    }
    if (!r.reason.isEmpty()) {
        r.kind = Read::Unusable;
        cache().remove(path);
        return r;
    }
    copy->id = idOf(st);
    copy->trusted = !isRacy(copy->id);
    if (known != cache().cend() && (*known)->bytes == copy->bytes) {
        // The same bytes: the text and the keys already found serve on.
        auto same = std::const_pointer_cast<Copy>(*known);
        same->id = copy->id;
        same->trusted = copy->trusted;
        r.kind = Read::Ok;
        r.copy = same;
        return r;
    }
    decodeInto(*copy);
    remember(path, copy);
    r.kind = Read::Ok;
    r.copy = copy;
    return r;
}

// The files the user has been told of in this run: those that are no settings files, and those
// whose lock PutIni could not take.
enum class Told { Unusable, LockFailed };
QSet<QString>& told(Told what)
{
    static QSet<QString> files[2];
    static const bool resets = [] {
        addProcessStateReset([] {
            for (QSet<QString>& f : files)
                f.clear();
        });
        return true;
    }();
    (void)resets;
    return files[int(what)];
}

QString unusableText(const QString& fileName, const QString& reason)
{
    return "The settings file " + fileName + " cannot be read: " + reason + ".";
}

// Throws the failure of a file that is no settings file the first time in a run; after that it is
// only traced, and the caller goes on as with an absent file (returns false).
bool tellUnusable(const QString& path, const QString& fileName, const QString& reason)
{
    const QString text = unusableText(fileName, reason);
    if (!told(Told::Unusable).contains(path)) {
        told(Told::Unusable).insert(path);
        throw RunError(rt::PathFileAccess, text);
    }
    if (g.TraceOn && TraceOpen())
        WriteTraceText(text);
    return false;
}

// A write that failed, for the trace: its caller tells the user where that matters.
void traceFailure(const QString& fileName, const RunError& e)
{
    if (g.TraceOn && TraceOpen())
        WriteTraceText("PutIni: " + fileName + " was not written: " + e.description);
}

// --- lookups ---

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

QString lookupKey(const QString& section, const QString& key) { return section + QChar(0) + key; }

void firstWins(QHash<QString, QString>& keys, const QString& name, QStringView value)
{
    auto it = keys.find(name);
    if (it == keys.end())
        keys.insert(name, value.toString());
}

// Every key of the file by the profile rules (names trimmed, case folded; the first line of a key
// in a section of that name wins).
QHash<QString, QString> profileKeysOf(const QString& text)
{
    QHash<QString, QString> keys;
    bool inSection = false;
    QString section;
    for (const QStringView line : lineViews(text)) {
        const ProfileLine p = parseProfileLine(line);
        if (p.header) {
            inSection = true;
            section = p.name.toString().toCaseFolded();
            continue;
        }
        if (inSection && !p.name.isEmpty())
            firstWins(keys, lookupKey(section, p.name.toString().toCaseFolded()), p.value.left(kProfileValueLimit));
    }
    return keys;
}

// Every key of the file by the line parser's rules: a header is a line "[name]" whole, a key line
// starts with its name and "=", letter case ignored; the first matching line wins.
QHash<QString, QString> networkKeysOf(const QString& text)
{
    QHash<QString, QString> keys;
    bool inSection = false;
    QString section;
    for (const QStringView line : lineViews(text)) {
        if (line.startsWith(u'[')) {
            inSection = line.size() >= 2 && line.endsWith(u']');
            if (inSection)
                section = line.mid(1, line.size() - 2).toString().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inSection && eq >= 0)
            firstWins(keys, lookupKey(section, line.left(eq).toString().toLower()), line.mid(eq + 1));
    }
    return keys;
}

// The line parser's reading of one key by scanning (for a key name that itself holds "=").
QString networkScan(const QString& text, const QString& section, const QString& key)
{
    const QString header = "[" + section.toLower() + "]";
    const QString prefix = key.toLower() + "=";
    bool inSection = false;
    for (const QStringView line : lineViews(text)) {
        if (line.startsWith(u'[')) {
            inSection = line.size() == header.size() && line.toString().toLower() == header;
            continue;
        }
        if (inSection && line.size() >= prefix.size() && line.left(prefix.size()).toString().toLower() == prefix)
            return line.mid(prefix.size()).toString();
    }
    return {};
}

QString profileValue(const Copy& c, const QString& section, const QString& key)
{
    auto& copy = const_cast<Copy&>(c);   // the keys are found once, under the cache's mutex
    if (!copy.profileKeys)
        copy.profileKeys = std::make_unique<QHash<QString, QString>>(profileKeysOf(c.text));
    return copy.profileKeys->value(lookupKey(section.toCaseFolded(), key.toCaseFolded()));
}

QString networkValue(const Copy& c, const QString& section, const QString& key)
{
    if (key.contains('='))
        return networkScan(c.text, section, key);
    auto& copy = const_cast<Copy&>(c);
    if (!copy.networkKeys)
        copy.networkKeys = std::make_unique<QHash<QString, QString>>(networkKeysOf(c.text));
    return copy.networkKeys->value(lookupKey(section.toLower(), key.toLower()));
}

void refuseLineBreaks(const QString& value)
{
    if (value.contains('\r') || value.contains('\n'))
        throw RunError(rt::InvalidCall, "A settings value cannot hold a line break");
}

// Makes sure the file exists (empty when new); the folder must exist.
void createIfAbsent(const QString& path)
{
    // A link of another user leads nowhere new: its lock is refused with the reason.
    if (QFileInfo::exists(path) || !sys::foreignLinkRefusal(path).isEmpty())
        return;
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw RunError(rt::PathNotFound);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw RunError(rt::PermissionDenied);
}

QString profileMerge(const QString& text, const QString& section, const QString& key, const QString& value)
{
    QStringList lines = SettingsLines(text);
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

// Reads, merges and replaces the file under its lock, in the file's own text form (its code and
// line ends); the copy in memory then holds what was written. Returns false when a file that is
// no settings file was told of already; throws when the file does not hold the merged text
// afterwards. `lockFailed`, when given, is set when the lock could not be taken (nothing is
// written then); `unusable` when the file is no settings file.
bool rewriteLocked(const QString& path, const QString& fileName,
                   const std::function<QString(const QString&)>& merge, Procedure& p, const QString& readStep,
                   const QString& writeStep, bool* lockFailed = nullptr, bool* unusable = nullptr)
{
    p.step(readStep);
    QMutexLocker guard(&cacheMutex());
    // A file that already says so is left alone without taking its lock: a writer that changes it
    // meanwhile would have come after this one either way.
    Read r = load(path);
    if (r.kind == Read::Unusable) {
        if (unusable)
            *unusable = true;
        return tellUnusable(path, fileName, r.reason);
    }
    if (r.kind == Read::Ok && encodeLike(r.copy.get(), merge(r.copy->text)) == r.copy->bytes)
        return true;
    createIfAbsent(path);
    sys::FileLock lock(path);
    if (!lock.locked()) {
        if (lockFailed)
            *lockFailed = true;
        throw RunError(rt::PathFileAccess, "Cannot lock " + path + ": " + lock.error());
    }
    r = load(path, true);
    if (r.kind == Read::Unusable) {
        if (unusable)
            *unusable = true;
        return tellUnusable(path, fileName, r.reason);
    }
    if (r.kind != Read::Ok)
        throw RunError(rt::PermissionDenied);
    const QString merged = merge(r.copy->text);
    const QByteArray after = encodeLike(r.copy.get(), merged);
    if (after == r.copy->bytes)
        return true;   // the file already says so: nothing is written (nor flushed)
    p.step(writeStep);
    // A value the file cannot hold as it stands, or a file the readers would no longer take, is
    // not written.
    if (!codeHolds(r.copy.get(), merged))
        throw RunError(rt::InvalidCall, fileName + " cannot hold the value in its code");
    if (after.size() > kSettingsFileLimit)
        throw RunError(rt::PathFileAccess, fileName + " would be larger than " + QString::number(kSettingsFileLimit >> 20) + " MB");
    if (sys::isReadOnly(path))
        throw RunError(rt::PermissionDenied, fileName + " is read only");
    QString error;
    if (!sys::replaceFile(path, after, &error)) {
        cache().remove(path);
        throw RunError(rt::PathFileAccess, error.isEmpty() ? RunError::standardDescription(rt::PathFileAccess) : error);
    }
    // Still under the lock: the file is what was just written.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        auto copy = std::make_shared<Copy>();
        copy->bytes = after;
        copy->id = idOf(st);
        copy->trusted = !isRacy(copy->id);
        decodeInto(*copy);
        remember(path, copy);
    } else {
        cache().remove(path);
    }
    return true;
}

} // namespace

bool IsTrue(const QString& value) { return value == QLatin1String("True"); }

QStringList SettingsLines(const QString& text)
{
    QStringList lines;
    for (const QStringView line : lineViews(text))
        lines << line.toString();
    return lines;
}

QString GetIni(const QString& fileName, const QString& section, const QString& key)
{
    QString result;
    Procedure p("GetIni", {fileName, section, key});
    p.run([&] {
        if (sys::isNetworkName(fileName)) {
            result = ReadIniValue(fileName, section, key);
            return;
        }
        // A file that cannot be read reads as an absent one; a file that is no settings file is
        // told of.
        QMutexLocker guard(&cacheMutex());
        const Read r = load(fileName);
        if (r.kind == Read::Unusable)
            tellUnusable(fileName, fileName, r.reason);
        else if (r.kind == Read::Ok)
            result = profileValue(*r.copy, section, key);
    });
    return result;
}

bool SettingsFileReadable(const QString& fileName)
{
    const QString path = sys::nativePath(fileName);
    QMutexLocker guard(&cacheMutex());
    const Read r = load(path);
    if (r.kind != Read::Unusable)
        return true;
    if (!told(Told::Unusable).contains(path)) {
        told(Told::Unusable).insert(path);
        guard.unlock();
        MsgBox(unusableText(fileName, r.reason), ui::vbCritical | ui::vbOKOnly);
    }
    return false;
}

QString ReadSettingsText(const QString& fileName)
{
    const QString path = sys::nativePath(fileName);
    QMutexLocker guard(&cacheMutex());
    const Read r = load(path);
    switch (r.kind) {
    case Read::Ok:
        return r.copy->text;
    case Read::Unusable:
        throw RunError(rt::PathFileAccess, "The file " + fileName + " cannot be read: " + r.reason + ".");
    case Read::Absent:
        throw RunError(rt::FileNotFound, "Can't read " + fileName);
    case Read::Failed:
        break;
    }
    throw RunError(rt::PermissionDenied, "Can't read " + fileName);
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
        // A write that fails is traced and returns false: the caller that must tell it (a job's
        // status, a reply) does. A lock that cannot be taken (a share mounted without locking,
        // say) is told once for each file while the program runs, and traced each time after:
        // nothing is written unguarded.
        bool lockFailed = false, unusable = false;
        try {
            written = rewriteLocked(path, fileName,
                                    [&](const QString& old) { return profileMerge(old, section, key, value); }, p,
                                    "Can't open " + fileName + " for reading",
                                    "Can't open " + fileName + " for writing", &lockFailed, &unusable);
        } catch (const RunError& e) {
            if (unusable)
                throw;
            if (!lockFailed) {
                traceFailure(fileName, e);
                return;
            }
            p.step("The settings were not written");
            if (!told(Told::LockFailed).contains(path)) {
                told(Told::LockFailed).insert(path);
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
        QMutexLocker guard(&cacheMutex());
        Read r = load(path);
        if (r.kind == Read::Absent) {
            createIfAbsent(path);
            r = load(path);
        }
        if (r.kind == Read::Unusable) {
            tellUnusable(path, fileName, r.reason);
            return;
        }
        if (r.kind != Read::Ok)
            throw RunError(rt::PermissionDenied);
        result = networkValue(*r.copy, section, key);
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
    bool written = false;
    Procedure p("WriteIniValue", {fileName, section, key, TraceValue(key, value)});
    p.run([&] {
        p.step("Can't open " + fileName + " for reading");
        refuseLineBreaks(value);
        written = rewriteLocked(sys::nativePath(fileName), fileName,
                                [&](const QString& old) { return MergeIniText(old, section, key, value); }, p,
                                "Can't open " + fileName + " for reading", "Can't open " + fileName + " for writing");
    });
    return written;
}

} // namespace mdlCommon
