// The main window's menu bar and toolbar as they are built, the Window menu's list of open
// child windows, and the help commands.

#include "main/mdi_main.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "main/mdi_main_devices.h"
#include "main/mdi_main_internal.h"
#include "common/process_state.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// One line of a menu: an item, or a separator (no name).
struct MenuLine {
    // The member of mdiMain that receives the new action, so the rest of the window can reach the
    // item directly.
    QAction* mdiMain::*item;
    const char* name;
    const char* caption;
    // An empty string means no shortcut. It may be null only in a separator, because fill reads
    // its first character.
    const char* shortcut;
    // May be null: the item is then created without a click handler, as mnuPrint is.
    void (mdiMain::*click)();
};

// The commands that open a window of another subsystem, and that window's name. A command is
// available only while its window is registered; those marked "always" are available exactly
// then, the others when the activation step also says so.
struct Opener {
    const char* command;   // a menu item's name or a toolbar button's key
    const char* form;
    bool always;
};
// A window reached from both the menu and the toolbar needs a row for each, such as mnuScan and
// Scan for frmScan; with one row missing, that command would not follow the registry.
constexpr Opener kOpeners[] = {
    {"mnuScan", "frmScan", false},          {"mnuBatch", "frmBatch", false},
    {"mnuBarcode", "frmBarcode", false},    {"mnuFind", "frmFind", true},
    {"mnuList", "frmList", true},           {"mnuAscii", "frmAscii", true},
    {"mnuImport", "frmImport", false},      {"mnuImportTif", "frmImportTif", false},
    {"mnuUpdate", "frmUpdate", false},      {"mnuChange", "frmInfo", true},
    {"mnuChangeServer", "frmSecure", true}, {"mnuAbout", "frmAbout", true},
    {"Scan", "frmScan", false},             {"Batch", "frmBatch", false},
    {"Barcode", "frmBarcode", false},       {"Find", "frmFind", true},
    {"List", "frmList", true},              {"Fax", "frmFaxct", false},
    {"mnuFax", "frmFaxct", false},
};

// One toolbar button.
struct ButtonLine {
    // Also picks the button's image, and is what Button looks the action up by.
    const char* key;       // "" for the spacer
    const char* toolTip;
    bool viewer;           // Tag "frmView"
    bool dropDown;         // with a drop-down arrow
};
// Buttons are added in this order. The spacer counts as a viewer entry, so it starts hidden
// together with the viewer's buttons.
constexpr ButtonLine kButtons[] = {
    {"Scan", "Scan in documents", false, false},
    {"Batch", "Add documents in batch", false, false},
    {"Barcode", "Enter barcoded documents", false, false},
    {"Find", "Find documents using entered information", false, false},
    {"List", "Print listings of entered information", false, false},
    {"Fax", "Show status of and remove open faxes", false, false},
    {"", "", true, false},
    {"Rectangle", "Draw rectange. Click down arrow to select properties.", true, true},
    {"Stamp", "Stamp image or text. Click down arrow to select image or set text.", true, true},
    {"Line", "Draw line. Click down arrow to select properties.", true, true},
    {"View", "Magnify picture.", true, false},
    {"Previous", "Display Previous Page", true, false},
    {"Next", "Display Next Page", true, false},
};

} // namespace

