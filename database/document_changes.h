#pragma once
// Notices of changes to stored documents made by this program, for the windows that show what
// they read earlier (the Find window's entries): each change procedure of the layer tells once
// it has committed. Changes made by other workstations are not told; a window meets those when
// it writes (a stale Change is refused) or reads again.

#include "database/mass_update.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace mdlDataAccess {

class DocumentChanges : public QObject {
    Q_OBJECT
public:
    // The program's one notice board.
    static DocumentChanges& instance();

Q_SIGNALS:
    // The document's Images row or its index entries were changed or deleted.
    void documentChanged(qint32 imageNumber);
    // A mass update replaced values of one Info column in every row (UpdateFields' pairs, in order).
    void fieldReplaced(const QString& fieldName, const QList<mdlDataAccess::ValuePair>& pairs);

private:
    DocumentChanges() = default;
};

// Tells that the document's rows changed (after the change was committed).
void NoteDocumentChanged(qint32 imageNumber);

} // namespace mdlDataAccess
