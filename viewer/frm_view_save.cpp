// The viewer's edit state, writing the marked page back into the document, the original copy
// ("OR", or "OT" in annotate mode), Restore Original and Save As.
//
// A save rebuilds the stored document with the marked page through viewer::RebuildDocument, as the
// page operations do.

#include "viewer/frm_view.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "platform/image/image_view.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "viewer/view_parts.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace {

// Save As writes every page of the shown file into the chosen one, each page with the fields it
// was read with; the target's ending chooses TIFF ("tif") or PDF.
bool CopyPages(const QString& sFromFile, const QString& sToFile, const QString&)
{
    bool result = false;
    mdlCommon::Procedure p("SaveCopy", {sFromFile, sToFile});
    p.run([&] {
        p.step("Save file as " + sToFile);
        viewer::Check(img::copyDocument(sys::nativePath(sFromFile), sys::nativePath(sToFile)));
        result = QFileInfo::exists(sys::nativePath(sToFile));
        if (!result)
            mdlCommon::MsgBox("Image file '" + sToFile + "' was not created!", ui::vbExclamation | ui::vbOKOnly, "Error");
    });
    return result;
}

frmView::SaveCopyRoutine& SaveCopy()
{
    static frmView::SaveCopyRoutine routine = CopyPages;
    return routine;
}

} // namespace

void frmView::SetSaveCopy(SaveCopyRoutine routine) { SaveCopy() = routine ? std::move(routine) : CopyPages; }

void frmView::SaveOn()
{
    mdlCommon::Procedure p("SaveOn", {objectName()});
    p.run([&] {
        if (mnuSave->isEnabled())
            return;
        mnuScanOpt->setEnabled(false);
        mnuPrint->setEnabled(false);
        mnuPage->setEnabled(false);
        mnuRestOrig->setEnabled(false);
        for (QAction* a : {mnuSave, mnuAbort, mnuSaveExit, mnuViewOrig})
            a->setEnabled(true);
        SetCaption();
    });
}

void frmView::SaveOff()
{
    mdlCommon::Procedure p("SaveOff", {objectName()});
    p.run([&] {
        mnuScanOpt->setEnabled(true);
        mnuFile->setEnabled(true);
        mnuPage->setEnabled(true);
        for (QAction* a : {mnuSave, mnuAbort, mnuSaveExit})
            a->setEnabled(false);
        setMagnifyTool();
        CheckOriginal();
        FirstImage();
        SetCaption();
    });
}

void frmView::turnBack()
{
    // a display rotation that could not be applied left the page unturned
    if (ViewRotation != 0 && ViewRotation >= -327 && ViewRotation <= 327)
        imcPage.rotate(36000 - ViewRotation * 100, Qt::white);
}

bool frmView::askSaveChanges()
{
    if (!mnuSave->isEnabled())
        return true;
    if (mdlCommon::MsgBox("Do you want to save your changes?", ui::vbYesNo | ui::vbExclamation, "Save Changes") == ui::vbYes)
        return saveShown(true);
    SaveOff();
    return true;
}

bool frmView::saveShown(bool saveOriginal)
{
    const QImage shown = imcPage.image();
    const double xdpi = imcPage.xResolution(), ydpi = imcPage.yResolution();
    turnBack();
    const Rebuilt saved = saveChanges(saveOriginal);
    if (saved == Rebuilt::Busy) {
        imcPage.setImage(shown, xdpi, ydpi);
        showMarks();
        return false;
    }
    // A document changed elsewhere is shown as it is now, and the window stays for it to be seen.
    SaveOff();
    return saved != Rebuilt::Changed;
}

bool frmView::SaveChanges(bool& blnSaveOriginal) { return saveChanges(blnSaveOriginal) != Rebuilt::Busy; }

frmView::Rebuilt frmView::saveChanges(bool saveOriginal)
{
    Rebuilt result = Rebuilt::NotSaved;
    mdlCommon::Procedure p("SaveChanges", {objectName()});
    p.run([&] {
        if (!documentStillStored()) {
            // A document deleted elsewhere takes the marks with its window. One that another job
            // is deleting, or whose row could not be read, keeps them for a later try.
            if (!m_documentGone)
                result = Rebuilt::Busy;
            return;
        }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        result = rebuildDocument(saveOriginal);
    });
    return result;
}

