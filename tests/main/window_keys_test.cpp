// The keys of every window of the main program, driven as a user does: Return presses the default
// button (or the button that has the focus), Escape the button that ends the window; the letters of
// a window's buttons leave the frame's menus theirs; Tab walks every window in order. Where the
// focus goes as windows open and close: window_focus_test.cpp.
#include "common/form_registry.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "common/process_state.h"
#include "common/window_keys.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "tests/main/main_window_fixture.h"
#include "tests/main/window_keys_fixture.h"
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
