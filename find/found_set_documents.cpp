// Deleting a document whole, or one of its entries.

#include "find/found_set_documents.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_changes.h"

namespace find {

bool DeleteDocument(qint32 imageNumber)
{
    return mdlDataAccess::DeleteDocument(imageNumber, true, true) != mdlDataAccess::DocumentDeletion::Failed;
}

mdlDataAccess::EntryDeletion DeleteIndexEntry(const mdlDataAccess::InfoRec& entry)
{
    using mdlDataAccess::dtvImage;
    // The document is gone already without its Images row. One that another job is deleting is
    // left to that delete: its transaction holds the document's rows, and the entry's deletion
    // would wait for it to the lock timeout.
    // One whose row names a foreign folder may lose an entry; its last refuses (DeleteEntry says why).
    if (const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(entry.ImageNo, true); !read && !read.foreignFolder())
        return read.beingDeleted() ? mdlDataAccess::EntryDeletion::BeingDeleted : mdlDataAccess::EntryDeletion::Gone;
    g.CurImageDir = dtvImage.Path;
    g.CurImageName = mdlCommon::GetImageName(entry.ImageNo, dtvImage.Type, QString("TR"));
    g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
    return mdlDataAccess::DeleteEntry(entry, true);
}

} // namespace find
