// Deleting a document whole, or one of its entries: rows first, then files.

#include "find/found_set_documents.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_changes.h"

namespace find {

namespace {

struct DocumentFile {
    QString folder, name;   // empty without an Images row
};

// The document's file as its Images row names it, made the current document.
DocumentFile documentFile(qint32 imageNumber)
{
    using mdlDataAccess::dtvImage;
    if (!mdlDataAccess::ReadImage(imageNumber, true))
        return {};
    g.CurImageDir = dtvImage.Path;
    g.CurImageName = mdlCommon::GetImageName(imageNumber, dtvImage.Type, QString("TR"));
    g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
    return {g.CurImageDir, g.CurImageName};
}

// The file and its original copy.
void killFiles(const DocumentFile& file)
{
    if (file.folder.isEmpty() || file.name.isEmpty())
        return;
    mdlCommon::KillFile(mdlCommon::GetPath(file.folder, file.name));
    mdlCommon::KillFile(mdlCommon::GetPath(file.folder, mdlCommon::GetNewName(file.name, "OR", false)));
}

} // namespace

bool DeleteDocument(qint32 imageNumber)
{
    const DocumentFile file = documentFile(imageNumber);
    // The rows go first: a document whose rows stay keeps its files.
    if (!mdlDataAccess::DeleteImageRows(imageNumber, true))
        return false;
    killFiles(file);
    return true;
}

mdlDataAccess::EntryDeletion DeleteIndexEntry(const mdlDataAccess::InfoRec& entry)
{
    const DocumentFile file = documentFile(entry.ImageNo);
    if (file.name.isEmpty())
        return mdlDataAccess::EntryDeletion::Gone;   // the document is gone already
    const mdlDataAccess::EntryDeletion done = mdlDataAccess::DeleteEntry(entry, true);
    if (done == mdlDataAccess::EntryDeletion::Document)
        killFiles(file);
    return done;
}

} // namespace find
