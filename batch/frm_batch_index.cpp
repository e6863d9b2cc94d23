// Indexing a pile page by page: the page records, moving between pages, the defaults from the
// last kept page, the New/Append rule, the buttons, the review grid and Cancel.
#include "batch/frm_batch.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/text_routines.h"
#include "database/info_entries.h"
#include "database/records.h"

#include <QDate>
#include <QSignalBlocker>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace batch {
namespace {

// Keeps one BatchItem per page of the pile and moves the window between them. Items is indexed
// from 1 by page number, and grdSave mirrors it row for row under a header in row 0.
// SetupInputFiles sizes both and must run before a page is shown. After that NewPage is the way
// from page to page: it has SaveCurrentItem write the page being left when asked to, then changes
// CurPage and lets SetCurrentItem fill the controls. GridClicksOn is switched off while code
// changes the grid, so that such changes do not count as the user's clicks.
const QColor kSkipColour(255, 255, 192);     // a page saved as Skip
const QColor kAppendColour(192, 255, 255);   // a page saved as Append

} // namespace

void frmBatch::ClearGrid()
{
    Procedure p("ClearGrid", {objectName()});
    p.run([&] {
        grdSave->clearContents();
        grdSave->setRowCount(1);
        const QString header[5] = {"Heat", "Part", g.POShort.isEmpty() ? "P/O" : g.POShort,
                                   g.VendShort.isEmpty() ? "Vendor" : g.VendShort,
                                   g.MfgShort.isEmpty() ? "Mfg" : g.MfgShort};
        for (int c = 0; c < 5; ++c) {
            auto* cell = new QTableWidgetItem(header[c]);
            cell->setFlags(Qt::ItemIsEnabled);
            cell->setBackground(palette().button());
            grdSave->setItem(0, c, cell);
        }
    });
}

void frmBatch::SetupInputFiles()
{
    Procedure p("SetupInputFiles", {objectName()});
    p.run([&] {
        GridClicksOn = false;
        ClearGrid();
        SetPicture(m_imcCopy, TempFile, 0);
        // Element 0 stays unused so that a page number is its own index: 3 pages give 4 records
        // and 4 grid rows.
        Items.resize(size_t(PageCount) + 1);
        grdSave->setRowCount(PageCount + 1);
        for (int n = 1; n <= PageCount; ++n) {
            grdSave->setItem(n, 0, new QTableWidgetItem("Skip"));
            for (int c = 1; c < 5; ++c)
                grdSave->setItem(n, c, new QTableWidgetItem());
            // A page never shown keeps Skip set and Visited clear. AddFiles then passes over it,
            // and RemoveOriginals still counts it as not done, because only Skip together with
            // Visited is a deliberate skip.
            Items[n].Skip = true;
            Items[n].Visited = false;
        }
        m_turns.assign(size_t(PageCount) + 1, 0);
        GridClicksOn = true;
        AnySaved = false;
        NewPage(1, false);
    });
}

void frmBatch::NewPage(int page, bool save)
{
    if (page < 1 || page > PageCount)
        return;
    if (save && !optNew->isChecked() && !optAppend->isChecked() && !optSkip->isChecked()) {
        mdlCommon::MsgBox("Select an action", ui::vbRetryCancel | ui::vbCritical, "Error");
        return;
    }
    // The save must come before CurPage changes, since SaveCurrentItem writes to Items[CurPage].
    // If the entry is refused, the window stays on the page.
    if (save && !SaveCurrentItem())
        return;
    Procedure p("NewPage", {objectName(), QString::number(page)});
    p.run([&] {
        CurPage = page;
        SetCurrentItem();
        ShowPage(page);
        if (page < grdSave->rowCount()) {
            // The old value is put back, not simply true, so a caller that has switched clicks off
            // keeps them off.
            const bool clicks = GridClicksOn;
            GridClicksOn = false;
            grdSave->setCurrentCell(page, 0);
            GridClicksOn = clicks;
        }
    });
}

