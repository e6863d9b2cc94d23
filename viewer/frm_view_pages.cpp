// The viewer's pages: opening the shown file, paging, the page menu and the display rotation.

#include "viewer/frm_view.h"
#include "common/damaged_document.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "database/document_place.h"
#include "platform/image/image_document.h"
#include "platform/image/image_view.h"
#include "platform/sys/paths.h"
#include "viewer/view_parts.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>

bool frmView::documentStillStored()
{
    if (m_documentGone)
        return false;
    if (m_annotation || DocId == 0)
        return true;
    QString path = DocFile, refusal;
    switch (mdlDataAccess::RecheckDocumentFile(DocId, path, &refusal)) {
    case mdlDataAccess::DocumentPlace::Same:
        return true;
    case mdlDataAccess::DocumentPlace::Moved:
        followMove(path);
        // the move copied the file as it was: what the page shown was read from is there now
        m_shownDocument.emplace(sys::nativePath(DocFile));
        SetCaption();
        return true;
    case mdlDataAccess::DocumentPlace::Deleted:
        // Nothing is left to save into: the marks go with the window.
        m_documentGone = true;
        for (QAction* a : {mnuSave, mnuAbort, mnuSaveExit})
            a->setEnabled(false);
        ui::ResetPointer();
        mdlDataAccess::TellDocumentDeleted(DocId, DocFile, "Screen Viewer");
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    case mdlDataAccess::DocumentPlace::BeingDeleted:
        // Its files come back when the delete ends, or go with it: nothing is done to them now.
        ui::ResetPointer();
        mdlDataAccess::TellDocumentBeingDeleted(DocId, "Screen Viewer");
        return false;
    case mdlDataAccess::DocumentPlace::ForeignFolder:
        ui::ResetPointer();
        mdlCommon::MsgBox(refusal + ".", ui::vbExclamation | ui::vbOKOnly, "Screen Viewer");
        return false;
    case mdlDataAccess::DocumentPlace::Unknown:
        break;
    }
    return false;
}

void frmView::followMove(const QString& path)
{
    const bool original = ViewFile == OrigFile;
    DocFile = path;
    OrigFile = mdlCommon::GetNewName(DocFile, "OR", true);
    ViewFile = original ? OrigFile : DocFile;
}

bool frmView::documentToOpen()
{
    if (m_annotation || DocId <= 0)
        return true;
    QString path = DocFile, refusal;
    switch (mdlDataAccess::RecheckDocumentFile(DocId, path, &refusal)) {
    case mdlDataAccess::DocumentPlace::Same:
    case mdlDataAccess::DocumentPlace::Unknown:   // the file itself may still be read
        return true;
    case mdlDataAccess::DocumentPlace::Moved:
        followMove(path);
        CheckOriginal();
        return true;
    case mdlDataAccess::DocumentPlace::Deleted:
        m_documentGone = true;
        ui::ResetPointer();
        mdlCommon::MsgBox(mdlDataAccess::FileGoneText(DocFile), ui::vbCritical | ui::vbOKOnly, "Error");
        break;
    case mdlDataAccess::DocumentPlace::BeingDeleted:
        m_documentGone = true;
        ui::ResetPointer();
        mdlDataAccess::TellDocumentBeingDeleted(DocId, "Screen Viewer");
        break;
    case mdlDataAccess::DocumentPlace::ForeignFolder:
        m_documentGone = true;
        ui::ResetPointer();
        mdlCommon::MsgBox(refusal + ".", ui::vbExclamation | ui::vbOKOnly, "Screen Viewer");
        break;
    }
    return false;
}

frmView::Shown frmView::followStoredFile()
{
    if (m_annotation || m_documentGone || FirstPaint || mnuSave->isEnabled())
        return Shown::Same;
    // The page control holds the file open as it was loaded: a file renamed over it, or pages
    // written into it since, are seen only by loading it again.
    const QString file = sys::nativePath(ViewFile);
    if (!imcPage.path().isEmpty() && imcPage.path() == file && m_loadedFile && *m_loadedFile == sys::FileIdentity(file))
        return Shown::Same;
    const qint16 shown = CurPage;
    FirstImage();
    if (PageCount == 0)
        return Shown::Unreadable;
    return CurPage == shown ? Shown::Reloaded : Shown::PageGone;
}

bool frmView::documentChangedSinceShown() const
{
    return !m_shownDocument || *m_shownDocument != sys::FileIdentity(sys::nativePath(DocFile));
}

