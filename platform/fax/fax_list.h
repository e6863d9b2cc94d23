#pragma once
// The fax list of the fax control window: one queue of a backend, its jobs as rows of 22 columns
// (see fax_types.h) whose titles and widths the window sets. Widths are in characters of the
// list's average character width; a width of 0 hides the column. The list re-reads its queue
// every few seconds and keeps the selected job selected.

#include "platform/fax/fax_backend.h"

#include <QList>
#include <QTableWidget>

class QTimer;

namespace fax {

class FaxList : public QTableWidget {
    Q_OBJECT
public:
    explicit FaxList(QWidget* parent = nullptr);

    // The backend whose queues are listed (not owned); null lists nothing.
    void setBackend(Backend* backend);

    int queue() const { return int(m_queue); }
    // Lists another queue (0 to 3) and reads it.
    void setQueue(int q);
    // Jobs in the listed queue.
    int count() const { return int(m_items.size()); }
    // The selected row (from 0); -1 for none.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    // Removes the job of that row from the backend and from the list.
    Result deleteItem(int index);
    // The job of a row; an empty item for a row that does not exist.
    FaxItem item(int index) const { return m_items.value(index); }

    QString columnTitle(int column) const;
    void setColumnTitle(int column, const QString& title);
    qint16 columnWidthChars(int column) const;
    void setColumnWidthChars(int column, qint16 width);

public Q_SLOTS:
    // Reads the listed queue again.
    void refresh();

Q_SIGNALS:
    // A double click on a row.
    void itemDoubleClicked(int index);

private:
    void showItems();
    Backend* m_backend = nullptr;
    Queue m_queue = Queue::Pending;
    QList<FaxItem> m_items;
    QList<qint16> m_widths;
    QTimer* m_timer;
};

} // namespace fax
