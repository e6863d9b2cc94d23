#pragma once
// Row changes of the runs over a found set (delete, move, relink, convert) whose failure must
// stop the run: unlike UpdateImage and DeleteImageAll they show the database box themselves and
// tell the caller.

#include <QString>
#include <QtGlobal>

namespace mdlDataAccess {

// Points the document's Images row at its new file: Path, Volume ID and Type as given (the
// folder exactly as given, letter case kept), the other columns as they are. True when exactly
// that row was rewritten. A failing statement, or no row of that number, shows the database box
// "RelinkImage" and gives false; the row is then unchanged.
bool RelinkImage(qint32 imageNumber, const QString& path, const QString& volumeId, const QString& type,
                 bool keepOpen);

// Deletes the document's Images row and every Info row of the number in one transaction: both
// or neither. True when it was committed (also when there was no row); a failure shows the
// database box "DeleteImageRows" and gives false with nothing deleted.
bool DeleteImageRows(qint32 imageNumber, bool keepOpen);

} // namespace mdlDataAccess
