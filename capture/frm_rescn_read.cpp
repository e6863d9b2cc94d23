// The rescan window's read mode: pages read from files or dropped onto the window go into the
// read file ("RS"); the user pages through them, marks each included or not, and Save writes the
// included pages as the new set.
#include "capture/frm_rescn.h"
#include "capture/drop_intake.h"
#include "capture/scan_run.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

namespace {

// Whether two paths name the same existing file.
bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(sys::nativePath(a)).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(sys::nativePath(b)).canonicalFilePath();
}

bool infoTrue(const char* key) { return mdlCommon::IsTrue(mdlCommon::GetIni(g.IniFile, "Info", key)); }

void check(const img::Status& s)
{
    if (!s)
        throw mdlCommon::ImageRunError(s);
}

// Shows page n (from 1) of a file in the document, loading the file when it holds another one;
// PDF pages are rendered at HighDPI, pages of more than two colours reduced to two.
void loadPage(img::ImageDocument& doc, const QString& path, int n)
{
    const QString file = sys::nativePath(path);
    if (doc.path() != file) {
        doc.setPdfResolution(int(mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(g.HighDPI))));
        doc.setPdfBiLevel(true);   // every page is reduced to two colours below: a PDF page is drawn as one
        check(doc.open(file));
    }
    if (doc.pageNumber() != n - 1)
        check(doc.setPageNumber(n - 1));
    if (doc.imageColors() > 2)
        check(doc.reduceToBiLevel());
}

} // namespace

