// The header lines of the output copies ([Custom] Message1, Message2, ...): the grid of the
// Message tab, in print order. The user moves lines up and down, switches them on and off and
// edits their labels; keys and names are fixed, and lines are neither added nor removed.

#include "settings/frm_info.h"
#include "settings/frm_info_rules.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/messages.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>

using namespace mdlCommon;

namespace {

// The order is also that of the parts in a stored line, so parts[0] to parts[3] belong to these
// columns in turn. Changing it changes how stored lines are read and written.
enum Column { colKey, colField, colUse, colDescription };

// Labels take printable characters only, and never the "|" that separates the stored parts.
class LabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The box is named and restricted as it opens, so a "|" cannot even be typed. The validator is
    // a child of the box and goes with it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* box = qobject_cast<QLineEdit*>(editor)) {
            box->setObjectName("txtGridEdit");
            box->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[^|\\x{0}-\\x{1f}\\x{7f}-\\x{9f}]*")), box));
        }
        return editor;
    }
    // Filters once more because the validator is the wider of the two: a zero-width space, for
    // example, passes its pattern but is not printable and is dropped here.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QLineEdit*>(editor))
            model->setData(index, infoRules::GridLabel(box->text()));
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

QTableWidgetItem* cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    // ItemIsUserCheckable is left out on purpose: with it the view would switch a check box
    // itself, and the click handler of connectGrid would switch it back.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
    return item;
}

} // namespace

void frmInfo::connectGrid()
{
    // A view does not own its delegate, so the grid is given as parent to have it deleted with the
    // grid.
    grdMsg->setItemDelegateForColumn(colDescription, new LabelDelegate(grdMsg));
    grdMsg->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(grdMsg, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == colUse)
            GridCheck(row + 1, !CheckOn(row + 1));
    });
    grdMsg->installEventFilter(this);
}

// True tells the caller that the key was used. Any other key, column or a grid without a current
// row gives false and leaves the key to the grid.
bool frmInfo::grdMsg_KeyPress(QKeyEvent* e)
{
    // Space switches the current line on or off when the Use cell is current
    if (e->key() != Qt::Key_Space || grdMsg->currentColumn() != colUse || grdMsg->currentRow() < 0)
        return false;
    const int row = grdMsg->currentRow() + 1;
    GridCheck(row, !CheckOn(row));
    return true;
}

void frmInfo::LoadGrid()
{
    Procedure p("LoadGrid");
    p.run([&] {
        // clear also takes the header texts away, so they are set again on each load.
        grdMsg->clear();
        grdMsg->setRowCount(0);
        grdMsg->setColumnCount(4);
        grdMsg->setHorizontalHeaderLabels({"", "Field", "Use", "Description"});
        grdMsg->setColumnHidden(colKey, true);
        grdMsg->setColumnWidth(colField, 1200 / kTwipsPerPixel);
        grdMsg->setColumnWidth(colUse, 450 / kTwipsPerPixel);
        grdMsg->horizontalHeader()->setStretchLastSection(true);

        // The loop below stops at the first empty entry, so an empty Message1 would leave the grid
        // without lines. InitMessages therefore has to run before it.
        if (GetIni(g.IniFile, "Custom", "Message1").isEmpty())
            InitMessages();
        for (int n = 1;; ++n) {
            const QString stored = GetIni(g.IniFile, "Custom", "Message" + QString::number(n));
            // Entries must be numbered without a gap: with Message1, Message2 and Message4 stored,
            // only two lines are loaded.
            if (stored.isEmpty())
                break;
            p.step("Message" + QString::number(n) + " = " + stored);
            const QStringList parts = stored.split('|');
            // A line such as "k|Name|True|Text" gives four parts. Fewer raise an error before a
            // row is inserted; parts after the fourth are ignored.
            if (parts.size() < 4)
                throw RunError(rt::SubscriptOutOfRange);
            const int row = grdMsg->rowCount();
            grdMsg->insertRow(row);
            grdMsg->setItem(row, colKey, cell(parts[0], false));
            grdMsg->setItem(row, colField, cell(parts[1], false));
            auto* use = cell(QString(), false);
            use->setTextAlignment(Qt::AlignCenter);
            grdMsg->setItem(row, colUse, use);
            grdMsg->setItem(row, colDescription, cell(parts[3], true));
            // The Use cell must already be in the grid, as GridCheck looks it up there. Only the
            // exact word "True" switches the line on. Row n - 1 holds entry n because each pass
            // inserts one row.
            GridCheck(n, parts[2] == "True");
        }
        // the field names show whole: the column grows to the longest of them
        const int margin = 2 * (grdMsg->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdMsg) + 1);
        // Starts from the width set above, so the column can grow but never shrink below it.
        int widest = grdMsg->columnWidth(colField);
        for (int r = 0; r < grdMsg->rowCount(); ++r)
            widest = std::max(widest, grdMsg->fontMetrics().horizontalAdvance(grdMsg->item(r, colField)->text()) + margin);
        grdMsg->setColumnWidth(colField, widest);
        // The Use cell of the first line is made current, so Space works on it at once.
        if (grdMsg->rowCount() > 0)
            grdMsg->setCurrentCell(0, colUse);
    });
}

