// The program/data version check and the upgrade hand-off through the server folder.

#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/trusted_owner.h"
#include "common/version.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "main/startup.h"
#include "platform/door/door_folder.h"
#include "platform/door/no_foreign_links.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/trusted_program.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>
#include <sys/stat.h>

namespace mdlQuorva {
namespace {

// A function-local static is built on first use, so a handler can be set at any moment, even
// during static initialisation.
std::function<void()>& endHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The folder of the server settings file: the hand-off folder.
QString handOffFolder()
{
    // Either kind of slash may end the folder. The last one is kept, so a file name can be
    // appended directly; a path with no slash gives -1 for both searches and so an empty folder.
    const qsizetype cut = std::max(g.ServerIniFile.lastIndexOf('\\'), g.ServerIniFile.lastIndexOf('/'));
    return g.ServerIniFile.left(cut + 1);
}

// The integer division drops the last four digits of the version number, so versions that differ
// only in their revision have the same release.
qint32 releaseOf(const QString& version) { return mdlCommon::VersionToNumber(version) / 10000; }

// Copies one published file or folder over its namesake in the hand-off folder; a file is
// written to a temporary sibling first, so a workstation starting it never sees half of it.
void publish(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    // A folder is merged into its namesake: entries are copied over one by one, subfolders by
    // recursion, and nothing that exists only in the target is removed. Hidden entries are not
    // listed by this filter and so are not copied.
    if (source.isDir()) {
        sys::DoorFolder::make(to);
        QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            publish(it.filePath(), to + "/" + it.fileName());
        }
        return;
    }
    QString why;
    // The source is read whole before the sibling is created, so an unreadable source throws while
    // the published file is still untouched.
    const std::optional<QByteArray> bytes = sys::readNoForeignLinks(from, &why);
    if (!bytes)
        throw RunError(rt::FileNotFound, "File not found: " + from + " (" + why + ")");
    sys::TempSibling out(to);
    struct stat st {};   // the copy has the mode of the program it copies

    // The mask keeps the permission bits and drops the file type. Without the mode a copied
    // program could lose its execute permission. If stat fails, the sibling keeps the mode it was
    // created with.
    if (::stat(QFile::encodeName(from).constData(), &st) == 0)
        out.setMode(st.st_mode & 07777);
    if (!out.ok() || !out.write(*bytes))
        throw RunError(rt::PathFileAccess, out.error());
    // Until this succeeds the old file stays under its name; a throw above leaves the other
    // workstations with the previous version.
    if (!out.commit())
        throw RunError(rt::PathFileAccess, out.error());
}

// One row per file name, which is why RecordPublishedSha256 deletes before it inserts. 64
// characters hold a SHA-256 in hexadecimal: 32 bytes, two digits each.
const char* kPublishedTable = "CREATE TABLE IF NOT EXISTS [Published] ([File Name] VARCHAR(64) NOT NULL PRIMARY KEY, "
                              "[Sha256] VARCHAR(64) NOT NULL)";

// Opens the shared connection and leaves it open for the query that follows; closing it is left to
// the callers further up, recordUpgradeProgram and DifferentServerVersion.
void ensurePublishedTable()
{
    mdlDataAccess::OpenConnection();
    QSqlDatabase db = mdlDataAccess::SharedConnection();
    QSqlQuery q(db);
    if (!q.exec(mdlDataAccess::RenderSql(kPublishedTable)))
        throw mdlDataAccess::DbError(q.lastError());
}

// Records the upgrade program of that name in the hand-off folder, so that the other workstations
// start only this one; nothing when the folder has none.
void recordUpgradeProgram(const QString& folder, const QString& name)
{
    const QString path = sys::nativePath(folder) + name;
    if (!QFileInfo(path).isFile())
        return;
    // If the file cannot be read, "" is recorded, and DifferentServerVersion treats that like no
    // record at all: the program is not started.
    RecordPublishedSha256(name, FileSha256(path));
    mdlDataAccess::CloseConnection();
}

} // namespace

// An empty function removes the handler, and EndProgram then simply exits.
void SetEndProgramHandler(std::function<void()> handler) { endHandler() = std::move(handler); }

// The database connection is ended first, before any handler runs. A handler that returns still
// leads to std::exit, so one that wants the process to go on has to throw. std::exit does not
// destroy the callers' local objects, so nothing may depend on their destructors here.
void EndProgram()
{
    mdlDataAccess::EndConnection();
    if (endHandler())
        endHandler()();
    std::exit(0);
}

