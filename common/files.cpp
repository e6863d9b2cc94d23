/*
 * Tests, labels, deletes and rewrites paths. Functions with a Procedure set their result
 * beforehand and fill it inside the body, so after a failure the caller still gets that first
 * value. MapDrive and MapDriveWith only edit the text of a path and never look at the disk.
 */
#include "common/files.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "platform/door/door_folder.h"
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
    // The length is tested before the characters are read, so an empty path is simply no match.
    // Only ASCII letters count.
    return path.size() >= 2 && path[1] == ':' && path[0].unicode() < 128 && path[0].isLetter();
}

} // namespace

bool FileExists(const QString& path, QStringList* matchList)
{
    bool result = false;
    Procedure p("FileExists", {path});
    p.run([&] {
        QString pattern = path;
        // "/data/" becomes "/data", but a lone "/" is kept, since dropping it would leave an empty
        // pattern.
        if (pattern.size() > 1 && (pattern.endsWith('\\') || pattern.endsWith('/')))
            pattern.chop(1);
        // Emptied before the search, so a search that throws leaves no names from an earlier call.
        if (matchList)
            matchList->clear();
        const QStringList names = sys::findEntries(sys::nativePath(pattern));
        result = !names.isEmpty();
        if (matchList)
            *matchList = names;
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
        // Without a network form the result stays the path as given, not its resolved form.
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
    // A folder is left alone, so only other entries reach removeFile.
    if (QFileInfo(native).isDir())
        return;
    sys::removeFile(native);
}

QString MapDrive(QString& path)
{
    QString result;
    Procedure p("MapDrive");
    p.run([&] {
        path = MapDriveWith(path, g.DrvMap);
        result = path;
    });
    return result;
}

QString MapDriveWith(QString path, const QString& map)
{
    if (!map.isEmpty() && isDriveLetterPath(path)) {
        // With the map "F=CG=D", the path "G:\Data" fails at 0, matches at 3 and takes the letter
        // at 5, giving "D:\Data". An incomplete last entry is not read.
        for (qsizetype i = 0; i + 3 <= map.size(); i += 3) {
            if (map[i] == path[0]) {
                path[0] = map[i + 2];
                // Stopping here keeps a letter from being mapped twice: with "F=CC=D", F would
                // otherwise become C and then D.
                break;
            }
        }
    }
    return path;
}

} // namespace mdlCommon
