// The keys of every window of the main program, driven as a user does: Return presses the default
// button (or the button that has the focus), Escape the button that ends the window; the letters of
// a window's buttons leave the frame's menus theirs; and when a window closes, the focus goes back
// to the window that opened it.
#include "common/form_registry.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "common/process_state.h"
#include "common/window_keys.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "tests/main/main_window_fixture.h"
#include "tests/support/captions.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/window_keys.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <map>

namespace {

// The main program on a fresh installation with one stored document, image 1 ("H1", "P1"), the
// current document.
class MainProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_boxes.allowDefaults();   // what the windows ask on an empty installation is not the point
        m_boxes.queue(ui::vbOK);   // initialise the settings of the first run
        mdlCommon::UseProgramKeys();   // as the program does when it starts its windows
        ASSERT_TRUE(mdlQuorva::Main(""));
        StoreOneDocument(m_inst);
    }
    void TearDown() override
    {
        delete mdiMain::instance();
        QCoreApplication::processEvents();
    }

    // Opens a window by its name as its menu or button does, lets it take the focus and returns it.
    QWidget* open(const QString& name)
    {
        QWidget* w = mdlCommon::CreateForm(name);
        if (!w)
            return nullptr;
        w->show();
        activate(w);
        return w;
    }
    static void activate(QWidget* w)
    {
        QApplication::setActiveWindow(w->window());
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->mdiArea()->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
    }

    Installation m_inst;
    ScriptedPrompter m_boxes;
};

// What Escape does in a window: presses its button of that name, or closes the window ("close"),
// and whether the window is gone afterwards (a question may keep it; its default answer is given).
// What Return does where no button has the focus: presses the window's default button ("" none).
struct KeyCase {
    const char* window;
    const char* escape;
    bool ends;
    const char* returnPresses;
};
const KeyCase kKeyCases[] = {
    {"frmAbout", "close", true, ""},
    {"frmAscii", "cmdCancel", true, "cmdPrint"},
    {"frmBarcode", "cmdCancel", true, "cmdScan"},
    {"frmBatch", "close", false, ""},   // asks first: no pages added; Next and Add are off
    {"frmContactFM", "close", true, "cmdOK"},
    {"frmDelete", "cmdCancel", true, ""},
    {"frmEmail", "close", true, ""},
    {"frmEtest", "close", true, ""},   // a Return in a box sends no test mail
    {"frmExport", "cmdCancel", true, ""},
    {"frmFax", "close", true, ""},   // a Return in a box sends no fax
    {"frmFaxct", "close", true, ""},
    {"frmFind", "cmdEnd", true, "cmdFind"},
    {"frmImport", "cmdCancel", true, ""},   // Import is off until the folders are chosen
    {"frmImportTif", "cmdCancel", true, ""},   // nor imports
    {"frmInfo", "close", true, "cmdOK"},
    {"frmList", "cmdEnd", true, "cmdPrint"},
    {"frmMove", "cmdCancel", true, ""},
    {"frmPrint", "close", true, ""},   // nor prints
    {"frmRescn", "cmdCancel", false, ""},   // asks first whether to end without updating
    {"frmScan", "cmdCancel", true, "cmdScan"},
    {"frmSecure", "close", true, ""},   // Update, the default, is off until something changes
    {"frmSelect", "close", true, ""},
    {"frmSelectAll", "cmdCancel", true, ""},
    {"frmUpdate", "cmdCancel", true, "cmdCheck"},
    {"frmView", "", false, ""},
    {"frmVTLin", "close", true, ""},
    {"frmVTRec", "close", true, ""},
    {"frmVTStm", "close", true, ""},
};

// The control of the window that has the focus, or the window itself when the focus is elsewhere
// (the viewer leaves it where it was).
QWidget* focusIn(QWidget* w)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == w || w->isAncestorOf(focus)))
        return focus;
    EXPECT_EQ(w->objectName(), "frmView") << "the window takes the focus";
    return w;
}

bool Gone(const QPointer<QWidget>& w)
{
    QCoreApplication::processEvents();
    return !w || !w->isVisible();
}

} // namespace

