// Return presses the default button of every window that has one, dialog or not; Escape leaves
// the Ascii Listing window by its Cancel button.
#include "common/form_registry.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The visible push button of the window that is marked default.
QPushButton* DefaultButton(QWidget* w)
{
    const auto buttons = w->findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b->isDefault() && b->isVisibleTo(w))
            return b;
    return nullptr;
}

// Its first visible, enabled one-line text box.
QLineEdit* TextBox(QWidget* w)
{
    const auto boxes = w->findChildren<QLineEdit*>();
    for (QLineEdit* box : boxes)
        if (box->isVisibleTo(w) && box->isEnabled() && !box->isReadOnly())
            return box;
    return nullptr;
}

} // namespace

TEST(DialogKeys, ReturnPressesTheDefaultButtonOfEveryWindowThatHasOne)
{
    Installation inst;
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    boxes.queue(ui::vbOK);   // initialise the settings of the first run
    ASSERT_TRUE(mdlQuorva::Main(""));
    struct Case {
        const char* window;
        const char* defaultButton;
    };
    const Case cases[] = {
        {"frmFind", "cmdFind"}, {"frmList", "cmdPrint"}, {"frmAscii", "cmdPrint"},
        {"frmUpdate", "cmdCheck"}, {"frmBarcode", "cmdScan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QPointer<QWidget> w = mdlCommon::CreateForm(c.window);
        ASSERT_TRUE(w);
        w->show();
        QApplication::setActiveWindow(w->window());
        QCoreApplication::processEvents();
        QPushButton* button = DefaultButton(w);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->objectName(), c.defaultButton);
        button->setEnabled(true);
        button->disconnect();   // what the button does is not the point here
        QSignalSpy clicked(button, &QPushButton::clicked);
        QLineEdit* box = TextBox(w);
        ASSERT_TRUE(box);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(clicked.count(), 1);
        if (QString(c.window) == "frmAscii") {
            auto* cancel = w->findChild<QPushButton*>("cmdCancel");
            cancel->disconnect();
            QSignalSpy cancelled(cancel, &QPushButton::clicked);
            QTest::keyClick(box, Qt::Key_Escape);
            EXPECT_EQ(cancelled.count(), 1);
        }
        delete w.data();
        QCoreApplication::processEvents();
    }
    delete mdiMain::instance();
}
