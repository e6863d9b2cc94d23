// Where the focus goes in the main program: to a window as it opens, and back to the window that
// opened one when it closes (the viewer, the windows of the chooser, a delete, the last child window).

#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "main/mdi_main.h"
#include "tests/main/window_keys_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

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
