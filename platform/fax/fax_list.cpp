/*
 * Shows one backend queue as table rows and keeps it current by polling. The timer, setBackend and
 * setQueue lead to refresh, which replaces m_items and has showItems copy it into the cells. Row n
 * of the table stands for m_items[n], so code that changes one must change the other. Column
 * widths are kept in characters in m_widths, whether set by the window or dragged by the user.
 */
#include "platform/fax/fax_list.h"

#include <QHeaderView>
#include <QTimer>

namespace fax {
namespace {
constexpr int kRefreshMs = 5000;
}

FaxList::FaxList(QWidget* parent)
    : QTableWidget(0, kColumnCount, parent), m_widths(kColumnCount, 0), m_timer(new QTimer(this))
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    for (int c = 0; c < kColumnCount; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem());
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Q_EMIT itemDoubleClicked(row); });
    // A width the user drags is kept in characters, as the window stores it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int pixels) {
        // At least 1, as it is a divisor. With a unit of 7, a drag to 100 pixels gives (100 + 3) /
        // 7 = 14 characters.
        const int unit = std::max(1, fontMetrics().averageCharWidth());
        if (c >= 0 && c < kColumnCount && !isColumnHidden(c))
            m_widths[c] = qint16(std::clamp((pixels + unit / 2) / unit, 0, 32767));
    });
    connect(m_timer, &QTimer::timeout, this, &FaxList::refresh);
    m_timer->start(kRefreshMs);
}

void FaxList::setBackend(Backend* backend)
{
    m_backend = backend;
    refresh();
}

void FaxList::setQueue(int q)
{
    // Out-of-range numbers go to the nearest queue: -1 lists queue 0 and 9 lists queue 3.
    m_queue = Queue(std::clamp(q, 0, kQueueCount - 1));
    // Emptied first so that refresh finds no id for the selected row and does not carry the
    // selection into the other queue.
    m_items.clear();
    refresh();
}

int FaxList::selectedIndex() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void FaxList::setSelectedIndex(int index)
{
    clearSelection();
    if (index >= 0 && index < rowCount())
        selectRow(index);
    else
        setCurrentCell(-1, -1);
}

Result FaxList::deleteItem(int index)
{
    if (index < 0 || index >= m_items.size() || !m_backend)
        return Result::failure("No fax is selected");
    // The backend goes first: if it refuses, the row stays and the caller gets its reason.
    const Result r = m_backend->remove(m_items[index]);
    if (r.ok) {
        m_items.removeAt(index);
        removeRow(index);
    }
    return r;
}

QString FaxList::columnTitle(int column) const
{
    const QTableWidgetItem* h = horizontalHeaderItem(column);
    return h ? h->text() : QString();
}

void FaxList::setColumnTitle(int column, const QString& title)
{
    if (QTableWidgetItem* h = horizontalHeaderItem(column))
        h->setText(title);
}

qint16 FaxList::columnWidthChars(int column) const { return m_widths.value(column); }

void FaxList::setColumnWidthChars(int column, qint16 width)
{
    if (column < 0 || column >= kColumnCount)
        return;
    const qint16 kept = std::max<qint16>(width, 0);
    setColumnHidden(column, kept == 0);
    if (kept > 0)
        setColumnWidth(column, kept * std::max(1, fontMetrics().averageCharWidth()));
    // Stored last, because setColumnWidth fires sectionResized, whose handler writes its own
    // figure for this column.
    m_widths[column] = kept;
}

void FaxList::refresh()
{
    const int selected = selectedIndex();
    // The selection is remembered by job id, since a job may stand in another row after the read.
    // If it has left the queue, nothing is selected.
    const QString keep = selected >= 0 ? m_items.value(selected).id : QString();
    m_items = m_backend ? m_backend->items(m_queue) : QList<FaxItem>{};
    showItems();
    for (qsizetype i = 0; !keep.isEmpty() && i < m_items.size(); ++i)
        if (m_items[i].id == keep)
            setSelectedIndex(int(i));
}

void FaxList::showItems()
{
    // Holds back the table's own signals while the rows are rebuilt, so listeners do not see the
    // selection come and go at each poll.
    const QSignalBlocker block(this);
    clearSelection();
    setRowCount(int(m_items.size()));
    for (int row = 0; row < m_items.size(); ++row)
        for (int c = 0; c < kColumnCount; ++c) {
            QTableWidgetItem* cell = QTableWidget::item(row, c);
            if (!cell)
                setItem(row, c, cell = new QTableWidgetItem());
            cell->setText(columnText(m_items[row], c));
        }
}

} // namespace fax
