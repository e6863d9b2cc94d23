#pragma once
// Document lists: the documents a search found, for the windows that act on all of them.

#include "common/criteria.h"
#include "database/records.h"

#include <QString>
#include <QtGlobal>

class QListWidget;
class QListWidgetItem;
class QTableWidget;

namespace mdlDataAccess {

// An image number as the lists show it: nine digits with leading zeros ("000000042"), every
// digit of a larger number ("1234567890").
QString ImageNumberText(qint32 imageNumber);

// Clears the list and fills it with one row per document that has an Images row and at least one
// Info row meeting `criteria`, in ascending image number, dated with its earliest entry: the image
// number as above, one blank, and the date as the run time writes it (nothing for none), as in
// "000000042 5/1/2014 10:32:15 AM". The text is for the eye only: each row keeps its whole image
// number (ListedImageNumber), and a sorted list orders the rows by it. CurImageNum takes each
// number in turn (the last listed stays). A failing query leaves the list as it was; the
// database box, LastSql showing the criteria text.
void LoadImages(QListWidget* lstTarget, const mdlCommon::Criteria& criteria, bool keepOpen);

// The image number a row of LoadImages keeps; 0 for a row it did not make.
qint32 ListedImageNumber(const QListWidgetItem* row);

// Clears the grid and fills it with one row per matching Info row of those documents, ordered by
// heat, part and P/O number: seven columns under the header "Heat #", "Part #", POShort (or
// "P/O #"), VendShort (or "Vendor"), MfgShort (or "Mfg"), "Image #" (ImageNumberText), "Entry
// Date". A Null shows as an empty cell. Each row keeps its entry as stored (GridEntry).
// CurImageNum takes each row's number in turn. Column widths and the current row are the window's.
void LoadImageGrid(QTableWidget* grdTarget, const mdlCommon::Criteria& criteria, bool keepOpen);

// The entry a grid row of LoadImageGrid stands for, as it was read: heat, part, P/O, vendor,
// manufacturer (a Null as ""), entry date and image number. ImageNo is 0 for a row it did not make.
InfoRec GridEntry(const QTableWidget* grid, int row);

} // namespace mdlDataAccess
