// Removal of a stored document's files.

#include "database/document_files.h"
#include "database/images.h"
#include "database/records.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"

#include <QFile>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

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

DocumentFilesAside::DocumentFilesAside(const QString& folder, const QString& name)
{
    // A blank folder would make the names relative to wherever the program runs.
    if (folder.trimmed().isEmpty())
        return;
    if (!isDocumentFileName(name)) {
        m_complete = false;
        return;
    }
    const QString nativeFolder = sys::nativePath(folder);
    bool cleared = false;
    for (const QString& file : {name, GetNewName(name, "OR", false)}) {
        const QString path = sys::nativePath(GetPath(folder, file));
        WriteTrace({"KillFile", GetPath(folder, file)});
        if (!present(path))
            continue;
        // A folder under the name is none of the document's files; it stays.
        if (QFileInfo(path).isDir()) {
            m_complete = false;
            continue;
        }
        if (!cleared) {
            // Once for each folder in a process: a run that deletes many documents lists it once.
            static QSet<QString> folders;
            if (!folders.contains(nativeFolder)) {
                sys::removeLeftoverSiblings(nativeFolder);
                folders.insert(nativeFolder);
            }
            cleared = true;
        }
        const QString work = QFileInfo(path).absolutePath() + "/" + sys::workFilePrefix(file) + sys::workFileSuffix();
        if (QFile::rename(path, work))
            m_aside.push_back({path, work});
        else
            m_complete = false;
    }
}

DocumentFilesAside::~DocumentFilesAside() { putBack(); }

void DocumentFilesAside::remove()
{
    for (const Aside& file : m_aside)
        QFile::remove(file.work);
    m_aside.clear();
}

void DocumentFilesAside::putBack()
{
    // Nothing has come under the names meanwhile (the rows held them); should a file be there
    // anyway, it stays, and so does the work file (until this process has gone).
    for (const Aside& file : m_aside)
        QFile::rename(file.work, file.name);
    m_aside.clear();
}

} // namespace mdlCommon