frmView::Rebuilt frmView::rebuildDocument(bool saveOriginal)
{
    // The page shown, with its marks, is set aside; the document's pages are read afresh.
    imcCopy.copyFrom(imcPage);
    // The document's own pages are rebuilt, also while its original copy is shown. The page set
    // aside was read from the file as it was then: into a file another workstation changed since,
    // it would put back that page as it was, and their change would be lost.
    bool changed = false;
    const viewer::Rebuilt rebuilt =
        viewer::RebuildDocument(DocFile, [&](img::ImageDocument& page, int pages, const viewer::PageWriter& write) {
            if (CurPage < 1 || CurPage > pages) {
                viewer::TellNoPage(DocFile, CurPage, "nothing was saved", "Save Changes");
                return false;
            }
            if (documentChangedSinceShown()) {
                changed = true;
                return false;
            }
            if (saveOriginal && !mdlCommon::FileExists(OrigFile)) {
                viewer::ReplaceDocument(DocFile, OrigFile);
                CheckOriginal();
            }
            for (int n = 1; n <= pages; ++n) {
                if (n > 1)
                    viewer::Check(page.setPageNumber(n - 1));
                if (n == CurPage)
                    page.copyFrom(imcCopy);
                write(page);
            }
            imcCopy.close();
            return true;
        });
    switch (rebuilt) {
    case viewer::Rebuilt::Done:
        return Rebuilt::Saved;
    case viewer::Rebuilt::Busy:
        viewer::TellBusy(DocFile, "Nothing was saved", "Save Changes");
        return Rebuilt::Busy;
    case viewer::Rebuilt::NotDone:
        if (!changed)
            return Rebuilt::NotSaved;
        imcCopy.close();
        viewer::TellChanged(DocFile, CurPage, mnuSave->isEnabled() ? "your marks were not saved" : "nothing was saved",
                            "Save Changes");
        return Rebuilt::Changed;
    default:
        return Rebuilt::NotSaved;
    }
}

void frmView::CheckOriginal()
{
    mdlCommon::Procedure p("CheckOriginal", {objectName()});
    p.run([&] {
        mnuScanOpt->setEnabled(true);
        const bool original = mdlCommon::FileExists(OrigFile);
        for (QAction* a : {mnuViewOrig, mnuRestOrig}) {
            a->setVisible(original);
            a->setEnabled(original);
        }
        if (original && ViewFile == OrigFile)
            mnuScanOpt->setEnabled(false);
        SetCaption();
    });
}

void frmView::mnuSave_Click() { saveShown(true); }

void frmView::mnuSaveExit_Click()
{
    if (saveShown(true))
        close();
}

void frmView::mnuAbort_Click() { SaveOff(); }

void frmView::mnuViewOrig_Click()
{
    // marks on the page shown are not lost without a question
    if (!askSaveChanges() || !documentStillStored())
        return;
    if (ViewFile != OrigFile) {
        ViewFile = OrigFile;
        mnuViewOrig->setText("View C&opy");
    } else {
        ViewFile = DocFile;
        mnuViewOrig->setText("View &Original");
    }
    FirstImage();
    CheckOriginal();
}

void frmView::mnuRestOrig_Click()
{
    mdlCommon::Procedure p("mnuRestOrig_Click", {objectName()});
    p.run([&] {
        const int answer = mdlCommon::MsgBox("Are you sure you want to restore the original cert\r"
                                             "and abort any changes that have been made?",
                                             ui::vbOKCancel | ui::vbQuestion | ui::vbDefaultButton2, "Restore Original");
        if (answer != ui::vbOK || !documentStillStored())
            return;
        imcCopy.close();
        imcPage.close();
        {
            const sys::DocumentLock lock(sys::nativePath(DocFile));
            if (!lock.locked()) {
                if (!lock.busy())
                    throw RunError(rt::PathFileAccess, lock.error());
                viewer::TellBusy(DocFile, "Nothing was saved", "Save Changes");
                FirstImage();
                return;
            }
            viewer::ReplaceDocument(OrigFile, DocFile, -1, &lock);
            mdlCommon::KillFile(OrigFile);
        }
        if (ViewFile == OrigFile) {
            ViewFile = DocFile;
            mnuViewOrig->setText("View &Original");
        }
        FirstImage();
        CheckOriginal();
    });
}

void frmView::mnuSaveAs_Click()
{
    const QString name = ui::GetSaveFileName("Save As", "PDF Files (*.pdf)|*.pdf|Tif Files (*.tif)|*.tif");
    if (name.isEmpty() || !documentStillStored())
        return;
    // The copy reads the shown file page by page while it writes: it may not be its own target.
    if (viewer::SameFile(name, ViewFile)) {
        mdlCommon::MsgBox("'" + name + "' is the file shown. Please choose another name.",
                          ui::vbExclamation | ui::vbOKOnly, "Save As");
        return;
    }
    SaveCopy()(ViewFile, name, "");
}