QString ReleaseText(const QString& version)
{
    // The five characters cut off are the last dot and the four revision digits.
    return mdlCommon::IsVersionText(version) ? version.left(version.size() - 5) : QString();
}

// The order matters to DifferentServerVersion: it takes the first and the last entry as the
// upgrade programs and lets only the first be absent. A version text of another form leaves the
// first name as plain "QVUg".
QStringList PublishedFiles(const QString& programVersion)
{
    return {"QVUg" + ReleaseText(programVersion), "quorva", "rorizu", "qvaipf", "help", "QVAUpgrade"};
}

// An empty file still has a hash, so "" can only mean that the file was not read. The digits are
// lower case and are compared exactly, so both sides of a comparison should come from here.
QString FileSha256(const QString& path)
{
    const std::optional<QByteArray> bytes = sys::readNoForeignLinks(path);
    if (!bytes)
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
}

QString PublishedSha256(const QString& fileName)
{
    // Creating the table first makes a database that has never published anything answer ""
    // instead of failing on a missing table.
    ensurePublishedTable();
    QSqlQuery q = mdlDataAccess::RunQuery("SELECT [Sha256] FROM [Published] WHERE [File Name] = ?", {fileName});
    return q.next() ? q.value(0).toString() : QString();
}

void RecordPublishedSha256(const QString& fileName, const QString& sha256)
{
    // Delete and insert together replace an earlier fingerprint; the insert alone would break the
    // primary key when the same name is published again.
    ensurePublishedTable();
    mdlDataAccess::RunChange("DELETE FROM [Published] WHERE [File Name] = ?", {fileName});
    mdlDataAccess::RunChange("INSERT INTO [Published] ([File Name], [Sha256]) VALUES (?, ?)", {fileName, sha256});
}

