// The notice board of document changes.

#include "database/document_changes.h"

namespace mdlDataAccess {

DocumentChanges& DocumentChanges::instance()
{
    static DocumentChanges board;
    return board;
}

void NoteDocumentChanged(qint32 imageNumber) { Q_EMIT DocumentChanges::instance().documentChanged(imageNumber); }

} // namespace mdlDataAccess
