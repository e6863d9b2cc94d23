#pragma once
// Output of the report engine: a paged table drawn page by page with QPainter (page header with
// title, print date and "Page n"; column titles on every page; group lines; a final count), and
// the fixed-width text listing (Windows-1252, CR LF, a header line of column titles).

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

// One fixed-width line: each cell cut or padded to its column's width, one blank between.
QString TextLine(const ReportDefinition& d, const QStringList& cells);

// Writes the text listing to a temporary sibling of `path` and puts it in place of the old file
// only when everything was written. False with `error` set otherwise; the old file then stays.
bool WriteTextReport(const QString& path, const ReportDefinition& d, RowSource& rows, qint64& count, QString& error);

} // namespace report
