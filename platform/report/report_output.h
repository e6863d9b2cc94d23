#pragma once
// Output of the report engine: a paged table drawn page by page with QPainter (page header with
// title, print date and "Page n"; column titles on every page; group lines; a final count), and
// the fixed-width text listing (in the desktop's encoding, UTF-8 here; CR LF; a header line of
// column titles).

#include "platform/report/report_definition.h"

#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace report {

// The rows of a report, one at a time; cells in the definition's column order, already text.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool next(QStringList& row) = 0;
};

// Draws every row onto the device (a printer or a PDF writer) and returns the number of rows.
qint64 DrawReport(QPagedPaintDevice& device, const ReportDefinition& d, RowSource& rows);

// The width of a column in the text listing: the definition's, and for the image number at least
// that of the widest image number.
int TextWidth(const ReportColumn& c);

// One fixed-width line: each cell padded to its column's width (TextWidth), one blank between; a
// text longer than its column is cut, a number never is.
QString TextLine(const ReportDefinition& d, const QStringList& cells);

// Writes the text listing to a temporary sibling of `path` and puts it in place of the old file
// only when everything was written. False with `error` set otherwise; the old file then stays.
bool WriteTextReport(const QString& path, const ReportDefinition& d, RowSource& rows, qint64& count, QString& error);

} // namespace report
