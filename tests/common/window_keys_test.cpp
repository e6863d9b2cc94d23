// Return and Escape in a window that is not a dialog.
#include "common/window_keys.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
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
