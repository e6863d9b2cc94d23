// A stored document's file, looked up again in its Images row.

#include "database/document_place.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/recovery/left_deletes.h"
#include "database/records.h"
#include "database/sql.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/site_folders.h"

#include <QFileInfo>

#include <algorithm>

namespace mdlDataAccess {

// Looks a stored document up again in its Images row before a window acts on the file, and turns
// the outcome into a DocumentPlace or a plain yes or no. RecheckDocumentFile does the lookup,
// DocumentStillStored adds the box that fits each refusal, and CurrentDocumentStillStored first
// decides whether the caller's path is the current document at all. `path` is both input and
// output, and the shared current-document fields in `g` are rewritten only for a move.
DocumentPlace RecheckDocumentFile(qint32 imageNumber, QString& path, QString* refusal)
{
    // Stays Unknown when the lookup ends early, so that a row nobody could read is not taken for a
    // deleted document.
    DocumentPlace place = DocumentPlace::Unknown;
    DbProcedure p("RecheckDocumentFile", {imageNumber, path});
    p.run([&] {
        ImageRec row;
        bool failed = false;
        const ImageFound found = FindImage(imageNumber, row, false, &failed);
        // Has to come before the tests of `found`: a failed read must not be reported as a missing
        // row.
        if (failed)
            return;   // Unknown: the box has said why
        if (found == ImageFound::NoRow) {
            place = DocumentPlace::Deleted;
            return;
        }
        if (found == ImageFound::BeingDeleted) {
            place = DocumentPlace::BeingDeleted;
            return;
        }
        if (found == ImageFound::ForeignFolder) {
            place = DocumentPlace::ForeignFolder;
            if (refusal)
                *refusal = mdlCommon::ForeignFolderText(imageNumber, row.Path);
            return;
        }
        const QString name = mdlCommon::GetImageName(imageNumber, row.Type);
        const QString dir = mdlCommon::MapDrive(row.Path);
        const QString now = mdlCommon::GetPath(dir, name);
        // An exact comparison of the mapped paths, letter case included: a folder spelled
        // differently counts as Moved.
        place = now == path ? DocumentPlace::Same : DocumentPlace::Moved;
        if (place == DocumentPlace::Moved && imageNumber == g.CurImageNum) {
            g.CurImageDir = dir;
            g.CurImageName = name;
            g.CurImagePath = now;
        }
        path = now;
    });
    return place;
}

// Works on the path's text alone, so the file need not exist: "/a/b/x.tif" gives the folder
// "/a/b".
QString FileGoneText(const QString& path)
{
    // The folder says where it was looked for: a row stores the folder as the workstation that
    // stored the document reached it, which another workstation may mount elsewhere.
    return "This image file no longer exists!\rIt was looked for in the folder " + QFileInfo(path).path();
}

void TellDocumentBeingDeleted(qint32 imageNumber, const QString& title)
{
    mdlCommon::MsgBox(mdlCommon::BeingDeletedText(imageNumber) + ".", ui::vbExclamation | ui::vbOKOnly, title);
}

void TellDocumentDeleted(qint32 imageNumber, const QString& path, const QString& title)
{
    // Either kind of slash may come last: in "D:\img\a.tif" it is at 6, so the name starts at 7.
    // With no slash both searches give -1 and the whole text is the name.
    const QString name = path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
    mdlCommon::MsgBox("Document " + name + " (image number " + QString::number(imageNumber)
                          + ") was deleted by another workstation while it was open here. It is no longer stored.",
                      ui::vbExclamation | ui::vbOKOnly, title);
}

bool DocumentStillStored(qint32 imageNumber, QString& path, const QString& title)
{
    QString refusal;
    switch (RecheckDocumentFile(imageNumber, path, &refusal)) {
    case DocumentPlace::Same:
    case DocumentPlace::Moved:
        return true;
    case DocumentPlace::Deleted:
        TellDocumentDeleted(imageNumber, path, title);
        return false;
    case DocumentPlace::BeingDeleted:
        TellDocumentBeingDeleted(imageNumber, title);
        return false;
    case DocumentPlace::ForeignFolder:
        mdlCommon::MsgBox(refusal + ".", ui::vbExclamation | ui::vbOKOnly, title);
        return false;
    // No box here: the failed lookup has already shown the database box.
    case DocumentPlace::Unknown:
        break;
    }
    return false;
}

bool CurrentDocumentStillStored(QString& path, const QString& title)
{
    // True here means not checked: the path is not the current document's, and the caller deals
    // with it.
    if (g.CurImageNum <= 0 || g.CurImageName.isEmpty() || path.isEmpty() || path != g.CurImagePath
        || !path.endsWith(g.CurImageName))
        return true;
    // Windows that go through many documents set CurImagePath alone for each: the path is the
    // current document only when its name is that of CurImageNum.
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    const QString type = name.endsWith(".PDF", Qt::CaseInsensitive) ? "P" : "T";
    // The first two characters are left out because only the tail is compared, in any letter case.
    if (name.mid(2).compare(mdlCommon::ImageNameTail(g.CurImageNum, type), Qt::CaseInsensitive) != 0)
        return true;
    return DocumentStillStored(g.CurImageNum, path, title);
}

} // namespace mdlDataAccess
