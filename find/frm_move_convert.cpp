// The Move window's conversion to PDF.

#include "find/frm_move.h"
#include "find/document_files.h"
#include "common/error_frame.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/records.h"
#include "platform/sys/paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

using mdlDataAccess::dtvImage;

bool frmMove::ConvertFile(const QString& sourcePath, const QString& targetPath)
{
    bool converted = false;
    mdlCommon::Procedure p("ConvertFile", {objectName(), sourcePath, targetPath});
    p.run([&] {
        QString why;
        if (find::SameFile(sourcePath, targetPath))
            throw RunError(rt::FileAlreadyExists, "The PDF file would replace its own source: " + targetPath);
        if (!find::ConvertStoredDocument(sourcePath, targetPath, &why))
            throw RunError(rt::PathFileAccess, why);
        converted = true;
    });
    return converted;
}

void frmMove::ConvertImages()
{
    if (Busy())
        return;
    mdlCommon::Procedure p("ConvertImages", {objectName()});
    bool waiting = false;
    p.run([&] {
        txtTargetDir->setText(txtTargetDir->text().trimmed());
        if (!txtTargetDir->text().isEmpty()) {
            const int answer = mdlCommon::MsgBox("Do you want to move the converted images to '" +
                                                     txtTargetDir->text() + "'?",
                                                 ui::vbQuestion | ui::vbYesNoCancel);
            if (answer == ui::vbCancel) {
                close();
                return;
            }
            if (answer == ui::vbNo)
                txtTargetDir->clear();
        }
        const QString typed = find::WithoutTrailingSeparator(txtTargetDir->text());
        // A target that is no folder converts nothing (each document would fail on its own).
        if (!typed.isEmpty() && !TargetFolderThere(typed, "Create Target Directory"))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waiting = true;
        RunOver([&](Documents documents) { return convertOne(documents.front(), typed); });
    });
    if (waiting && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    mdlDataAccess::CloseConnection();
}

find::FoundSetWindow::Step frmMove::convertOne(qint32 imageNumber, const QString& typedFolder)
{
    if (const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(imageNumber, true); !read)
        return read.beingDeleted() ? BeingDeleted(imageNumber) : Step::Next;
    if (dtvImage.Type.trimmed().toUpper() == "P")
        return Step::Next;
    g.CurImageNum = imageNumber;
    g.CurImageDir = dtvImage.Path;
    const QString folder = typedFolder.isEmpty() ? g.CurImageDir : typedFolder;
    g.CurImageName = mdlCommon::GetImageName(imageNumber, dtvImage.Type, QString("TR"));
    g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
    if (!find::FileThere(g.CurImagePath)) {
        g.CurImageDir = g.DataDir;
        g.CurImagePath = mdlCommon::GetPath(g.DataDir, g.CurImageName);
    }
    if (!find::FileThere(g.CurImagePath))
        return MissingFile(g.CurImagePath, "  'RETRY' to try to convert the rest of files");
    // Only a document read whole is converted: its source goes once the PDF holds all of it.
    if (!ReadsWhole(imageNumber, g.CurImagePath, "not converted"))
        return Step::Next;

    // The new files first; the row and the old files change only once both are complete.
    const QString newPath = mdlCommon::GetPath(folder, mdlCommon::GetImageName(imageNumber, QString("P"), QString("TR")));
    const QString orSource = mdlCommon::GetPath(g.CurImageDir, mdlCommon::GetNewName(g.CurImageName, "OR", false));
    const QString orNew = mdlCommon::GetPath(folder, mdlCommon::GetImageName(imageNumber, QString("P"), QString("OR")));
    const bool withOriginal = find::FileThere(orSource);
    // A source is removed only as it was converted: one written to since (a page appended on
    // another workstation) stays, with what the PDF does not hold.
    const sys::FileIdentity source(g.CurImagePath), original(orSource);
    // Files of the new names that stand there already go only when the document is done.
    find::KeptFile replaced(newPath), replacedOriginal(orNew);
    if (!ConvertFile(g.CurImagePath, newPath))
        return Step::Next;
    if (withOriginal && !ConvertFile(orSource, orNew)) {
        replaced.Restore();
        return Step::Next;
    }
    if (!relinkRow(imageNumber, folder, newPath, "P")) {
        replaced.Restore();
        if (withOriginal)
            replacedOriginal.Restore();
        return Step::End;
    }
    replaced.Release();
    replacedOriginal.Release();
    if (rowMovedHook())
        rowMovedHook()(imageNumber);
    QString why;
    const bool removeSource = sys::FileIdentity(g.CurImagePath) == source;
    const bool removeOriginal = withOriginal && sys::FileIdentity(orSource) == original;
    if ((removeSource && !find::RemoveFile(g.CurImagePath, &why)) || (removeOriginal && !find::RemoveFile(orSource, &why)))
        throw RunError(rt::PathFileAccess, why);
    return Step::Next;
}
