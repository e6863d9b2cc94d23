// Removal of a stored document's files.

#include "database/document_files.h"
#include "database/images.h"
#include "database/records.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/run_error.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "platform/sys/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/sys/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace mdlCommon {

namespace {

// A document's own file name: TR or OR, the number's digits, .TIF or .PDF.
bool isDocumentFileName(const QString& name)
{
    static const QRegularExpression form(R"(^(TR|OR)\d{6,10}\.(TIF|PDF)$)");
    return form.match(name).hasMatch();
}

// Whether a file (or a link) stands under the path.
bool present(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    return info.exists() || info.isSymLink();
}

} // namespace

void DeleteFile(qint32 imageNumber)
{
    Procedure p("DeleteFile", {imageNumber});
    p.run([&] {
        if (!mdlDataAccess::ReadImage(imageNumber, true))
            return;
        g.CurImageDir = mdlDataAccess::dtvImage.Path;
        g.CurImageName = GetImageName(imageNumber, mdlDataAccess::dtvImage.Type, QString("TR"));
        g.CurImagePath = GetPath(g.CurImageDir, g.CurImageName);
        // Missing, busy or read-only files are passed over.
        RemoveDocumentFiles(g.CurImageDir, g.CurImageName);
    });
}

bool RemoveDocumentFiles(const QString& folder, const QString& name)
{
    DocumentFilesAside files(folder, name);
    files.remove();
    return files.complete();
}

namespace {

// The shared connection, opened for a settling and closed again afterwards when it was closed.
class SettlingConnection {
public:
    SettlingConnection() : m_wasOpen(mdlDataAccess::ConnectionOpen())
    {
        if (!m_wasOpen)
            mdlDataAccess::OpenConnection();
    }
    ~SettlingConnection()
    {
        if (!m_wasOpen)
            mdlDataAccess::CloseConnection();
    }
    SettlingConnection(const SettlingConnection&) = delete;
    SettlingConnection& operator=(const SettlingConnection&) = delete;
    bool open() const { return mdlDataAccess::ConnectionOpen(); }

private:
    bool m_wasOpen;
};

// Whether two folder paths are one folder: the same text once cleaned, or one existing folder
// however each reaches it.
bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b) || sys::sameFile(a, b);
}

// Whether the Images row of `number` (read within the caller's transaction) names the file
// `fileName` (its document file or original copy) in the folder `dir`: the row's folder as stored
// (as the delete took it, without the drive map) and the name its type gives.
bool rowNamesFile(qint32 number, const QString& dir, const QString& fileName)
{
    QSqlQuery q = mdlDataAccess::RunQuery("SELECT [Path], [Type] FROM [Images] WHERE [Image #] = ?", {number});
    if (!q.next())
        return false;
    const QString name = GetImageName(number, mdlDataAccess::TextOf(q.value(1)), QString("TR"));
    const QString path = sys::nativePath(GetPath(mdlDataAccess::TextOf(q.value(0)), name));
    return name.mid(2) == fileName.mid(2) && sameFolder(QFileInfo(path).absolutePath(), dir);
}

} // namespace

void ResolveLeftDeletes(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return;
    const std::vector<sys::KeptWorkFile> files = sys::keptWorkFilesLeft(QDir::cleanPath(sys::nativePath(folder)));
    if (files.empty())
        return;
    const SettlingConnection connection;
    if (!connection.open())
        return;
    for (const sys::KeptWorkFile& left : files) {
        if (!isDocumentFileName(left.fileName))
            continue;
        const QString dir = left.path.left(left.path.lastIndexOf('/') + 1);
        bool isNumber = false;
        const qint32 number = left.fileName.mid(2, left.fileName.indexOf('.') - 2).toInt(&isNumber);
        if (!isNumber)
            continue;   // no document has such a number: the file is nobody's to settle
        try {
            // As a delete takes them: the row, then the document's lock.
            mdlDataAccess::detail::WriteTransaction t;
            t.change("UPDATE [Images] SET [Image #] = [Image #] WHERE [Image #] = ?", {number});
            // Only the row that names this very file (folder, number and type) owns it: a number
            // stored anew after a committed delete, as another type or in another folder, does not.
            const bool owned = rowNamesFile(number, dir, left.fileName);
            const sys::DocumentLock lock(dir + "TR" + left.fileName.mid(2));
            if (!lock.locked() || !sys::keptWorkFileLeft(left.path))
                continue;
            if (owned)
                sys::renameToNewName(left.path, dir + left.fileName);
            else
                QFile::remove(left.path);
            t.commit();
        } catch (const RunError&) {
            return;   // the database is not to be had now: the files wait for a later call
        }
    }
}

