// Deleting a document whole: rows first, then files.

#include "find/found_set_documents.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/records.h"

namespace find {

bool DeleteDocument(qint32 imageNumber)
{
    using mdlDataAccess::dtvImage;
    QString folder, name;
    if (mdlDataAccess::ReadImage(imageNumber, true)) {
        folder = dtvImage.Path;
        name = mdlCommon::GetImageName(imageNumber, dtvImage.Type, QString("TR"));
        g.CurImageDir = folder;
        g.CurImageName = name;
        g.CurImagePath = mdlCommon::GetPath(folder, name);
    }
    // The rows go first: a document whose rows stay keeps its files.
    if (!mdlDataAccess::DeleteImageRows(imageNumber, true))
        return false;
    if (!folder.isEmpty() && !name.isEmpty()) {
        mdlCommon::KillFile(mdlCommon::GetPath(folder, name));
        mdlCommon::KillFile(mdlCommon::GetPath(folder, mdlCommon::GetNewName(name, "OR", false)));
    }
    return true;
}

} // namespace find