TEST_F(MainProgram, EscapeEndsEveryWindowAndReturnPressesItsDefaultButton)
{
    std::map<QString, const KeyCase*> table;
    for (const KeyCase& c : kKeyCases)
        table[c.window] = &c;
    EXPECT_EQ(QStringList(mdlCommon::RegisteredFormNames()).join(' ').toStdString(),
              [&] {
                  QStringList names;
                  for (const auto& [name, c] : table)
                      names << name;
                  return names.join(' ').toStdString();
              }())
        << "every window of the program has its row";
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.window);
        // Return, sent to the control that has the focus; what the buttons do is not the point
        {
            QPointer<QWidget> w = open(c.window);
            ASSERT_TRUE(w && w->isVisible());
            QWidget* focus = focusIn(w);
            QStringList pressed;
            const auto buttons = w->findChildren<QPushButton*>();
            for (QPushButton* b : buttons) {
                b->disconnect(SIGNAL(clicked(bool)));
                b->disconnect(SIGNAL(clicked()));
                QObject::connect(b, &QPushButton::clicked, [&pressed, b] { pressed << b->objectName(); });
            }
            QTest::keyClick(focus, Qt::Key_Return);
            QString expected = c.returnPresses;
            if (auto* b = qobject_cast<QPushButton*>(focus))
                expected = b->objectName();   // Return presses the button that has the focus
            EXPECT_EQ(pressed.join(' ').toStdString(), expected.toStdString())
                << "focus on " << focus->objectName().toStdString();
            delete w.data();
            QCoreApplication::processEvents();
        }
        // Escape, with the buttons as they are
        QPointer<QWidget> w = open(c.window);
        ASSERT_TRUE(w && w->isVisible());
        QWidget* focus = focusIn(w);
        const QString escape = c.escape;
        QPushButton* cancel = escape.startsWith("cmd") ? w->findChild<QPushButton*>(escape) : nullptr;
        ASSERT_TRUE(cancel || !escape.startsWith("cmd"));
        int presses = 0;
        if (cancel)
            QObject::connect(cancel, &QPushButton::clicked, [&presses] { ++presses; });
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(presses, cancel ? 1 : 0);
        EXPECT_EQ(Gone(w), c.ends);
        delete w.data();
        QCoreApplication::processEvents();
    }
}

