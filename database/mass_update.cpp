#include "database/mass_update.h"
#include "database/connection.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/run_error.h"

namespace mdlDataAccess {

const QStringList& MassUpdateFields()
{
    static const QStringList fields{"Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name"};
    return fields;
}

bool UpdateFields(const QString& fieldName, const QList<ValuePair>& pairs, const std::function<bool(int)>& afterPair,
                  bool keepOpen)
{
    bool committed = false;
    DbProcedure p("UpdateFields");
    p.run([&] {
        const qsizetype column = MassUpdateFields().indexOf(fieldName);
        if (column < 0)
            throw RunError(rt::InvalidCall);
        const QString name = MassUpdateFields()[column];   // the fixed text, never the caller's
        OpenConnection();
        detail::WriteTransaction t;
        const QString sql =
            "UPDATE [Info] SET [" + name + "] = ?, [" + name + " Folded] = ? WHERE [" + name + " Folded] = ?";
        for (int i = 0; i < pairs.size(); ++i) {
            p.step("Updating " + QString::number(i + 1) + " of " + QString::number(pairs.size()));
            t.change(sql, {TextValue(pairs[i].newValue), TextValue(SearchFold(pairs[i].newValue)),
                           TextValue(SearchFold(pairs[i].oldValue))});
            if (afterPair && afterPair(i + 1)) {
                t.rollback();
                CloseConnectionUnless(keepOpen);
                return;
            }
        }
        t.commit();
        committed = true;
        CloseConnectionUnless(keepOpen);
    });
    if (!committed)
        CloseConnectionUnless(keepOpen);
    return committed;
}

} // namespace mdlDataAccess
