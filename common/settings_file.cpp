// The routines callers use to read and write settings files: the profile rules for local names,
// the line parser for network names, the whole-file rewrite under the file's lock, and what the
// user is told when a file cannot serve.

#include "common/settings_file.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_cache.h"
#include "common/settings_parse.h"
#include "common/trace.h"
#include "platform/sys/paths.h"
#include "platform/door/no_foreign_links.h"
#include "platform/door/safe_file.h"

#include <QFileInfo>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <utility>

namespace mdlCommon {
namespace {

using namespace settings;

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

void refuseLineBreaks(const QString& value)
{
    if (value.contains('\r') || value.contains('\n'))
        throw RunError(rt::InvalidCall, "A settings value cannot hold a line break");
}

// The local settings file holds passwords and the job's status: its user's alone.
bool isLocalSettings(const QString& path)
{
    return !g.IniFile.isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(sys::nativePath(g.IniFile)).absoluteFilePath();
}

// Makes sure the file exists (empty when new); the folder must exist.
void createIfAbsent(const QString& path)
{
    // A link of another user leads nowhere new: its lock is refused with the reason.
    if (QFileInfo::exists(path) || !sys::foreignLinkRefusal(path).isEmpty())
        return;
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw RunError(rt::PathNotFound);
    const sys::OpenedFile made = sys::openNoForeignLinks(path, O_WRONLY | O_CREAT, isLocalSettings(path) ? 0600 : 0666);
    if (made.refused)
        throw RunError(rt::PermissionDenied, made.error);
    if (!made.ok())
        throw RunError(rt::PermissionDenied);
}

// A file after a write: its copy's bytes with one change, or bytes of its own.
struct Rewrite {
    std::optional<Splice> splice;
    QByteArray whole;
    bool unchanged(const Copy& c) const { return !splice && whole == c.bytes; }
};

// The file after a write, from its copy, in the file's own text form (its code and line ends);
// `holds` cleared when the file's code cannot hold what is written.
using Merge = std::function<Rewrite(const Copy&, bool& holds)>;

// Replaces the file with its copy's bytes changed, written from them piece by piece (a file of
// megabytes then costs no buffer of its size): as sys::replaceFile does with whole bytes.
bool replaceSpliced(const QString& path, const QByteArray& bytes, const Splice& s, QString* error)
{
    sys::TempSibling tmp(path);
    if (isLocalSettings(path))
        tmp.makePrivate();
    const bool ok = tmp.ok() && tmp.write(QByteArray::fromRawData(bytes.constData(), s.at)) && tmp.write(s.with)
        && tmp.write(QByteArray::fromRawData(bytes.constData() + s.end, bytes.size() - s.end))
        && tmp.commit(sys::TempSibling::FolderFlush::No);
    if (!ok)
        *error = tmp.error();
    return ok;
}

// Reads, merges and replaces the file under its lock; the copy in memory then holds what was
// written. Returns false when a file that is no settings file was told of already; throws when
// the file does not hold the merged text afterwards. `lockFailed`, when given, is set when the
// lock could not be taken (nothing is written then); `unusable` when the file is no settings file.
bool rewriteLocked(const QString& path, const QString& fileName, const Merge& merge, Procedure& p,
                   const QString& readStep, const QString& writeStep, bool* lockFailed = nullptr,
                   bool* unusable = nullptr, bool lockAlways = false)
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
    // The merge of the copy read here serves under the lock too while the copy stays the same.
    std::shared_ptr<const Copy> seen = r.copy;
    Rewrite after;
    bool holds = true;
    if (r.kind == Read::Ok) {
        after = merge(*r.copy, holds);
        if (after.unchanged(*r.copy) && !lockAlways) {
            keepSpare(std::move(after.whole));
            return true;
        }
    }
    createIfAbsent(path);
    sys::FileLock lock(path);
    if (!lock.locked()) {
        if (lockFailed)
            *lockFailed = true;
        throw RunError(rt::PathFileAccess, "Cannot lock " + path + ": " + lock.error());
    }
    // Under the lock no writer of this program changes the file: its copy, checked as every read
    // checks it, is what the merge starts from.
    r = load(path);
    if (r.kind == Read::Unusable) {
        if (unusable)
            *unusable = true;
        return tellUnusable(path, fileName, r.reason);
    }
    if (r.kind != Read::Ok)
        throw RunError(rt::PermissionDenied);
    if (r.copy != seen) {
        holds = true;
        after = merge(*r.copy, holds);
    }
    if (after.unchanged(*r.copy)) {
        keepSpare(std::move(after.whole));
        return true;   // the file already says so: nothing is written (nor flushed)
    }
    p.step(writeStep);
    // A value the file cannot hold as it stands, or a file the readers would no longer take, is
    // not written.
    if (!holds)
        throw RunError(rt::InvalidCall, fileName + " cannot hold the value in its code");
    const qsizetype size = after.splice ? r.copy->bytes.size() - (after.splice->end - after.splice->at)
                                              + after.splice->with.size()
                                        : after.whole.size();
    if (size > kSettingsFileLimit)
        throw RunError(rt::PathFileAccess, fileName + " would be larger than " + QString::number(kSettingsFileLimit >> 20) + " MB");
    if (sys::isReadOnly(path))
        throw RunError(rt::PermissionDenied, fileName + " is read only");
    QString error;
    if (after.splice ? !replaceSpliced(path, r.copy->bytes, *after.splice, &error)
                     : !sys::replaceFile(path, after.whole, &error, isLocalSettings(path) ? sys::NewFile::Private : sys::NewFile::Default)) {
        forget(path);
        throw RunError(rt::PathFileAccess, error.isEmpty() ? RunError::standardDescription(rt::PathFileAccess) : error);
    }
    if (after.splice) {
        // The bytes read become the bytes written, changed where they lie.
        seen.reset();
        rememberSpliced(path, std::move(r.copy), *after.splice);
        return true;
    }
    rememberWritten(path, std::move(after.whole));
    // The bytes the file held before serve the next rewrite.
    seen.reset();
    recycle(std::move(r.copy));
    return true;
}

} // namespace