// A letter that a control of a window in the frame takes (Alt+letter) cannot open the frame's menu.
TEST_F(MainProgram, NoWindowTakesTheLetterOfAMenuOfTheFrame)
{
    QStringList clashes;
    for (const QString& name : mdlCommon::RegisteredFormNames()) {
        QPointer<QWidget> w = open(name);
        if (!w)
            continue;
        if (w->window() == mdiMain::instance())   // windows of their own have their own keys
            clashes << MnemonicClashes(w, mdiMain::instance()->menuBar());
        delete w.data();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join('\n').toStdString();
}

// No two controls of a window, nor two items of one of its menus, share a letter: the main window
// with its menus, and every window it opens.
TEST_F(MainProgram, NoTwoControlsOrMenuItemsOfAWindowShareALetter)
{
    QStringList clashes = LetterClashes(mdiMain::instance());
    for (const QString& name : mdlCommon::RegisteredFormNames()) {
        QPointer<QWidget> w = open(name);
        if (!w)
            continue;
        clashes << LetterClashes(w);
        delete w.data();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join('\n').toStdString();
}

// Tab moves on from every multi-line box of every window, leaving its text as it was.
TEST_F(MainProgram, TabMovesOnFromEveryMultiLineBox)
{
    mdlCommon::PutIni(g.IniFile, "Interface", "AddMessage", "True");   // every optional box shown
    mdlCommon::GetDefaultsFromQuorvaINI();
    QStringList typed;
    int boxes = 0;
    for (const QString& name : mdlCommon::RegisteredFormNames()) {
        QPointer<QWidget> w = open(name);
        if (!w)
            continue;
        const auto all = w->findChildren<QAbstractScrollArea*>();
        for (QAbstractScrollArea* box : all) {
            if (!(qobject_cast<QTextEdit*>(box) || qobject_cast<QPlainTextEdit*>(box)) || !box->isVisibleTo(w) ||
                !box->isEnabled())
                continue;
            ++boxes;
            box->setFocus(Qt::MouseFocusReason);
            const QString before = qobject_cast<QTextEdit*>(box) ? qobject_cast<QTextEdit*>(box)->toPlainText()
                                                                 : qobject_cast<QPlainTextEdit*>(box)->toPlainText();
            QTest::keyClick(box, Qt::Key_Tab);
            const QString after = qobject_cast<QTextEdit*>(box) ? qobject_cast<QTextEdit*>(box)->toPlainText()
                                                                : qobject_cast<QPlainTextEdit*>(box)->toPlainText();
            if (after != before || box->hasFocus())
                typed << name + "." + box->objectName();
        }
        delete w.data();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(boxes, 5);
    EXPECT_TRUE(typed.isEmpty()) << "Tab stays in " << typed.join(", ").toStdString();
}

// Ctrl+F4 closes the active window of the workspace, whichever it is, by its own closing: a window
// that asks first asks (its default answer keeps it).
TEST_F(MainProgram, CtrlF4ClosesTheActiveChildWindow)
{
    int children = 0;
    QStringList stayed;
    for (const QString& name : mdlCommon::RegisteredFormNames()) {
        QPointer<QWidget> w = open(name);
        if (!w)
            continue;
        if (w->window() == mdiMain::instance()) {
            ++children;
            // the desktop's keys (X11: Ctrl+W) give a child window's own Close no Ctrl+F4, whatever
            // the platform the test runs on gives it
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()); sub && sub->systemMenu())
                for (QAction* a : sub->systemMenu()->actions())
                    if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
                        a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
            const qsizetype asked = m_boxes.seen().size();
            QTest::keyClick(focusIn(w), Qt::Key_F4, Qt::ControlModifier);
            if (!Gone(w) && m_boxes.seen().size() == asked)
                stayed << name;
        }
        delete w.data();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(children, 6);
    EXPECT_TRUE(stayed.isEmpty()) << "Ctrl+F4 left " << stayed.join(", ").toStdString();
}

// Tab walks every window from top to bottom and from left to right, on every page of its tabs, and
// reaches a group of option buttons on its checked choice; Tab, Shift+Tab and Ctrl+Tab leave every
// grid.
TEST_F(MainProgram, TabFollowsEveryWindowFromTopToBottomAndLeftToRight)
{
    QStringList faults;
    QSet<QString> grids;
    for (const QString& name : mdlCommon::RegisteredFormNames()) {
        QPointer<QWidget> w = open(name);
        if (!w)
            continue;
        const auto noteGrids = [&grids, w] {
            for (const QAbstractItemView* grid : w->findChildren<QAbstractItemView*>())
                if (grid->isVisibleTo(w) && !grid->window()->windowFlags().testFlag(Qt::Popup))
                    grids << grid->objectName();
        };
        noteGrids();
        faults << TabOrderFaults(w) << GridTabFaults(w);
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i)
                if (i != shown) {
                    tabs->setCurrentIndex(i);
                    noteGrids();
                    faults << TabOrderFaults(w) << GridTabFaults(w);
                }
            tabs->setCurrentIndex(shown);
        }
        if (w)
            delete w.data();
        QCoreApplication::processEvents();
    }
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    // the grids of the chooser, of Update Info Fields, of the barcoded documents, of the users, of
    // the settings' messages
    for (const char* grid : {"grdImages", "grdInput", "grdMain", "grdUsers", "grdMsg"})
        EXPECT_TRUE(grids.contains(grid)) << grid << " was not walked";
}

TEST_F(MainProgram, AltEOpensTheEditMenuOverTheScanWindow)
{
    QPointer<QWidget> scan = open("frmScan");
    ASSERT_TRUE(scan);
    QMenu* edit = mdiMain::instance()->findChild<QMenu*>("mnuEdit");
    ASSERT_TRUE(edit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scan && scan->isVisible()) << "End was pressed";
    EXPECT_TRUE(edit->isVisible() || mdiMain::instance()->menuBar()->activeAction() == edit->menuAction());
    edit->hide();
}

