// The Move window: its controls and the three runs.

#include "find/frm_move.h"
#include "find/document_files.h"
#include "common/window_keys.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/folder_browser.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/records.h"
#include "platform/sys/paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

using mdlDataAccess::dtvImage;

namespace {

constexpr int kTwips = mdlCommon::kTwipsPerPixel;

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(left / kTwips, top / kTwips, width / kTwips, height / kTwips);
}

// The hourglass for the length of a run; the questions of the run take it away and give it back.
class RunPointer {
public:
    RunPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~RunPointer()
    {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
};

// The copy at `target` opens with as many pages as `source`; else false, with the reason.
bool readsBackWhole(const QString& source, const QString& target, QString& why)
{
    const int pages = find::DocumentPages(target, &why);
    if (pages >= 0 && pages == find::DocumentPages(source, &why))
        return true;
    if (pages >= 0)
        why = "The copy at " + target + " does not read back whole.";
    return false;
}

} // namespace

frmMove::frmMove(mdlCommon::ChildFrame& frame)
    : FoundSetWindow(frame.ModalOwner(), "frmMove"),
      lblExportDir(label(this, "lblExportDir", "Target Directory:")),
      txtTargetDir(new QLineEdit(this)),
      cmdTargetDir(button(this, "cmdTargetDir", "...", {})),
      lblMoveFiles(label(this, "lblMoveFiles", "Files to Move:")),
      cmdMove(button(this, "cmdMove", "&Move", "Move the images to the target directory")),
      cmdRelink(button(this, "cmdRelink", "&Relink", "Relink the images to the target directory if they already are there")),
      cmdPDF(button(this, "cmdPDF", "Con&vert to PDF", {}))
{
    setWindowTitle("Move, Relink or Convert Documents");
    setFixedSize(6120 / kTwips, 5760 / kTwips);
    txtTargetDir->setObjectName("txtTargetDir");
    txtTargetDir->setToolTip("Path name of the Quorva database");
    place(lblExportDir, 120, 150, 1500, 285);
    place(txtTargetDir, 1620, 120, 3840, 315);
    place(cmdTargetDir, 5520, 120, 435, 315);
    place(lblMoveFiles, 120, 540, 1500, 285);
    place(lstImages, 120, 840, 5835, 3480);
    place(prgRun, 120, 4380, 5835, 300);
    int left = 120;
    for (QPushButton* b : {cmdMove, cmdRelink, cmdPDF, cmdCancel}) {
        place(b, left, 4800, 1380, 495);
        left += 1485;
    }
    cmdCancel->setToolTip("End without moving any images");
    setActionControls({cmdMove, cmdRelink, cmdPDF, cmdTargetDir});
    connect(cmdMove, &QPushButton::clicked, this, &frmMove::cmdMove_Click);
    connect(cmdRelink, &QPushButton::clicked, this, &frmMove::cmdRelink_Click);
    connect(cmdPDF, &QPushButton::clicked, this, &frmMove::cmdPDF_Click);
    connect(cmdTargetDir, &QPushButton::clicked, this, &frmMove::cmdTargetDir_Click);
    mdlCommon::SetTabOrder({txtTargetDir, cmdTargetDir, lstImages, cmdMove, cmdRelink, cmdPDF, cmdCancel});
    txtTargetDir->setText(g.DataDir);
    Form_Load();
}

std::function<void(qint32)>& frmMove::rowMovedHook()
{
    static std::function<void(qint32)> hook;
    return hook;
}

void frmMove::cmdMove_Click() { MoveImages(false); }

void frmMove::cmdRelink_Click() { MoveImages(true); }

void frmMove::cmdPDF_Click() { ConvertImages(); }

void frmMove::cmdTargetDir_Click() { mdlBrowse::GetDirectory(this, txtTargetDir, "Current Target Directory"); }

bool frmMove::relinkRow(qint32 imageNumber, const QString& folder, const QString& newFile, const QString& type)
{
    const QString volume = mdlCommon::GetVolumeName(newFile);
    if (!mdlDataAccess::RelinkImage(imageNumber, folder, volume, type, true))
        return false;
    dtvImage.Path = folder;
    dtvImage.VolumeID = volume;
    dtvImage.Type = type;
    return true;
}

