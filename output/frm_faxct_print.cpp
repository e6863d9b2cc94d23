// The fax control window's log: the listed queue printed on the printer the user chose, 46 faxes
// to a landscape page under a header of its own.

#include "output/frm_faxct.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/printers.h"
#include "platform/fax/fax_list.h"
#include "platform/ui/printer.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

using namespace mdlCommon;

namespace output {
namespace {

constexpr int kItemsPerPage = 46;
constexpr int kLastColumn = 148;        // the pages-sent column and its three characters
constexpr int kHeaderLines = 6;

QFont arial(int points)
{
    QFont f("Arial");
    f.setPointSize(points);
    return f;
}

// The x of a character column (from 1) in the average character width of the painter's font.
qreal column(const QPainter& p, int col) { return (col - 1) * p.fontMetrics().averageCharWidth(); }

void text(QPainter& p, int col, qreal y, const QString& s)
{
    p.drawText(QPointF(column(p, col), y + p.fontMetrics().ascent()), s);
}

} // namespace

void frmFaxct::PrintHeader(QPainter& painter, bool newPage, int page, int& y)
{
    Procedure p("PrintHeader", {objectName()});
    p.run([&] {
        auto* printer = static_cast<QPrinter*>(painter.device());
        if (newPage) {
            printer->newPage();
            y = 0;
        }
        painter.setFont(arial(11));
        const int line = painter.fontMetrics().lineSpacing();
        y += line;
        text(painter, 1, y, "Page: " + QString::number(page));
        const qreal x = column(painter, 40);
        painter.setFont(arial(14));
        painter.drawText(QPointF(x, y + painter.fontMetrics().ascent()), windowTitle());
        y += painter.fontMetrics().lineSpacing();
        painter.setFont(arial(11));
        y += line;
        const std::pair<int, const char*> headings[] = {{1, "Company"}, {40, "To"},   {60, "Phone"},
                                                        {80, "Remote ID"}, {100, "From"}, {120, "Date"},
                                                        {129, "Time"}, {137, "Pgs"},  {144, "Snt"}};
        for (const auto& [col, heading] : headings)
            text(painter, col, y, heading);
        y += line;
        const qreal dpi = printer->resolution();
        painter.fillRect(QRectF(0, y, 10.2 * dpi, 0.03 * dpi), Qt::black);
        y += int(0.03 * dpi) + line;
    });
}

void frmFaxct::mnuPrint_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    Procedure p("mnuPrint_Click", {objectName()});
    p.run([&] {
        const int count = FaxMan1->count();
        if (count == 0)
            return;   // nothing listed: no page at all
        QPrinter* chosen = PrinterForCommand();
        if (!chosen)
            return;   // the box has said why
        QPrinter& printer = *chosen;
        // The landscape log leaves the printer's layout as it found it for what is printed next.
        struct Restore {
            QPrinter& printer;
            QPageLayout layout;
            ~Restore() { printer.setPageLayout(layout); }
        } restore{printer, printer.pageLayout()};
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setDocName(windowTitle());
        QPainter painter;
        if (!painter.begin(&printer))
            throw RunError(482, "The printer " + printer.printerName() + " cannot be used");
        // A page holds 46 faxes under its header: a font too large for the paper is drawn smaller.
        painter.setFont(arial(11));
        const qreal needHeight = (kItemsPerPage + kHeaderLines + 1) * painter.fontMetrics().lineSpacing();
        const qreal needWidth = std::max(kLastColumn * qreal(painter.fontMetrics().averageCharWidth()),
                                         10.2 * printer.resolution());
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        const qreal scale = std::min({1.0, area.height() / needHeight, area.width() / needWidth});
        painter.scale(scale, scale);
        int y = 0;
        int page = 0;
        for (int i = 0; i < count; ++i) {
            if (i % kItemsPerPage == 0)
                PrintHeader(painter, i > 0, ++page, y);
            const fax::FaxItem item = FaxMan1->item(i);
            painter.setFont(arial(11));
            text(painter, 1, y, item.values.toCompany.left(27));
            text(painter, 40, y, item.values.toName.left(18));
            text(painter, 60, y, item.values.toFaxNumber);
            text(painter, 80, y, item.remoteId.left(18));
            text(painter, 100, y, item.values.fromName.left(10));
            const QString date = item.date();
            text(painter, 120, y, date);
            // A date of ten characters runs past column 129: the time keeps a blank after it.
            const qreal timeX = std::max(column(painter, 129),
                                         column(painter, 120) + painter.fontMetrics().horizontalAdvance(date + ' '));
            painter.drawText(QPointF(timeX, y + painter.fontMetrics().ascent()), item.time());
            text(painter, 137, y, QString::number(item.pages));
            text(painter, 144, y, QString::number(item.pagesSent));
            y += painter.fontMetrics().lineSpacing();
        }
        if (const QString why = ui::endJob(painter, printer); !why.isEmpty())
            throw RunError(482, why);
    });
}

} // namespace output
