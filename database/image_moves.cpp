// Checked row changes of the found-set runs.

#include "database/image_moves.h"
#include "common/bounded_list.h"
#include "database/connection.h"
#include "database/document_changes.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "database/document_files.h"
#include "database/recovery/left_deletes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "common/run_error.h"

#include <optional>
#include <utility>

namespace mdlDataAccess {

// Rewrites or deletes a document's rows in a write transaction and keeps its files in step with
// them. A delete runs in a fixed order: PrepareDocumentDeletion takes the files from their names,
// DeleteDocumentRows removes the rows, CommitDeletion commits, and only then does DeleteDocument
// remove the files. RunDeletion repeats the steps up to the commit when the Images row changed in
// between. Errors travel as RunError up to the DbProcedure of RelinkImage or DeleteDocument, and
// NoteDocumentChanged follows once rows were committed.
bool RelinkImage(qint32 imageNumber, const QString& path, const QString& volumeId, const QString& type,
                 bool keepOpen)
{
    bool result = false;
    DbProcedure p("RelinkImage", {imageNumber, path});
    p.run([&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        // An empty volume or type is stored as one blank, not as an empty text.
        const QString volume = volumeId.isEmpty() ? QStringLiteral(" ") : volumeId;
        const QString code = type.isEmpty() ? QStringLiteral(" ") : type;
        detail::WriteTransaction one;
        // The folded path is derived from Path, so both are written in one statement; otherwise a
        // search on the folded column would still go by the old folder.
        const int changed = one.change("UPDATE [Images] SET [Path] = ?, [Volume ID] = ?, [Type] = ?, [Path Folded] = ? "
                                       "WHERE [Image #] = ?",
                                       {TextValue(path), TextValue(volume), TextValue(code), TextValue(SearchFold(path)),
                                        imageNumber});
        // Thrown before the commit, so the transaction ends without keeping anything.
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

// One hook for the whole program, returned by reference so that a caller can assign it. It starts
// empty, and calling an empty std::function throws, hence the test before each call.
std::function<void(const QString&)>& DocumentDeletionHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

namespace detail {

namespace {

// The folder and type code of the document's Images row, when it has one.
std::optional<std::pair<QString, QString>> documentRow(qint32 imageNumber)
{
    // Read twice in a delete, before the transaction and again within it; comparing the two
    // readings is how a change in between is noticed.
    QSqlQuery q = RunQuery("SELECT [Path], [Type] FROM [Images] WHERE [Image #] = ?", {imageNumber});
    if (!q.next())
        return std::nullopt;
    return std::pair{TextOf(q.value(0)), TextOf(q.value(1))};
}

} // namespace

std::unique_ptr<mdlCommon::DocumentFilesAside> PrepareDocumentDeletion(qint32 imageNumber, QStringList* passedOver)
{
    // What an earlier delete of the document left is settled first; one still running, or one whose
    // files cannot be put back, stops this one. Records none made are passed over.
    QString why;
    switch (mdlCommon::SettleDocument(imageNumber, &why, false, passedOver)) {
    case mdlCommon::LeftDelete::None:
        break;
    case mdlCommon::LeftDelete::BeingDeleted:
        throw RunError(rt::PathFileAccess, mdlCommon::BeingDeletedText(imageNumber) + ".");
    case mdlCommon::LeftDelete::Pending:
        throw RunError(rt::PathFileAccess, QString("Image %1 cannot be deleted now: the files an earlier delete of it set aside "
                                                   "cannot be put back (%2).").arg(imageNumber).arg(why));
    }
    // Read only after the settling above, so that the row is seen as it stands once earlier
    // deletes are dealt with.
    const auto row = documentRow(imageNumber);
    if (!row)
        return nullptr;
    // Checked before DocumentFilesAside is made, so no file in a foreign folder is touched.
    if (!mdlCommon::IsSiteFolder(row->first))
        throw RunError(rt::PathFileAccess, mdlCommon::ForeignFolderText(imageNumber, row->first) + "; nothing was deleted.");
    // DeleteDocumentRows builds the name with the same arguments and compares the two; a
    // difference here would make each attempt look like a changed row.
    const QString name = mdlCommon::GetImageName(imageNumber, row->second, QString("TR"));
    auto files = std::make_unique<mdlCommon::DocumentFilesAside>(row->first, name, mdlCommon::DocumentFilesAside::Recorded,
                                                                 imageNumber);
    // A file that cannot be taken keeps its rows. The files are taken from their names before the
    // delete's transaction begins, so that the database's write lock is held only for the rows.
    if (!files->complete() || !files->takeAway())
        throw RunError(rt::PathFileAccess, "The image file '" + mdlCommon::GetPath(row->first, name) +
                                               "' cannot be deleted now: " + files->why() + ".");
    // At this point the files are aside but no transaction has begun.
    if (DocumentDeletionHook())
        DocumentDeletionHook()("Set aside");
    return files;
}

RowsDeleted DeleteDocumentRows(WriteTransaction& t, qint32 imageNumber, mdlCommon::DocumentFilesAside* files)
{
    // With a row but no `files`, the document was stored after the preparation, which gives
    // Changed. With no row the code goes on, so that Info rows left without an Images row are
    // still deleted.
    const auto row = documentRow(imageNumber);
    // The files recorded are those of the row as it was read before the transaction.
    if (row && (!files || files->folder() != row->first ||
                files->name() != mdlCommon::GetImageName(imageNumber, row->second, QString("TR"))))
        return RowsDeleted::Changed;
    t.change("DELETE FROM [Info] WHERE [Image #] = ?", {imageNumber});
    // Another workstation's delete of the document may have come first (its rows are gone then,
    // and its files are its own).
    if (t.change("DELETE FROM [Images] WHERE [Image #] = ?", {imageNumber}) != 1)
        return RowsDeleted::NoRow;
    // Both `row` and `files` are set here: an Images row was just deleted, and a row without files
    // has returned above.
    g.CurImageDir = row->first;
    g.CurImageName = mdlCommon::GetImageName(imageNumber, row->second, QString("TR"));
    g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
    // Marked in the same transaction as the rows, so the records say committed exactly when the
    // rows are gone.
    files->markCommitted(t);
    if (DocumentDeletionHook())
        DocumentDeletionHook()("Rows deleted");
    return RowsDeleted::Deleted;
}

RowsDeleted RunDeletion(const std::function<RowsDeleted()>& attempt)
{
    RowsDeleted done = RowsDeleted::Changed;
    // Starting from Changed makes the first attempt run. Changed, then Deleted, takes two
    // attempts; five times Changed ends in the error below. An exception from `attempt` ends the
    // loop at once.
    for (int i = 0; i < 5 && done == RowsDeleted::Changed; ++i)
        done = attempt();
    if (done == RowsDeleted::Changed)
        throw RunError(rt::PathFileAccess, "The document was stored anew while it was being deleted.");
    return done;
}

void CommitDeletion(WriteTransaction& t, mdlCommon::DocumentFilesAside* files)
{
    try {
        t.commit();
    } catch (const RunError&) {
        // `files` is null when the preparation found no Images row; there is then nothing to
        // settle.
        if (files)
            files->commitFailed();
        throw;
    }
}

} // namespace detail

DocumentDeletion DeleteDocument(qint32 imageNumber, bool showFailure, bool keepOpen, QString* why)
{
    // Remains Failed when the connection does not open or anything below throws.
    DocumentDeletion result = DocumentDeletion::Failed;
    auto deletion = [&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        // Declared outside the attempt because the files are removed after its transaction is
        // over. It also outlives `t`, so a rollback comes before the files are put back.
        std::unique_ptr<mdlCommon::DocumentFilesAside> files;
        QStringList passedOver;
        const detail::RowsDeleted done = detail::RunDeletion([&] {
            // Lets go of the previous attempt's files and lock before preparing again; the
            // assignment alone would build the new object while the old one still held them.
            files.reset();
            files = detail::PrepareDocumentDeletion(imageNumber, &passedOver);
            detail::WriteTransaction t;
            // Changed leaves `t` uncommitted. NoRow is committed as well, since Info rows may have
            // been deleted.
            const detail::RowsDeleted rows = detail::DeleteDocumentRows(t, imageNumber, files.get());
            if (rows != detail::RowsDeleted::Changed)
                detail::CommitDeletion(t, files.get());
            return rows;
        });
        const auto tellPassedOver = [&] {
            // Each attempt adds to the same list, so a record passed over twice would otherwise be
            // named twice.
            passedOver.removeDuplicates();
            if (why && !passedOver.isEmpty())
                *why = "records of earlier deletes were left as they are: "
                       + mdlCommon::BoundedList(passedOver, "; ", "Records of earlier deletes of image " + QString::number(imageNumber)
                                                                     + " that were left as they are");
        };
        // The files are not removed here, even if some were prepared: the rows went with another
        // delete, and the files belong to it.
        if (done == detail::RowsDeleted::NoRow) {
            tellPassedOver();
            result = DocumentDeletion::NoDocument;
            return;
        }
        if (DocumentDeletionHook())
            DocumentDeletionHook()("Committed");
        // Only after the commit, because until then a failure must still be able to put the files
        // back.
        files->remove();
        result = files->complete() ? DocumentDeletion::Deleted : DocumentDeletion::FilesStayed;
        if (result == DocumentDeletion::Deleted)
            tellPassedOver();
    };
    auto body = [&] {
        try {
            deletion();
        } catch (const RunError& e) {
            // The text is copied here, on the way to the DbProcedure, so the caller gets it
            // whether or not a box is shown.
            if (why)
                *why = e.description;
            throw;
        }
    };
    DbProcedure p("DeleteDocument", {imageNumber});
    if (showFailure)
        p.run(body);
    else
        p.run([&] { RunSilently(body, true); });
    CloseConnectionUnless(keepOpen);
    // NoDocument and FilesStayed count as changes too: their transactions were committed.
    if (result != DocumentDeletion::Failed)
        NoteDocumentChanged(imageNumber);
    return result;
}

} // namespace mdlDataAccess
