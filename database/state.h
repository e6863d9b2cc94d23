#pragma once
// Module state of the database layer that several of its files share (not for callers).

#include <QString>
#include <QVariantList>

namespace mdlDataAccess::detail {

void SetLastSql(const QString& text);
// LastSql becomes Readable(renderedSql, values), written out when it is first read.
void SetLastStatement(const QString& renderedSql, const QVariantList& values);
// Whether InfoFieldLengths hold the sizes read for the settings in force on the connection held
// (as they were read: sizes set by hand are read again).
bool FieldLengthsCurrent();
// Marks them so (true, after a reading) or to be read again (false, after a change of the schema).
void SetFieldLengthsRead(bool read);

// Closes the connections and forgets the settings in force, LastSql and InfoFieldLengths.
void ResetConnectionState();

// The name of the shared connection.
inline const char* const kSharedConnection = "quorva-shared";

} // namespace mdlDataAccess::detail
