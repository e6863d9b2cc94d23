// Return and Escape in a window that is not a dialog; the keys every window of a program has.
#include "common/window_keys.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct KeysWindow : QWidget {
    QLineEdit* box = new QLineEdit(this);
    QPlainTextEdit* notes = new QPlainTextEdit(this);
    QPushButton* cmdPrint = new QPushButton("&Print", this);
    QPushButton* cmdOther = new QPushButton("&Other", this);
    QPushButton* cmdCancel = new QPushButton("&Cancel", this);
    QStringList pressed;
    KeysWindow()
    {
        cmdPrint->setDefault(true);
        for (QPushButton* b : {cmdPrint, cmdOther, cmdCancel})
            connect(b, &QPushButton::clicked, this, [this, b] { pressed << b->text(); });
        mdlCommon::UseDialogKeys(this, cmdCancel);
        show();
    }
};

} // namespace

TEST(DialogKeys, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton)
{
    struct Case {
        const char* what;
        int key;
        std::function<void(KeysWindow&)> before;
        char focus;   // 'b' the text box, 'o' the other button, 'n' the multi-line box
        QStringList pressed;
    };
    const Case cases[] = {
        {"Return in a text box", Qt::Key_Return, {}, 'b', {"&Print"}},
        {"Enter of the key pad", Qt::Key_Enter, {}, 'b', {"&Print"}},
        {"Return on another button presses that one", Qt::Key_Return, {}, 'o', {"&Other"}},
        {"the default moved to another button", Qt::Key_Return,
         [](KeysWindow& w) {
             w.cmdPrint->setDefault(false);
             w.cmdOther->setDefault(true);
         },
         'b', {"&Other"}},
        {"a disabled default button", Qt::Key_Return, [](KeysWindow& w) { w.cmdPrint->setEnabled(false); }, 'b', {}},
        {"Return in a multi-line box stays there", Qt::Key_Return, {}, 'n', {}},
        {"Escape", Qt::Key_Escape, {}, 'b', {"&Cancel"}},
        {"Escape with the cancel button hidden", Qt::Key_Escape, [](KeysWindow& w) { w.cmdCancel->hide(); }, 'b', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeysWindow w;
        if (c.before)
            c.before(w);
        QWidget* focus = c.focus == 'o' ? static_cast<QWidget*>(w.cmdOther)
                         : c.focus == 'n' ? static_cast<QWidget*>(w.notes)
                                          : static_cast<QWidget*>(w.box);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(c.key));
        EXPECT_EQ(w.pressed.join(' ').toStdString(), c.pressed.join(' ').toStdString());
    }
}

TEST(DialogKeys, EscapeClosesAWindowWithoutACancelButtonThatAsksForIt)
{
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes);
        QWidget w;
        auto* box = new QLineEdit(&w);
        mdlCommon::UseDialogKeys(&w, nullptr, closes);
        w.show();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(w.isVisible(), !closes);
    }
}

TEST(DialogKeys, EscapeInADialogPressesItsCancelButton)
{
    QDialog d;
    auto* box = new QLineEdit(&d);
    auto* cancel = new QPushButton("&Cancel", &d);
    int cancels = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });   // the button decides; it keeps the dialog
    mdlCommon::UseDialogKeys(&d, cancel);
    d.show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(d.isVisible());
}

