// The barcoded documents window's grid: listing a stack, browsing a row's pages, editing cells.
#include "capture/frm_barcode.h"
#include "capture/run_progress.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTimer>

using namespace mdlCommon;

namespace capture {

// Turns a stack of page images into a grid of documents: a page with barcodes starts a row, and
// the pages without barcodes after it are counted in that row. LoadGrid fills m_rows and the grid
// in step, so an index means the same document in both. A click left of colHeat shows the row's
// pages through hsbImages; a click from colHeat on lays txtGrid over the cell, and its loss of
// focus writes the text back. Page positions in m_rows and the scroll bar count from 0, while
// SetPicture counts from 1.
int frmBarcode::SeparatorOf(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row].separator : -1; }

qint32 frmBarcode::StoredImage(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row].stored : 0; }

void frmBarcode::setCell(int row, int col, const QString& text)
{
    QTableWidgetItem* item = grdMain->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        // Items are enabled but not editable in place, so the user's changes to a cell go through
        // txtGrid.
        item->setFlags(Qt::ItemIsEnabled);
        const bool right = col >= colRcp && col <= colPgs;
        item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        grdMain->setItem(row, col, item);
    }
    item->setText(text);
}

QString frmBarcode::cell(int row, int col) const
{
    const QTableWidgetItem* item = grdMain->item(row, col);
    return item ? item->text() : QString();
}