// Creates the actions and menus that the other methods reach through members or object names, so
// it has to run before gateByRegistry, mnuWindow_List or showMenusOf.
void mdiMain::buildMenus()
{
    const auto fill = [this](QMenu* menu, std::initializer_list<MenuLine> lines) {
        for (const MenuLine& line : lines) {
            // Tested first because a separator's other fields are null too, and the code below
            // reads through them.
            if (!line.name) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(line.caption));
            // The object name is a lookup key: gateByRegistry finds the item by it, and
            // EnableOption drops its first three letters to get the toolbar key, so mnuScan leads
            // to Scan.
            a->setObjectName(line.name);
            if (*line.shortcut)
                a->setShortcut(QKeySequence(QString::fromLatin1(line.shortcut)));
            if (line.click)
                connect(a, &QAction::triggered, this, line.click);
            this->*line.item = a;
        }
    };
    // Takes the member by reference and sets it, so each call must come before the fill that uses
    // that menu.
    const auto menu = [this](QMenu*& member, const char* name, const char* caption) {
        member = menuBar()->addMenu(QString::fromUtf8(caption));
        member->setObjectName(name);
    };
    const MenuLine separator{nullptr, nullptr, nullptr, nullptr, nullptr};

    menu(mnuFile, "mnuFile", "&File");
    fill(mnuFile, {
        {&mdiMain::mnuOpen, "mnuOpen", "Open new Configuration", "", &mdiMain::mnuOpen_Click},
        separator,
        {&mdiMain::mnuScan, "mnuScan", "&Scan Test Report", "Ctrl+S", &mdiMain::mnuScan_Click},
        {&mdiMain::mnuBatch, "mnuBatch", "Add/Scan in &Batch", "Ctrl+B", &mdiMain::mnuBatch_Click},
        {&mdiMain::mnuBarcode, "mnuBarcode", "Scan Barcoded &MTR's", "Ctrl+R", &mdiMain::mnuBarcode_Click},
        {&mdiMain::mnuFind, "mnuFind", "&Find Test Report", "Ctrl+F", &mdiMain::mnuFind_Click},
        {&mdiMain::mnuPrint, "mnuPrint", "&Print Test Report", "Ctrl+P", nullptr},
        {&mdiMain::mnuList, "mnuList", "&List Test Reports", "Ctrl+L", &mdiMain::mnuList_Click},
        {&mdiMain::mnuFax, "mnuFax", "Fax &Control", "Ctrl+X", &mdiMain::mnuFax_Click},
        {&mdiMain::mnuAscii, "mnuAscii", "&Ascii Listing", "Ctrl+A", &mdiMain::mnuAscii_Click},
        {&mdiMain::mnuImport, "mnuImport", "&Import Data", "Ctrl+I", &mdiMain::mnuImport_Click},
        {&mdiMain::mnuImportTif, "mnuImportTif", "Import From Images", "", &mdiMain::mnuImportTif_Click},
        {&mdiMain::mnuUpdate, "mnuUpdate", "Update Info Fields", "", &mdiMain::mnuUpdate_Click},
        separator,
        {&mdiMain::mnuRepair, "mnuRepair", "&Repair the Database", "", &mdiMain::mnuRepair_Click},
        separator,
        {&mdiMain::mnuSrvSetup, "mnuSrvSetup", "Ser&ver Printer Setup", "Ctrl+V", &mdiMain::mnuSrvSetup_Click},
        {&mdiMain::mnuSetup, "mnuSetup", "Printer Set&up", "Ctrl+T", &mdiMain::mnuSetup_Click},
        separator,
        {&mdiMain::mnuExit, "mnuExit", "E&xit", "", &mdiMain::mnuExit_Click},
    });

    menu(mnuEdit, "mnuEdit", "&Edit");
    fill(mnuEdit, {
        {&mdiMain::mnuChange, "mnuChange", "&Change System Information", "Ctrl+C", &mdiMain::mnuChange_Click},
        {&mdiMain::mnuChangeServer, "mnuChangeServer", "Change Server Information", "", &mdiMain::mnuChangeServer_Click},
    });

    menu(mnuWindow, "mnuWindow", "&Window");
    fill(mnuWindow, {
        {&mdiMain::mnuWindowCascade, "mnuWindowCascade", "&Cascade", "", &mdiMain::mnuWindowCascade_Click},
        {&mdiMain::mnuWindowHorizontal, "mnuWindowHorizontal", "&Tile Horizontal", "", &mdiMain::mnuWindowHorizontal_Click},
        {&mdiMain::mnuWindowVertical, "mnuWindowVertical", "Tile &Vertical", "", &mdiMain::mnuWindowVertical_Click},
        {&mdiMain::mnuWindowArrange, "mnuWindowArrange", "&Arrange Icons", "", &mdiMain::mnuWindowArrange_Click},
        {&mdiMain::mnuWindowExpand, "mnuWindowExpand", "&Expand", "", &mdiMain::mnuWindowExpand_Click},
    });
    // The list of open windows is rebuilt each time the menu is about to open, so nothing has to
    // update it when a child opens, closes or changes its title.
    connect(mnuWindow, &QMenu::aboutToShow, this, &mdiMain::mnuWindow_List);

    menu(mnuMainHelp, "mnuMainHelp", "&Help");
    fill(mnuMainHelp, {
        {&mdiMain::mnuContents, "mnuContents", "&Contents...", "", &mdiMain::mnuContents_Click},
        {&mdiMain::mnuIndex, "mnuIndex", "&Index...", "", &mdiMain::mnuIndex_Click},
        {&mdiMain::mnuSearch, "mnuSearch", "&Search...", "", &mdiMain::mnuSearch_Click},
        {&mdiMain::mnuAbout, "mnuAbout", "&About", "", &mdiMain::mnuAbout_Click},
        {&mdiMain::mnuChgs, "mnuChgs", "C&hanges", "", &mdiMain::mnuChgs_Click},
    });

    // before the first activation
    mnuScan->setEnabled(false);
    mnuBatch->setEnabled(false);
    mnuBarcode->setEnabled(false);
    mnuPrint->setEnabled(false);
    mnuFax->setVisible(false);      // shown with the toolbar's Fax button once a fax device is found
    mnuRepair->setEnabled(false);   // the configuration load enables it for the embedded database
}