bool IsTrue(const QString& value) { return value == QLatin1String("True"); }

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

std::optional<QStringList> GetIniValues(const QString& fileName, const QString& section, const QStringList& keys, QString* why)
{
    const QString path = sys::nativePath(fileName);
    QMutexLocker guard(&cacheMutex());
    const Read r = load(path);
    if (r.kind == Read::Absent)
        return QStringList(keys.size(), QString());
    if (r.kind != Read::Ok) {
        if (why)
            *why = r.reason.isEmpty() ? QString("it cannot be read") : r.reason;
        return std::nullopt;
    }
    QStringList values;
    for (const QString& key : keys)
        values << (sys::isNetworkName(fileName) ? networkValue(*r.copy, section, key) : profileValue(*r.copy, section, key));
    return values;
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

QString ReadSettingsText(const QString& fileName, const QString& kind)
{
    const QString path = sys::nativePath(fileName);
    QMutexLocker guard(&cacheMutex());
    const Read r = load(path);
    switch (r.kind) {
    case Read::Ok:
        return r.copy->text();
    case Read::Unusable:
        throw RunError(rt::PathFileAccess, "The " + kind + " " + fileName + " cannot be read: " + r.reason + ".");
    case Read::Absent:
        throw RunError(rt::FileNotFound, "The " + kind + " " + fileName + " is not there.");
    case Read::Failed:
        break;
    }
    throw RunError(rt::PermissionDenied,
                   "The " + kind + " " + fileName + " cannot be read" + (r.reason.isEmpty() ? QString() : ": " + r.reason) + ".");
}

namespace {

// PutIni of one or more keys of a section in one rewrite of the file.
bool putKeys(Procedure& p, const QString& fileName, const QString& section, const QList<QPair<QString, QString>>& keys,
             bool guard, QString* failure = nullptr, bool lockAlways = false)
{
    bool written = false;
    p.run([&] {
        const QString path = sys::nativePath(fileName);
        if (guard) {
            if (!QFileInfo::exists(path))
                throw RunError(rt::FileNotFound);
            if (sys::isReadOnly(path)) {
                MsgBox("The " + fileName + " file is read only. Can't update '" + section + "/" + keys.value(0).first
                           + "'.",
                       ui::vbCritical | ui::vbOKOnly);
                return;
            }
        }
        for (const auto& [key, value] : keys)
            refuseLineBreaks(value);
        if (sys::isNetworkName(fileName)) {
            written = true;
            for (const auto& [key, value] : keys)
                written = WriteIniValue(fileName, section, key, value) && written;
            return;
        }
        // A write that fails is traced and returns false: the caller that must tell it (a job's
        // status, a reply) does. A lock that cannot be taken (a share mounted without locking,
        // say) is told once for each file while the program runs, and traced each time after:
        // nothing is written unguarded.
        bool lockFailed = false, unusable = false;
        try {
            written = rewriteLocked(
                path, fileName,
                [&](const Copy& c, bool& holds) {
                    // Only the keys' lines change: every other byte stays as read. A UTF-16 file's
                    // body is its text in UTF-8.
                    const bool transcoded = c.transcodes();
                    QByteArrayView in = transcoded ? QByteArrayView(c.transcoded) : QByteArrayView(c.bytes);
                    const qsizetype from = transcoded ? 0 : c.bodyStart;
                    // The last change is kept apart from the bytes it changes: one change of the
                    // file's own bytes is written from them, without a buffer of the new file.
                    std::optional<Splice> pending;
                    QByteArray out[2];
                    int written = -1;   // the buffer that holds the bytes after the changes made
                    const auto make = [&] {
                        const int next = written == 0 ? 1 : 0;
                        if (out[next].isNull())
                            out[next] = takeSpare(in.size());
                        applySplice(in, *std::exchange(pending, std::nullopt), out[next]);
                        written = next;
                        in = out[next];
                    };
                    for (const auto& [key, value] : keys) {
                        if (pending)
                            make();
                        pending = profileEdit(in, from, c.form, c.utf8, section, key, value, holds,
                                              written < 0 ? c.profile.get() : nullptr);
                    }
                    Rewrite after;
                    if (pending && written < 0 && !transcoded) {
                        after.splice = std::move(pending);
                        return after;
                    }
                    if (pending)
                        make();
                    if (written < 0) {
                        after.whole = c.bytes;
                        return after;
                    }
                    keepSpare(std::move(out[1 - written]));
                    after.whole = transcoded ? bytesOfBody(c.form, out[written]) : std::move(out[written]);
                    return after;
                },
                p, "Can't open " + fileName + " for reading", "Can't open " + fileName + " for writing", &lockFailed,
                &unusable, lockAlways);
        } catch (const RunError& e) {
            if (failure)
                *failure = e.description;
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

} // namespace

bool PutIni(const QString& fileName, const QString& section, const QString& key, const QString& value, bool guard,
            QString* failure)
{
    Procedure p("PutIni", {fileName, section, key, TraceValue(key, value)});
    return putKeys(p, fileName, section, {{key, value}}, guard, failure);
}

bool PutIniUnderLock(const QString& fileName, const QString& section, const QString& key, const QString& value, QString* failure)
{
    Procedure p("PutIni", {fileName, section, key, TraceValue(key, value)});
    return putKeys(p, fileName, section, {{key, value}}, false, failure, true);
}

bool PutIniKeys(const QString& fileName, const QString& section, const QList<QPair<QString, QString>>& keys)
{
    const QString first = keys.value(0).first;
    Procedure p("PutIni", {fileName, section, first, TraceValue(first, keys.value(0).second)});
    return putKeys(p, fileName, section, keys, false);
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

bool WriteIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    bool written = false;
    Procedure p("WriteIniValue", {fileName, section, key, TraceValue(key, value)});
    p.run([&] {
        p.step("Can't open " + fileName + " for reading");
        refuseLineBreaks(value);
        written = rewriteLocked(sys::nativePath(fileName), fileName,
                                [&](const Copy& c, bool& holds) {
                                    const QString merged = MergeIniText(c.text(), section, key, value);
                                    holds = codeHolds(&c.form, merged);
                                    return Rewrite {std::nullopt, encodeText(&c.form, merged)};
                                },
                                p,
                                "Can't open " + fileName + " for reading", "Can't open " + fileName + " for writing");
    });
    return written;
}

} // namespace mdlCommon
