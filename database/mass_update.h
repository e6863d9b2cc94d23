#pragma once
// The mass field update: old values replaced by new ones in one Info column throughout the table.

#include "database/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace mdlDataAccess {

// The Info columns a mass update may change: "Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name".
const QStringList& MassUpdateFields();

struct ValuePair {
    QString oldValue;
    QString newValue;
};

// Replaces, pair after pair from the first, every value of column `fieldName` that equals the
// pair's old value (letter case ignored, as every comparison of the index fields) by its new
// value; each pair works on the rows as the pairs before it left them (A->B above B->C turns A
// into C). All pairs are one transaction: a failure of any statement, or `afterPair` returning
// true (cancel; called with the number of pairs done), undoes every pair and leaves the table as
// it was. The column comes from MassUpdateFields only (another name fails with error 5 into the
// box, nothing run); values are bound. True when committed; false after the database box or a
// cancel. The connection is closed afterwards unless `keepOpen`.
// A committed update is told on the notice board (DocumentChanges::fieldReplaced).
bool UpdateFields(const QString& fieldName, const QList<ValuePair>& pairs, const std::function<bool(int)>& afterPair,
                  bool keepOpen);

// `entry` as UpdateFields with these pairs leaves its row: the column's value replaced pair after
// pair. True when it changed.
bool ApplyPairs(const QString& fieldName, const QList<ValuePair>& pairs, InfoRec& entry);

} // namespace mdlDataAccess
