// Copying and converting stored documents for the found-set runs.

#include "find/document_files.h"
#include "platform/image/image_document.h"
#include "platform/image/replace_document.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace find {
namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Where a path leads: the folder's canonical form (when the folder exists) and the name.
QString canonicalLocation(const QString& path)
{
    const QFileInfo info(sys::linkTarget(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + "/" + info.fileName();
}

// The one replace of stored documents, as these runs use it: `work` becomes `target` (created
// when missing) once it opens as a document of exactly `pages` pages.
bool replaceWith(const QString& work, const QString& target, int pages, QString* error)
{
    const img::ReplaceResult r = img::replaceDocument(work, target, pages);
    if (r.busy)
        setError(error, "The document " + target + " is in use.");
    else if (!r.ok())
        setError(error, r.status.text);
    return r.ok();
}

// Whether the folder `seen` is the folder `made` reached through another path (two mounts of one
// share, a share and the folder it exports): a file made in `made` under a name nobody else uses
// (one of this process's work names) is looked for in `seen`. Nothing when no file can be made.
// The marker is made and removed in the folder the door reached (never through another user's
// link).
std::optional<bool> sameFolderSeen(const QString& made, const QString& seen)
{
    const QString name = sys::workFilePrefix("folder") + sys::workFileSuffix();
    const sys::DoorFolder folder = sys::DoorFolder::open(made);
    if (!folder.openFile(name, O_CREAT | O_EXCL | O_WRONLY, 0600).ok())
        return std::nullopt;
    const QFileInfo there(seen + "/" + name);
    const bool found = there.exists() || there.isSymLink();
    folder.remove(name);
    return found;
}

} // namespace

bool SameFile(const QString& a, const QString& b)
{
    if (QFileInfo::exists(a) && QFileInfo::exists(b) && sys::sameFile(a, b))
        return true;
    if (canonicalLocation(a) == canonicalLocation(b))
        return true;
    // Device and inode differ between two mounts of one folder: a file of the same name in a
    // folder seen through both is the same file. The marker goes into the second's folder (the
    // target of a copy, which is written anyway), else into the first's; where neither takes
    // one, the answer above stands: they are two files.
    const QFileInfo first(sys::linkTarget(a)), second(sys::linkTarget(b));
    if (first.fileName() != second.fileName())
        return false;
    if (const std::optional<bool> seen = sameFolderSeen(second.absolutePath(), first.absolutePath()))
        return *seen;
    return sameFolderSeen(first.absolutePath(), second.absolutePath()).value_or(false);
}

int DocumentPages(const QString& path, QString* error)
{
    // A TIFF is counted by its directories, as the drawing helper reads them under a document's
    // limits, without decoding a page; other files are opened by the image engine.
    if (img::fileKindOfContent(path) == img::FileKind::Tiff) {
        img::Status counted;
        const int pages = img::documentPages(path, &counted);
        if (pages < 0)
            setError(error, counted.text);
        return pages;
    }
    img::ImageDocument doc;
    const img::Status opened = doc.open(path);
    if (!opened) {
        setError(error, opened.text);
        return -1;
    }
    return doc.pageCount();
}

bool FileThere(const QString& path) { return QFileInfo(path).isFile(); }

QString WithoutTrailingSeparator(QString folder)
{
    if (folder.size() > 1 && (folder.endsWith('\\') || folder.endsWith('/')))
        folder.chop(1);
    return folder;
}

bool RemoveFile(const QString& path, QString* error)
{
    QString name;
    const sys::Step gone = sys::DoorFolder::parentOf(path, &name).remove(name);
    if (!gone)
        setError(error, gone.error);
    return bool(gone);
}

KeptFile::KeptFile(QString path) : m_path(std::move(path))
{
    QString name;
    const sys::DoorFolder folder = sys::DoorFolder::parentOf(m_path, &name);
    if (!folder.ok()) {
        m_error = folder.error();
        return;
    }
    m_folder = folder;
    if (folder.look(name).kind != sys::Entry::File)
        return;
    m_there = true;
    // One of this process's work names: a file of any other name there is never touched.
    m_kept = sys::FileAside(folder, name, sys::workFilePrefix(name) + sys::workFileSuffix(), sys::FileAside::How::Linked);
}

KeptFile::~KeptFile() { Release(); }

void KeptFile::Release()
{
    if (!m_done)
        m_kept.remove();
    m_done = true;
}

void KeptFile::Restore()
{
    if (m_done)
        return;
    m_done = true;
    // A file that stood there and got no second name (a folder without hard links, a file this
    // user may not link) cannot be put back; it is not removed either, nor what replaced it.
    if (!m_there)
        m_folder.remove(m_path.mid(m_path.lastIndexOf('/') + 1));
    else
        m_kept.putBack();
}

bool CopyStoredDocument(const QString& source, const QString& target, QString* error)
{
    const int pages = DocumentPages(source, error);
    if (pages < 0)
        return false;
    return replaceWith(source, target, pages, error);
}

bool ConvertStoredDocument(const QString& source, const QString& target, QString* error)
{
    const int pages = DocumentPages(source, error);
    if (pages < 0)
        return false;
    // The engine writes the PDF into a scratch file of the temporary folder, which then goes
    // through the replace like every other new document file.
    // A work file of this process: what a killed conversion left goes with a later clean-up.
    const QString scratch = sys::newWorkFile(QDir::tempPath(), "convert.PDF");
    const img::Status converted = img::copyDocument(source, scratch);
    if (!converted) {
        RemoveFile(scratch);
        setError(error, converted.text);
        return false;
    }
    const bool replaced = replaceWith(scratch, target, pages, error);
    RemoveFile(scratch);
    return replaced;
}

} // namespace find
