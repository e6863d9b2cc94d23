// Index entries changed, removed or deleted in one transaction, each only as the caller read it.

#include "database/info_changes.h"
#include "database/connection.h"
#include "database/document_changes.h"
#include "database/document_files.h"
#include "database/image_moves.h"
#include "database/info_entries.h"
#include "database/info_lists.h"
#include "database/listing.h"
#include "database/sql.h"
#include "database/transaction.h"

namespace mdlDataAccess {

namespace {

// Inside a write transaction: the document held against every other change of its entries until
// the transaction ends. SQLite's transaction holds the whole database already; on PostgreSQL
// each change of this file takes the document's Images row first.
void holdDocument(qint32 imageNumber)
{
    if (ConnectionEngine() == Engine::PostgreSQL)
        RunQuery("SELECT [Image #] FROM [Images] WHERE [Image #] = ? FOR UPDATE", {imageNumber});
}

// The entry under `key`'s identity, as it is stored now; inside a transaction on PostgreSQL its
// row is held as well (a change that does not go through the document, such as a mass update,
// waits for it).
std::optional<InfoRec> readEntry(const InfoRec& key, bool hold)
{
    QString sql = "SELECT Info.[Heat #], Info.[Part #], Info.[P/O #], Info.[Vend Name], Info.[Mfg Name], "
                  "Info.[Entry Date], Info.[Image #], Images.[Path] "
                  "FROM [Info] LEFT JOIN [Images] ON Images.[Image #] = Info.[Image #] "
                  "WHERE Info.[Part #] = ? AND Info.[Heat #] = ? AND Info.[P/O #] = ? AND Info.[Mfg Name] = ? "
                  "AND Info.[Image #] = ?";
    if (hold && ConnectionEngine() == Engine::PostgreSQL)
        sql += " FOR UPDATE OF [Info]";
    QSqlQuery q = RunQuery(sql, {TextValue(key.Part), TextValue(key.Heat), TextValue(key.PO), TextValue(key.Mfg),
                                 key.ImageNo});
    std::optional<InfoRec> found;
    if (q.next()) {
        InfoRec r;
        r.Heat = TextOf(q.value(0));
        r.Part = TextOf(q.value(1));
        r.PO = TextOf(q.value(2));
        r.Vend = TextOf(q.value(3));
        r.Mfg = TextOf(q.value(4));
        r.EntryDate = detail::ListedDate(q.value(5));
        r.ImageNo = IntOf(q.value(6));
        r.Path = TextOf(q.value(7));
        found = r;
    }
    return found;
}

// Inside a write transaction: true when the entry is stored exactly as `shown`, and then held.
bool stillAsShown(const InfoRec& shown)
{
    holdDocument(shown.ImageNo);
    const std::optional<InfoRec> now = readEntry(shown, true);
    return now && SameEntry(shown, *now);
}

qint32 entryCount(qint32 imageNumber)
{
    QSqlQuery q = RunQuery("SELECT count(*) FROM [Info] WHERE [Image #] = ?", {imageNumber});
    return q.next() ? IntOf(q.value(0)) : 0;
}

} // namespace

bool SameEntry(const InfoRec& stored, const InfoRec& read)
{
    return stored.ImageNo == read.ImageNo && stored.Heat == read.Heat && stored.Part == read.Part &&
           stored.PO == read.PO && stored.Vend == read.Vend && stored.Mfg == read.Mfg &&
           stored.EntryDate == read.EntryDate;
}

std::optional<InfoRec> ReadInfo(const InfoRec& key, bool keepOpen)
{
    std::optional<InfoRec> result;
    DbProcedure p("ReadInfo", {key.ImageNo});
    p.run([&] {
        OpenConnection();
        result = readEntry(key, false);
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

ChangeInfoResult ChangeInfo(const InfoRec& stored, bool keepOpen)
{
    ChangeInfoResult result = ChangeInfoResult::NotDeleted;
    DbProcedure p("ChangeInfo");
    p.run([&] {
        OpenConnection();
        const InfoRec edited = dtvInfo;
        {
            detail::WriteTransaction t;
            if (!stillAsShown(stored)) {
                result = ChangeInfoResult::Stale;
                return;
            }
            // The table procedures run inside the transaction: it is open on the connection they
            // use, and they leave the connection open.
            dtvInfo = stored;
            if (!DeleteInfo(true)) {
                dtvInfo = edited;
                result = ChangeInfoResult::NotDeleted;
            } else {
                dtvInfo = edited;
                // Into the record's error fields, without a box: none is shown while the
                // transaction holds the database.
                if (detail::InsertInfoQuietly()) {
                    t.commit();
                    result = ChangeInfoResult::Changed;
                } else {
                    result = ChangeInfoResult::NotAdded;
                }
            }
        }
    });
    CloseConnectionUnless(keepOpen);
    if (result == ChangeInfoResult::Changed)
        NoteDocumentChanged(stored.ImageNo);
    return result;
}

RemoveInfoResult RemoveInfo(bool keepOpen)
{
    RemoveInfoResult result = RemoveInfoResult::Failed;
    DbProcedure p("RemoveInfo");
    p.run([&] {
        OpenConnection();
        detail::WriteTransaction t;
        if (!stillAsShown(dtvInfo)) {
            result = RemoveInfoResult::Stale;
            return;
        }
        if (entryCount(dtvInfo.ImageNo) <= 1) {
            result = RemoveInfoResult::OnlyEntry;
            return;
        }
        if (!DeleteInfo(true))
            return;   // rolled back; the caller reports it
        t.commit();
        result = RemoveInfoResult::Removed;
    });
    CloseConnectionUnless(keepOpen);
    if (result == RemoveInfoResult::Removed)
        NoteDocumentChanged(dtvInfo.ImageNo);
    return result;
}

EntryDeletion DeleteEntry(const InfoRec& entry, bool keepOpen)
{
    EntryDeletion result = EntryDeletion::Failed;
    DbProcedure p("DeleteEntry", {entry.ImageNo});
    p.run([&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        std::unique_ptr<mdlCommon::DocumentFilesAside> files;
        EntryDeletion done = EntryDeletion::Entry;
        detail::RunDeletion([&] {
            // The document's files are recorded before the transaction when this may be its last entry.
            files.reset();
            if (entryCount(entry.ImageNo) <= 1)
                files = detail::PrepareDocumentDeletion(entry.ImageNo);
            // Files that go back (another entry came meanwhile) go back once the transaction is over.
            std::unique_ptr<mdlCommon::DocumentFilesAside> goBack;
            detail::WriteTransaction t;
            if (!stillAsShown(entry)) {
                done = EntryDeletion::Gone;
                return detail::RowsDeleted::NoRow;
            }
            if (entryCount(entry.ImageNo) <= 1) {
                if (detail::DeleteDocumentRows(t, entry.ImageNo, files.get()) == detail::RowsDeleted::Changed)
                    return detail::RowsDeleted::Changed;
                done = EntryDeletion::Document;
            } else {
                goBack = std::move(files);   // another entry came meanwhile: the document stays
                done = EntryDeletion::Entry;
                t.change("DELETE FROM [Info] WHERE [Part #] = ? AND [Heat #] = ? AND [P/O #] = ? AND [Mfg Name] = ? "
                         "AND [Image #] = ?",
                         {TextValue(entry.Part), TextValue(entry.Heat), TextValue(entry.PO), TextValue(entry.Mfg),
                          entry.ImageNo});
            }
            detail::CommitDeletion(t, files.get());
            return detail::RowsDeleted::Deleted;
        });
        if (done == EntryDeletion::Gone) {
            result = done;
            return;
        }
        result = done;
        if (files) {
            if (DocumentDeletionHook())
                DocumentDeletionHook()("Committed");
            files->remove();
        }
    });
    CloseConnectionUnless(keepOpen);
    if (result == EntryDeletion::Entry || result == EntryDeletion::Document)
        NoteDocumentChanged(entry.ImageNo);
    return result;
}

} // namespace mdlDataAccess