void frmInfo::SaveGrid()
{
    Procedure p("SaveGrid");
    p.run([&] {
        // commitData is a protected slot of the view and is therefore called by name. Without it
        // an open editor's text would not be in the cell yet.
        if (QWidget* editor = grdMsg->indexWidget(grdMsg->currentIndex()))
            QMetaObject::invokeMethod(grdMsg, "commitData", Q_ARG(QWidget*, editor));   // a label still being typed counts
        for (int n = 1; n <= grdMsg->rowCount(); ++n) {
            const QStringList parts{grdMsg->item(n - 1, colKey)->text(), grdMsg->item(n - 1, colField)->text(),
                                    CheckOn(n) ? "True" : "False",
                                    infoRules::GridLabel(grdMsg->item(n - 1, colDescription)->text())};
            PutIni(g.IniFile, "Custom", "Message" + QString::number(n), parts.join('|'), false);
        }
    });
}

// Takes rows counted from 1. The state lives in the check box alone, and the cell's text is kept
// empty.
void frmInfo::GridCheck(int row, bool on)
{
    Procedure p("GridCheck", {row, on});
    p.run([&] {
        QTableWidgetItem* use = grdMsg->item(row - 1, colUse);
        if (!use)
            throw RunError(rt::SubscriptOutOfRange);
        use->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        use->setText(QString());
    });
}

bool frmInfo::CheckOn(int row)
{
    bool on = false;
    Procedure p("CheckOn", {row});
    p.run([&] {
        QTableWidgetItem* use = grdMsg->item(row - 1, colUse);
        if (!use)
            throw RunError(rt::SubscriptOutOfRange);
        on = use->checkState() == Qt::Checked;
    });
    return on;
}

// Exchanges the contents of two rows, counted from 1, and lets the current cell follow the moved
// line. Moving the top line up asks for row 0 and changes nothing, and without a current row from
// is 0, which is refused as well.
void frmInfo::TradeRows(int from, int to)
{
    Procedure p("TradeRows", {from, to});
    p.run([&] {
        if (to >= 1 && to <= grdMsg->rowCount() && from >= 1 && from <= grdMsg->rowCount() && from != to) {
            // The Use column is missing here because its cell has no text to exchange; its check
            // state is traded below.
            for (int column : {colKey, colField, colDescription}) {
                const QString a = grdMsg->item(from - 1, column)->text();
                grdMsg->item(from - 1, column)->setText(grdMsg->item(to - 1, column)->text());
                grdMsg->item(to - 1, column)->setText(a);
            }
            // Kept aside because the next call overwrites the state of this row.
            const bool fromOn = CheckOn(from);
            GridCheck(from, CheckOn(to));
            GridCheck(to, fromOn);
            grdMsg->setCurrentCell(to - 1, colUse);
        }
        grdMsg->selectRow(grdMsg->currentRow());
        grdMsg->setFocus();
    });
}

void frmInfo::cmdMoveUp_Click()
{
    const int row = grdMsg->currentRow() + 1;
    TradeRows(row, row - 1);
}

void frmInfo::cmdMoveDown_Click()
{
    const int row = grdMsg->currentRow() + 1;
    TradeRows(row, row + 1);
}
