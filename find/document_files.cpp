// Copying and converting stored documents for the found-set runs.

#include "find/document_files.h"
#include "platform/image/image_document.h"
#include "platform/image/replace_document.h"
#include "platform/sys/paths.h"
#include "platform/sys/safe_file.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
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

} // namespace

bool SameFile(const QString& a, const QString& b)
{
    if (QFileInfo::exists(a) && QFileInfo::exists(b))
        return sys::sameFile(a, b);
    return canonicalLocation(a) == canonicalLocation(b);
}

int DocumentPages(const QString& path, QString* error)
{
    // A TIFF is counted by its directories (libtiff reads and checks each one) without decoding a
    // page; other files are opened by the image engine.
    if (img::fileKindOfContent(path) == img::FileKind::Tiff) {
        QImageReader reader(path, "tiff");
        const int pages = reader.canRead() ? reader.imageCount() : 0;
        if (pages > 0)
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
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    setError(error, QString::fromLocal8Bit(std::strerror(errno)) + ": " + path);
    return false;
}

KeptFile::KeptFile(QString path) : m_path(std::move(path))
{
    if (!FileThere(m_path))
        return;
    const QString candidate = QFileInfo(m_path).absolutePath() + "/." + QFileInfo(m_path).fileName() + ".kept";
    ::unlink(QFile::encodeName(candidate).constData());
    if (::link(QFile::encodeName(m_path).constData(), QFile::encodeName(candidate).constData()) == 0)
        m_kept = candidate;
}

KeptFile::~KeptFile() { Release(); }

void KeptFile::Release()
{
    if (!m_done && !m_kept.isEmpty())
        RemoveFile(m_kept);
    m_done = true;
}

void KeptFile::Restore()
{
    if (m_done)
        return;
    m_done = true;
    if (m_kept.isEmpty())
        RemoveFile(m_path);
    else
        ::rename(QFile::encodeName(m_kept).constData(), QFile::encodeName(m_path).constData());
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
    const QString scratch = QDir::tempPath() + QString("/.quorva-convert-%1-%2.PDF")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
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