TEST(DialogKeys, ADialogKeepsItsOwnKeys)
{
    QDialog d;
    auto* ok = new QPushButton("OK", &d);
    ok->setDefault(true);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    mdlCommon::UseDialogKeys(&d);
    EXPECT_TRUE(d.children().size() == 1);   // nothing installed
    d.show();
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

namespace {

// A window of the program with the program's keys: a disabled "&Move" button, an enabled "&Print"
// button, boxes of every kind that takes typed letters, and a grid between two boxes.
struct ProgramWindow : QWidget {
    QLineEdit* before = new QLineEdit(this);
    QTableWidget* grid = new QTableWidget(3, 2, this);
    QLineEdit* after = new QLineEdit(this);
    QPlainTextEdit* notes = new QPlainTextEdit(this);
    QSpinBox* copies = new QSpinBox(this);
    QComboBox* choice = new QComboBox(this);
    QPushButton* cmdMove = new QPushButton("&Move", this);
    QPushButton* cmdPrint = new QPushButton("&Print", this);
    int prints = 0;
    ProgramWindow()
    {
        mdlCommon::UseProgramKeys();
        auto* layout = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{before, grid, after, notes, copies, choice, cmdMove, cmdPrint})
            layout->addWidget(w);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                grid->setItem(row, column, new QTableWidgetItem(QString("r%1c%2").arg(row).arg(column)));
        choice->setEditable(true);
        cmdMove->setEnabled(false);
        // a letter presses its button at once (the click follows once the button is seen down)
        connect(cmdPrint, &QPushButton::pressed, this, [this] { ++prints; });
        show();
        QApplication::setActiveWindow(this);
    }
};

QString TextOf(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        return text->toPlainText();
    if (auto* spin = qobject_cast<QSpinBox*>(box))
        return spin->text();
    return qobject_cast<QComboBox*>(box)->currentText();
}

} // namespace

// The letter of a disabled button and a letter no control has, with Alt, type nothing into any
// box; the letter of an enabled button presses it; the letters alone and Ctrl+A work as before.
TEST(ProgramKeys, AnAltLetterThatNoControlTakesTypesNothing)
{
    ProgramWindow w;
    for (QWidget* box : std::initializer_list<QWidget*>{w.before, w.notes, w.copies, w.choice}) {
        SCOPED_TRACE(box->metaObject()->className());
        box->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), "12");
        const QString typed = TextOf(box);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);   // Move is disabled
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);   // no control
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(TextOf(box).toStdString(), typed.toStdString());
        EXPECT_EQ(w.prints, 0);
    }
    w.before->setFocus();
    QTest::keyClick(w.before, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(w.prints, 1);
    w.before->setText("H1");
    QTest::keyClick(w.before, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.before, "m");
    EXPECT_EQ(w.before->text().toStdString(), "m");
    // a grid looks for no row by an Alt letter either
    w.grid->setFocus();
    w.grid->setCurrentCell(0, 0);
    QTest::keyClick(w.grid, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(w.grid->currentRow(), 0);
}

// Tab, Shift+Tab and Ctrl+Tab (with and without Shift) leave the grid, also from a cell being
// edited, whose edit is kept; the arrow keys move within it.
TEST(ProgramKeys, TabLeavesAGridAndTheArrowsMoveWithinIt)
{
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool editing;
        bool forward;
    };
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, false, true},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false, false},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false, true},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"Tab in a cell being edited", Qt::Key_Tab, Qt::NoModifier, true, true},
        {"Shift+Tab in a cell being edited", Qt::Key_Backtab, Qt::ShiftModifier, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramWindow w;
        w.grid->setFocus(Qt::TabFocusReason);
        w.grid->setCurrentCell(1, 0);
        if (c.editing) {
            w.grid->editItem(w.grid->item(1, 0));
            QWidget* editor = QApplication::focusWidget();
            ASSERT_TRUE(editor && editor != w.grid && w.grid->isAncestorOf(editor));
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, "kept");
        }
        QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
        EXPECT_EQ(QApplication::focusWidget(), c.forward ? w.after : w.before)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        EXPECT_EQ(w.grid->item(1, 0)->text().toStdString(), c.editing ? "kept" : "r1c0");
    }
    ProgramWindow w;
    w.grid->setFocus(Qt::TabFocusReason);
    w.grid->setCurrentCell(0, 0);
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_Right);
    EXPECT_TRUE(w.grid->hasFocus());
    EXPECT_EQ(w.grid->currentRow(), 1);
    EXPECT_EQ(w.grid->currentColumn(), 1);
}