void frmRescn::setBusy(bool on)
{
    m_loading = on;
    if (on)
        m_stopLoad = false;
    for (QWidget* w : std::initializer_list<QWidget*>{cmdScan, cmdRead, cmdSave, cmdCancel, cmdPrev, cmdNext, chkInclude})
        w->setEnabled(!on);
    if (!on) {
        if (ReadMode)
            SetButtons();
        if (m_closeAfterLoad) {
            m_closeAfterLoad = false;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
}

void frmRescn::cmdRead_Click()
{
    if (busy() || m_loadFailed)
        return;
    const QString source = ui::GetOpenFileName("Open", "Image Files (*.tif;*.pdf)|*.tif;*.pdf|All Files (*.*)|*.*");
    if (source.isEmpty())
        return;   // the dialog was cancelled: nothing changes
    if (sameFile(source, ReadFile) || sameFile(source, m_work)) {
        mdlCommon::MsgBox("'" + source + "' is a work file of this window and cannot be read into it.",
                          ui::vbExclamation | ui::vbOKOnly, "Read");
        return;
    }
    if (!mdlViewScan::ListablePath(source))
        return;
    AddImage(source);
}

void frmRescn::AddImage(const QString& source)
{
    setBusy(true);
    mdlCommon::Procedure p("AddImage", {objectName(), source});
    p.run([&] {
        imcMain->show();
        picDrag->hide();
        // Each page is shown while it is copied; a close of the window stops the copy after the
        // page at hand.
        qint16 pages = 0;
        mdlViewScan::AppendFilesToControl(*imcMain, sys::nativePath(source) + "\t", sys::nativePath(ReadFile), pages);
    });
    finishLoad();
    setBusy(false);
}

void frmRescn::DropFiles(const QMimeData* data)
{
    if (busy() || m_loadFailed)
        return;
    bool fromMail = false;
    const QString files = mdlViewScan::OLEDragDrop(data, this, fromMail);
    // A drop with nothing to read leaves what was read before as it is.
    if (files.isEmpty())
        return;
    // Saved attachments go once their pages are read; what a failed or stopped load leaves of
    // them goes with the window.
    if (fromMail)
        m_attachments << mdlViewScan::DroppedPaths(files);
    setBusy(true);
    picDrag->hide();
    imcMain->show();
    Exclude = {false};
    qint16 pages = 0;
    mdlViewScan::LoadFilesToControl(*imcMain, files, sys::nativePath(ReadFile), fromMail, pages);
    finishLoad();
    setBusy(false);
}

void frmRescn::finishLoad()
{
    mdlCommon::Procedure p("finishLoad", {objectName()});
    p.run([&] {
        img::ImageDocument& doc = imcMain->doc();
        doc.close();
        PageCount = 0;
        if (QFileInfo::exists(sys::nativePath(ReadFile))) {
            loadPage(doc, ReadFile, 1);
            PageCount = doc.pageCount();
        }
        imcMain->Refresh();
        Exclude.resize(PageCount + 1);
        SetPageNumber(1);
        EnableRead();
    });
}

void frmRescn::EnableRead()
{
    mdlCommon::Procedure p("EnableRead", {objectName()});
    p.run([&] {
        frmBright->hide();
        frmResolution->hide();
        frmSize->hide();
        cmdScan->hide();
        cmdSave->show();
        if (PageCount < 2) {
            ReadMode = false;
            Form_Resize();
        } else {
            ReadMode = true;
            CurPage = 1;
            Form_Resize();
            SetButtons();
        }
    });
}

void frmRescn::SetPageNumber(int n)
{
    mdlCommon::Procedure p("SetPageNumber", {objectName(), n});
    p.run([&] {
        n = std::min(std::max(n, 1), PageCount);
        CurPage = n;
        chkInclude->setText(QString("Include %1/%2").arg(CurPage).arg(PageCount));
    });
}

void frmRescn::SetButtons()
{
    mdlCommon::Procedure p("SetButtons", {objectName()});
    p.run([&] {
        cmdNext->setEnabled(CurPage != PageCount);
        cmdPrev->setEnabled(CurPage != 1);
        chkInclude->setEnabled(PageCount > 0);
        chkInclude->setChecked(!(CurPage >= 0 && CurPage < Exclude.size() && Exclude[CurPage]));
    });
}

void frmRescn::showReadPage(int n)
{
    SetPageNumber(n);
    loadPage(imcMain->doc(), ReadFile, CurPage);
    imcMain->Refresh();
    SetButtons();
}

void frmRescn::cmdNext_Click()
{
    if (busy())
        return;
    mdlCommon::Procedure p("cmdNext_Click", {objectName()});
    p.run([&] { showReadPage(CurPage + 1); });
}

void frmRescn::cmdPrev_Click()
{
    if (busy())
        return;
    mdlCommon::Procedure p("cmdPrev_Click", {objectName()});
    p.run([&] { showReadPage(CurPage - 1); });
}

void frmRescn::chkInclude_Click()
{
    mdlCommon::Procedure p("chkInclude_Click", {objectName()});
    p.run([&] {
        if (CurPage >= 1 && CurPage < Exclude.size())
            Exclude[CurPage] = !chkInclude->isChecked();
    });
}

void frmRescn::cmdSave_Click()
{
    if (busy())
        return;
    mdlCommon::Procedure p("cmdSave_Click", {objectName()});
    p.run([&] {
        CopyFile();
        // A copy that failed or was stopped leaves no work file to put in place.
        if (m_copied && CheckFile())
            Unload();
    });
}

void frmRescn::CopyFile()
{
    m_copied = false;
    m_written = 0;
    setBusy(true);
    mdlCommon::Procedure p("CopyFile", {objectName()});
    p.run([&] {
        // The first included page starts the work file afresh, so that nothing of an earlier
        // attempt is taken for new pages.
        mdlCommon::KillFile(m_work);
        imcCopy.setAppendImage(false);
        FirstPage = true;
        const bool deskew = infoTrue("Deskew");
        const QString target = sys::nativePath(m_work);
        for (int i = 1; i <= PageCount; ++i) {
            if (i < Exclude.size() && Exclude[i])
                continue;
            if (m_stopLoad)
                return;
            loadPage(imcMain->doc(), ReadFile, i);
            imcMain->Refresh();
            imcCopy.copyFrom(imcMain->doc());
            if (deskew)
                check(imcCopy.deskew());
            img::AttributesRef attributes;
            if (FirstPage)
                mdlCommon::SetDataAttributes(imcCopy, attributes, m_doc.heat, m_doc.part, m_doc.po, m_doc.vendor, m_doc.mfg);
            check(imcCopy.saveAs(target, FirstPage ? attributes.get() : nullptr));
            FirstPage = false;
            imcCopy.setAppendImage(true);
            ++m_written;
            QCoreApplication::processEvents();
        }
        m_copied = true;
    });
    imcCopy.close();
    if (!m_copied)
        mdlCommon::KillFile(m_work);
    setBusy(false);
}

bool frmRescn::CheckFile()
{
    bool result = false;
    mdlCommon::Procedure p("CheckFile", {objectName()});
    p.run([&] {
        if (mdlCommon::FileExists(m_work)) {
            p.step("Copy from Temp");
            if (!m_fromViewer && !replaceStored(m_written, "Can't update image file"))
                return;
            g.StatusMessage = "OK";
            result = true;
            return;
        }
        p.step("Image not created");
        mdlCommon::MsgBox("Image file was not created!", ui::vbExclamation | ui::vbOKOnly, "Error");
    });
    return result;
}

void frmRescn::dragEnterEvent(QDragEnterEvent* e)
{
    if (busy() || m_loadFailed)
        e->ignore();
    else
        e->acceptProposedAction();
}

void frmRescn::dragMoveEvent(QDragMoveEvent* e)
{
    if (busy() || m_loadFailed)
        e->ignore();
    else
        e->acceptProposedAction();
}

void frmRescn::dropEvent(QDropEvent* e)
{
    if (busy() || m_loadFailed) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    DropFiles(e->mimeData());
}
