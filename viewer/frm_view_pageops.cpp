// The viewer's page operations: new pages through the rescan window (Redo, Insert, Append), Delete,
// and turning the page shown for good (Rotate).
//
// The document is rebuilt through viewer::RebuildDocument, as a save is: every page carries the
// index fields of the old first page, and any failure leaves the document as it was.

#include "viewer/frm_view.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/image/image_view.h"
#include "viewer/frm_vrotate.h"
#include "viewer/view_parts.h"
#include "common/form_registry.h"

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
        // Append goes after whatever the last page is now; Redo and Insert need the page shown
        if (!documentStillStored()
            || (Index == 3 ? followStoredFile() == Shown::Unreadable
                           : !shownPageStays("the pages were not changed", "Error")))
            return;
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
            != ui::vbOK
        || !documentStillStored() || !shownPageStays("the pages were not changed", "Delete a Page"))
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
    // Delete and Redo put away the page the user saw: in a file another workstation changed since,
    // the page of that number may be theirs. Insert and Append put nothing away.
    const bool replacesShown = PageOp == "D" || PageOp == "R";
    bool changed = false;
    const viewer::Rebuilt rebuilt =
        viewer::RebuildDocument(DocFile, [&](img::ImageDocument& page, int pages, const viewer::PageWriter& write) {
            if (CurPage < 1 || CurPage > pages)
                throw RunError(rt::SubscriptOutOfRange, QString("The document has no page %1").arg(CurPage));
            if (replacesShown && documentChangedSinceShown()) {
                changed = true;
                return false;
            }
            const int leading = PageOp == "A" ? pages : CurPage - 1;
            const int firstTrailing = PageOp == "A" ? pages + 1 : PageOp == "I" ? CurPage : CurPage + 1;
            const auto copyOld = [&](int first, int last) {
                for (int n = first; n <= last; ++n) {
                    viewer::Check(page.setPageNumber(n - 1));
                    write(page);
                }
            };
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
            return true;
        });
    if (rebuilt == viewer::Rebuilt::Busy)
        viewer::TellBusy(DocFile, "The pages were not changed", "Error");
    if (changed)
        viewer::TellChanged(DocFile, CurPage, "the pages were not changed", PageOp == "D" ? "Delete a Page" : "Error");
    return rebuilt == viewer::Rebuilt::Done;
}

void frmView::mnuRotate_Click(int Index)
{
    mdlCommon::Procedure p("mnuRotate_Click", {objectName()});
    p.run([&] {
        // the page turned is the page shown, as the file holds it now
        if (!documentStillStored() || !shownPageStays("nothing was saved", "Save Changes"))
            return;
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
