#include "common/files.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "platform/image/replace_document.h"
#include "platform/sys/file_search.h"
#include "platform/sys/host.h"
#include "platform/sys/mounts.h"
#include "platform/sys/paths.h"
#include "platform/sys/volume.h"

#include <QFile>
#include <QFileInfo>

namespace mdlCommon {
namespace {

bool isDriveLetterPath(const QString& path)
{
    return path.size() >= 2 && path[1] == ':' && path[0].unicode() < 128 && path[0].isLetter();
}

RunError copyError(qint32 number, const QString& reason)
{
    QString text = RunError::standardDescription(number);
    if (!reason.isEmpty())
        text += " (" + reason + ")";
    return RunError(number, text);
}

} // namespace

bool FileExists(const QString& path, QString* matchList)
{
    bool result = false;
    Procedure p("FileExists", {path});
    p.run([&] {
        QString pattern = path;
        if (pattern.size() > 1 && (pattern.endsWith('\\') || pattern.endsWith('/')))
            pattern.chop(1);
        if (matchList)
            matchList->clear();
        const QStringList names = sys::findEntries(sys::nativePath(pattern));
        result = !names.isEmpty();
        if (matchList)
            *matchList = names.join('\t');
    });
    return result;
}

QString GetVolumeName(const QString& path)
{
    QString result;
    Procedure p("GetVolumeName", {path});
    p.run([&] {
        if (path.isEmpty() || sys::isNetworkName(path) || isDriveLetterPath(path))
            return;
        result = sys::volumeLabel(path);
    });
    return result;
}

QString RetrieveComputerName()
{
    QString result;
    Procedure p("RetrieveComputerName");
    p.run([&] { result = sys::computerName().trimmed(); });
    return result;
}

QString GetUncName(const QString& path)
{
    QString result = path;
    Procedure p("GetUncName", {path});
    p.run([&] {
        if (path.contains("\\\\") || sys::isNetworkName(path) || !path.startsWith('/'))
            return;
        if (const auto network = sys::networkForm(sys::resolvedPath(path), sys::currentMounts()))
            result = *network;
    });
    return result;
}

void KillFile(const QString& path)
{
    WriteTrace({"KillFile", path});
    if (path.isEmpty())
        return;
    const QString native = sys::nativePath(path);
    if (QFileInfo(native).isDir())
        return;
    QFile::remove(native);
}

bool FromTemp()
{
    bool result = false;
    Procedure p("FromTemp");
    p.run([&] {
        if (g.CurImagePath.compare(g.CurTempPath, Qt::CaseInsensitive) == 0) {
            result = true;
            return;
        }
        p.step("Copy " + g.CurTempPath + " to " + g.CurImagePath);
        const QString work = sys::nativePath(g.CurTempPath);
        if (!QFileInfo(work).isFile())
            throw copyError(rt::FileNotFound, {});
        if (!QFileInfo(work).isReadable())
            throw copyError(rt::PermissionDenied, {});
        const QString target = sys::nativePath(g.CurImagePath);
        if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
            throw copyError(rt::PathNotFound, {});
        const img::ReplaceResult replaced = img::replaceDocument(work, target);
        if (!replaced.ok())
            throw copyError(rt::PathFileAccess, replaced.status.text);
        result = true;
    });
    return result;
}

QString MapDrive(QString& path)
{
    QString result;
    Procedure p("MapDrive");
    p.run([&] {
        const QString map = g.DrvMap;
        if (!map.isEmpty() && isDriveLetterPath(path)) {
            for (qsizetype i = 0; i + 3 <= map.size(); i += 3) {
                if (map[i] == path[0]) {
                    path[0] = map[i + 2];
                    break;
                }
            }
        }
        result = path;
    });
    return result;
}

} // namespace mdlCommon
