#pragma once
// The viewer: one stored document (a multi-page TIF or PDF file) shown page by page inside the
// frame. Every View opens a new viewer; the output engine opens one more, the annotate viewer, on
// its temporary copy (Annotate). A viewer reaches its frame only through mdlCommon::ChildFrame.
//
// While a viewer is the active child window its menus stand in the frame's menu bar, and the
// frame's toolbar buttons tagged "frmView" (Rectangle, Stamp, Line, View, Previous, Next) are shown
// and run the viewer's commands of the same names (called by name on the active window).
//
// The file is opened at the first paint, not at load, so the window is on the screen before its
// document is read; pages are read one at a time as they are shown.

#include "common/child_frame.h"
#include "platform/image/image_document.h"
#include "platform/sys/paths.h"

#include <QCursor>
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMdiSubWindow;

namespace img {
class ImageView;
}

namespace viewer {
class LineShape;
}

class frmView : public QWidget {
    Q_OBJECT
public:
    // A viewer of the current document (CurImageNum, CurImagePath). With `annotatePath` it is the
    // annotate viewer of that file. The window is loaded (Form_Load) but not shown.
    explicit frmView(mdlCommon::ChildFrame& frame, const QString& annotatePath = {});
    ~frmView() override;

    // Opens a new annotate viewer on `ImgPath`, shows it and returns its window handle for
    // ModalCheck; 0 after the error box.
    static qint32 Annotate(mdlCommon::ChildFrame& frame, const QString& ImgPath);

    // Save As copies the shown file page by page into the chosen file; the output engine's copy
    // routine takes this place when the program installs it. Returns whether the copy exists.
    using SaveCopyRoutine = std::function<bool(const QString& sFromFile, const QString& sToFile, const QString& sPages)>;
    static void SetSaveCopy(SaveCopyRoutine routine);

    // --- controls (objectName = member name) ---
    img::ImageView* const imcMain;          // the page shown
    img::ImageDocument imcPage;             // the page imcMain shows, as the engine holds it
    img::ImageDocument imcCopy;             // work image (the edited page while a save runs)
    viewer::LineShape* const lnDraw;        // the line being dragged
    QLabel* const lblPrintMsg;
    QHash<QString, QCursor> ilsMain;        // pointers: "Rect", "Stamp", "Text", "Line", "Select"

    QMenu* mnuFile = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuAbort = nullptr;
    QAction* mnuViewOrig = nullptr;
    QAction* mnuRestOrig = nullptr;
    QAction* mnuSaveExit = nullptr;
    QAction* mnuSaveAs = nullptr;
    QAction* mnuEnd = nullptr;
    QMenu* mnuTurn = nullptr;
    QAction* mnuRotate[5] = {};             // 1..4
    QMenu* mnuPage = nullptr;
    QAction* mnuNext = nullptr;
    QAction* mnuPrevious = nullptr;
    QAction* mnuPageNum[21] = {};           // 1..20
    QMenu* mnuScanOpt = nullptr;
    QAction* mnuScan[4] = {};               // 1..3
    QAction* mnuDelete = nullptr;

    // --- form state ---
    QString PageOp;
    qint16 CurPage = 0;
    QString DrawMode;                       // "" magnifier, "Rect", "Stamp", "Line"
    bool FirstPaint = true;
    qint16 PageCount = 0;
    qint32 DocId = 0;
    QString DocFile;
    QString OrigFile;
    qint16 ViewRotation = 0;
    QString ViewFile;
    qint32 LineX1 = 0, LineY1 = 0;

    bool Annotation() const { return m_annotation; }
    void SetAnnotation(bool bValue) { m_annotation = bValue; }

    // The main window's toolbar calls these by name on the active window.
public Q_SLOTS:
    void RectangleCommand();
    void StampCommand();
    void LineCommand();
    void ViewCommand();
    void mnuNext_Click();
    void mnuPrevious_Click();

public:
    // Writes the page shown into the document; false only when another user or window holds the
    // document (nothing was written; the caller keeps the marks for another try).
    bool SaveChanges(bool& blnSaveOriginal);
    void SetPages();
    void CheckOriginal();
    void RotateImage();
    void ToolBarSet(bool bSetType);

    // Shows page n (1 to PageCount); any other n only updates Previous, Next and the caption.
    void SetPage(qint16 n);
    // Loads the shown file again and shows page CurPage (or its last page). False when the file
    // is not there: that is said ("This image file no longer exists!") and nothing is shown.
    bool FirstImage();
    void SetCaption();
    void SetPageButtons();
    void Resize();
    void LoadImageInfo();
    void SaveOn();
    void SaveOff();
    void PrintImage();
    // Positions in page pixels to twips from imcMain's left and top edges.
    qint32 ImageToScreenX(float X) const;
    qint32 ImageToScreenY(float Y) const;

    // The image control's events.
    void imcMain_MouseDown(int Button, int Shift, float X, float Y);
    void imcMain_MouseMove(int Button, int Shift, float X, float Y);
    void imcMain_MouseUp(int Button, int Shift, float X, float Y);
    void imcMain_Select(float Left, float Top, float Right, float Bottom);

