// The counter set by hand, compared and set in one transaction.

#include "database/next_name.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"

#include <limits>

namespace mdlDataAccess {

CounterChange SetNextName(qint32 expected, qint32 value, qint32& current, bool keepOpen)
{
    // Stands until a branch below has finished, so an error on the way is reported as Failed.
    CounterChange result = CounterChange::Failed;
    DbProcedure p("SetNextName", {expected, value});
    p.run([&] {
        p.step("Reading Options");
        OpenConnection();
        detail::WriteTransaction counter(detail::WriteTransaction::Counter);
        QSqlQuery q = RunQuery("SELECT [NextName] FROM [Options] WHERE [OptionsID] = 1");
        if (!q.next())
            throw RunError(3021, "The Options row is missing.");
        current = IntOf(q.value(0));
        // Lets the finished SELECT go before the transaction writes or ends.
        q = QSqlQuery();
        // With 120 expected and 125 in the row, the caller gets Moved and 125 in `current`, from
        // which it can try again.
        if (current != expected) {
            counter.rollback();
            result = CounterChange::Moved;
        } else {
            p.step("Updating Next Image Number");
            counter.change("UPDATE [Options] SET [NextName] = ? WHERE [OptionsID] = 1 AND [NextName] = ?",
                           {value, expected});
            counter.commit();
            // Set only after the commit: if the write fails, `current` keeps the number read and
            // dtvOptions its old one.
            current = value;
            dtvOptions.NextName = value;
            result = CounterChange::Set;
        }
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

std::optional<qint32> NextImageNumber(qint32 counter)
{
    std::optional<qint32> result;
    DbProcedure p("NextImageNumber", {counter});
    p.run([&] {
        OpenConnection();
        QSqlQuery q = RunQuery("SELECT max([Image #]) FROM [Images]");
        // Counted in 64 bits so that adding 1 to the highest qint32 cannot overflow; a counter of
        // zero or less starts at 1.
        qint64 next = std::max<qint64>(counter, 1);
        // max() over an empty table still gives one row, holding Null, so the value is tested as
        // well as the row.
        if (q.next() && !q.value(0).isNull())
            next = std::max<qint64>(next, qint64(IntOf(q.value(0))) + 1);
        q = QSqlQuery();
        CloseConnection();
        // The files are looked at after the connection is closed. With counter 10, highest stored
        // number 14 and files present for 15 and 16, the result is 17.
        while (next < std::numeric_limits<qint32>::max()
               && mdlCommon::FileExists(mdlCommon::GetPath(g.DataDir, mdlCommon::GetImageName(qint32(next)))))
            ++next;
        result = qint32(std::min<qint64>(next, std::numeric_limits<qint32>::max()));
    });
    return result;
}

} // namespace mdlDataAccess
