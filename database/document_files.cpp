// Removal of a stored document's files.

#include "database/document_files.h"
#include "database/images.h"
#include "database/records.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "platform/sys/paths.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace mdlCommon {

namespace {

// A document's own file name: TR or OR, the number's digits, .TIF or .PDF.
bool isDocumentFileName(const QString& name)
{
    static const QRegularExpression form(R"(^(TR|OR)\d{6,10}\.(TIF|PDF)$)");
    return form.match(name).hasMatch();
}

// Deletes one file of the document; false when it is there and stays.
bool removeDocumentFile(const QString& folder, const QString& name)
{
    if (!isDocumentFileName(name))
        return false;
    const QString path = GetPath(folder, name);
    KillFile(path);
    const QFileInfo info(sys::nativePath(path));
    return !info.exists() && !info.isSymLink();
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
    // A blank folder would make the names relative to wherever the program runs.
    if (folder.trimmed().isEmpty())
        return true;
    const bool document = removeDocumentFile(folder, name);
    return removeDocumentFile(folder, GetNewName(name, "OR", false)) && document;
}

} // namespace mdlCommon
