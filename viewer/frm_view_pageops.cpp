// The viewer's page operations: new pages through the rescan window (Redo, Insert, Append), Delete,
// and turning the page shown for good (Rotate).
//
// The document is rebuilt page by page into its "TV" sibling under the document's lock; every page
// carries the index fields of the old first page. Only a rebuild that wrote every page replaces the
// document, by the same replacement the viewer's save uses; any failure leaves the document as it
// was and removes the "TV" file.

#include "viewer/frm_view.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/image/image_view.h"
#include "platform/sys/document_lock.h"
#include "platform/sys/paths.h"
#include "viewer/frm_vrotate.h"
#include "viewer/view_parts.h"
#include "common/form_registry.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace viewer {

qint32 RotationAngle(qint32 chosen, qint16 viewRotation)
{
    return chosen + (36000 - mdlCommon::ToInt16(double(viewRotation) * 100));
}

} // namespace viewer

namespace {

// The current document as the process holds it, put back when the page operation ends.
struct CurrentDocument {
    qint32 num = g.CurImageNum;
    QString path = g.CurImagePath;
    QString temp = g.CurTempPath;
    ~CurrentDocument()
    {
        g.CurImageNum = num;
        g.CurImagePath = path;
        g.CurTempPath = temp;
        g.RescanFromViewer = false;
    }
};

} // namespace

// The rescan window works on this viewer's own document; what it leaves at CurTempPath for this
// opening, and nothing older, is merged.
void frmView::mnuScan_Click(int Index)
{
    mdlCommon::Procedure p("mnuScan_Click", {objectName()});
    p.run([&] {
        LoadImageInfo();
        g.CallingForm = this;
        PageOp = Index == 1 ? "R" : Index == 2 ? "I" : "A";
        QString work;
        {
            const CurrentDocument previous;
            g.CurImageNum = DocId;
            g.CurImagePath = DocFile;
            g.CurTempPath.clear();
            g.RescanFromViewer = true;
            mdlCommon::ShowModalByName("frmRescn", m_frame.ModalOwner());
            g.RescanFromViewer = false;
            work = g.CurTempPath;
        }
        if (work.isEmpty() || !mdlCommon::FileExists(work))
            return;
        RewriteImage(work);
        // merged once, never again into another document
        mdlCommon::KillFile(work);
    });
}

void frmView::mnuDelete_Click()
{
    if (mdlCommon::MsgBox("Are you sure you want to remove this page?", ui::vbOKCancel | ui::vbCritical, "Delete a Page")
        != ui::vbOK)
        return;
    LoadImageInfo();
    PageOp = "D";
    RewriteImage();
}

void frmView::RewriteImage(const QString& newPages)
{
    mdlCommon::Procedure p("RewriteImage", {objectName()});
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    imcMain->hide();
    bool rebuilt = false;
    p.run([&] { rebuilt = rebuildPages(newPages); });
    if (!rebuilt)
        PageOp.clear();
    if (PageOp == "A")
        CurPage = qint16(PageCount + 1);
    else if (PageOp == "D")
        CurPage = CurPage > 1 ? qint16(CurPage - 1) : qint16(1);
    imcMain->show();
    FirstImage();
}

bool frmView::rebuildPages(const QString& newPages)
{
    const sys::DocumentLock lock(sys::nativePath(DocFile));
    if (!lock.locked()) {
        if (!lock.busy())
            throw RunError(rt::PathFileAccess, lock.error());
        mdlCommon::MsgBox("The image file '" + DocFile + "' is being changed by another user or window."
                              "\r\nThe pages were not changed; please try again later.",
                          ui::vbExclamation | ui::vbOKOnly, "Error");
        return false;
    }
    img::ImageDocument page;
    viewer::LoadPage(page, DocFile, 1);
    QString heat, part, po, vendor, mfg;
    mdlCommon::GetDataAttributes(page, heat, part, po, vendor, mfg);
    const int pages = page.pageCount();
    if (CurPage < 1 || CurPage > pages)
        throw RunError(rt::SubscriptOutOfRange, QString("The document has no page %1").arg(CurPage));
    const int leading = PageOp == "A" ? pages : CurPage - 1;
    const int firstTrailing = PageOp == "A" ? pages + 1 : PageOp == "I" ? CurPage : CurPage + 1;

    const QString tv = mdlCommon::GetNewName(DocFile, "TV", true);
    const QString tvFile = sys::nativePath(tv);
    mdlCommon::KillFile(tv);
    bool written = false;
    // One page into the sibling with the old first page's fields; the first creates it.
    const auto write = [&](img::ImageDocument& from) {
        img::AttributesRef attributes;
        mdlCommon::SetDataAttributes(from, attributes, heat, part, po, vendor, mfg);
        from.setAppendImage(written);
        viewer::Check(from.saveAs(tvFile, attributes.get()));
        written = true;
    };
    const auto copyOld = [&](int first, int last) {
        for (int n = first; n <= last; ++n) {
            viewer::Check(page.setPageNumber(n - 1));
            write(page);
        }
    };
    try {
        copyOld(1, leading);
        if (PageOp != "D") {
            img::ImageDocument fresh;
            viewer::LoadPage(fresh, newPages, 1);
            for (int n = 1; n <= fresh.pageCount(); ++n) {
                if (n > 1)
                    viewer::Check(fresh.setPageNumber(n - 1));
                write(fresh);
            }
        }
        copyOld(firstTrailing, pages);
        page.close();
        if (!written || !QFileInfo::exists(tvFile)) {
            mdlCommon::MsgBox("Image file '" + QFileInfo(tvFile).absoluteFilePath() + "' was not created!",
                              ui::vbExclamation | ui::vbOKOnly, "Error");
            return false;
        }
        viewer::ReplaceDocument(tv, DocFile, -1, &lock);
    } catch (...) {
        mdlCommon::KillFile(tv);
        throw;
    }
    mdlCommon::KillFile(tv);
    return true;
}

void frmView::mnuRotate_Click(int Index)
{
    mdlCommon::Procedure p("mnuRotate_Click", {objectName()});
    p.run([&] {
        qint32 chosen = Index == 1 ? 27000 : Index == 2 ? 9000 : 18000;
        if (Index == 4) {
            QPointer<frmVRotate> dialog = new frmVRotate(m_frame.ModalOwner());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->exec();
            chosen = g.CustomRotation;
        }
        if (chosen == 0)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        qint32 angle = viewer::RotationAngle(chosen, ViewRotation);
        viewer::Check(imcPage.rotate(angle, Qt::white));
        imcMain->setImage(imcPage.image());
        if (Index == 4 && mdlCommon::MsgBox("Is this OK?", ui::vbOKCancel, "Rotation OK") != ui::vbOK)
            angle = 0;
        if (angle != 0) {
            bool saveOriginal = false;
            SaveChanges(saveOriginal);
        }
        SaveOff();
    });
    ui::ResetPointer();
}
