#pragma once
// The main window of Quorva: a frame with a menu bar and the toolbar tlbMain, from which every
// window of the system opens. The scan, barcode, batch, find, viewer and fax control windows open
// inside it as child windows; every other window is a top-level window of its own.
//
// The frame is sized around its children: after loading it is only a bar of menu and toolbar
// (3500 twips wide); a child that opens either puts the frame back into the state it had when it
// last shrank (maximised, for instance) or grows it until the child fits; when the last child
// closes, the frame remembers its state and shrinks back to the bar. Sizes are in twips (15 per
// pixel); the frame's Width and Height are its outer size, a child's bounds are those of its
// window inside the frame's workspace.
//
// Windows of other subsystems are opened by their names through the form registry
// (mdlCommon::RegisterForm); until a window's name is registered, the menu items and toolbar
// buttons that open it are disabled.

#include "common/workspace_frame.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QAction;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QThread;
namespace mdlCommon {
class Procedure;
}

// The toolbar tlbMain with its buttons by key (Button), the workspace, the outer bounds, CenterMe
// and the toolbar routines are the frame's as a mdlCommon::WorkspaceFrame. The toolbar's "Tag"
// is "frmView" for the buttons that belong to the viewer, which shows them while it is the
// active window and hides them otherwise.
class mdiMain : public mdlCommon::WorkspaceFrame {
    Q_OBJECT
public:
    // The one main window, created on first use; creating it runs its load step (fax devices,
    // help folder, shrink to the bar, this workstation's login and scanner flag). Deleting it
    // lets the next call create a new one.
    static mdiMain* instance();
    ~mdiMain() override;

    // The scanner is asked for after the window shows, on a thread of its own (a search for
    // network scanners takes seconds); Scan is offered once it has answered that there is one.
    bool ScannerProbed() const { return m_scannerProbed; }

    // Goes through the records of killed deletes (mdlCommon::LeftDeletesPass) on a thread of its
    // own: the start calls it once the window shows. While it runs longer than a moment, a status
    // bar at the frame's foot says how far it is; it goes when the pass ends. Closing the frame
    // stops the pass after the delete it is settling, and waits for it.
    void SettleLeftDeletes();
    bool LeftDeletesSettling() const;

    // Menus and their items, under their own names (the same objectName).
    QMenu* mnuFile = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuScan = nullptr;
    QAction* mnuBatch = nullptr;
    QAction* mnuBarcode = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuList = nullptr;
    QAction* mnuFax = nullptr;
    QAction* mnuAscii = nullptr;
    QAction* mnuImport = nullptr;
    QAction* mnuImportTif = nullptr;
    QAction* mnuUpdate = nullptr;
    QAction* mnuRepair = nullptr;
    QAction* mnuSrvSetup = nullptr;
    QAction* mnuSetup = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuChange = nullptr;
    QAction* mnuChangeServer = nullptr;
    QMenu* mnuWindow = nullptr;
    QAction* mnuWindowCascade = nullptr;
    QAction* mnuWindowHorizontal = nullptr;
    QAction* mnuWindowVertical = nullptr;
    QAction* mnuWindowArrange = nullptr;
    QAction* mnuWindowExpand = nullptr;
    QMenu* mnuMainHelp = nullptr;
    QAction* mnuContents = nullptr;
    QAction* mnuIndex = nullptr;
    QAction* mnuSearch = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuChgs = nullptr;

    // Called by every child window as the last step of its load, after it has set its own
    // bounds. A window not yet inside the frame is put into its workspace here with those
    // bounds. Unless the frame is minimised or maximised, it is first put back into the state it
    // had when it last shrank; a frame still in the normal state then grows (never shrinks) until
    // the child fits. A child with a negative Top or Left is moved to 0 first.
    void ChildLoad(QWidget* frmChild) override;
    // Called by a child window when it unloads (also by the rescan window and the server
    // settings dialog, which are top-level windows). Unless another child window is open, the
    // frame remembers its state and shrinks to the bar.
    void ChildUnload(QWidget* frmChild) override;
    // Every sizable window in the normal state other than the frame, children and top-level
    // windows alike, is moved to 0,0 and sized to the frame less its allowances.
    void WindowExpand() override;
    // Enables or disables a menu item; the toolbar button whose key is the item's name without
    // "mnu" is enabled and shown, or disabled and hidden, with it. Throws RunError 35601 when
    // there is no such button.
    void EnableOption(QAction* mnu, bool bEnable);
    // Brings the open window of frmForm's name to the front (restoring it when minimised), or
    // shows frmForm.
    void ShowForm(QWidget* frmForm);
    // The same for a window known by its name: a new one is created through the form registry
    // only when none is open.
    void ShowForm(const QString& formName);
    // The active child's menus stand in the menu bar in place of the frame's File, Edit and Help
    // menus; the Window menu stays.
    void SetChildMenus(QWidget* frmChild, const QList<QMenu*>& menus) override;