// Looks for devices only when the first count is 0, then counts again. The flag is cleared only if
// both counts are 0: a count of 0 followed by 2 leaves it true.
void mdiMain::CheckFaxDevices(mdlCommon::Procedure& p)
{
    p.step("Check for fax devices");
    g.FaxDeviceFound = true;
    qint32 devices = mdlQuorva::FaxDeviceCount();
    if (devices == 0) {
        p.step(QString::number(devices) + " fax device(s) found");
        mdlQuorva::DetectFaxDevices();
        devices = mdlQuorva::FaxDeviceCount();
        if (devices == 0)
            g.FaxDeviceFound = false;
    }
}

void mdiMain::FollowSettings()
{
    mdlCommon::Procedure p("FollowSettings", {objectName()});
    p.run([&] { CheckFaxDevices(p); });
    // Activation comes after the fax check, so it runs with g.FaxDeviceFound already renewed.
    MDIForm_Activate();
}

void mdiMain::mnuFax_Click()
{
    mdlCommon::Procedure p("mnuFax_Click", {objectName()});
    p.run([&] { ShowForm("frmFaxct"); });
}

// Adds a button for each row of kButtons; tlbMain must exist by then. All clicks arrive at
// tlbMain_ButtonClick, which is handed the button pressed.
void mdiMain::buildToolBar()
{
    for (const ButtonLine& line : kButtons) {
        const QString key = QString::fromLatin1(line.key);
        QAction* b = mdlCommon::AddToolButton(tlbMain, key, line.viewer ? "frmView" : "", QString::fromUtf8(line.toolTip));
        // The spacer has no key and so gets neither image nor click handler.
        if (!key.isEmpty()) {
            b->setIcon(mdiMainParts::ToolbarImage(key));
            connect(b, &QAction::triggered, this, [this, b] { tlbMain_ButtonClick(b); });
        }
        if (line.dropDown)
            mdlCommon::MakeDropDown(tlbMain, b, this);
        // the viewer shows its buttons while it is the active window
        if (line.viewer)
            b->setVisible(false);
    }
}

// Needs the menus and toolbar to be built, since it looks commands up by name; one that is not
// found is skipped. For commands not marked "always" it can only disable: with frmScan registered,
// Scan keeps its present state, without it Scan is switched off. Find is set either way.
void mdiMain::gateByRegistry()
{
    for (const Opener& o : kOpeners) {
        const bool registered = mdlCommon::IsFormRegistered(QString::fromLatin1(o.form));
        const QString command = QString::fromLatin1(o.command);
        // The prefix tells the two kinds of command apart: menu items are found by object name,
        // toolbar buttons by key.
        QAction* a = command.startsWith("mnu") ? findChild<QAction*>(command) : Button(command);
        if (a && (o.always || !registered))
            a->setEnabled(registered);
    }
}

