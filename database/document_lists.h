#pragma once
// Document lists: the documents a search found, for the windows that act on all of them.

#include "common/criteria.h"

#include <QString>
#include <QtGlobal>

class QListWidget;
class QTableWidget;

namespace mdlDataAccess {

// A document-list row: the image number in nine digits with leading zeros, one blank, and the
// date as the run time writes it ("" for none): "000000042 5/1/2014 10:32:15 AM". Readers take
// the number from the first nine characters.
QString DocumentListRow(qint32 imageNumber, const QString& dateText);

// Clears the list and fills it with one row per document that has an Images row and at least one
// Info row meeting `criteria`, in ascending image number, dated with its earliest entry.
// CurImageNum takes each number in turn (the last listed stays). A failing query leaves the list
// as it was; the database box, LastSql showing the criteria text.
void LoadImages(QListWidget* lstTarget, const mdlCommon::Criteria& criteria, bool keepOpen);

// Clears the grid and fills it with one row per matching Info row of those documents, ordered by
// heat, part and P/O number: seven columns under the header "Heat #", "Part #", POShort (or
// "P/O #"), VendShort (or "Vendor"), MfgShort (or "Mfg"), "Image #" (nine digits), "Entry Date".
// A Null shows as an empty cell. CurImageNum takes each row's number in turn. Column widths and
// the current row are the window's.
void LoadImageGrid(QTableWidget* grdTarget, const mdlCommon::Criteria& criteria, bool keepOpen);

} // namespace mdlDataAccess
