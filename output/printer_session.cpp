#include "output/printer_session.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "platform/ui/printer.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace frmCommon {
namespace {

constexpr qint32 kPrinterError = 482;
// Text never starts closer to the paper's edge than this, whatever margins the printer claims.
constexpr double kLeastMarginInches = 0.25;

// The average character width of text columns: the advance of the lower-case letters and the
// blank, each weighted by how often it occurs in English text. This is the measure the system's
// text columns have always been counted in; a font's own "average width" field differs between
// font versions (Arial's metric twin reports a far wider one).
double textColumnWidth(const QFont& font)
{
    static const std::pair<char, int> weights[] = {
        {'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14}, {'h', 42}, {'i', 63},
        {'j', 3},  {'k', 6},  {'l', 35}, {'m', 20}, {'n', 56},  {'o', 56}, {'p', 17}, {'q', 4},  {'r', 49},
        {'s', 56}, {'t', 71}, {'u', 31}, {'v', 10}, {'w', 18},  {'x', 3},  {'y', 18}, {'z', 2},  {' ', 166},
    };
    const QFontMetricsF metrics(font, &ui::currentPrinter());
    double sum = 0;
    for (const auto& [c, weight] : weights)
        sum += metrics.horizontalAdvance(QChar(c)) * weight;
    return sum / 1000;
}

} // namespace

struct PrinterSession::State {
    QPainter painter;
    QPageLayout layoutBefore;
};

PrinterSession::PrinterSession() : m_font("Arial") { m_font.setPointSizeF(12); }

PrinterSession::~PrinterSession() = default;

bool PrinterSession::isOpen() const { return d != nullptr; }

void PrinterSession::setDocName(const QString& name) { m_docName = name; }

void PrinterSession::setFont(const QString& family, double pointSize)
{
    m_font = QFont(family);
    m_font.setPointSizeF(pointSize);
    if (d)
        d->painter.setFont(m_font);
}

void PrinterSession::begin()
{
    QPrinter& printer = ui::currentPrinter();
    auto state = std::make_unique<State>();
    state->layoutBefore = printer.pageLayout();
    // The margins the printer keeps, measured before the page is taken whole.
    QPageLayout standard = printer.pageLayout();
    standard.setMode(QPageLayout::StandardMode);
    const int dpi = printer.resolution();
    const QRect paint = standard.paintRectPixels(dpi);
    const QRect full = standard.fullRectPixels(dpi);
    const double least = kLeastMarginInches * dpi;
    printer.setFullPage(true);
    if (!m_docName.isEmpty())
        printer.setDocName(m_docName);
    // A printer on no queue is never begun on: nothing would print, and Qt would keep it busy.
    if (!ui::printsSomewhere(printer) || !state->painter.begin(&printer)) {
        printer.setPageLayout(state->layoutBefore);
        throw RunError(kPrinterError, "Printer error: the job could not be started on " + ui::currentPrinterName());
    }
    state->painter.setFont(m_font);
    state->painter.setPen(Qt::black);
    d = std::move(state);
    m_left = std::max<double>(paint.left() - full.left(), least);
    m_top = std::max<double>(paint.top() - full.top(), least);
    m_bottom = full.height() - std::max<double>(full.bottom() - paint.bottom(), least);
    m_x = m_left;
    m_y = m_top;
    m_pendingPage = false;
}

void PrinterSession::startPendingPage()
{
    if (!m_pendingPage)
        return;
    m_pendingPage = false;
    if (!ui::currentPrinter().newPage())
        throw RunError(kPrinterError, "Printer error: no new page on " + ui::currentPrinterName());
    m_x = m_left;
    m_y = m_top;
}

QPainter& PrinterSession::painter()
{
    if (!d)
        begin();
    startPendingPage();
    return d->painter;
}

double PrinterSession::columnWidth() const { return textColumnWidth(m_font); }

double PrinterSession::lineSpacing() const { return QFontMetricsF(m_font, &ui::currentPrinter()).lineSpacing(); }

void PrinterSession::print(const QString& text)
{
    QPainter& p = painter();
    const QFontMetricsF metrics(m_font, &ui::currentPrinter());
    if (m_y > m_top && m_y + metrics.lineSpacing() > m_bottom) {
        newPage();
        startPendingPage();
    }
    p.drawText(QPointF(m_x, m_y + metrics.ascent()), text);
    m_x += metrics.horizontalAdvance(text);
}

void PrinterSession::tab(int column)
{
    painter();
    const double at = m_left + std::max(column - 1, 0) * textColumnWidth(m_font);
    if (m_x > at)
        newLine();
    m_x = at;
}

void PrinterSession::newLine()
{
    painter();
    m_x = m_left;
    m_y += lineSpacing();
}

void PrinterSession::newPage()
{
    if (d)
        m_pendingPage = true;
}

QString PrinterSession::endDoc()
{
    if (!d)
        return {};
    std::unique_ptr<State> state = std::move(d);
    m_pendingPage = false;
    const QString why = ui::endJob(state->painter, ui::currentPrinter());
    ui::currentPrinter().setPageLayout(state->layoutBefore);
    return why;
}

PrinterSession& printerSession()
{
    static PrinterSession session;
    static const bool resets = [] {
        // A test that stops half-way leaves no document open for the next one.
        addProcessStateReset([] { printerSession().endDoc(); });
        return true;
    }();
    (void)resets;
    return session;
}

PrinterSessionEnd::~PrinterSessionEnd() { printerSession().endDoc(); }

} // namespace frmCommon
