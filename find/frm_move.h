#pragma once
// The Move window: the found set of the last search and three runs over it into the folder typed
// in txtTargetDir. Move copies each document file (and its original copy) there, points the
// Images row at it and then deletes the old files; Relink only points the row there when the
// file already stands in that folder; Convert rewrites each document that is not yet a PDF as a
// PDF, in that folder or in its own. New files are complete and checked before they replace
// anything, the row changes only after its file is in place, and an old file goes only after
// its row points at the new one. A file is never "moved" onto itself, whatever path names it.
// Move and Relink refuse an empty target, or a path that is something else than a folder, with
// the "Path not found" box before anything is done; so does Convert such a target (an empty one
// is each document's own folder). A target folder that does not exist is offered to be made
// (Move, Convert) or said to be missing (Relink).

#include "find/workers.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace mdlCommon {
class ChildFrame;
}

class frmMove : public find::FoundSetWindow {
    Q_OBJECT
public:
    explicit frmMove(mdlCommon::ChildFrame& frame);

    QLabel* const lblExportDir;
    QLineEdit* const txtTargetDir;
    QPushButton* const cmdTargetDir;
    QLabel* const lblMoveFiles;
    QPushButton* const cmdMove;
    QPushButton* const cmdRelink;
    QPushButton* const cmdPDF;

    // Rewrites one document file as a PDF at the target path; false after the error box
    // "ConvertFile", the target then as it was and the source untouched.
    bool ConvertFile(const QString& sourcePath, const QString& targetPath);

    // Called in a Move or a Convert once a document's row names its new files, before its old
    // files go (tests stop the run there).
    static std::function<void(qint32)>& rowMovedHook();

public Q_SLOTS:
    void cmdMove_Click();
    void cmdRelink_Click();
    void cmdPDF_Click();
    void cmdTargetDir_Click();

private:
    void MoveImages(bool relink);
    void ConvertImages();
    Step moveOne(qint32 imageNumber, const QString& targetFolder, bool relink);
    Step convertOne(qint32 imageNumber, const QString& typedFolder);
    // The row pointed at the folder of the new file; false after the database box.
    bool relinkRow(qint32 imageNumber, const QString& folder, const QString& newFile, const QString& type);
};