void frmBarcode::ClearGrid()
{
    Procedure p("ClearGrid", {objectName()});
    p.run([&] {
        grdMain->clearContents();
        // One blank row stays on show while m_rows is empty; grdMain_Click tells it from a listed
        // document by that difference.
        grdMain->setRowCount(1);
        m_rows.clear();
        grdMain->setHorizontalHeaderLabels({"P/O", "Rcp", "Ln#", "Tag", "Pgs", "Heat", "Part",
                                             g.VendShort.isEmpty() ? QString("Vendor") : g.VendShort,
                                             g.MfgShort.isEmpty() ? QString("Mfg") : g.MfgShort});
        for (int col = 0; col < colCount; ++col) {
            const bool right = col >= colRcp && col <= colPgs;
            grdMain->horizontalHeaderItem(col)->setTextAlignment(
                (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    });
}

void frmBarcode::LoadGrid()
{
    // A call that arrives during a listing or an update is dropped, since it would rebuild m_rows
    // under the code that is using it.
    if (m_listing || m_updating)
        return;
    m_listing = true;
    lockForRun(true);
    Procedure p("LoadGrid", {objectName()});
    // A return inside this block leaves just the lambda, so the pointer, the lock and m_listing
    // are still reset below.
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ClearGrid();
        cmdUpdate->setEnabled(false);
        hsbImages->setEnabled(false);
        if (!barcodesReadable())
            return;
        img::ImageDocument& doc = imcMain->doc();
        p.step("Opening " + m_workFile);
        if (!QFileInfo(m_workFile).isFile())
            throw RunError(rt::FileNotFound, "File not found: " + m_workFile);
        SetPicture(doc, m_workFile, 1);
        if (doc.path().isEmpty())
            return;   // SetPicture has said why
        const int pages = doc.pageCount();
        int leading = 0;   // pages before the first separator
        RunProgress progress(this, "Reading the barcodes...", pages);
        for (int page = 1; page <= pages; ++page) {
            if (!progress.next(page - 1)) {
                // A listing that was not finished would store short documents.
                ClearGrid();
                return;
            }
            p.step("Reading page " + QString::number(page));
            SetPicture(doc, m_workFile, qint16(page));
            // Had the page not changed, the previous page's barcodes would be read again and add a
            // false row.
            if (doc.pageNumber() != page - 1)
                throw RunError(rt::PathFileAccess, QString("Page %1 of %2 could not be read").arg(page).arg(m_workFile));
            imcMain->Refresh();
            const QString text = m_reader.ReadBarcodes(doc.image());
            if (text.isEmpty()) {
                // Pages without barcodes go to the latest row. With barcodes on pages 3 and 6 of
                // 7, leading ends at 2, row 0 counts pages 4 and 5, and row 1 counts page 7.
                if (m_rows.isEmpty())
                    ++leading;
                else
                    setCell(m_rows.size() - 1, colPgs, QString::number(cell(m_rows.size() - 1, colPgs).toInt() + 1));
                continue;
            }
            const BarcodeKeys keys = BarcodeValues(text);
            barcode::ReceivingLineClient& client = *m_client;
            // The client is reused for each page, so the fields of the previous line are cleared
            // here. The second call, after a failed Lookup, puts back the keys read from the
            // barcode whatever the lookup left behind.
            const auto askFor = [&] {
                client.PO = keys.PO;
                client.Rcp = keys.Rcp;
                client.Ln = keys.Ln;
                client.Tag = keys.Tag;
                client.Heat.clear();
                client.Part.clear();
                client.Vendor.clear();
                client.Mfg.clear();
            };
            askFor();
            // A line the order system cannot give leaves the row's fields empty for the user to
            // fill in; the listing goes on.
            if (!client.Lookup())
                askFor();
            const int row = m_rows.size();
            grdMain->setRowCount(row + 1);
            m_rows << RowState{page - 1, 0};
            // The order must match the column headings set in ClearGrid. Pgs starts at 0 because
            // the barcode page itself is not counted.
            const QString texts[colCount] = {client.PO,  QString::number(client.Rcp), QString::number(client.Ln),
                                             QString::number(client.Tag), "0", client.Heat, client.Part,
                                             client.Vendor, client.Mfg};
            for (int col = 0; col < colCount; ++col)
                setCell(row, col, texts[col]);
        }
        m_client->EndLookup();
        ui::ResetPointer();
        if (leading > 0 && !m_rows.isEmpty())
            MsgBox(QString("The first %1 page(s) of the file carry no barcodes. They belong to no document and will "
                           "not be stored.").arg(leading),
                   ui::vbOKOnly | ui::vbExclamation, "No Barcodes");
        if (!m_rows.isEmpty() && cell(0, colPgs).toInt() > 0) {
            cmdUpdate->setEnabled(true);
            showRow(0);
        }
    });
    ui::ResetPointer();
    lockForRun(false);
    m_listing = false;
}

void frmBarcode::showRow(int row)
{
    const int start = SeparatorOf(row);
    if (start < 0)
        return;
    const int pages = cell(row, colPgs).toInt();
    {
        // Signals are blocked because setRange and setValue could each turn the page. The direct
        // call below shows the page once, also when the bar's value did not change. A separator at
        // position 2 with 3 pages gives the range 2 to 5.
        const QSignalBlocker quiet(hsbImages);
        hsbImages->setRange(start, start + pages);
        hsbImages->setValue(start);
    }
    hsbImages->setEnabled(true);
    hsbImages_Change(start);
}

void frmBarcode::hsbImages_Change(int value)
{
    img::ImageDocument& doc = imcMain->doc();
    // If the image control holds another file, the work file is loaded again at page value + 1;
    // otherwise turning the page is enough.
    if (doc.path() != m_workFile)
        SetPicture(doc, m_workFile, qint16(value + 1));
    else if (!doc.setPageNumber(value))
        return;
    imcMain->Refresh();
}

void frmBarcode::grdMain_Click(int row, int col)
{
    Procedure p("grdMain_Click", {objectName()});
    p.run([&] {
        if (row < 0 || row >= m_rows.size())
            return;   // the empty row of an empty listing
        if (col < colHeat) {
            showRow(row);
            return;
        }
        QTableWidgetItem* item = grdMain->item(row, col);
        if (!item)
            return;
        const QRect cellRect = grdMain->visualItemRect(item);
        // The item's rectangle is in viewport coordinates and has to be mapped to the window's
        // before the edit box is placed.
        const QPoint topLeft = grdMain->viewport()->mapTo(this, cellRect.topLeft());
        // Integer division makes 40 / 15 two pixels, so a 30-pixel row gets a 28-pixel box; the
        // limit of 1 keeps the height positive for very low rows.
        txtGrid->setGeometry(topLeft.x() + 40 / 15, topLeft.y() + 40 / 15, grdMain->columnWidth(col),
                             std::max(grdMain->rowHeight(row) - 40 / 15, 1));
        txtGrid->setText(item->text());
        // Remembered apart from the grid's current cell, which may have moved by the time
        // txtGrid_LostFocus writes the text back.
        m_editRow = row;
        m_editCol = col;
        txtGrid->setEnabled(true);
        txtGrid->show();
        txtGrid->raise();
        txtGrid->setFocus();
    });
}

void frmBarcode::txtGrid_LostFocus()
{
    Procedure p("txtGrid_LostFocus", {objectName()});
    p.run([&] {
        setCell(m_editRow, m_editCol, txtGrid->text());
        txtGrid->hide();
        txtGrid->setEnabled(false);
        QWidget* now = QApplication::focusWidget();
        // Editing goes on to another cell just when the focus returned to the grid; anywhere else
        // it ends here.
        if (now != grdMain && now != grdMain->viewport())
            return;
        // If the current cell is still the edited one, editing moves right, and from the last
        // column to colHeat of the next row. On the last cell of the last row nothing moves, and
        // the editor reopens there.
        if (grdMain->currentRow() == m_editRow && grdMain->currentColumn() == m_editCol) {
            if (m_editCol < colCount - 1)
                grdMain->setCurrentCell(m_editRow, m_editCol + 1);
            else if (m_editRow < m_rows.size() - 1)
                grdMain->setCurrentCell(m_editRow + 1, colHeat);
        }
        // Handled once the focus has settled, as a click on the grid's current cell.
        QTimer::singleShot(0, this, [this] { grdMain_Click(grdMain->currentRow(), grdMain->currentColumn()); });
    });
}

} // namespace capture
