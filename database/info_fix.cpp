// Null key values of older Info rows.

#include "database/info.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"

namespace mdlDataAccess {

// Turns Null into a single space in two key columns of Info, one UPDATE per column, because the
// equality tests in DeleteInfo never match a Null; the first UPDATE that fails ends the run with
// false.
bool FixInfo(bool keepOpen)
{
    bool result = false;
    DbProcedure p("FixInfo");
    p.run([&] {
        OpenConnection();
        for (const char* column : {"P/O #", "Mfg Name"}) {
            // The folded column is filled along with its source, since CheckCount and UpdateField
            // find rows by it.
            const QString sql = QString("UPDATE [Info] SET [%1] = ?, [%1 Folded] = ? WHERE [%1] IS NULL").arg(column);
            if (!RunChangeWithLockRetry(sql, {TextValue(" "), TextValue(" ")}, dtvInfo.ErrNumber, dtvInfo.ErrDescription)) {
                CloseConnectionUnless(keepOpen);
                return;
            }
        }
        CloseConnectionUnless(keepOpen);
        result = true;
    });
    return result;
}

} // namespace mdlDataAccess