    // Menu handlers.
    void mnuEnd_Click();
    void mnuPageNum_Click(int Index);
    void mnuPrint_Click();
    void mnuSave_Click();
    void mnuSaveExit_Click();
    void mnuAbort_Click();
    void mnuViewOrig_Click();
    void mnuRestOrig_Click();
    void mnuSaveAs_Click();
    // Redo (1), Insert (2) and Append (3): new pages from the rescan window.
    void mnuScan_Click(int Index);
    void mnuDelete_Click();
    // 90 degrees clockwise (1), counter-clockwise (2), half a turn (3), custom (4).
    void mnuRotate_Click(int Index);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void Form_Load();
    void Form_Paint();
    void Form_Activate();
    void Form_Deactivate();
    // False when the window stays: its marks could not be saved because the document is held
    // elsewhere.
    bool Form_Unload();
    // Sets the page control's tool: pointer, rubber band and tool tip.
    void setTool(const QString& icon, bool band, const QString& toolTip);
    void setMagnifyTool();
    // Shows what imcPage holds as a whole page.
    void showPage();
    // With unsaved marks: asks whether to save them, saves them on Yes, and ends the edit state.
    // False when the document was held elsewhere: the marks and the edit state stay.
    bool askSaveChanges();
    // Turns the page shown back, writes it and ends the edit state. When the document is held
    // elsewhere the page keeps its marks as shown and the edit state stays: false.
    bool saveShown(bool saveOriginal);
    // Turns the page shown back by the display rotation before it is written.
    void turnBack();
    // The parts of SaveChanges after the edited page was set aside. Changed: another workstation
    // changed the document since the page shown was read; nothing was written, the box was shown.
    enum class Rebuilt { Saved, NotSaved, Busy, Changed };
    Rebuilt saveChanges(bool saveOriginal);
    Rebuilt rebuildDocument(bool saveOriginal);
    // Whether the document's file is no longer the one the page shown was read with (another
    // workstation or window replaced it or wrote into it). Asked under the document's lock, before
    // anything is written from what this viewer holds.
    bool documentChangedSinceShown() const;
    void watchActivation();

    // Before any action on the document's file its Images row is read again: a document that
    // another workstation moved is followed to its new file (DocFile, OrigFile and ViewFile change
    // with it); one it deleted is said, and the viewer closes. False when there is nothing to act
    // on any more (or the row could not be read). The annotate viewer's file is its own copy.
    bool documentStillStored();
    // The first paint's reading of the row: the document that the window which opened this viewer
    // read may have been deleted or moved since. A moved one is followed; a deleted one, or one
    // being deleted, is said: false, nothing is to be shown.
    bool documentToOpen();
    // DocFile, OrigFile and ViewFile after the document moved to `path`.
    void followMove(const QString& path);

    // What following the shown file found.
    enum class Shown {
        Same,         // the file is as it was loaded
        Reloaded,     // it changed and was loaded again; the page shown keeps its number
        PageGone,     // it is shorter now than the page that was shown: its last page is shown
        Unreadable,   // it is gone or cannot be read: said with the load's box, nothing is shown
    };
    // The shown file as it is stored now: after a row was read again, a file that changed since
    // it was loaded (another workstation appended, removed or replaced pages) is loaded again, so
    // the page count, the page shown, the caption and the page buttons are the file's. Marks not
    // saved yet keep the page as it is: their save reads the file itself.
    Shown followStoredFile();
    // followStoredFile for a command on the page shown: false when the page the user saw is gone
    // from the file (said: `notDone`, under `title`) or the file cannot be read.
    bool shownPageStays(const QString& notDone, const QString& title);

    // Shows a drawing tool's settings dialog modally over this viewer.
    void openToolDialog(const QString& name);
    // Shows the page with its marks, keeping the part of it shown.
    void showMarks();
    // Rebuilds the document for PageOp, with the pages of the file `newPages` (none for "D").
    void RewriteImage(const QString& newPages = {});
    // The parts of RewriteImage between the pointer and the reload; false when nothing changed.
    bool rebuildPages(const QString& newPages);

    // The marks, burned into the page shown (page pixels).
    void DrawRect(float Left, float Top, float Right, float Bottom);
    void StampImage(float Left, float Top, float Right, float Bottom);
    void StampText(float Left, float Top, float Right, float Bottom);
    void DrawLine(float X1, float Y1, float X2, float Y2);

    mdlCommon::ChildFrame& m_frame;
    bool m_annotation = false;
    bool m_paintPosted = false;
    bool m_unloaded = false;
    bool m_documentGone = false;   // deleted elsewhere: the viewer shows nothing more and closes
    QMdiSubWindow* m_watched = nullptr;
    std::optional<sys::FileIdentity> m_loadedFile;   // the shown file as FirstImage found it
    std::optional<sys::FileIdentity> m_shownDocument;   // the document's file, likewise
};

namespace viewer {

// Registers "frmView" with the form registry: each View creates a new viewer in `frame`.
void RegisterForms(mdlCommon::ChildFrame& frame);

// The drop-down arrow of a frame's drawing button: "Rectangle", "Stamp" or "Line" shows that
// tool's dialog modally (over CallingForm, which the frame sets first); any other key does nothing.
void ShowToolDialog(const QString& key);

} // namespace viewer