void frmBatch::cmdPrevious_Click()
{
    NewPage(CurPage - 1, true);
    txtHeat->setFocus();
    txtHeat->selectAll();
}

void frmBatch::cmdNext_Click()
{
    NewPage(CurPage + 1, true);
    txtHeat->setFocus();
    txtHeat->selectAll();
}

void frmBatch::grdSave_Click(int row, int)
{
    if (!GridClicksOn || row < 1 || row > PageCount)
        return;
    // The row number is the page number. Unlike Previous and Next, this move does not go through
    // SaveCurrentItem.
    NewPage(row, false);
    tabMain->setCurrentIndex(0);
}

// Returns true only when the last step was reached; a page out of range or a refused entry gives
// false, which keeps NewPage on the page and stops cmdAdd_Click before it stores.
bool frmBatch::SaveCurrentItem()
{
    bool saved = false;
    Procedure p("SaveCurrentItem", {objectName()});
    p.run([&] {
        if (CurPage < 1 || CurPage > PageCount)
            return;
        BatchItem& item = Items[CurPage];
        if (optSkip->isChecked()) {
            item.Skip = true;
        } else {
            // ValidateInfo is not handed the entry, so dtvInfo is filled first. The record is
            // written only after the check has passed.
            dtvInfo.Heat = txtHeat->toPlainText();
            dtvInfo.Part = txtPart->toPlainText();
            dtvInfo.PO = txtPO->toPlainText();
            dtvInfo.Vend = NullToBlank(txtVend->text());
            dtvInfo.Mfg = NullToBlank(txtMfg->text());
            dtvInfo.ImageNo = g.CurImageNum;
            dtvInfo.EntryDate = QDate::currentDate().startOfDay();
            if (!ValidateInfo(true))
                return;
            item.Heat = txtHeat->toPlainText();
            item.Part = txtPart->toPlainText();
            item.PO = txtPO->toPlainText();
            item.Vendor = txtVend->text();
            item.Mfg = txtMfg->text();
            item.Skip = false;
            item.Append = optAppend->isChecked();
        }
        item.Visited = true;
        AnySaved = true;
        SetSaveListItem();
        saved = true;
    });
    return saved;
}

void frmBatch::SetCurrentItem()
{
    BatchItem& item = Items[CurPage];
    if (!item.Visited) {
        // On the first visit the entry comes from the nearest earlier page that is not Skip: with
        // page 3 skipped and page 2 kept, page 4 starts with page 2's entry. If there is none, the
        // fields start blank.
        BatchItem kept;
        for (int q = CurPage - 1; q >= 1; --q)
            if (!Items[q].Skip) {
                kept = Items[q];
                break;
            }
        item.Heat = kept.Heat;
        item.Part = kept.Part;
        item.PO = kept.PO;
        item.Vendor = kept.Vendor;
        item.Mfg = kept.Mfg;
        // Showing a page is enough to end its initial Skip state, so later pages can take their
        // defaults from it even before it is saved.
        item.Skip = false;
        item.Append = CurPage > 1;
        item.Visited = true;
    }
    selectAction(optNew);
    {
        // Unblocked, these two fields would run their change handlers, which write to the record
        // and choose New or Append in the middle of the fill.
        const QSignalBlocker a(txtHeat), b(txtPart);
        txtHeat->setPlainText(item.Heat);
        txtPart->setPlainText(item.Part);
        txtPO->setPlainText(item.PO);
        txtVend->setText(item.Vendor);
        txtMfg->setText(item.Mfg);
    }
    if (item.Append)
        selectAction(optAppend);
    // For a page that is not skipped, SetOptions has the last word and works out New or Append
    // afresh from the entries.
    if (item.Skip)
        selectAction(optSkip);
    else
        SetOptions();
    SetCommandButtons();
}