    // The window the toolbar's commands act on: the program's active window, or, while the frame
    // is active, its active child window (the frame itself when it has none).
    QWidget* ActiveForm() const;

    // Reads dropped data into a dropped-file list (each accepted file's full path followed by a
    // tab, in drop order; "" when nothing was accepted) and sets fromMail when the files are
    // saved mail attachments; it tells the user itself about anything it refuses. The capture
    // subsystem installs it; until then the frame accepts no drops. The list goes on to the
    // batch window's LoadFilesFromOLE(QString, bool).
    using DropReader = std::function<QString(const QMimeData* data, QWidget* target, bool& fromMail)>;
    static void SetDropReader(DropReader reader);

    // After the settings were saved (the settings windows' reload of the configuration): the fax
    // devices are looked for again, and the commands that depend on them follow at once.
    void FollowSettings();

    // The frame's state as it was when it last shrank to the bar (0 normal, 2 maximised), and
    // whether the next child restores it.
    qint16 SavedWindowState() const { return m_savedWindowState; }
    bool RestorePending() const { return m_restorePending; }

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private Q_SLOTS:
    void mnuOpen_Click();
    void mnuFax_Click();
    void mnuScan_Click();
    void mnuBatch_Click();
    void mnuBarcode_Click();
    void mnuFind_Click();
    void mnuList_Click();
    void mnuAscii_Click();
    void mnuImport_Click();
    void mnuImportTif_Click();
    void mnuUpdate_Click();
    void mnuRepair_Click();
    void mnuSrvSetup_Click();
    void mnuSetup_Click();
    void mnuExit_Click();
    void mnuChange_Click();
    void mnuChangeServer_Click();
    void mnuWindowCascade_Click();
    void mnuWindowHorizontal_Click();
    void mnuWindowVertical_Click();
    void mnuWindowArrange_Click();
    void mnuWindowExpand_Click();
    void mnuContents_Click();
    void mnuIndex_Click();
    void mnuSearch_Click();
    void mnuAbout_Click();
    void mnuChgs_Click();
    void mnuWindow_List();
    void tlbMain_ButtonClick(QAction* button);
    void tlbMain_ButtonDropDown(QAction* button);
    void LeftDeletesProgress(qint64 done, qint64 total);
    void LeftDeletesEnded();
    void stopLeftDeletes();

private:
    explicit mdiMain(QWidget* parent = nullptr);

    void buildMenus();
    void buildToolBar();
    void MDIForm_Load();
    void MDIForm_Activate();
    // This workstation's scanner flag from the scanner's answer: stored in its users row when it
    // changed, and Scan offered or not.
    void ScannerAnswered(bool present);
    // Waits until the scanner has answered, at most 10 s (the thread that asks it should not
    // outlive the program, nor a scanner server that never answers hold it).
    void waitForScanner();
    // FaxDeviceFound from the fax layer: its devices, looked for once more when it has none.
    void CheckFaxDevices(mdlCommon::Procedure& p);
    void MDIForm_Unload();
    void MDIForm_OLEDragDrop(const QMimeData* data);
    void SetDefaultPrinter(bool bServer);
    // A command whose window no subsystem has registered is disabled; the commands that are
    // always available follow the registry both ways.
    void gateByRegistry();

    // The menu commands' plain show: the open window of that name is shown and brought to the
    // front (with `restore`, set back to normal first when minimised), else a new one is created
    // and shown.
    void showByName(const QString& formName, bool restore = false);
    // Shows an open window and brings it to the front (a child becomes the active child);
    // with `restore`, a minimised window is first set back to normal.
    void bringToFront(QWidget* form, bool restore);
    // Opens a help page of the help folder in the desktop's browser; when no program can show
    // it, a box says so and names the page.
    void showHelp(const QString& page);
    // The twips below the workspace that the frame keeps besides its caption and menu: the status
    // bar while one shows.
    qint32 statusTwips() const;
    // Shrinks the frame to the bar again while no child is open (a status bar came or went).
    void fitBar();
    void showLeftDeletesStatus();
    // The frame's outer size in twips, set as the nearest whole pixels.
    void setFrameSize(qint32 width, qint32 height);
    bool dropOnChild(const QPoint& pos) const;
    // Puts the menus of the child in that window (the frame's own when it has none) into the bar.
    void showMenusOf(QMdiSubWindow* sub);

    bool m_ending = false;
    QSize m_pendingOuterSize;   // twips; set again once the desktop's frame is known
    QString m_helpFolder;
    qint16 m_savedWindowState = 0;
    bool m_restorePending = false;
    QPointer<QThread> m_scannerProbe;
    bool m_scannerProbed = false;
    QPointer<QThread> m_leftDeletes;
    QString m_leftDeletesText;   // what the status bar says of the pass
    bool m_leftDeletesDue = false;   // the pass has run long enough for its status bar
};
