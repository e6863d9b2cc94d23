/*
 * Lays the rows of a report out as a paged table on a paint device, or as fixed-width lines in a
 * text file. Both outputs pull rows from a RowSource until it ends, take headings from the
 * definition and report how many rows they wrote. DrawReport keeps a running height on the page
 * and starts a new page when the next lines do not fit. WriteTextReport gathers encoded lines into
 * chunks for a temporary file, which is committed at the end.
 */
#include "platform/report/report_output.h"
#include "platform/sys/regional_dates.h"
#include "platform/door/safe_file.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStringEncoder>
#include <algorithm>

namespace report {

namespace {

struct PageLayout {
    QRectF area;
    qreal lineHeight = 0;
    QList<qreal> columnLeft;   // left edge of each column, then the right edge of the last
};

// Shares the page width out in proportion to each column's characters plus one for the gap. Widths
// 16, 10 and 10 count as 17, 11 and 11 of 39, so on a page 780 units wide the edges are 0, 340,
// 560 and 780. The definition must have a column, or the total would be 0. The line height comes
// from the painter's current font, so that is set first.
PageLayout Layout(QPainter& painter, QPagedPaintDevice& device, const ReportDefinition& d)
{
    PageLayout l;
    l.area = QRectF(0, 0, device.width(), device.height());
    l.lineHeight = QFontMetricsF(painter.font(), &device).lineSpacing() * 1.15;
    int total = 0;
    for (const ReportColumn& c : d.columns)
        total += c.width + 1;
    qreal x = 0;
    for (const ReportColumn& c : d.columns) {
        l.columnLeft << x;
        x += l.area.width() * (c.width + 1) / total;
    }
    l.columnLeft << l.area.width();
    return l;
}

void DrawCells(QPainter& p, const PageLayout& l, qreal y, const QStringList& cells)
{
    for (int i = 0; i < cells.size() && i + 1 < l.columnLeft.size(); ++i) {
        // A third of a line height is left free on the right so that neighbouring cells do not
        // touch.
        const QRectF cell(l.columnLeft[i], y, l.columnLeft[i + 1] - l.columnLeft[i] - l.lineHeight / 3, l.lineHeight);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cells[i]);
    }
}

} // namespace

qint64 DrawReport(QPagedPaintDevice& device, const ReportDefinition& d, RowSource& rows)
{
    QPainter painter(&device);
    QFont font("Sans Serif", 9);
    painter.setFont(font);
    QFont bold = font;
    bold.setBold(true);
    const PageLayout l = Layout(painter, device, d);
    const QString printed = sys::shortDateText(QDate::currentDate());
    QStringList headings;
    for (const ReportColumn& c : d.columns)
        headings << d.headingOf(c);
    // The group field need not be one of the columns; if it is not, this is -1 and no group lines
    // are drawn.
    const int groupColumn = [&] {
        for (int i = 0; i < d.columns.size(); ++i)
            if (d.columns[i].field == d.group)
                return i;
        return -1;
    }();

    int page = 0;
    qreal y = l.area.bottom();   // forces the first page header
    // Makes room for the given number of lines. The device already has its first page, so newPage
    // is called from the second on. The title, headings and rule take 2.75 line heights, and y is
    // left where the first row goes.
    auto newPageIfFull = [&](int linesNeeded) {
        if (y + linesNeeded * l.lineHeight <= l.area.bottom())
            return;
        if (page > 0)
            device.newPage();
        ++page;
        y = 0;
        painter.setFont(bold);
        painter.drawText(QRectF(0, y, l.area.width(), l.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, d.title);
        painter.setFont(font);
        painter.drawText(QRectF(0, y, l.area.width(), l.lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         printed + "    Page " + QString::number(page));
        y += l.lineHeight * 1.5;
        painter.setFont(bold);
        DrawCells(painter, l, y, headings);
        painter.setFont(font);
        y += l.lineHeight;
        painter.drawLine(QPointF(0, y), QPointF(l.area.width(), y));
        y += l.lineHeight * 0.25;
    };

    qint64 count = 0;
    QString lastGroup;
    QStringList row;
    while (rows.next(row)) {
        // Each row is compared with the one before it, so the sort order has to keep equal values
        // together or a group gets several lines. The test for count 0 gives the first group its
        // line even when its value is empty.
        if (groupColumn >= 0 && (count == 0 || row.value(groupColumn) != lastGroup)) {
            // Asks for two lines so that a group line is not left at the foot of a page without a
            // row below it.
            newPageIfFull(2);
            lastGroup = row.value(groupColumn);
            painter.setFont(bold);
            painter.drawText(QRectF(0, y, l.area.width(), l.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             d.headingOf(d.columns[groupColumn]) + ": " + lastGroup);
            painter.setFont(font);
            y += l.lineHeight;
        }
        newPageIfFull(1);
        DrawCells(painter, l, y, row);
        y += l.lineHeight;
        ++count;
    }
    // The count takes one and a half lines. With no rows this call starts the first page, so an
    // empty report still shows its headings and "Count: 0".
    newPageIfFull(2);
    y += l.lineHeight * 0.5;
    painter.setFont(bold);
    painter.drawText(QRectF(0, y, l.area.width(), l.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     "Count: " + QString::number(count));
    painter.end();
    return count;
}

int TextWidth(const ReportColumn& c)
{
    // The widest image number, 2147483647.
    return c.field == QLatin1String("Image #") ? std::max(c.width, 10) : c.width;
}

QString TextLine(const ReportDefinition& d, const QStringList& cells)
{
    QString line;
    for (int i = 0; i < d.columns.size(); ++i) {
        if (i > 0)
            line += ' ';
        const int width = TextWidth(d.columns[i]);
        // A missing cell reads as empty, so the columns after it stay aligned.
        const QString cell = cells.value(i);
        // A number is never cut: one longer than its column (a negative one) takes the room it needs.
        line += d.columns[i].field == QLatin1String("Image #") ? cell.leftJustified(width)
                                                               : cell.left(width).leftJustified(width);
    }
    return line;
}

bool WriteTextReport(const QString& path, const ReportDefinition& d, RowSource& rows, qint64& count, QString& error)
{
    count = 0;
    sys::TempSibling file(path);
    if (!file.ok()) {
        error = file.error();
        return false;
    }
    QStringList headings;
    for (const ReportColumn& c : d.columns)
        headings << d.headingOf(c);
    // A file for the user to open: the desktop's encoding.
    QStringEncoder encode(QStringConverter::System);
    QByteArray chunk = encode(TextLine(d, headings)) + "\r\n";
    QStringList row;
    while (rows.next(row)) {
        chunk += encode(TextLine(d, row));
        chunk += "\r\n";
        ++count;
        // Writing in chunks of a little over 65536 bytes keeps memory use steady in long listings.
        // Whatever is left goes out after the loop; for an empty report that is just the heading
        // line.
        if (chunk.size() > (1 << 16)) {
            if (!file.write(chunk)) {
                error = file.error();
                return false;
            }
            chunk.clear();
        }
    }
    // The commit runs only if the last write succeeded, and the earlier failures return before
    // reaching it.
    if (!file.write(chunk) || !file.commit(sys::TempSibling::FolderFlush::No)) {
        error = file.error();
        return false;
    }
    return true;
}

} // namespace report
