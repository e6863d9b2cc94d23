/*
 * Replaces values of one Info column throughout the table, and makes the same replacement in an
 * entry held in memory. Both routines find the column by its position in one fixed list, compare
 * folded texts, and apply the pairs in order. The table's update runs in one transaction, and the
 * change is announced only once that has committed.
 */
#include "database/mass_update.h"
#include "database/connection.h"
#include "database/document_changes.h"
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
        // The folded column is written together with the value because the next pair's WHERE looks
        // there; a stale one would hide this pair's result from it.
        const QString sql =
            "UPDATE [Info] SET [" + name + "] = ?, [" + name + " Folded] = ? WHERE [" + name + " Folded] = ?";
        for (int i = 0; i < pairs.size(); ++i) {
            p.step("Updating " + QString::number(i + 1) + " of " + QString::number(pairs.size()));
            t.change(sql, {TextValue(pairs[i].newValue), TextValue(SearchFold(pairs[i].newValue)),
                           TextValue(SearchFold(pairs[i].oldValue))});
            // Asked after the last pair too, so a cancel there still undoes everything.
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
    // A failure leaves the block before its own close, so the connection is closed here.
    if (!committed)
        CloseConnectionUnless(keepOpen);
    else
        Q_EMIT DocumentChanges::instance().fieldReplaced(fieldName, pairs);
    return committed;
}

bool ApplyPairs(const QString& fieldName, const QList<ValuePair>& pairs, InfoRec& entry)
{
    // Indexed by the position in MassUpdateFields, so both must keep the same order and length.
    QString* const fields[] = {&entry.Heat, &entry.Part, &entry.PO, &entry.Vend, &entry.Mfg};
    const qsizetype column = MassUpdateFields().indexOf(fieldName);
    if (column < 0)
        return false;
    QString& value = *fields[column];
    const QString before = value;
    for (const ValuePair& pair : pairs)
        if (SearchFold(value) == SearchFold(pair.oldValue))
            value = pair.newValue;
    // Compared exactly, not folded: "abc" replaced by "ABC" counts as a change, while A->B
    // followed by B->A on "A" does not.
    return value != before;
}

} // namespace mdlDataAccess
