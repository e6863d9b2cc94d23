// Removal of a stored document's files.

#include "database/document_files.h"
#include "database/images.h"
#include "database/records.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"

#include <QRegularExpression>

namespace mdlCommon {

namespace {

// A document's own file name: TR or OR, the number's digits, .TIF or .PDF.
bool isDocumentFileName(const QString& name)
{
    static const QRegularExpression form(R"(^(TR|OR)\d{6,10}\.(TIF|PDF)$)");
    return form.match(name).hasMatch();
}

void removeDocumentFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isDocumentFileName(name))
        return;
    KillFile(GetPath(folder, name));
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
        removeDocumentFile(g.CurImageDir, g.CurImageName);
        removeDocumentFile(g.CurImageDir, GetNewName(g.CurImageName, "OR", false));
    });
}

} // namespace mdlCommon
