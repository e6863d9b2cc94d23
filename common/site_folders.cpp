// The site's document folders, and whether a row's folder is one of them.

#include "common/site_folders.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>

namespace mdlCommon {
namespace {

// Whether a backslash ends a folder's name where the file steps take the folder: in one written
// with backslashes alone, or in a network name (sys::nativePath makes them slashes). Elsewhere it
// is part of a name: the files of "/share/DATA\" are "DATA\TR....TIF" in /share.
bool backslashSeparates(const QString& folder) { return !folder.contains('/') || sys::isNetworkName(folder); }

// The folder's text as compared: through the drive map `driveMap`, without trailing separators
// ("/" alone stays the root).
QString comparable(QString folder, const QString& driveMap)
{
    folder = MapDriveWith(std::move(folder), driveMap);
    const bool backslash = backslashSeparates(folder);
    while (folder.size() > 1 && (folder.back() == '/' || (backslash && folder.back() == '\\')))
        folder.chop(1);
    return folder;
}

// The folders the server settings list under kSiteFoldersSection, every key's value; `section`
// says whether the section is there at all.
QStringList listedFolders(bool* section = nullptr)
{
    QStringList folders;
    if (section)
        *section = false;
    if (g.ServerIniFile.isEmpty())
        return folders;
    QString text;
    try {
        text = ReadSettingsText(g.ServerIniFile);
    } catch (const RunError&) {
        return folders;   // no settings to read: nothing is listed
    }
    bool inSection = false;
    for (const QString& raw : SettingsLines(text)) {
        const QString line = raw.trimmed();
        if (line.startsWith('[')) {
            inSection = line.endsWith(']') && line.mid(1, line.size() - 2).trimmed().compare(
                                                  QLatin1String(kSiteFoldersSection), Qt::CaseInsensitive) == 0;
            if (inSection && section)
                *section = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals <= 0 || line.startsWith(';'))
            continue;
        const QString folder = line.mid(equals + 1).trimmed();
        if (!folder.isEmpty())
            folders << folder;
    }
    return folders;
}

// The data folders as configured, before the year and month are added.
QStringList dataFolders()
{
    QStringList folders;
    for (const QString& file : {g.IniFile, g.ServerIniFile}) {
        if (file.isEmpty())
            continue;
        const QString folder = GetIni(file, "Info", "DataDir");
        if (!folder.trimmed().isEmpty())
            folders << folder;
    }
    return folders;
}

// Both lead to one existing folder.
bool sameFolder(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(sys::nativePath(a)).constData(), &sa) != 0
        || ::stat(QFile::encodeName(sys::nativePath(b)).constData(), &sb) != 0)
        return false;
    return S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// `folder` (comparable) is `site`: the same text, or with `byFile`, the same folder on this machine.
bool isFolder(const QString& folder, const QString& site, bool byFile, const QString& driveMap)
{
    const QString wanted = comparable(site, driveMap);
    return !wanted.trimmed().isEmpty() && (folder == wanted || (byFile && sameFolder(folder, wanted)));
}

// The endings the year and month give a data folder that `folder` may carry: "", and "2014",
// "2014_05" or "_05" when the text ends so.
QStringList datedEndings(const QString& folder)
{
    static const QRegularExpression dated("(?:(\\d{4})(_\\d{2})?|(_\\d{2}))$");
    QStringList endings{QString()};
    const QRegularExpressionMatch m = dated.match(folder);
    if (!m.hasMatch())
        return endings;
    endings << m.captured(0);
    if (!m.captured(2).isEmpty())
        endings << m.captured(2);   // "_05" alone: the month without the year
    return endings;
}

// The key a folder is listed under: made of the folder itself, so that two workstations listing
// two folders at once never write the same key, and one folder listed twice writes one.
QString keyOf(const QString& folder)
{
    const QByteArray digest = QCryptographicHash::hash(comparable(folder, g.DrvMap).toUtf8(), QCryptographicHash::Sha1).toHex();
    return "Folder" + QString::fromLatin1(digest.left(12));
}

} // namespace

bool SiteFoldersListed()
{
    bool section = false;
    listedFolders(&section);
    return section;
}

bool SiteFoldersConfirmed()
{
    return SiteFoldersListed() && !IsTrue(GetIni(g.ServerIniFile, "Info", kSiteFoldersToConfirmKey));
}

