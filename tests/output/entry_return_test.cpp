// Return in an entry box of the output dialogs: it runs nothing that cannot be taken back (a test
// mail sent, a document printed).

#include "tests/output/output_fixture.h"
#include "output/frm_etest.h"
#include "output/frm_print.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

// Each case shows a dialog, puts the focus in one of its line edits and types Return, then Enter
// on the keypad. The button that would send or print must report no press, and the dialog must
// still be open with that button enabled.
TEST_F(OutputTest, ReturnInABoxOfTheTestMailOrThePrintDialogRunsNothing)
{
    struct Case {
        const char* window;
        std::function<QWidget*()> make;
        const char* box;
        const char* button;
    };
    const Case cases[] = {
        {"frmEtest", [] { return new frmEtest; }, "txtTAddress", "cmdSend"},
        {"frmPrint", [] { return new quorva::frmPrint; }, "txtPages", "cmdPrint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // The pointer turns null if a key makes the dialog delete itself, and the check for an
        // open dialog relies on that.
        QPointer<QWidget> w = c.make();
        w->show();
        QApplication::setActiveWindow(w);
        auto* box = w->findChild<QLineEdit*>(c.box);
        auto* button = w->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(box && button);
        int presses = 0;
        QObject::connect(button, &QPushButton::pressed, [&presses] { ++presses; });
        // Counting both signals also catches a button that goes down without a completed click.
        QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
        box->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(presses, 0);
        EXPECT_TRUE(w && w->isVisible());
        EXPECT_TRUE(button->isEnabled());
        delete w.data();
    }
}