void frmMove::MoveImages(bool relink)
{
    if (Busy())
        return;
    mdlCommon::Procedure p("MoveImages", {objectName(), relink});
    {
        RunPointer pointer;
        p.run([&] {
            const QString target = find::WithoutTrailingSeparator(txtTargetDir->text());
            // No target, or one that is no folder, moves nothing (a document would otherwise land
            // at the root of the file system under a row with an empty folder).
            if (relink ? !TargetFolderThere(target, "Target Directory", false)
                       : !TargetFolderThere(target, "Create Target Directory"))
                return;
            RunOver([&](Documents documents) { return moveOne(documents.front(), target, relink); });
        });
    }
    mdlDataAccess::CloseConnection();
}

find::FoundSetWindow::Step frmMove::moveOne(qint32 imageNumber, const QString& targetFolder, bool relink)
{
    if (const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(imageNumber, true); !read)
        return read.beingDeleted() ? BeingDeleted(imageNumber) : Step::Next;
    g.CurImageNum = imageNumber;
    g.CurImageDir = dtvImage.Path;
    g.CurImageName = mdlCommon::GetImageName(imageNumber, dtvImage.Type, QString("TR"));
    g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
    const QString targetPath = mdlCommon::GetPath(targetFolder, g.CurImageName);
    if (find::SameFile(g.CurImagePath, targetPath))
        return Step::Next;
    if (relink) {
        if (!find::FileThere(targetPath))
            return Step::Next;
        return relinkRow(imageNumber, targetFolder, targetPath, dtvImage.Type) ? Step::Next : Step::End;
    }
    if (!find::FileThere(g.CurImagePath)) {
        g.CurImageDir = g.DataDir;
        g.CurImagePath = mdlCommon::GetPath(g.DataDir, g.CurImageName);
        if (find::SameFile(g.CurImagePath, targetPath))
            return Step::Next;
    }
    if (!find::FileThere(g.CurImagePath))
        return MissingFile(g.CurImagePath, "  'RETRY' to try to move rest of files");
    const QString orName = mdlCommon::GetNewName(g.CurImageName, "OR", false);
    const QString orSource = mdlCommon::GetPath(g.CurImageDir, orName);
    const QString orTarget = mdlCommon::GetPath(targetFolder, orName);
    // A document that does not read whole, its original copy included, stays as it is where it
    // is: the original would otherwise stay behind, apart from its document.
    if (!ReadsWhole(imageNumber, g.CurImagePath, "not moved")
        || (find::FileThere(orSource) && !ReadsWhole(imageNumber, orSource, "not moved")))
        return Step::Next;

    // The document's files, its original copy with it, are placed in the target before the row
    // names it, and the old ones go only after: a run stopped on the way leaves at most files
    // that no row names, never a row whose original copy stayed behind in the old folder.
    QString why;
    // A source is removed only when the copy left it as it was: a copy that took its place was
    // made onto the source itself, whatever path led there.
    const sys::FileIdentity source(g.CurImagePath), original(orSource);
    find::KeptFile replaced(targetPath);   // a same-named file there goes only with success
    if (!find::CopyStoredDocument(g.CurImagePath, targetPath, &why) || !readsBackWhole(g.CurImagePath, targetPath, why)) {
        replaced.Restore();
        CopyFailed(targetPath, why);
        return Step::End;
    }
    // A failed copy of the original is not reported: the original stays where it was, and the
    // target as it was.
    std::optional<find::KeptFile> replacedOriginal;
    bool originalCopied = false;
    if (find::FileThere(orSource) && !find::SameFile(orSource, orTarget)) {
        replacedOriginal.emplace(orTarget);
        originalCopied = find::CopyStoredDocument(orSource, orTarget) && readsBackWhole(orSource, orTarget, why);
        if (!originalCopied)
            replacedOriginal->Restore();
    }
    if (!relinkRow(imageNumber, targetFolder, targetPath, dtvImage.Type)) {
        replaced.Restore();   // the row still names the old files, which stay
        if (originalCopied)
            replacedOriginal->Restore();
        return Step::End;
    }
    replaced.Release();
    replacedOriginal.reset();
    if (rowMovedHook())
        rowMovedHook()(imageNumber);
    const bool removeSource = sys::FileIdentity(g.CurImagePath) == source;
    const bool removeOriginal = originalCopied && sys::FileIdentity(orSource) == original;
    if ((removeSource && !find::RemoveFile(g.CurImagePath, &why)) || (removeOriginal && !find::RemoveFile(orSource, &why)))
        throw RunError(rt::PathFileAccess, why);
    return Step::Next;
}
