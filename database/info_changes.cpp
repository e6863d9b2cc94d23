// Index entries changed or removed in one transaction.

#include "database/info_changes.h"
#include "database/connection.h"
#include "database/info_entries.h"
#include "database/info_lists.h"
#include "database/sql.h"
#include "database/transaction.h"

namespace mdlDataAccess {

ChangeInfoResult ChangeInfo(const InfoRec& stored, bool keepOpen)
{
    ChangeInfoResult result = ChangeInfoResult::NotDeleted;
    DbProcedure p("ChangeInfo");
    p.run([&] {
        OpenConnection();
        const InfoRec edited = dtvInfo;
        {
            detail::WriteTransaction t;
            // The table procedures run inside the transaction: it is open on the connection they
            // use, and they leave the connection open.
            dtvInfo = stored;
            if (!DeleteInfo(true)) {
                dtvInfo = edited;
                result = ChangeInfoResult::NotDeleted;
            } else {
                dtvInfo = edited;
                if (AddInfo(true, true)) {
                    t.commit();
                    result = ChangeInfoResult::Changed;
                } else {
                    result = ChangeInfoResult::NotAdded;
                }
            }
        }
    });
    CloseConnectionUnless(keepOpen);
    return result;
}

RemoveInfoResult RemoveInfo(bool keepOpen)
{
    RemoveInfoResult result = RemoveInfoResult::Failed;
    DbProcedure p("RemoveInfo");
    p.run([&] {
        OpenConnection();
        {
            detail::WriteTransaction t;
            // SQLite's transaction holds the whole database already; PostgreSQL holds the
            // document's row, which every removal of its entries takes first.
            if (ConnectionEngine() == Engine::PostgreSQL)
                RunQuery("SELECT [Image #] FROM [Images] WHERE [Image #] = ? FOR UPDATE", {dtvInfo.ImageNo});
            QSqlQuery q = RunQuery("SELECT count(*) FROM [Info] WHERE [Image #] = ?", {dtvInfo.ImageNo});
            const qint32 count = q.next() ? IntOf(q.value(0)) : 0;
            q = QSqlQuery();
            if (count <= 1) {
                result = RemoveInfoResult::OnlyEntry;
            } else {
                if (!DeleteInfo(true))
                    return;   // rolled back; the caller reports it
                t.commit();
                result = RemoveInfoResult::Removed;
            }
        }
    });
    CloseConnectionUnless(keepOpen);
    return result;
}

} // namespace mdlDataAccess
