// Checked row changes of the found-set runs.

#include "database/image_moves.h"
#include "database/connection.h"
#include "database/document_changes.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "database/document_files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/run_error.h"

namespace mdlDataAccess {

bool RelinkImage(qint32 imageNumber, const QString& path, const QString& volumeId, const QString& type,
                 bool keepOpen)
{
    bool result = false;
    DbProcedure p("RelinkImage", {imageNumber, path});
    p.run([&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        const QString volume = volumeId.isEmpty() ? QStringLiteral(" ") : volumeId;
        const QString code = type.isEmpty() ? QStringLiteral(" ") : type;
        detail::WriteTransaction one;
        const int changed = one.change("UPDATE [Images] SET [Path] = ?, [Volume ID] = ?, [Type] = ?, [Path Folded] = ? "
                                       "WHERE [Image #] = ?",
                                       {TextValue(path), TextValue(volume), TextValue(code), TextValue(SearchFold(path)),
                                        imageNumber});
        if (changed != 1)
            throw RunError(dberr::ErrorsInCommand,
                           QString("The Images row of image %1 was not found.").arg(imageNumber));
        one.commit();
        result = true;
    });
    CloseConnectionUnless(keepOpen);
    if (result)
        NoteDocumentChanged(imageNumber);
    return result;
}

std::function<void(const QString&)>& DocumentDeletionHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

namespace detail {

std::unique_ptr<mdlCommon::DocumentFilesAside> DeleteDocumentRows(WriteTransaction& t, qint32 imageNumber)
{
    QString folder, type;
    {
        QSqlQuery q = RunQuery("SELECT [Path], [Type] FROM [Images] WHERE [Image #] = ?", {imageNumber});
        if (q.next()) {
            folder = TextOf(q.value(0));
            type = TextOf(q.value(1));
        }
    }
    t.change("DELETE FROM [Info] WHERE [Image #] = ?", {imageNumber});
    // Another workstation's delete of the document may have come first (its rows are gone then,
    // and its files are its own).
    if (t.change("DELETE FROM [Images] WHERE [Image #] = ?", {imageNumber}) != 1)
        return nullptr;
    g.CurImageDir = folder;
    g.CurImageName = mdlCommon::GetImageName(imageNumber, type, QString("TR"));
    g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
    auto files = std::make_unique<mdlCommon::DocumentFilesAside>(g.CurImageDir, g.CurImageName,
                                                                 mdlCommon::DocumentFilesAside::Kept);
    // A file that stays keeps its rows: the caller's transaction is rolled back.
    if (!files->complete())
        throw RunError(rt::PathFileAccess,
                       "The image file '" + g.CurImagePath + "' cannot be deleted now: " + files->why() + ".");
    if (DocumentDeletionHook())
        DocumentDeletionHook()("Set aside");
    return files;
}

void ResolveLeftDeletesBefore(qint32 imageNumber)
{
    QString folder;
    {
        QSqlQuery q = RunQuery("SELECT [Path] FROM [Images] WHERE [Image #] = ?", {imageNumber});
        if (q.next())
            folder = TextOf(q.value(0));
    }
    mdlCommon::ResolveLeftDeletes(folder);
}

} // namespace detail

DocumentDeletion DeleteDocument(qint32 imageNumber, bool showFailure, bool keepOpen)
{
    DocumentDeletion result = DocumentDeletion::Failed;
    auto body = [&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        detail::ResolveLeftDeletesBefore(imageNumber);
        detail::WriteTransaction t;
        const std::unique_ptr<mdlCommon::DocumentFilesAside> files = detail::DeleteDocumentRows(t, imageNumber);
        t.commit();   // a failure puts the files back, while the rows are still held
        if (!files) {
            result = DocumentDeletion::NoDocument;
            return;
        }
        if (DocumentDeletionHook())
            DocumentDeletionHook()("Committed");
        files->remove();
        result = files->complete() ? DocumentDeletion::Deleted : DocumentDeletion::FilesStayed;
    };
    DbProcedure p("DeleteDocument", {imageNumber});
    if (showFailure)
        p.run(body);
    else
        p.run([&] { RunSilently(body, true); });
    CloseConnectionUnless(keepOpen);
    if (result != DocumentDeletion::Failed)
        NoteDocumentChanged(imageNumber);
    return result;
}

} // namespace mdlDataAccess
