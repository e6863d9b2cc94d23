// The menu bar and the toolbar as a user finds them, the commands whose window is not there yet,
// the help pages, "Open new Configuration" and the printer set-up.

#include "tests/main/main_window_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "database/records.h"
#include "main/mdl_quorva.h"
#include "common/image_names.h"
#include "output/fax_layer.h"
#include "output/frm_faxct.h"
#include "platform/ui/printer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Checks the main frame's menus, toolbar, help commands, configuration switch and printer set-up
// through its real actions. The tables hold the expected state, and ExpectMenu or a loop over the
// toolbar compares them with the live frame position by position. Tests that need another state
// change shared values such as g, dtvUser or the form registry and then call Reactivate, because
// the frame brings its commands up to date when it becomes active. Where a command opens a box,
// the answer is queued in a ScriptedPrompter before the command is triggered, and the boxes seen
// are examined afterwards. State that belongs to the whole process, such as the environment or the
// URL handler, is put back within the test that changes it.
struct Item {
    const char* name;      // "-" for a separator
    const char* caption;
    const char* shortcut;
    bool enabled;
    bool visible;
};

// Every menu, in order, as it stands after the frame's activation on a workstation without a
// scanner, with the fax spool folder of a new installation, on the embedded database.
const Item kFile[] = {
    {"mnuOpen", "Open new Configuration", "", true, true},
    {"-", "", "", true, true},
    {"mnuScan", "&Scan Test Report", "Ctrl+S", false, true},
    {"mnuBatch", "Add/Scan in &Batch", "Ctrl+B", true, true},
    {"mnuBarcode", "Scan Barcoded &MTR's", "Ctrl+R", true, true},
    {"mnuFind", "&Find Test Report", "Ctrl+F", true, true},
    {"mnuPrint", "&Print Test Report", "Ctrl+P", false, true},
    {"mnuList", "&List Test Reports", "Ctrl+L", true, true},
    {"mnuFax", "Fax &Control", "Ctrl+X", true, true},   // the spool folder is a fax device
    {"mnuAscii", "&Ascii Listing", "Ctrl+A", true, true},
    {"mnuImport", "&Import Data", "Ctrl+I", true, true},
    {"mnuImportTif", "Import From Images", "", true, true},
    {"mnuUpdate", "Update Info Fields", "", true, true},
    {"-", "", "", true, true},
    {"mnuRepair", "&Repair the Database", "", true, true},
    {"-", "", "", true, true},
    {"mnuSrvSetup", "Ser&ver Printer Setup", "Ctrl+V", true, true},
    {"mnuSetup", "Printer Set&up", "Ctrl+T", true, true},
    {"-", "", "", true, true},
    {"mnuExit", "E&xit", "", true, true},
};
// Both entries are expected enabled because their windows are registered here; with an empty
// registry the same two are greyed.
const Item kEdit[] = {
    {"mnuChange", "&Change System Information", "Ctrl+C", true, true},
    {"mnuChangeServer", "Change Server Information", "", true, true},
};
// Holds the fixed commands only. Entries for open child windows carry the WindowList property and
// are left out by ExpectMenu, so this table does not depend on which windows are open.
const Item kWindow[] = {
    {"mnuWindowCascade", "&Cascade", "", true, true},
    {"mnuWindowHorizontal", "&Tile Horizontal", "", true, true},
    {"mnuWindowVertical", "Tile &Vertical", "", true, true},
    {"mnuWindowArrange", "&Arrange Icons", "", true, true},
    {"mnuWindowExpand", "&Expand", "", true, true},
};
const Item kHelp[] = {
    {"mnuContents", "&Contents...", "", true, true},
    {"mnuIndex", "&Index...", "", true, true},
    {"mnuSearch", "&Search...", "", true, true},
    {"mnuAbout", "&About", "", true, true},
    {"mnuChgs", "C&hanges", "", true, true},
};