void mdiMain::mnuWindow_List()
{
    // Works on a copy of the list, because deleting an action also takes it out of the menu.
    const auto old = mnuWindow->actions();
    for (QAction* a : old)
        if (a->property("WindowList").toBool())
            delete a;
    const auto children = m_area->subWindowList();
    if (children.isEmpty())
        return;
    QAction* line = mnuWindow->addSeparator();
    // The separator is marked as well, so the next rebuild removes it with the entries.
    line->setProperty("WindowList", true);
    int n = 0;
    for (QMdiSubWindow* sub : children) {
        if (sub->isHidden())
            continue;
        // Only windows that are not hidden are numbered, and the & makes the digit the access key:
        // the third one, titled Report, reads "&3 Report". The title is filled in last, so a %1
        // inside it stays plain text.
        QAction* a = mnuWindow->addAction(QString("&%1 %2").arg(++n).arg(sub->windowTitle()));
        a->setProperty("WindowList", true);
        a->setCheckable(true);
        a->setChecked(sub == m_area->currentSubWindow());
        // The entry stays in the menu until the next rebuild and may outlive its window; the
        // QPointer is null by then and the click does nothing.
        connect(a, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub)
                m_area->setActiveSubWindow(sub);
        });
    }
}

// Records the menus a child brings along and refreshes the bar. The bar follows the current child
// window, so a child that registers menus while in the background does not change what is shown.
void mdiMain::SetChildMenus(QWidget* frmChild, const QList<QMenu*>& menus)
{
    if (m_childMenus.set(frmChild, menus))
        connect(frmChild, &QObject::destroyed, this, [this, frmChild] {
            // While the frame itself is ending, its menus and workspace must not be touched any
            // more.
            if (m_ending)
                return;
            // Forget first, then refresh, so the bar is not filled from the entry of a destroyed
            // child. The pointer serves only as a key here: the widget part of the object is
            // already gone.
            m_childMenus.forget(frmChild);
            showMenusOf(m_area->currentSubWindow());
        });
    showMenusOf(m_area->currentSubWindow());
}

void mdiMain::showMenusOf(QMdiSubWindow* sub)
{
    if (m_ending)
        return;
    // Without a child, or with one that registered no menus, the frame's own four menus appear.
    // Otherwise the child's menus replace File, Edit and Help, and Window is added at the end: a
    // child with two menus gives a bar of three.
    QList<QMenu*> wanted = sub ? m_childMenus.of(sub->widget()) : QList<QMenu*>();
    if (wanted.isEmpty())
        wanted = {mnuFile, mnuEdit, mnuWindow, mnuMainHelp};
    else
        wanted << mnuWindow;
    mdlCommon::ShowMenus(menuBar(), wanted);
}

void mdiMain::showHelp(const QString& page)
{
    // The page is a file name relative to the help folder; fromLocalFile turns the path into a
    // proper URL, so blanks in the folder name do no harm.
    const QString file = m_helpFolder + "/" + page;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        mdlCommon::MsgBox("No program could be found to show the help page " + file + ".", ui::vbExclamation | ui::vbOKOnly);
}

void mdiMain::mnuContents_Click() { showHelp("contents.html"); }
void mdiMain::mnuIndex_Click() { showHelp("index.html"); }
void mdiMain::mnuSearch_Click() { showHelp("search.html"); }
// topic 12 of the help: the list of changes
void mdiMain::mnuChgs_Click() { showHelp("changes.html"); }

// A press on the drop-down arrow of "Rectangle", "Stamp" or "Line" opens that tool's dialog;
// the rest of the button runs the command. Child windows are watched for closing.
bool mdiMain::eventFilter(QObject* watched, QEvent* e)
{
    // ChildLoad installs this filter on each child it takes into the workspace. The event is seen
    // here before the child handles it, so it is not yet known whether the child will really
    // close.
    if (e->type() == QEvent::Close) {
        // a child window that closes itself: its window in the workspace goes once the close is done
        auto* child = qobject_cast<QWidget*>(watched);
        // The zero timer waits until the close has been handled, and RemoveIfClosed then checks
        // the result: a child that refused to close keeps its window. With sub as the timer's
        // context, the call is dropped if sub is deleted first.
        if (auto* sub = child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr; sub && sub->mdiArea() == m_area)
            QTimer::singleShot(0, sub, [sub] { mdiMainParts::RemoveIfClosed(sub); });
        // Passed on rather than consumed, as the child still has to receive its own close event.
        return QMainWindow::eventFilter(watched, e);
    }
    if (QToolButton* tool = mdlCommon::DropDownPressed(watched, e)) {
        // The tool button carries its key as a property, which leads back to the action that
        // tlbMain_ButtonDropDown expects.
        if (QAction* button = Button(tool->property("Key").toString()))
            tlbMain_ButtonDropDown(button);
        // Consumes the press, so the arrow does not also run the button's command.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}
