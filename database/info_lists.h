#pragma once
// Index entries read, removed and changed other than by inserting them.

#include "common/criteria.h"
#include "database/records.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

namespace mdlDataAccess {

// Deletes the one entry whose [Part #], [Heat #], [P/O #], [Mfg Name] and [Image #] equal
// dtvInfo's (values as the record holds them: an empty P/O number is " " in the table), its texts
// cut to their columns as the inserts cut them (CutToColumns). True when the statement ran, also
// when no row matched. Failures are silent.
bool DeleteInfo(bool keepOpen);

// Lists the entries that match `criteria` and whose image has an Images row, newest entry date
// first, each with the folder of its document (Path). `rows` is the caller's array with
// positions 0 to N (N = rows.size() - 1): at most N rows are copied, from position 0; elements
// beyond them keep what they held. `matchCount` receives the number of all matching entries
// (unchanged when the query fails). Returns the position of the last row copied, -1 when none.
// A Null in a copied row fails with error 94 into the box, the rows before it filled. LastSql
// shows the statement with the criteria text; the values are bound.
qint32 LoadInfo(const mdlCommon::Criteria& criteria, QList<InfoRec>& rows, qint32& matchCount, bool keepOpen);

// The statement LoadInfo runs for `criteria` and a capacity of `capacity` rows, in the engine's
// form, its values appended to `values` (for measuring it against other clients).
QString LoadInfoStatement(const mdlCommon::Criteria& criteria, qint32 capacity, QVariantList& values);

// The number of Info rows whose column `fieldName` ("Heat #", "Part #", "P/O #", "Vend Name" or
// "Mfg Name"; any other name fails into the box) holds `value`. 0 after the box; more than
// 32767 rows fail with overflow.
qint16 CheckCount(const QString& fieldName, const QString& value, bool keepOpen);

// Replaces `oldValue` by `newValue` in column `fieldName` (one of the five above) of every Info
// row, in one statement; the new value is not cut. Failures go to the box.
void UpdateField(const QString& fieldName, const QString& oldValue, const QString& newValue, bool keepOpen);

} // namespace mdlDataAccess