void ResolveLeftDeletesInStoredFolders(const QString& dataFolder)
{
    ResolveLeftDeletes(dataFolder);
    if (!sys::readingDue("stored folders"))
        return;
    const SettlingConnection connection;
    if (!connection.open())
        return;
    QStringList folders;
    try {
        // One query, however many documents: a site files them in a few folders (one a month).
        QSqlQuery q = mdlDataAccess::RunQuery("SELECT DISTINCT [Path] FROM [Images]");
        while (q.next())
            folders.push_back(mdlDataAccess::TextOf(q.value(0)));
    } catch (const RunError&) {
        return;   // the folders wait for a later reading
    }
    for (const QString& folder : folders)
        ResolveLeftDeletes(folder);
}

DocumentFilesAside::DocumentFilesAside(const QString& folder, const QString& name, Names names)
{
    // A blank folder would make the names relative to wherever the program runs.
    if (folder.trimmed().isEmpty())
        return;
    if (!isDocumentFileName(name)) {
        m_complete = false;
        return;
    }
    const QString nativeFolder = sys::nativePath(folder);
    const QString original = GetNewName(name, "OR", false);
    // Present files only: a document whose files (or folder) are gone already has nothing to take.
    QStringList files;
    for (const QString& file : {name, original}) {
        const QString path = sys::nativePath(GetPath(folder, file));
        WriteTrace({"KillFile", GetPath(folder, file)});
        if (!present(path))
            continue;
        // A folder under the name is none of the document's files; it stays.
        if (QFileInfo(path).isDir()) {
            m_complete = false;
            m_why = "'" + GetPath(folder, file) + "' is a folder";
            return;
        }
        files.push_back(path);
    }
    if (files.isEmpty())
        return;
    // A writer that holds the document (a viewer saving it, a rescan, an append) puts its new pages
    // under the name when it is done: the files are taken only from under the document's lock,
    // held until they are gone or back.
    m_lock = std::make_unique<sys::DocumentLock>(sys::nativePath(GetPath(folder, name)));
    if (!m_lock->locked()) {
        m_complete = false;
        m_why = m_lock->busy() ? QString("it is being changed by another user or window") : m_lock->error();
        m_lock.reset();
        return;
    }
    // Once for each folder in a process: a run that deletes many documents lists it once.
    static QSet<QString> folders;
    if (!folders.contains(nativeFolder)) {
        sys::removeLeftoverSiblings(nativeFolder);
        folders.insert(nativeFolder);
    }
    // The original copy goes first: a process killed between the two leaves the document file
    // under its name.
    std::reverse(files.begin(), files.end());
    for (const QString& path : files) {
        const QString work =
            names == Kept ? sys::newWorkFile(QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), sys::keptWorkFileTag())
                          : QFileInfo(path).absolutePath() + "/" + sys::workFilePrefix(QFileInfo(path).fileName()) +
                                sys::workFileSuffix();
        if (!sys::renameToNewName(path, work)) {
            m_complete = false;
            m_why = "'" + path + "' cannot be taken away";
            putBack();
            return;
        }
        m_aside.push_back({path, work});
    }
}

DocumentFilesAside::~DocumentFilesAside() { putBack(); }

void DocumentFilesAside::remove()
{
    for (const Aside& file : m_aside)
        if (!QFile::remove(file.work))
            m_complete = false;
    m_aside.clear();
    m_lock.reset();
}

void DocumentFilesAside::putBack()
{
    // Nothing has come under the names meanwhile (the rows held them); should a file be there
    // anyway, it stays, and so does the work file (until this process has gone).
    for (const Aside& file : m_aside)
        QFile::rename(file.work, file.name);
    m_aside.clear();
    m_lock.reset();
}

} // namespace mdlCommon
