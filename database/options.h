#pragma once
// The one Options row: the next image number and the data version, through dtvOptions.

namespace mdlDataAccess {

// Reads the row into dtvOptions. Before reading: Version "1.00.0000" and NextName from key
// [Info] NextName of the server settings file. ErrNumber afterwards: 0 read, 1 no row, 999 the
// database cannot be opened (no query is run), any other number the query's error (text in
// ErrDescription; no box, the connection left open). True when the row was read.
bool ReadOptions(bool keepOpen);
// Inserts the row (OptionsID 1) from dtvOptions. Error fields as the insert procedures set them.
bool AddOptions(bool retryOnLock, bool keepOpen);
// Writes Version (trimmed, one blank when empty) and NextName back to row 1; a missing row is no
// failure. With showErrors false a failing statement returns false without any message.
bool UpdateOptions(bool keepOpen, bool showErrors);

} // namespace mdlDataAccess
