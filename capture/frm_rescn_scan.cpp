// The rescan window's scan mode: the scan command, the pages it stores, and putting new pages in
// place of the stored document (scan mode and Save of read mode alike).
#include "capture/frm_rescn.h"
#include "capture/scan_run.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/page_work.h"
#include "common/process_state.h"
#include "database/images.h"
#include "database/records.h"
#include "platform/image/replace_document.h"
#include "platform/scan/scan_source.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QRadioButton>

void frmRescn::cmdScan_Click()
{
    if (busy() || m_loadFailed)
        return;
    mdlCommon::Procedure p("cmdScan_Click", {objectName()});
    p.run([&] {
        picDrag->hide();
        if (mdlCommon::MsgBox("Put the Test Report in the Scanner", ui::vbOKCancel | ui::vbCritical, "Prepare to Scan") == ui::vbCancel) {
            Unload();
            return;
        }
        SizeCode = optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " ";
        Dpi = opt300->isChecked() ? g.HighDPI : g.LowDPI;
        imcMain->show();
        m_keepWork = false;
        Scan();
        if (m_run->endedByClose()) {
            Unload();   // the user chose to end without updating: nothing more to say
            return;
        }
        if (!mdlCommon::FileExists(m_work)) {
            const QString text = "Image file '" + m_work + "' was not created!";
            mdlCommon::MsgBox(text, ui::vbExclamation | ui::vbOKOnly, "Error");
            g.StatusMessage = text;
            Unload();
            return;
        }
        if (!m_fromViewer && !replaceStored(m_run->pagesStored(), "Can't update image size"))
            return;   // the stored document is unchanged; the window stays with the new pages kept
        updateSizeCode();
        Unload();
    });
}

void frmRescn::Scan()
{
    if (!m_twn) {
        m_twn = scan::openScanner();
        m_run = std::make_unique<mdlViewScan::ScanRun>(this, *this, *m_twn, mdlViewScan::ScanRun::Hooks{
            .storePage = [this](mdlCommon::Procedure& p, bool) { storeScannedPage(p); },
            .discard = [this] { mdlCommon::KillFile(m_work); },
            .acceptFirstPage = {},
        });
        m_run->setBusyControls(QList<QWidget*>{cmdScan, cmdRead, cmdSave, cmdCancel, cmdPrev, cmdNext, chkInclude});
    }
    m_run->Scan(SizeCode, Dpi, Brightness);
    FirstPage = m_run->FirstPage;
}

void frmRescn::storeScannedPage(mdlCommon::Procedure&)
{
    // Every page carries the index fields; the first page of a scan starts the work file afresh.
    img::ImageDocument& page = imcMain->doc();
    page.setAppendImage(m_run->pagesStored() > 0);
    img::AttributesRef attributes;
    mdlCommon::SetDataAttributes(page, attributes, m_doc.heat, m_doc.part, m_doc.po, m_doc.vendor, m_doc.mfg);
    const QString work = sys::nativePath(m_work);
    img::Status saved;
    mdlCommon::PageWork(page, [&] { saved = page.saveAs(work, attributes.get()); });
    if (!saved)
        throw mdlCommon::ImageRunError(saved);
}

void frmRescn::updateSizeCode()
{
    // The row is read again here: the current image record may belong to another document by now.
    const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(m_doc.imageNumber, false);
    bool updated = bool(read);
    if (updated) {
        mdlDataAccess::dtvImage.Size = SizeCode;
        updated = mdlDataAccess::UpdateImage(m_doc.imageNumber, false);
    }
    if (updated) {
        g.StatusMessage = "OK";
        return;
    }
    const QString said = read.refused() ? read.busyText() : QString("Can't update image size");
    mdlCommon::MsgBox(said, ui::vbCritical | ui::vbOKOnly, "Error");
    g.StatusMessage = said;
}

QString capture::RescanWorkFile(qint32 imageNumber, const QString& type, const QString& prefix)
{
    // The window holds the document's lock: one name for each document in this process serves.
    return sys::newWorkFile(g.TempDir, mdlCommon::GetImageName(imageNumber, type, prefix), "rescan");
}

bool frmRescn::holdDocument()
{
    m_lock = std::make_unique<sys::DocumentLock>(sys::nativePath(m_doc.path));
    if (m_lock->locked())
        return true;
    const QString why = m_lock->busy() ? QString("it is being changed by another user or window") : m_lock->error();
    m_lock.reset();
    mdlCommon::MsgBox("The image file '" + m_doc.path + "' cannot be rescanned now: " + why + ".",
                      ui::vbCritical | ui::vbOKOnly, "Error");
    g.StatusMessage = "Can't rescan image: " + why;
    return false;
}

QString frmRescn::keepNewPages() const
{
    const QString name = mdlCommon::GetImageName(m_doc.imageNumber, mdlCommon::GetFileType(m_doc.path), "TM");
    const qsizetype dot = name.lastIndexOf('.');
    const QString stamp = " kept " + QDateTime::currentDateTime().toString("yyyy-MM-dd hh.mm.ss");
    for (int n = 1; n < 100; ++n) {
        const QString kept = mdlCommon::GetPath(g.TempDir, name.left(dot) + stamp + (n > 1 ? QString(" (%1)").arg(n) : QString()) + name.mid(dot));
        if (!QFileInfo::exists(sys::nativePath(kept)))
            return sys::copyWorkFile(sys::nativePath(m_work), sys::nativePath(kept)) ? kept : m_work;
    }
    return m_work;
}

bool frmRescn::replaceStored(int pages, const QString& failureStatus)
{
    const img::ReplaceResult r =
        img::replaceDocument(sys::nativePath(m_work), sys::nativePath(m_doc.path), pages, m_lock.get());
    if (r.ok()) {
        m_replaced = true;
        m_keepWork = false;
        return true;
    }
    // The old document stays as it was; the work file is the only copy of the new pages. They are
    // kept for the user under a name of their own, which no clean-up of work files takes once this
    // process has ended; where that copy cannot be made, the work file is kept instead.
    const QString kept = keepNewPages();
    m_keepWork = kept == m_work;
    const QString why = r.busy ? QString("it is being changed by another user or window") : r.status.text;
    mdlCommon::MsgBox("The image file '" + m_doc.path + "' was not replaced: " + why +
                          "\r\nIt is unchanged; the new pages are kept in '" + kept + "'.",
                      ui::vbCritical | ui::vbOKOnly, "Error");
    g.StatusMessage = failureStatus;
    return false;
}