// Find, then the chooser from Find, then the viewer from the chooser; the scanning window was open
// before all of them.
TEST_F(MainProgram, ClosingTheViewerGivesTheFocusBackToTheFindWindowThatOpenedIt)
{
    QMdiArea* area = mdiMain::instance()->workspace();
    QPointer<QWidget> scan = open("frmScan");
    ASSERT_TRUE(scan);
    QPointer<QWidget> find = open("frmFind");
    ASSERT_TRUE(find);
    auto* heat = find->findChild<QLineEdit*>("txtHeat");
    heat->setFocus();
    QTest::keyClicks(heat, "H1");
    QTest::keyClick(heat, Qt::Key_Return);
    QTest::mouseClick(find->findChild<QPushButton*>("cmdSelect"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QWidget* chooser = QApplication::activeWindow();
    ASSERT_TRUE(chooser && chooser->objectName() == "frmSelect") << (chooser ? chooser->objectName().toStdString() : "");
    QTest::mouseClick(chooser->findChild<QPushButton*>("cmdView"), Qt::LeftButton);
    QCoreApplication::processEvents();
    activate(mdiMain::instance());
    QPointer<QMdiSubWindow> viewer = area->activeSubWindow();
    ASSERT_TRUE(viewer && viewer->widget()->objectName() == "frmView");
    // File, Exit of the viewer by its key
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && viewer->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(!viewer || !viewer->isVisible());
    ASSERT_TRUE(area->activeSubWindow());
    EXPECT_EQ(area->activeSubWindow()->widget(), find.data());
    focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && find->isAncestorOf(focus)) << (focus ? focus->objectName().toStdString() : "no focus");
}

// Every window the chooser opens from Find gives the focus back to Find when it closes by Escape,
// the e-mail dialog also after a round through the contact list it opened; the chooser itself is
// gone by then.
TEST_F(MainProgram, WindowsOpenedFromTheChooserGiveTheFocusBackToFind)
{
    mdlCommon::PutIni(g.IniFile, "Info", "AskForCopies", "True");   // the print dialog shows
    mdlCommon::GetDefaultsFromQuorvaINI();
    QPointer<QWidget> scan = open("frmScan");
    QPointer<QWidget> find = open("frmFind");
    ASSERT_TRUE(scan && find);
    auto* heat = find->findChild<QLineEdit*>("txtHeat");
    heat->setFocus();
    QTest::keyClicks(heat, "H1");
    QTest::keyClick(heat, Qt::Key_Return);
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const auto focusedWindow = [] {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (w->objectName().startsWith("frm"))
                return w->objectName().toStdString();
        return std::string(focus ? "outside: " + focus->objectName().toStdString() : "no focus");
    };
    for (const char* action : {"cmdPrint", "cmdEmail", "cmdReScan", "cmdEmail+contacts"}) {
        SCOPED_TRACE(action);
        const QString button = QString(action).section('+', 0, 0);
        QTest::mouseClick(find->findChild<QPushButton*>("cmdSelect"), Qt::LeftButton);
        settle();
        QWidget* chooser = QApplication::activeWindow();
        ASSERT_TRUE(chooser && chooser->objectName() == "frmSelect");
        QTest::mouseClick(chooser->findChild<QPushButton*>(button), Qt::LeftButton);
        settle();
        QWidget* opened = QApplication::activeWindow();
        if (auto* frame = qobject_cast<QMainWindow*>(opened); frame && mdiMain::instance()->workspace()->activeSubWindow())
            opened = mdiMain::instance()->workspace()->activeSubWindow()->widget();
        ASSERT_TRUE(opened && opened->objectName() != "frmFind") << focusedWindow();
        if (QString(action).endsWith("contacts")) {
            QTest::mouseClick(opened->findChild<QPushButton*>("cmdFind"), Qt::LeftButton);   // Find Name
            settle();
            QWidget* contacts = QApplication::activeWindow();
            ASSERT_TRUE(contacts && contacts->objectName() == "frmContactFM");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
            opened = QApplication::activeWindow();
            ASSERT_TRUE(opened && opened->objectName() == "frmEmail") << focusedWindow();
        }
        if (opened->objectName() == "frmRescn")
            m_boxes.queue(ui::vbYes);   // end without updating
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : opened, Qt::Key_Escape);
        settle();
        EXPECT_EQ(focusedWindow(), "frmFind");
    }
}