bool ListSiteFolders(const QStringList& folders, bool confirmed)
{
    if (g.ServerIniFile.isEmpty())
        return false;
    // Said before the list is there: a list made without its user's word never ends the question.
    if (!confirmed && !PutIni(g.ServerIniFile, "Info", kSiteFoldersToConfirmKey, "True"))
        return false;
    QList<QPair<QString, QString>> keys;
    for (const QString& folder : dataFolders() + folders) {
        if (!folder.trimmed().isEmpty() && !folder.contains('\r') && !folder.contains('\n'))
            keys.append({keyOf(folder), folder});
    }
    // The section is there afterwards: with nothing to write, only when it was there already.
    if (keys.isEmpty() ? !SiteFoldersListed() : !PutIniKeys(g.ServerIniFile, kSiteFoldersSection, keys))
        return false;
    if (confirmed && IsTrue(GetIni(g.ServerIniFile, "Info", kSiteFoldersToConfirmKey)))
        return PutIni(g.ServerIniFile, "Info", kSiteFoldersToConfirmKey, "False");
    return true;
}

SiteFolderList::SiteFolderList(QStringList data, QStringList listed, QString driveMap)
    : m_data(std::move(data)), m_listed(std::move(listed)), m_driveMap(std::move(driveMap))
{
}

SiteFolderList SiteFolderList::now()
{
    QStringList data;
    if (!g.DataDir.trimmed().isEmpty())
        data << g.DataDir;
    data << dataFolders();
    return SiteFolderList(std::move(data), listedFolders(), g.DrvMap);
}

bool SiteFolderList::holds(const QString& folder) const
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString row = comparable(folder, m_driveMap);
    QStringList sites;
    const QStringList endings = datedEndings(row);
    for (const QString& one : m_data)
        for (const QString& ending : endings)
            sites << one + ending;
    sites << m_listed;
    // By text first: a folder is asked of its file system (which may be a share that does not
    // answer) only when no site folder is written as it is.
    for (const bool byFile : {false, true})
        for (const QString& site : sites)
            if (isFolder(row, site, byFile, m_driveMap))
                return true;
    return false;
}

namespace {

// A folder every workstation sharing these server settings takes for the site's: the server
// settings' data folder or one they list. This workstation's own data folder is not, as another
// one keeps its documents elsewhere.
bool sharedSiteFolder(const QString& folder)
{
    const QString serverData = GetIni(g.ServerIniFile, "Info", "DataDir");
    return SiteFolderList(serverData.trimmed().isEmpty() ? QStringList() : QStringList{serverData}, listedFolders(), g.DrvMap)
        .holds(folder);
}

} // namespace

bool IsSiteFolder(const QString& folder) { return SiteFolderList::now().holds(folder); }

QString ForeignFolderText(qint32 imageNumber, const QString& folder)
{
    const QString shown = folder.trimmed().isEmpty() ? QString("(none)") : folder;
    const QString file = g.ServerIniFile.isEmpty() ? QString("(none)") : g.ServerIniFile;
    const QString how = SiteFoldersConfirmed()
                            ? "; a folder the site keeps documents in is listed there as Name=folder"
                            : "; the site's folders are not listed yet: start Quorva on a workstation and confirm the folders "
                              "it shows";
    return "The folder " + shown + " of image " + QString::number(imageNumber)
           + " is not a folder this site keeps documents in (its data folder, or one listed under ["
           + QLatin1String(kSiteFoldersSection) + "] in the server settings file " + file + how + ")";
}

bool ListFolderBeforePlacing(const QString& folder, const QString& title)
{
    QString why;
    if (AddSiteFolder(folder, &why))
        return true;
    MsgBox("No document was stored in " + folder + ": " + why + ".", ui::vbCritical | ui::vbOKOnly, title);
    return false;
}

bool AddSiteFolder(const QString& folder, QString* why)
{
    if (folder.trimmed().isEmpty()) {
        if (why)
            *why = "no folder was given";
        return false;
    }
    if (g.ServerIniFile.isEmpty()) {
        // no other workstation to tell: this one's own folders are all there is
        if (IsSiteFolder(folder))
            return true;
        if (why)
            *why = "there is no server settings file to list it in";
        return false;
    }
    if (folder.contains('\r') || folder.contains('\n')) {
        if (why)
            *why = "a folder's name holds a line break";
        return false;
    }
    if (sharedSiteFolder(folder))
        return true;
    // A site whose list was never made gets it now, with its data folders beside the new one; its
    // user is still asked for the folders its rows name at the main program's next start.
    const bool written = SiteFoldersListed() ? PutIni(g.ServerIniFile, kSiteFoldersSection, keyOf(folder), folder)
                                             : ListSiteFolders({folder}, false);
    if (written && sharedSiteFolder(folder))
        return true;
    if (why)
        *why = "it could not be listed under [" + QLatin1String(kSiteFoldersSection) + "] in the server settings file "
               + g.ServerIniFile;
    return false;
}

} // namespace mdlCommon