// One expected toolbar position. An empty key stands for a separator, for which only key, tag and
// separator state are compared.
struct Button {
    const char* key;
    const char* toolTip;
    const char* tag;
    // True when the button must have a separate arrow part for its menu, false when it must not;
    // both directions are checked.
    bool dropDown;
};
// The rows are in bar order, since they are matched by index. The separator carries the frmView
// tag too, like the buttons after it, so it belongs to the same group.
const Button kButtons[] = {
    {"Scan", "Scan in documents", "", false},
    {"Batch", "Add documents in batch", "", false},
    {"Barcode", "Enter barcoded documents", "", false},
    {"Find", "Find documents using entered information", "", false},
    {"List", "Print listings of entered information", "", false},
    {"Fax", "Show status of and remove open faxes", "", false},
    {"", "", "frmView", false},
    {"Rectangle", "Draw rectange. Click down arrow to select properties.", "frmView", true},
    {"Stamp", "Stamp image or text. Click down arrow to select image or set text.", "frmView", true},
    {"Line", "Draw line. Click down arrow to select properties.", "frmView", true},
    {"View", "Magnify picture.", "frmView", false},
    {"Previous", "Display Previous Page", "frmView", false},
    {"Next", "Display Next Page", "frmView", false},
};

// N is deduced from the table, so adding a row changes the expected count by itself. A failed
// ASSERT in here leaves only this function; the calling test goes on with its next menu.
template <size_t N>
void ExpectMenu(const QMenu* menu, const Item (&items)[N])
{
    SCOPED_TRACE(menu->objectName().toStdString());
    QList<QAction*> actions;
    // Drops the entries for open windows before counting, so that the remaining positions line up
    // with the table.
    for (QAction* a : menu->actions())
        if (!a->property("WindowList").toBool())
            actions << a;
    // Must stop here on a mismatch: the loop below uses the table's index on the action list,
    // which would run past its end if the menu were shorter.
    ASSERT_EQ(actions.size(), qsizetype(N));
    for (size_t i = 0; i < N; ++i) {
        const Item& it = items[i];
        const QAction* a = actions[qsizetype(i)];
        // For a separator row the other columns are placeholders and are not compared.
        if (QLatin1String(it.name) == "-") {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        SCOPED_TRACE(it.name);
        EXPECT_EQ(a->objectName(), it.name);
        EXPECT_EQ(a->text(), it.caption);
        // An empty shortcut text gives an empty key sequence, which equals that of an action with
        // no shortcut, so commands without keys need no special case.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(it.shortcut)));
        EXPECT_EQ(a->isEnabled(), it.enabled);
        EXPECT_EQ(a->isVisible(), it.visible);
    }
}

// The frame becomes the active window again (a dialog closed, for instance).
void Reactivate(mdiMain* f)
{
    // Activating a window that is already active changes nothing and sends no activation event.
    // Clearing the active window first makes the next call a real change.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(f);
}

// Receives the pages the help commands open.
class HelpViewer : public QObject {
    Q_OBJECT
public:
    // Pages in the order they were asked for; the test clears the list before each command so that
    // its size counts that command alone.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to be a slot, because QDesktopServices calls the handler by its name through the
    // meta-object. That is also why the class needs Q_OBJECT and the moc include at the end.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST_F(MainWindowTest, EveryMenuItemWithItsCaptionShortcutAndState)
{
    ASSERT_TRUE(mdlQuorva::GetInfo());   // the configuration load enables the repair of the embedded database
    mdiMain* f = frame();
    QStringList bar;
    for (QAction* a : f->menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&Window", "&Help"}));
    ExpectMenu(f->mnuFile, kFile);
    ExpectMenu(f->mnuEdit, kEdit);
    ExpectMenu(f->mnuWindow, kWindow);
    ExpectMenu(f->mnuMainHelp, kHelp);
}

TEST_F(MainWindowTest, BeforeItsFirstActivationTheScanningCommandsAreGreyed)
{
    // Takes the instance directly and neither shows nor activates it, so the checks see the state
    // the frame was built with.
    mdiMain* f = mdiMain::instance();
    m_frame = f;
    for (QAction* a : {f->mnuScan, f->mnuBatch, f->mnuBarcode, f->mnuPrint, f->mnuRepair})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Fax Control is hidden at this point, not merely greyed like the commands above.
    EXPECT_FALSE(f->mnuFax->isVisible());
}

TEST_F(MainWindowTest, AScannerAndAFaxDeviceBringTheirCommands)
{
    mdiMain* f = frame();
    // The two flags are set by hand in place of real devices. They have to be set before
    // Reactivate, which makes the frame read them.
    mdlDataAccess::dtvUser.Scanner = true;
    g.FaxDeviceFound = true;
    Reactivate(f);
    EXPECT_TRUE(f->mnuScan->isEnabled());
    EXPECT_TRUE(f->Button("Scan")->isVisible());
    EXPECT_TRUE(f->Button("Scan")->isEnabled());
    EXPECT_TRUE(f->Button("Fax")->isVisible());
    EXPECT_TRUE(f->Button("Fax")->isEnabled());
    EXPECT_TRUE(f->mnuFax->isVisible());   // Fax Control in the File menu as well

    // The way back is tested on the same frame, to show that the commands also disappear again
    // when the devices do.
    mdlDataAccess::dtvUser.Scanner = false;
    g.FaxDeviceFound = false;
    Reactivate(f);
    EXPECT_FALSE(f->mnuScan->isEnabled());
    // The two places differ: without a scanner the menu item stays in the menu, greyed, while the
    // toolbar button is hidden.
    EXPECT_FALSE(f->Button("Scan")->isVisible());
    EXPECT_FALSE(f->Button("Fax")->isVisible());
    EXPECT_FALSE(f->mnuFax->isVisible());
    // Adding in batch does not depend on the scanner flag, so its button stays.
    EXPECT_TRUE(f->Button("Batch")->isVisible());
}

// The fax commands follow the settings as soon as they are saved: a fax device that the new
// settings bring (here: a spool folder that can be made now) shows Fax Control in the File menu
// and the toolbar's Fax button without a restart.
TEST_F(MainWindowTest, TheFaxCommandsFollowTheSavedSettingsAtOnce)
{
    const QString spool = mdlCommon::GetPath(g.AppPath, "FaxSpool");
    {
        // A plain file under the folder's name blocks the creation of the folder. The inner block
        // closes the file before the frame is made.
        QFile standsInTheWay(spool);   // no fax device: the spool folder cannot be made
        ASSERT_TRUE(standsInTheWay.open(QIODevice::WriteOnly));
    }
    mdiMain* f = frame();
    // The menu item is triggered further down and must find a real fax control window to open.
    output::RegisterFaxForms(*f);
    Reactivate(f);
    EXPECT_FALSE(g.FaxDeviceFound);
    EXPECT_FALSE(f->mnuFax->isVisible());
    EXPECT_FALSE(f->Button("Fax")->isVisible());

    // Frees the name, so that the folder can be made by the next call.
    ASSERT_TRUE(QFile::remove(spool));
    // No Reactivate follows on purpose: the checks below must hold from this call alone.
    f->FollowSettings();   // what the settings windows' reload does once they have saved
    EXPECT_TRUE(g.FaxDeviceFound);
    EXPECT_TRUE(f->mnuFax->isVisible());
    EXPECT_TRUE(f->mnuFax->isEnabled());
    EXPECT_TRUE(f->Button("Fax")->isVisible());
    EXPECT_TRUE(f->Button("Fax")->isEnabled());

    // the menu item opens the fax control window, as the button does
    f->mnuFax->trigger();
    settle();
    // Exactly one child window must be open, which also makes the index 0 on the next line valid.
    ASSERT_EQ(f->workspace()->subWindowList().size(), 1);
    auto* faxct = qobject_cast<output::frmFaxct*>(f->workspace()->subWindowList()[0]->widget());
    ASSERT_TRUE(faxct);
    faxct->TickCount = 3;
    faxct->mnuExit->trigger();
    settle();
    // The form registry outlives the frame, so the entry is taken out here to keep it from
    // reaching later tests.
    mdlCommon::UnregisterForm("frmFax");
}

TEST_F(MainWindowTest, EveryToolbarButtonWithItsKeyTipAndImage)
{
    mdiMain* f = frame();
    const auto actions = f->tlbMain->actions();
    // Equal lengths are required before the loop indexes both lists with the same i.
    ASSERT_EQ(actions.size(), qsizetype(std::size(kButtons)));
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const Button& b = kButtons[i];
        const QAction* a = actions[qsizetype(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(a->property("Key").toString(), b.key);
        EXPECT_EQ(a->property("Tag").toString(), b.tag);
        EXPECT_EQ(a->isSeparator(), !*b.key);
        if (!*b.key)
            continue;
        EXPECT_EQ(a->toolTip(), b.toolTip);
        EXPECT_FALSE(a->icon().pixmap(16, 16).isNull());
        // The toolbar wraps an action in a widget of its own, and the arrow mode is a property of
        // that widget. The cast away from const is only for the signature of widgetForAction.
        auto* tool = qobject_cast<QToolButton*>(f->tlbMain->widgetForAction(const_cast<QAction*>(a)));
        ASSERT_TRUE(tool);
        // Compares two truth values, so a plain button that gains an arrow fails just as a
        // drop-down button that loses it.
        EXPECT_EQ(tool->popupMode() == QToolButton::MenuButtonPopup, b.dropDown);
    }
    EXPECT_EQ(f->tlbMain->iconSize(), QSize(16, 16));
    // the viewer's buttons wait for a viewer; without a scanner the bar shows the rest, the fax
    // control with them (the fax layer's spool folder is a fax device)
    QStringList shown;
    for (QAction* a : actions)
        if (a->isVisible())
            shown << a->property("Key").toString();
    EXPECT_EQ(shown, (QStringList{"Batch", "Barcode", "Find", "List", "Fax"}));
}

TEST_F(MainWindowTest, CommandsWhoseWindowIsNotThereYetAreGreyed)
{
    // Emptied before the frame is made, so that the frame finds no child window registered when it
    // first sets its commands.
    unregisterAll();
    mdiMain* f = frame();
    for (QAction* a : {f->mnuBatch, f->mnuBarcode, f->mnuFind, f->mnuList, f->mnuAscii, f->mnuImport, f->mnuImportTif,
                       f->mnuUpdate, f->mnuChange, f->mnuChangeServer, f->mnuAbout})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (const char* key : {"Batch", "Barcode", "Find", "List"}) {
        // A missing window greys the button but keeps it in the bar, unlike a missing scanner,
        // which hides it.
        EXPECT_TRUE(f->Button(key)->isVisible()) << key;
        EXPECT_FALSE(f->Button(key)->isEnabled()) << key;
    }
    // These commands work without a registered child window and so must stay usable.
    for (QAction* a : {f->mnuOpen, f->mnuSetup, f->mnuSrvSetup, f->mnuExit, f->mnuContents, f->mnuWindowCascade})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // a window that registers itself brings its commands
    mdlCommon::RegisterForm("frmFind", [] { return new TestChild("frmFind", QRect(0, 0, 100, 100)); });
    // Makes the frame look at the registry again after the new entry.
    Reactivate(f);
    EXPECT_TRUE(f->mnuFind->isEnabled());
    EXPECT_TRUE(f->Button("Find")->isEnabled());
    // List is still unregistered; this shows that commands are enabled one by one and not all
    // together.
    EXPECT_FALSE(f->mnuList->isEnabled());
}

TEST_F(MainWindowTest, EnableOptionTakesTheButtonOfTheSameNameAlong)
{
    mdiMain* f = frame();
    // Disabling greys the menu item but hides the button of the same name.
    f->EnableOption(f->mnuBatch, false);
    EXPECT_FALSE(f->mnuBatch->isEnabled());
    EXPECT_FALSE(f->Button("Batch")->isVisible());
    // Works without a scanner being present: the call sets the state it is given and does not
    // consult the scanner flag.
    f->EnableOption(f->mnuScan, true);
    EXPECT_TRUE(f->mnuScan->isEnabled());
    EXPECT_TRUE(f->Button("Scan")->isVisible());
    EXPECT_TRUE(f->Button("Scan")->isEnabled());
    // a menu item without a button of its name
    try {
        // Import has no toolbar button, so the search for one raises a RunError; reaching the next
        // line means that the error is missing.
        f->EnableOption(f->mnuImport, false);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number, 35601);
    }
    // The menu item is already switched when the error is raised, so a caller that catches it
    // still finds the item disabled.
    EXPECT_FALSE(f->mnuImport->isEnabled());
}

TEST_F(MainWindowTest, HelpOpensThePagesOfTheHelpFolder)
{
    HelpViewer viewer;
    // The handler takes over all file URLs of the process, so no browser starts during the test.
    QDesktopServices::setUrlHandler("file", &viewer, "open");
    mdiMain* f = frame();
    const struct {
        QAction* item;
        const char* page;
    } cases[] = {
        {f->mnuContents, "contents.html"}, {f->mnuIndex, "index.html"},
        {f->mnuSearch, "search.html"},     {f->mnuChgs, "changes.html"},
    };
    for (const auto& c : cases) {
        // Without this the pages of earlier cases would still be counted, and the size check would
        // fail from the second case on.
        viewer.opened.clear();
        c.item->trigger();
        ASSERT_EQ(viewer.opened.size(), 1) << c.page;
        // At run time the pages are looked for in the help folder beside the program, which need
        // not be the folder that is checked next.
        EXPECT_EQ(viewer.opened[0], QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/help/" + c.page));
        // the build puts the page where the program looks for it
        EXPECT_TRUE(QFileInfo::exists(QString(QUORVA_HELP_DIR) + "/" + c.page)) << c.page;
    }
    // The viewer is a local object and ends with the test, so the registration must not outlast
    // it.
    QDesktopServices::unsetUrlHandler("file");
}

// The help's table of the File menu names every command of the menu with its keys.
TEST_F(MainWindowTest, TheHelpsFileMenuTableNamesEveryCommandWithItsKeys)
{
    QFile page(QString(QUORVA_HELP_DIR) + "/contents.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    const qsizetype from = text.indexOf("id=\"file-menu\"");
    // The position is used as the start of the cut below, so a missing id has to end the test
    // here.
    ASSERT_GE(from, 0);
    // Cuts at the first table end after the id, so that a matching row in another table of the
    // page cannot satisfy the check.
    const QString table = text.mid(from, text.indexOf("</table>", from) - from);
    mdiMain* f = frame();
    for (QAction* a : f->mnuFile->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        // Captions mark their access key with an ampersand, which the page does not show: "&Scan
        // Test Report" is looked up as "Scan Test Report".
        const QString command = QString(a->text()).remove('&');
        // Name and keys must be in neighbouring cells, as in "Scan Test Report" followed by
        // "Ctrl+S". A command without a shortcut needs an empty second cell.
        EXPECT_TRUE(table.contains("<tr><td>" + command + "</td><td>" + a->shortcut().toString() + "</td>"))
            << command.toStdString();
    }
}

TEST_F(MainWindowTest, HelpSaysSoWhenNoProgramCanShowThePage)
{
    // no browser or opener anywhere on the path
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
    // An existing but empty folder serves as the whole search path, so no program can be found by
    // name.
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    mdiMain* f = frame();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->mnuContents->trigger();
    // Restored before the checks, so that a failed ASSERT cannot leave the rest of the process
    // with the empty path.
    qputenv("PATH", path);
    // A null value means that the variable was not set before; it then stays unset and is not
    // created as an empty one.
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    const QString page = QCoreApplication::applicationDirPath() + "/help/contents.html";
    EXPECT_EQ(boxes.onlyText(), "No program could be found to show the help page " + page + ".");
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation | ui::vbOKOnly);
    EXPECT_EQ(boxes.seen()[0].title, "Quorva");
}

TEST_F(MainWindowTest, OpenNewConfigurationReloadsFromTheChosenFile)
{
    mdiMain* f = frame();
    const QString current = g.IniFile;
    ScriptedPrompter boxes;

    // Cancel reloads the file in force
    boxes.queue(ui::vbCancel);
    f->mnuOpen->trigger();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].kind, ui::BoxKind::OpenFile);
    EXPECT_EQ(boxes.seen()[0].filter, "Configuration Files (*.ini)|*.ini");
    EXPECT_EQ(boxes.seen()[0].defaultText, current);
    EXPECT_EQ(g.IniFile, current);

    // another file, its name kept as chosen
    const QString other = m_inst.path("Cfg/Plant2.INI");
    // QFile::copy does not create folders, so the target's folder has to exist first.
    QDir().mkpath(m_inst.path("Cfg"));
    ASSERT_TRUE(QFile::copy(current, other));
    // Gives the copy a value to tell it by: finding F=C in g.DrvMap shows that the chosen file was
    // really read, not just its name stored.
    mdlCommon::PutIni(other, "Info", "DrvMap", "F=C");
    // Forgets the box from the cancelled round before the second one starts.
    boxes.clear();
    boxes.queueText(other);
    f->mnuOpen->trigger();
    // The capital letters of the .INI ending must survive, as file names may be case-sensitive.
    EXPECT_EQ(g.IniFile, other);
    EXPECT_EQ(g.DrvMap, "F=C");
    EXPECT_EQ(m_frame, mdiMain::instance());   // the frame is not made again
}

namespace {

// Needs two real print queues, named by environment variables, because the cases tell a configured
// printer from a chosen one.
struct PrinterSetup : MainWindowTest {
    QString p1 = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    QString p2 = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    void SetUp() override
    {
        // Checked before the base set-up, so that nothing is prepared for a test that will not
        // run.
        if (p1.isEmpty() || p2.isEmpty())
            GTEST_SKIP() << "no print queues: start them with tools/services (QUORVA_TEST_PRINTER, QUORVA_TEST_PRINTER2)";
        MainWindowTest::SetUp();
    }
};

} // namespace

TEST_F(PrinterSetup, AskedOnlyForAnotherPrinterAndNeverChangesThePrinterInUse)
{
    struct Case {
        const char* what;
        bool server;
        // Used only when choose is empty. The rows with p2 queue the printer's name as the answer
        // instead, so their vbOK here has no effect.
        int dialog;               // OK keeps the configured printer; a text chooses that printer
        QString choose;
        // The user's answer to the question whether the new printer becomes the default; OK stores
        // it, Cancel leaves the old one.
        int question;             // 0: no question expected
        QString storedPrinter;    // in the local settings file afterwards
    };
    // Traced for the third row: p1 is configured, the dialog returns p2, the question is answered
    // with Cancel, so two boxes appear and the settings still say p1. With OK in the fourth row
    // they say p2.
    const Case cases[] = {
        {"dialog cancelled", false, ui::vbCancel, "", 0, p1},
        {"same printer and bin", false, ui::vbOK, "", 0, p1},
        {"another printer, not made the default", false, ui::vbOK, p2, ui::vbCancel, p1},
        {"another printer made the default", false, ui::vbOK, p2, ui::vbOK, p2},
        {"the server printer", true, ui::vbOK, p2, ui::vbOK, p2},
    };
    mdiMain* f = frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = c.server ? "ServerPrinter" : "Printer";
        // Every case starts again from p1 in memory and in the file, because an earlier one may
        // have stored p2.
        g.ClientPrinter = g.ServerPrinter = p1;
        g.ClientPrinterBin = g.ServerPrinterBin = 0;
        mdlCommon::PutIni(g.IniFile, "Info", "Printer", p1);
        mdlCommon::PutIni(g.IniFile, "Info", "ServerPrinter", p1);
        // Differs from the configured p1 on purpose: if the command left the configured printer
        // selected, the last check would see p1.
        ui::selectPrinter(p2);   // the printer in use

        ScriptedPrompter boxes;
        if (c.choose.isEmpty())
            boxes.queue(c.dialog);
        else
            boxes.queueText(c.choose);
        if (c.question)
            boxes.queue(c.question);
        (c.server ? f->mnuSrvSetup : f->mnuSetup)->trigger();

        // The number of boxes shows whether the question was asked: one for the dialog alone, two
        // with the question.
        ASSERT_EQ(boxes.seen().size(), c.question ? 2u : 1u);
        EXPECT_EQ(boxes.seen()[0].kind, ui::BoxKind::Printer);
        if (c.question) {
            EXPECT_EQ(boxes.seen()[1].title, "Quorva");
            EXPECT_EQ(boxes.seen()[1].style, ui::vbOKCancel | ui::vbQuestion);
            EXPECT_EQ(boxes.seen()[1].text, "You changed the printer to: \r\n\r\n\t" + c.choose
                                                 + "\r\n\r\nDo you want to make this the default "
                                                 + (c.server ? "server printer" : "printer") + " for Quorva?");
        }
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", key), c.storedPrinter);
        // File and memory must agree, so that the choice counts at once as well as after the next
        // load.
        EXPECT_EQ(c.server ? g.ServerPrinter : g.ClientPrinter, c.storedPrinter);
        // Looks at the other of the two settings: changing the server printer must leave the
        // client's at p1, and the reverse.
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", c.server ? "Printer" : "ServerPrinter"), p1);
        EXPECT_EQ(ui::currentPrinterName(), p2);
    }
}

#include "menus_toolbar_test.moc"