bool frmView::shownPageStays(const QString& notDone, const QString& title)
{
    const qint16 shown = CurPage;
    switch (followStoredFile()) {
    case Shown::Same:
    case Shown::Reloaded:
        return true;
    case Shown::PageGone:
        viewer::TellNoPage(DocFile, shown, notDone, title);
        return false;
    case Shown::Unreadable:
        break;
    }
    return false;
}

bool frmView::FirstImage()
{
    if (m_documentGone)
        return false;
    bool missing = false;
    QString damaged;   // why the file cannot be read, when it is there
    mdlCommon::Procedure p("FirstImage", {objectName()});
    p.run([&] {
        mnuPage->setEnabled(false);
        mnuPrint->setEnabled(false);
        mnuDelete->setEnabled(false);
        imcPage.close();
        PageCount = 0;
        // taken before the file is read: a change while it is read shows as a change next time
        m_loadedFile.emplace(sys::nativePath(ViewFile));
        m_shownDocument.emplace(sys::nativePath(DocFile));
        try {
            viewer::LoadPage(imcPage, ViewFile, CurPage);
        } catch (const RunError& e) {
            // a file that is not there any more (another workstation deleted it since its row was
            // read) is said as such, not as a file that could not be read
            if (mdlCommon::FileExists(ViewFile))
                damaged = e.description;
            else
                missing = true;
            imcPage.close();
            return;
        }
        PageCount = qint16(std::min(imcPage.pageCount(), 32767));
        if (CurPage > PageCount)
            CurPage = PageCount;
        if (ViewRotation != 0)
            RotateImage();
        if (PageCount > 0)
            mnuPrint->setEnabled(true);
        if (PageCount > 1) {
            mnuPage->setEnabled(true);
            mnuDelete->setEnabled(true);
        }
        showPage();
        SetCaption();
        SetPages();
        SetPageButtons();
        ui::ResetPointer();
    });
    // a file that cannot be shown leaves an empty page control, and nothing to page through
    if (PageCount == 0) {
        imcMain->setImage(QImage());
        SetCaption();
        SetPages();
        SetPageButtons();
    }
    if (missing) {
        ui::ResetPointer();
        mdlCommon::MsgBox(mdlDataAccess::FileGoneText(ViewFile), ui::vbCritical | ui::vbOKOnly, "Error");
    } else if (!damaged.isEmpty()) {
        ui::ResetPointer();
        mdlCommon::TellNotWhole(DocId, ViewFile, damaged);
    }
    return !missing;
}

void frmView::SetPage(qint16 n)
{
    QString damaged;   // why the page cannot be read
    mdlCommon::Procedure p("SetPage", {objectName(), int(n)});
    p.run([&] {
        if (n >= 1 && n <= PageCount) {
            // marks on the page shown are not lost without a question; the page count is the
            // stored file's as it is now
            if (!askSaveChanges() || !documentStillStored() || followStoredFile() == Shown::Unreadable)
                return;
        }
        if (n >= 1 && n <= PageCount) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                viewer::ShowPageOf(imcPage, ViewFile, n);
            } catch (const RunError& e) {
                // the page shown stays, and so does its number
                damaged = e.description;
                ui::ResetPointer();
                return;
            }
            CurPage = n;
            if (ViewRotation != 0)
                RotateImage();
            showPage();
            SetPages();
            ui::ResetPointer();
        }
        SetPageButtons();
        SetCaption();
    });
    if (!damaged.isEmpty())
        mdlCommon::TellNotWhole(DocId, ViewFile, damaged);
}

void frmView::mnuNext_Click() { SetPage(qint16(CurPage + 1)); }
void frmView::mnuPrevious_Click() { SetPage(qint16(CurPage - 1)); }
void frmView::mnuPageNum_Click(int Index) { SetPage(qint16(Index)); }

void frmView::SetPages()
{
    mdlCommon::Procedure p("SetPages", {objectName()});
    p.run([&] {
        for (int i = 1; i <= 20; ++i) {
            mnuPageNum[i]->setVisible(i <= PageCount);
            mnuPageNum[i]->setChecked(i == CurPage);
        }
    });
}

// ViewRotation x 100 is held in 16 bits: a rotation outside -327..327 fails here and the page
// is shown unturned.
void frmView::RotateImage()
{
    mdlCommon::Procedure p("RotateImage", {objectName()});
    p.run([&] {
        const qint16 angle = mdlCommon::ToInt16(double(ViewRotation) * 100);
        viewer::Check(imcPage.rotate(angle, Qt::white));
    });
}

void frmView::showPage()
{
    imcMain->setImage(imcPage.image());
    if (DrawMode.isEmpty())
        imcMain->setToolTip(viewer::kWholePageTip);
}
