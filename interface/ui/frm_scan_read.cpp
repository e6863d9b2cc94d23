// The interface program's scan window in read mode: a file picked with Read or files dropped on
// the window, paged through with Prev and Next, each page included or left out before Save.
#include "capture/drop_intake.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/info_entries.h"
#include "interface/ui/frm_scan.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"
#include "platform/ui/prompter.h"

#include <QFileInfo>

using namespace mdlCommon;

namespace iface {

void frmScan::resetExclude() { Exclude.fill(false); }

void frmScan::cmdRead_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    Procedure p("cmdRead_Click", {objectName()});
    p.run([&] {
        // Read only checks the entry: the number is reserved by Save.
        fillInfo();
        const bool valid = mdlDataAccess::ValidateInfo(true);
        mdlDataAccess::CloseConnection();
        if (!valid)
            return;
        picDrag->hide();
        const QString chosen = ui::GetOpenFileName("Open", "Image Files (*.tif;*.pdf)|*.tif;*.pdf|All Files (*.*)|*.*");
        if (chosen.isEmpty())
            return;   // the dialog was cancelled: nothing changes
        img::ImageDocument& doc = imcMain->doc();
        doc.setPdfResolution(int(RoundHalfEven(LeadingNumber(g.HighDPI))));
        if (const img::Status s = doc.open(sys::nativePath(chosen)); !s)
            throw ImageRunError(s);
        if (doc.pageCount() > 32767)
            throw RunError(rt::Overflow);
        ReadFile = chosen;
        PageCount = qint16(doc.pageCount());
        resetExclude();
        qint16 first = 1;
        SetPageNumber(first);
        showPage();
        EnableRead();
    });
    endTry(false);
}

void frmScan::DropFiles(const QMimeData* data)
{
    BusyGuard busy(this);
    if (!busy)
        return;
    Procedure p("DropFiles", {objectName()});
    p.run([&] {
        bool fromMail = false;
        const QString files = mdlViewScan::OLEDragDrop(data, this, fromMail);
        // This window's own, so that two runs that share the temporary folder keep their pages apart.
        if (m_dropFile.isEmpty())
            m_dropFile = sys::newWorkFile(g.TempDir, "RorizuScan.tif");
        ReadFile = m_dropFile;
        resetExclude();
        // A drop with nothing to take loads nothing: the work file of an earlier drop stays.
        PageCount = 0;
        if (!mdlViewScan::DroppedPaths(files).isEmpty())
            mdlViewScan::LoadFilesToControl(*imcMain, files, ReadFile, fromMail, PageCount);
        picDrag->hide();
        qint16 first = 1;
        SetPageNumber(first);
        EnableRead();
    });
    endTry(false);
}

void frmScan::EnableRead()
{
    Procedure p("EnableRead", {objectName()});
    p.run([&] {
        for (QWidget* w : std::initializer_list<QWidget*>{frmBright, frmResolution, frmSize, cmdScan, cmdRead})
            w->hide();
        cmdSave->show();
        cmdSave->setDefault(true);
        if (PageCount < 2) {
            PageMode = false;
            Form_Resize();
        } else {
            PageMode = true;
            CurPage = 1;
            Form_Resize();
            SetButtons();
        }
    });
}

void frmScan::showPage()
{
    if (CurPage < 1)
        return;
    SetPicture(imcMain->doc(), ReadFile, CurPage);
    imcMain->Refresh();
}

void frmScan::SetPageNumber(qint16& n)
{
    if (n <= 0)
        n = 1;
    if (n > PageCount)
        n = PageCount;
    CurPage = n;
    chkInclude->setText(QString("Include %1/%2").arg(CurPage).arg(PageCount));
    // The counter can be wider than the designed box in the fonts here: the box takes the width its
    // caption needs, Next moves along beside it, and the window's least width grows as much.
    m_browserExtra = std::max(0, chkInclude->sizeHint().width() - 885 / 15) * 15;
    chkInclude->resize((885 + m_browserExtra) / 15, chkInclude->height());
    cmdNext->move((6600 + m_browserExtra) / 15, cmdNext->y());
    Form_Resize();
}

void frmScan::SetButtons()
{
    Procedure p("SetButtons", {objectName()});
    p.run([&] {
        cmdNext->setEnabled(CurPage != PageCount);
        cmdPrev->setEnabled(CurPage != 1);
        if (CurPage < 0 || CurPage >= Exclude.size())
            throw RunError(rt::SubscriptOutOfRange);
        chkInclude->setChecked(!Exclude[CurPage]);
    });
}

void frmScan::cmdNext_Click()
{
    Procedure p("cmdNext_Click", {objectName()});
    p.run([&] {
        qint16 n = CurPage + 1;
        SetPageNumber(n);
        showPage();
        SetButtons();
    });
}

void frmScan::cmdPrev_Click()
{
    Procedure p("cmdPrev_Click", {objectName()});
    p.run([&] {
        qint16 n = CurPage - 1;
        SetPageNumber(n);
        showPage();
        SetButtons();
    });
}

void frmScan::chkInclude_Click()
{
    Procedure p("chkInclude_Click", {objectName()});
    p.run([&] {
        if (CurPage < 0 || CurPage >= Exclude.size())
            throw RunError(rt::SubscriptOutOfRange);
        Exclude[CurPage] = !chkInclude->isChecked();
    });
}

} // namespace iface
