// The find windows with a date box, inside a frame as the main program holds them: a refused date
// is told when the box is left for another control, and a window closed with it (Escape, its end
// button pressed by a key or clicked with the mouse, the frame's Ctrl+F4, the frame closed) closes
// without another box, as the frame hands the focus on to its next window.

#include "find_fixture.h"
#include "find/frm_ascii.h"
#include "find/frm_find.h"
#include "find/frm_list.h"
#include "common/process_state.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class ClosingWithARefusedDate : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        g.AppPath = m_inst.root();
        for (const QString& name : QDir(QUORVA_REPORT_DEFINITIONS).entryList(QDir::Files))
            QFile::copy(QString(QUORVA_REPORT_DEFINITIONS) + "/" + name, g.AppPath + name);
    }
    void TearDown() override
    {
        CloseListingWindows();
        FindTest::TearDown();
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, ClosingWithARefusedDate, ::testing::Values(TestEngine::SQLite), EngineName);

TEST_P(ClosingWithARefusedDate, TheWindowClosesWithoutAnotherBox)
{
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        std::function<QLineEdit*(QWidget*)> dateBox;
        std::function<QPushButton*(QWidget*)> endButton;
    };
    const Window windows[] = {
        {"Find", [this] { return static_cast<QWidget*>(openFind()); },
         [](QWidget* w) { return static_cast<frmFind*>(w)->txtFrom; },
         [](QWidget* w) { return static_cast<frmFind*>(w)->cmdEnd; }},
        {"Listing", [] { return static_cast<QWidget*>(new frmList()); },
         [](QWidget* w) { return static_cast<frmList*>(w)->txtToDate; },
         [](QWidget* w) { return static_cast<frmList*>(w)->cmdEnd; }},
        {"Ascii Listing", [] { return static_cast<QWidget*>(new frmAscii()); },
         [](QWidget* w) { return static_cast<frmAscii*>(w)->txtFrom; },
         [](QWidget* w) { return static_cast<frmAscii*>(w)->cmdCancel; }},
    };
    // Escape, the window's end button (pressed, or clicked with the mouse, which gives it the focus
    // first), the frame's Ctrl+F4 on it, and the close of the frame itself
    const char* const ways[] = {"Escape", "end button", "end button clicked", "Ctrl+F4", "frame closed"};
    for (const Window& window : windows) {
        for (const std::string way : ways) {
            const std::string what = std::string(window.name) + " " + way;
            ScriptedPrompter boxes;   // a box on the way out is one nobody scripted
            QMainWindow frame;
            auto* area = new QMdiArea;
            frame.setCentralWidget(area);
            // the frame's other window, where the focus goes when this one closes
            auto* other = new QLineEdit;
            area->addSubWindow(other)->show();
            QPointer<QWidget> w = window.open();
            QLineEdit* date = window.dateBox(w);
            area->addSubWindow(w)->show();
            frame.resize(900, 700);
            frame.show();
            QApplication::setActiveWindow(&frame);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&frame)) << what;
            area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));

            date->setFocus();
            date->clear();
            QTest::keyClicks(date, "13/45/2014");
            boxes.queue(ui::vbOK);
            QTest::keyClick(date, Qt::Key_Tab);
            QCoreApplication::processEvents();
            ASSERT_EQ(boxes.seen().size(), 1) << what;
            EXPECT_EQ(boxes.seen()[0].text, "Invalid Date") << what;
            EXPECT_EQ(QApplication::focusWidget(), date) << what;   // given back, the text kept
            EXPECT_EQ(date->text(), "13/45/2014") << what;

            if (way == "Escape")
                QTest::keyClick(date, Qt::Key_Escape);
            else if (way == "end button")
                window.endButton(w)->click();
            else if (way == "end button clicked")
                QTest::mouseClick(window.endButton(w), Qt::LeftButton);
            else if (way == "Ctrl+F4")
                area->closeActiveSubWindow();
            else
                frame.close();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(boxes.seen().size(), 1) << what;
            EXPECT_TRUE(w.isNull() || !w->isVisible()) << what;
            delete w;
            if (way == "frame closed")
                continue;
            // the frame goes on: its other window takes what is typed
            other->setFocus();
            QTest::keyClicks(other, "x");
            EXPECT_EQ(other->text(), "x") << what;
        }
    }
}

} // namespace
