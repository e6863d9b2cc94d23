#pragma once
// Module state of the database layer that several of its files share (not for callers).

#include <QString>

namespace mdlDataAccess::detail {

void SetLastSql(const QString& text);
// Closes the connections and forgets the settings in force, LastSql and InfoFieldLengths.
void ResetConnectionState();

// The name of the shared connection.
inline const char* const kSharedConnection = "quorva-shared";

} // namespace mdlDataAccess::detail
