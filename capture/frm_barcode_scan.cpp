// The barcoded documents window: taking in a stack by scanning, reading a file or a drop.
#include "capture/drop_intake.h"
#include "capture/frm_barcode.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/page_work.h"
#include "common/process_state.h"
#include "database/records.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

using namespace mdlCommon;

namespace capture {

// Brings a stack of pages into m_workFile by scanner, file dialog or drop, and then hands it to
// LoadGrid for listing. Scans and drops go to a temporary work file, while a file chosen in the
// dialog is listed from its own place. The entry points give up while busy() holds, because they
// replace the work file that a running job depends on.
void frmBarcode::cmdScan_Click()
{
    if (busy())
        return;
    Procedure p("cmdScan_Click", {objectName()});
    p.run([&] {
        if (!barcodesReadable())
            return;
        if (MsgBox("Put the Test Reports in the Scanner", ui::vbOKCancel | ui::vbCritical, "Prepare to Scan") ==
            ui::vbCancel)
            return;
        const QString size = sizeCode();
        mdlDataAccess::dtvImage.Size = size;
        m_dpi = opt300->isChecked() ? g.HighDPI : g.LowDPI;
        // m_workFile may still name a file the user picked in cmdRead_Click. It has to take the
        // temporary name before KillFile, or that file would be deleted.
        m_workFile = tempWorkFile();
        // storeScannedPage appends, so pages left in an old work file would end up in front of the
        // new stack.
        KillFile(m_workFile);
        // The old listing goes with its work file: nothing of it can be stored any more.
        ClearGrid();
        cmdUpdate->setEnabled(false);
        hsbImages->setEnabled(false);
        m_run->Scan(size, m_dpi, m_brightness);
        if (m_run->endedByClose())
            return;   // the window is being closed
        if (QFileInfo(m_workFile).isFile())
            LoadGrid();
        else
            MsgBox("The scan file was not created", ui::vbOKOnly | ui::vbCritical);
    });
}

bool frmBarcode::barcodesReadable()
{
    const QString missing = barcode::missingModule();
    if (missing.isEmpty())
        return true;
    MsgBox(missing, ui::vbOKOnly | ui::vbCritical);
    return false;
}

bool frmBarcode::firstPageHasBarcodes()
{
    if (!barcodesReadable())
        return false;
    const img::ImageDocument& page = imcMain->doc();
    QString found;
    // found is filled through the captured reference and tested right after, so the read must be
    // complete when PageWork returns.
    PageWork(page, [&] { found = m_reader.ReadBarcodes(page.image()); });
    if (!found.isEmpty())
        return true;
    MsgBox("The first page must contain barcodes", ui::vbOKOnly | ui::vbCritical, "No Barcodes");
    return false;
}

void frmBarcode::storeScannedPage(Procedure& p)
{
    img::ImageDocument& doc = imcMain->doc();
    doc.setAppendImage(true);
    p.step("Saving scan to " + m_workFile);
    // A page that could not be saved is reported to the run, which otherwise would not learn of
    // the gap in the stack.
    if (!SaveImage(doc, m_workFile))
        m_run->pageNotStored();
}

void frmBarcode::cmdRead_Click()
{
    if (busy())
        return;
    picDrag->hide();
    const QString path = ui::GetOpenFileName("Open", "Image Files (*.tif;*.tiff;*.pdf)|*.tif;*.tiff;*.pdf|All Files (*.*)|*.*");
    // A cancelled dialog leaves m_workFile and the present listing as they were.
    if (path.isEmpty())
        return;
    m_workFile = path;
    LoadGrid();
}

void frmBarcode::DropFiles(const QMimeData* Data)
{
    if (busy())
        return;
    bool fromMail = false;
    const QString files = mdlViewScan::OLEDragDrop(Data, this, fromMail);
    // Dropped data that yields no files changes nothing; the old listing stays.
    if (files.isEmpty())
        return;
    if (fromMail)
        m_attachments << mdlViewScan::DroppedPaths(files);
    picDrag->hide();
    m_workFile = tempWorkFile();
    qint16 pages = 0;
    if (!mdlViewScan::LoadFilesToControl(*imcMain, files, m_workFile, false, pages)) {
        // Whatever the work file holds now is not the stack that was dropped.
        ClearGrid();
        cmdUpdate->setEnabled(false);
        hsbImages->setEnabled(false);
        return;
    }
    LoadGrid();
}

void frmBarcode::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
}

void frmBarcode::dropEvent(QDropEvent* e)
{
    e->acceptProposedAction();
    DropFiles(e->mimeData());
}

} // namespace capture