void frmBatch::SetOptions()
{
    if (CurPage < 1 || CurPage > PageCount)
        return;
    // Compares records, not controls, so a changed field must be written to Items first. With
    // entries A, B, A, page 3 matches page 1 and becomes Append; page 1 has nothing before it and
    // is New.
    bool like = false;
    for (int q = 1; q < CurPage && !like; ++q)
        like = SameEntry(Items[q], Items[CurPage]);
    optNew->setEnabled(!like);
    optAppend->setEnabled(like);
    selectAction(like ? optAppend : optNew);
}

void frmBatch::txtHeat_Change()
{
    // After ResetBatch CurPage is 0 and Items is empty, so indexing it here would be out of range.
    if (CurPage < 1 || CurPage > PageCount)
        return;
    Items[CurPage].Heat = txtHeat->toPlainText();
    SetOptions();
}

void frmBatch::txtPart_Change()
{
    if (CurPage < 1 || CurPage > PageCount)
        return;
    Items[CurPage].Part = txtPart->toPlainText();
    SetOptions();
}

void frmBatch::SetCommandButtons()
{
    if (PageCount == 0) {
        for (QPushButton* b : {cmdAdd, cmdNext, cmdPrevious})
            b->setEnabled(false);
        return;
    }
    cmdPrevious->setEnabled(CurPage >= 2);
    const bool more = CurPage < PageCount;
    cmdNext->setEnabled(more);
    cmdNext->setDefault(more);
    cmdAdd->setDefault(!more);
    // A single page has no Next to save it, so Add is open at once; cmdAdd_Click saves the current
    // page itself.
    cmdAdd->setEnabled(AnySaved || PageCount == 1);
}

void frmBatch::SetSaveListItem()
{
    // Row 0 is the header and must not be overwritten when no page is current.
    if (CurPage == 0 || CurPage >= grdSave->rowCount())
        return;
    const BatchItem& item = Items[CurPage];
    QStringList texts(5);
    QBrush colour = palette().base();
    if (item.Skip) {
        texts[0] = "Skip";
        colour = kSkipColour;
    } else {
        texts = {item.Heat, item.Part, item.PO, item.Vendor, item.Mfg};
        if (optAppend->isChecked())
            colour = kAppendColour;
    }
    GridClicksOn = false;
    for (int c = 0; c < 5; ++c) {
        auto* cell = new QTableWidgetItem(texts[c]);
        cell->setBackground(colour);
        grdSave->setItem(CurPage, c, cell);
    }
    grdSave->setCurrentCell(CurPage, 0);
    GridClicksOn = true;
}

bool frmBatch::HoldsEntries() const
{
    // Looks at the records before the current page and at the controls for the current one;
    // Vendor, Mfg and later pages do not count.
    for (int q = 1; q < CurPage && q < int(Items.size()); ++q)
        if (!Items[q].Heat.isEmpty() || !Items[q].Part.isEmpty() || !Items[q].PO.isEmpty())
            return true;
    return !txtHeat->toPlainText().isEmpty() || !txtPart->toPlainText().isEmpty() || !txtPO->toPlainText().isEmpty();
}

void frmBatch::cmdCancel_Click()
{
    // A load processes events between pages, so Cancel can be pressed in the middle of it; a reset
    // there would clear m_pageSource while pages are still being added.
    if (m_storing || m_intake)
        return;
    if (HoldsEntries() && mdlCommon::MsgBox("Do you want to clear you current entries?", ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
        return;
    ResetBatch();
    LoadData();
    picDrag->show();
}

// After Add or Cancel nothing of the pile is left to store again: the page records, PageCount
// and the buttons start afresh, and only a new intake brings pages back.
void frmBatch::ResetBatch()
{
    // With both numbers at 0, the range checks in NewPage and the change handlers return before
    // they touch the emptied Items.
    PageCount = 0;
    CurPage = 0;
    Items.clear();
    m_turns.clear();
    m_pageSource.clear();
    m_stored.clear();
    OriginalFiles.clear();
    AnySaved = false;
    lblPage->clear();
    selectAction(nullptr);
    SetCommandButtons();
}

} // namespace batch