// Works in one of two directions. Data as new as the program or newer leads to the upgrade program
// in the hand-off folder; older data is upgraded here and this program's files are published.
// GetInfo calls it only when the version numbers differ, and reads the outcome from
// dtvOptions.Version.
void DifferentServerVersion()
{
    using mdlDataAccess::dtvOptions;
    mdlCommon::Procedure p("DifferentServerVersion");
    p.run([&] {
        const QString folder = handOffFolder();
        // A version text under six characters, an empty one included, counts as the oldest data.
        // It is stored in dtvOptions too, so GetInfo's second comparison works with the same
        // value.
        if (dtvOptions.Version.size() < 6)
            dtvOptions.Version = "1.00.0000";
        const QString data = dtvOptions.Version;
        const QString dataRelease = ReleaseText(data);
        QString upgradeName = dataRelease.isEmpty() ? QString() : "QVUg" + dataRelease;

        if (mdlCommon::VersionToNumber(data) >= mdlCommon::VersionToNumber(g.ProgramVersion)) {
            QApplication::beep();
            const QString warning = "WARNING: This version of Quorva (" + g.ProgramVersion + ")\ris different than the server ("
                                    + data + ")!";
            // Within one release the revision upgrade is enough. With data 4.04.0000 and program
            // 4.03.0000 the releases differ, so the name stays QVUg4.04.
            if (releaseOf(data) == releaseOf(g.ProgramVersion))
                upgradeName = "QVAUpgrade";
            const QString upgradeProgram = folder + upgradeName;
            // Without an upgrade program the user is told and the program runs on, since GetInfo
            // accepts data that is newer. The name is tested first because the folder alone would
            // otherwise be looked up as the file.
            if (upgradeName.isEmpty() || !mdlCommon::FileExists(upgradeProgram)) {
                mdlCommon::MsgBox(warning + "\rCan't upgrade automatically!\rMissing file: '" + upgradeProgram + "'",
                                  ui::vbCritical | ui::vbOKOnly, "Bad Version");
                return;
            }
            const int answer = mdlCommon::MsgBox(warning + "\rHit 'Yes' to upgrade your computer,\r'No' to run without upgrading, or\r'Cancel' to end.",
                                                 ui::vbCritical | ui::vbYesNoCancel, "Bad Version");
            if (answer == ui::vbNo)
                return;
            if (answer == ui::vbCancel)
                EndProgram();
            // Only a program that nobody but root, the site's owner and this user could have
            // written is started, and only the one that the publishing workstation recorded. What
            // is checked is the descriptor the copy is made from; what runs is that copy, in a
            // folder of this user's own.
            const QString recorded = PublishedSha256(upgradeName);
            // PublishedSha256 left the connection open; it is closed here so that it is not held
            // while the messages below wait for the user or the upgrade program starts.
            mdlDataAccess::CloseConnection();
            QString refusal;
            const int fd = sys::openTrustedProgram(sys::nativePath(upgradeProgram), mdlCommon::TrustedOwner(), &refusal);
            if (fd < 0) {
                mdlCommon::MsgBox("The upgrade program " + upgradeProgram + " was not started: " + refusal
                                      + ".\rOnly a program that nobody but root, the owner the site names ([Info] "
                                        "UpgradeOwner) or this user could have changed is started.",
                                  ui::vbCritical | ui::vbOKOnly, "Can't Upgrade");
                return;
            }
            // The copy is made from the open descriptor, not from the path, so a file put in its
            // place after the check is not what gets copied. The descriptor stays this function's
            // to close.
            sys::PrivateProgramCopy copy(fd, upgradeName);
            ::close(fd);
            if (!copy.ok()) {
                mdlCommon::MsgBox("The upgrade program " + upgradeProgram + " could not be copied into a folder of this "
                                      "user's own to be checked there.\rIt was not started.",
                                  ui::vbCritical | ui::vbOKOnly, "Can't Upgrade");
                return;
            }
            // The hash is taken from the copy, the same file that start() runs. The test for an
            // empty record has to stay: FileSha256 gives "" for a copy it cannot read, and two
            // empty texts would compare equal.
            if (recorded.isEmpty() || recorded != FileSha256(copy.path())) {
                mdlCommon::MsgBox("The upgrade program " + upgradeProgram
                                      + " is not the one that was published with the new version.\rIt was not started.",
                                  ui::vbCritical | ui::vbOKOnly, "Can't Upgrade");
                return;
            }
            // Once the upgrade program has started, this one ends, so nothing below runs; a failed
            // start falls through to the question whether to go on without upgrading.
            if (copy.start(QFileInfo(sys::nativePath(upgradeProgram)).absolutePath()))
                EndProgram();
            if (mdlCommon::MsgBox("The upgrade program could not be run!\rHit 'OK' to run without upgrading\ror 'Cancel' to end.",
                                  ui::vbCritical | ui::vbOKCancel, "Can't Upgrade")
                == ui::vbCancel)
                EndProgram();
            return;
        }

        mdlCommon::WriteTraceText("DifferentServerVersion - Data/Prog version = " + data + " / " + g.ProgramVersion);
        // On failure dtvOptions.Version keeps the old value, and GetInfo then reports that the
        // data failed to upgrade and returns false.
        if (!mdlDataAccess::RevUp())
            return;
        // Set only after RevUp has succeeded, in memory first, then through the options and the
        // server settings file, so the new version is not announced for data that was not
        // upgraded.
        dtvOptions.Version = g.ProgramVersion;
        mdlDataAccess::UpdateOptions(false, true);
        mdlCommon::PutIni(g.ServerIniFile, "Info", "Version", g.ProgramVersion);
        const QStringList files = PublishedFiles(g.ProgramVersion);
        // cleanPath drops a trailing slash, so "/srv/q/" and "/srv/q" compare equal; the hand-off
        // folder always comes with one unless it is empty.
        const QString here = QDir::cleanPath(QFileInfo(sys::nativePath(g.AppPath)).absoluteFilePath());
        const QString there = QDir::cleanPath(QFileInfo(sys::nativePath(folder)).absoluteFilePath());
        // Either match, by network name or by local path, means that the program runs from the
        // hand-off folder itself. Publishing would then copy the files over themselves.
        if (mdlCommon::GetUncName(folder).compare(mdlCommon::GetUncName(g.AppPath), Qt::CaseInsensitive) == 0
            || here.compare(there, Qt::CaseInsensitive) == 0) {
            // Nothing to copy: the upgrade programs there are the ones this workstation trusts.
            recordUpgradeProgram(folder, files.front());
            recordUpgradeProgram(folder, files.back());
            return;
        }
        p.step("Copying programs and help files to the server directory");
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString from = sys::nativePath(mdlCommon::GetPath(g.AppPath, files[i]));
            // Only the release upgrade may be missing. For the other entries publish throws, which
            // ends the loop, so the files after it are neither copied nor recorded.
            if (i > 0 || QFileInfo::exists(from))
                publish(from, sys::nativePath(folder) + files[i]);
            // A release upgrade that is not in the program folder but already waits in the
            // hand-off folder is recorded as it stands there.
            if (i == 0 || i == files.size() - 1)
                recordUpgradeProgram(folder, files[i]);
        }
        p.step("");
    });
}

} // namespace mdlQuorva