namespace {

// The shown window of that name, top-level or in the workspace.
QWidget* shownWindow(const QString& name)
{
    const auto all = QApplication::allWidgets();
    for (QWidget* w : all)
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// An Alt letter of a disabled button, or of no control, leaves the box as it was: Find before its
// first search (Move and Export are off), Contact Maintenance before Save comes on (when the
// focus leaves the box), the list's Print while nothing else takes P.
TEST_F(MainProgram, AnAltLetterThatNoControlTakesLeavesTheBoxAsItWas)
{
    struct Case {
        const char* window;
        const char* box;
        const char* typed;
        QList<Qt::Key> letters;
    };
    const Case cases[] = {
        {"frmFind", "txtHeat", "H1", {Qt::Key_M, Qt::Key_X, Qt::Key_Q}},
        {"frmContactFM", "txtNo", "5551111", {Qt::Key_S, Qt::Key_Q}},
        {"frmUpdate", "txtNewValue", "P9", {Qt::Key_Q, Qt::Key_J}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QPointer<QWidget> w = open(c.window);
        ASSERT_TRUE(w);
        auto* box = w->findChild<QLineEdit*>(c.box);
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, c.typed);
        for (Qt::Key letter : c.letters) {
            if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                FAIL() << "the letter pressed " << b->objectName().toStdString();
            QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
        }
        EXPECT_EQ(box->text().toStdString(), c.typed);
        delete w.data();
        settle();
    }
}

// Space on a row of the Select All chooser selects or unselects it, as a click does.
TEST_F(MainProgram, SpaceTogglesARowOfTheSelectAllChooser)
{
    QPointer<QWidget> find = open("frmFind");
    ASSERT_TRUE(find);
    auto* heat = find->findChild<QLineEdit*>("txtHeat");
    heat->setFocus();
    QTest::keyClick(heat, Qt::Key_Return);   // every document
    QTest::mouseClick(find->findChild<QPushButton*>("cmdSelectAll"), Qt::LeftButton);
    settle();
    QWidget* chooser = shownWindow("frmSelectAll");
    ASSERT_TRUE(chooser);
    activate(chooser);
    auto* grid = chooser->findChild<QTableWidget*>("grdImages");
    ASSERT_TRUE(grid && grid->rowCount() >= 1);
    const auto selected = [grid](int row) {
        return grid->item(row, 0) && grid->item(row, 0)->background().color() == QApplication::palette().color(QPalette::HighlightedText);
    };
    // a click on the first row gives the grid the focus and flips the row; Space flips it back and again
    const bool before = selected(0);
    const QRect cell = grid->visualItemRect(grid->item(0, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    ASSERT_EQ(grid->currentRow(), 0);
    ASSERT_NE(selected(0), before);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(selected(0), before);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_NE(selected(0), before);
    EXPECT_TRUE(chooser->isVisible());
}

// Return in a folder box of an import window, or in the fax number box, imports and sends nothing:
// the buttons that do are pressed by their letter or a click.
TEST_F(MainProgram, ReturnInABoxStartsNoImportAndNoFax)
{
    QDir().mkpath(m_inst.path("in"));
    QFile exported(m_inst.path("in/Quorva.exp"));
    ASSERT_TRUE(exported.open(QIODevice::WriteOnly));
    exported.close();
    struct Case {
        const char* window;
        const char* box;
        const char* typed;
        const char* button;
    };
    const Case cases[] = {
        {"frmImport", "txtImportDir", "in", "cmdImport"},
        {"frmImportTif", "txtImportDir", "in", "cmdImport"},
        {"frmFax", "txtNo", "5551111", "cmdFax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QPointer<QWidget> w = open(c.window);
        ASSERT_TRUE(w);
        if (auto* file = w->findChild<QLineEdit*>("txtImportFile"))
            file->setText(exported.fileName());
        auto* box = w->findChild<QLineEdit*>(c.box);
        auto* button = w->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(box && button);
        int presses = 0;
        QObject::connect(button, &QPushButton::pressed, [&presses] { ++presses; });
        QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
        QTest::mouseClick(box, Qt::LeftButton);
        box->clear();
        const QString typed = QString(c.typed) == "in" ? m_inst.path("in") : QString(c.typed);
        QTest::keyClicks(box, typed);
        ASSERT_TRUE(button->isEnabled());
        const qsizetype asked = m_boxes.seen().size();
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        EXPECT_EQ(presses, 0);
        EXPECT_EQ(m_boxes.seen().size(), asked) << m_boxes.seen().back().text.toStdString();
        EXPECT_TRUE(w && w->isVisible());
        EXPECT_EQ(box->text(), typed);
        delete w.data();
        settle();
    }
}

namespace {

// The control that has the focus, as "window.control" ("no focus" when none has it).
std::string focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "no focus";
    QString window = "?";
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (w->objectName().startsWith("frm") || w->objectName() == "mdiMain") {
            window = w->objectName();
            break;
        }
    return (window + "." + focus->objectName()).toStdString();
}

} // namespace

// The About box takes the focus as it opens, so that Escape closes it and nothing else.
TEST_F(MainProgram, TheAboutBoxTakesTheFocusAndEscapeClosesIt)
{
    mdiMain* frame = mdiMain::instance();
    activate(frame);
    QPointer<QWidget> find = open("frmFind");
    ASSERT_TRUE(find);
    frame->mnuAbout->trigger();
    settle();
    QPointer<QWidget> about = shownWindow("frmAbout");
    ASSERT_TRUE(about);
    EXPECT_EQ(QApplication::activeWindow(), about.data());
    ASSERT_TRUE(QApplication::focusWidget() && about->isAncestorOf(QApplication::focusWidget())) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!about || !about->isVisible());
    EXPECT_TRUE(find && find->isVisible()) << "Escape went to Find";
}

// After the e-mail dialog's box about a missing subject or recipient the cursor is in that box.
TEST_F(MainProgram, TheEmailDialogsErrorPutsTheCursorInTheBoxItNames)
{
    mdlCommon::PutIni(g.IniFile, "Email", "EmailServer", "127.0.0.1");
    mdlCommon::PutIni(g.IniFile, "Email", "EmailClient", "False");
    mdlCommon::GetDefaultsFromQuorvaINI();
    struct Case {
        const char* to;
        const char* subject;
        const char* box;
        const char* text;
    };
    const Case cases[] = {
        {"anna@example.com", "", "txtSubject", "Error, no subject"},
        {"", "Report", "txtToAddress", "Error, no recipient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QPointer<QWidget> email = open("frmEmail");
        ASSERT_TRUE(email);
        for (auto [name, text] : {std::pair{"txtToAddress", c.to}, std::pair{"txtSubject", c.subject},
                                  std::pair{"txtFromAddress", "office@example.com"}}) {
            auto* box = email->findChild<QLineEdit*>(name);
            QTest::mouseClick(box, Qt::LeftButton);
            box->clear();
            QTest::keyClicks(box, text);
        }
        auto* message = email->findChild<QPlainTextEdit*>("txtMessage");
        if (message)
            QTest::mouseClick(message->viewport(), Qt::LeftButton);   // the cursor is not in the box named
        const qsizetype asked = m_boxes.seen().size();
        QTest::mouseClick(email->findChild<QPushButton*>("cmdEmail"), Qt::LeftButton);
        settle();
        ASSERT_GT(m_boxes.seen().size(), asked);
        EXPECT_EQ(m_boxes.seen().at(asked).text.toStdString(), c.text);
        ASSERT_TRUE(email && email->isVisible());
        EXPECT_EQ(focusName(), "frmEmail." + std::string(c.box));
        delete email.data();
        settle();
    }
}

// After a delete from Find the cursor is back in Find, on a control the user goes on from (the
// criteria), never on Add; when the last child window closes, the frame has the focus.
TEST_F(MainProgram, TheFocusAfterADeleteFromFindAndAfterTheLastChildWindow)
{
    QPointer<QWidget> find = open("frmFind");
    ASSERT_TRUE(find);
    auto* heat = find->findChild<QLineEdit*>("txtHeat");
    heat->setFocus();
    QTest::keyClicks(heat, "H1");
    QTest::keyClick(heat, Qt::Key_Return);
    settle();
    QTest::mouseClick(find->findChild<QPushButton*>("cmdDelete"), Qt::LeftButton);
    settle();
    QWidget* deleting = QApplication::activeWindow();
    ASSERT_TRUE(deleting && deleting->objectName() == "frmDelete") << focusName();
    QTest::mouseClick(deleting->findChild<QPushButton*>("cmdDelete"), Qt::LeftButton);
    settle();
    ASSERT_FALSE(shownWindow("frmDelete"));
    EXPECT_EQ(focusName(), "frmFind.txtHeat");
    // Find closes by Escape: the frame is left without a child
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : find.data(), Qt::Key_Escape);
    settle();
    ASSERT_FALSE(find && find->isVisible());
    EXPECT_EQ(focusName(), "mdiMain.mdiMain");
}
