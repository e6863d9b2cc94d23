// Document lists.

#include "database/document_lists.h"
#include "database/connection.h"
#include "database/criteria_sql.h"
#include "database/listing.h"
#include "database/sql.h"
#include "common/dates.h"
#include "common/process_state.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QTableWidget>

namespace mdlDataAccess {

namespace {

const char* const kJoin = "Images.[Image #] = Info.[Image #]";

// Where a row keeps its values: the list row and the grid's cells, under this role.
constexpr int kValueRole = Qt::UserRole;

// A list row that sorts by the number it keeps, not by its text ("1234567890" after "234567890").
// The number and the text it is made with are members rather than values in the item's list of
// roles, which a long list would feel; a text set later is kept there as for any row.
class DocumentItem : public QListWidgetItem {
public:
    DocumentItem(const QString& text, qint32 imageNumber)
        : QListWidgetItem(nullptr, QListWidgetItem::UserType), m_text(text), m_number(imageNumber)
    {
    }
    QVariant data(int role) const override
    {
        if (role == kValueRole)
            return QVariant(m_number);
        QVariant value = QListWidgetItem::data(role);
        if (!value.isValid() && (role == Qt::DisplayRole || role == Qt::EditRole))
            return QVariant(m_text);
        return value;
    }
    bool operator<(const QListWidgetItem& other) const override
    {
        return ListedImageNumber(this) < ListedImageNumber(&other);
    }

private:
    QString m_text;
    qint32 m_number;
};

QTableWidgetItem* cell(const QString& text, const QVariant& value)
{
    auto* item = new QTableWidgetItem(text);
    item->setData(kValueRole, value);
    return item;
}

// " WHERE <join> AND <condition>" and the criteria text in the system's form.
QString where(const mdlCommon::Criteria& criteria, QVariantList& values)
{
    const QString condition = CriteriaCondition(criteria, values);
    return QString(" WHERE ") + kJoin + (condition.isEmpty() ? "" : " AND " + condition);
}

QString shownWhere(const mdlCommon::Criteria& criteria)
{
    const QString text = criteria.query();
    return QString("Where ") + kJoin + (text.isEmpty() ? "" : " AND " + text);
}

// A row's lead, the image number as ImageNumberText writes it and the blank, written in place: a
// long list feels every text made on the way.
class RowLead {
public:
    explicit RowLead(qint32 imageNumber)
    {
        if (imageNumber < 0) {
            m_text = ImageNumberText(imageNumber) + ' ';
            m_view = m_text;
            return;
        }
        int first = 10;
        m_digits[first] = u' ';
        for (quint32 n = quint32(imageNumber); n != 0 || first > 1; n /= 10)
            m_digits[--first] = char16_t(u'0' + n % 10);
        m_view = QStringView(m_digits + first, 11 - first);
    }
    RowLead(const RowLead&) = delete;
    RowLead& operator=(const RowLead&) = delete;
    QStringView view() const { return m_view; }

private:
    char16_t m_digits[11];
    QString m_text;
    QStringView m_view;
};

// Rows added to an empty list in one batch: the model's notices are held while they go in and the
// view takes the whole list at the end, however the filling ends (a notice and a layout scheduled
// for each row cost more than the row).
class RowBatch {
public:
    explicit RowBatch(QListWidget* list) : m_list(list), m_hold(list->model()) {}
    ~RowBatch()
    {
        m_hold.unblock();
        m_list->reset();
    }
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

private:
    QListWidget* m_list;
    QSignalBlocker m_hold;
};

QString labelOr(const QString& label, const char* fallback) { return label.isEmpty() ? QString(fallback) : label; }

} // namespace

QString ImageNumberText(qint32 imageNumber)
{
    return imageNumber >= 0 ? QString::number(imageNumber).rightJustified(9, '0') : QString::number(imageNumber);
}

qint32 ListedImageNumber(const QListWidgetItem* row)
{
    return row ? row->data(kValueRole).toInt() : 0;
}

InfoRec GridEntry(const QTableWidget* grid, int row)
{
    InfoRec entry;
    auto value = [&](int column) {
        const QTableWidgetItem* item = grid ? grid->item(row, column) : nullptr;
        return item ? item->data(kValueRole) : QVariant();
    };
    entry.Heat = value(0).toString();
    entry.Part = value(1).toString();
    entry.PO = value(2).toString();
    entry.Vend = value(3).toString();
    entry.Mfg = value(4).toString();
    entry.ImageNo = value(5).toInt();
    entry.EntryDate = value(6).toDateTime();
    return entry;
}

void LoadImages(QListWidget* lstTarget, const mdlCommon::Criteria& criteria, bool keepOpen)
{
    DbProcedure p("LoadImages", {lstTarget ? lstTarget->objectName() : QString()});
    p.run([&] {
        if (!lstTarget)
            throw RunError(rt::InvalidCall);
        OpenConnection();
        QVariantList values;
        // The same rows as the form shown: grouped by the Images row's number, which the join makes
        // equal, SQLite reads each document's Images row once rather than once for each entry.
        const QString sql = "SELECT Images.[Image #], min(Info.[Entry Date]) FROM [Info], [Images]" +
                            where(criteria, values) + " GROUP BY Images.[Image #] ORDER BY Images.[Image #]";
        const QString shown = "Select Info.[Image #], min(Info.[Entry Date])From Info, Images " + shownWhere(criteria) +
                              " Group By Info.[Image #] Order By Info.[Image #]";
        detail::Listing listing(shown, sql, values);
        QSqlQuery& q = listing.query();
        lstTarget->clear();
        // The rows are read first and written after: the reading runs through the database's
        // pages, and the texts and items are made faster away from them.
        struct Row {
            qint32 number;
            QDate day;
            QTime time;
        };
        QList<Row> rows;
        detail::ListedDates dates;
        while (q.next()) {
            g.CurImageNum = IntOf(q.value(0));
            Row& row = rows.emplace_back(Row{g.CurImageNum, QDate(), QTime()});
            try {
                dates.read(q.value(1), row.day, row.time);
            } catch (const RunError& e) {   // a date that is no date: the row shows its number only
                if (e.number != rt::TypeMismatch)
                    throw;
            }
        }
        q.finish();
        CloseConnectionUnless(keepOpen);
        const RowBatch batch(lstTarget);
        mdlCommon::DateTexts texts;
        for (const Row& row : rows) {
            const RowLead lead(row.number);
            lstTarget->addItem(new DocumentItem(
                row.day.isValid() ? texts.text(row.day, row.time, lead.view()) : lead.view().toString(), row.number));
        }
    });
}

void LoadImageGrid(QTableWidget* grdTarget, const mdlCommon::Criteria& criteria, bool keepOpen)
{
    DbProcedure p("LoadImageGrid", {grdTarget ? grdTarget->objectName() : QString()});
    p.run([&] {
        if (!grdTarget)
            throw RunError(rt::InvalidCall);
        OpenConnection();
        const QString columns = "Info.[Heat #], Info.[Part #], Info.[P/O #], Info.[Vend Name], Info.[Mfg Name], "
                                "Info.[Image #], Info.[Entry Date]";
        QVariantList values;
        const QString sql = "SELECT " + columns + " FROM [Info], [Images]" + where(criteria, values) +
                            OrderBy({"Info.[Heat #]", "Info.[Part #]", "Info.[P/O #]"});
        const QString shown = "Select " + columns + " From Info, Images " + shownWhere(criteria) +
                              " Order By Info.[Heat #], Info.[Part #], Info.[P/O #]";
        detail::Listing listing(shown, sql, values);
        QSqlQuery& q = listing.query();
        grdTarget->clear();
        grdTarget->setRowCount(0);
        grdTarget->setColumnCount(7);
        grdTarget->setHorizontalHeaderLabels({"Heat #", "Part #", labelOr(g.POShort, "P/O #"),
                                              labelOr(g.VendShort, "Vendor"), labelOr(g.MfgShort, "Mfg"), "Image #",
                                              "Entry Date"});
        detail::ListedDates dates;
        mdlCommon::DateTexts texts;
        while (q.next()) {
            g.CurImageNum = IntOf(q.value(5));
            const QDateTime date = dates.read(q.value(6));
            const int row = grdTarget->rowCount();
            grdTarget->insertRow(row);
            for (int c = 0; c < 5; ++c) {
                const QString text = TextOf(q.value(c));
                grdTarget->setItem(row, c, cell(text, text));
            }
            grdTarget->setItem(row, 5, cell(ImageNumberText(g.CurImageNum), g.CurImageNum));
            grdTarget->setItem(row, 6, cell(date.isValid() ? texts.text(date) : QString(""), date));
        }
        q.finish();
        CloseConnectionUnless(keepOpen);
    });
}

} // namespace mdlDataAccess
