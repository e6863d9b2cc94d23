// Every window of the interface program shows its captions whole in the font the program uses.
#include "common/form_registry.h"
#include "common/window_keys.h"
#include "common/form_routines.h"
#include "common/program_start.h"
#include "tests/interface/ui_fixture.h"
#include "tests/support/captions.h"
#include "tests/support/window_keys.h"
#include "tests/support/scripted_prompter.h"

#include "common/process_state.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>

TEST_F(InterfaceUiTest, EveryWindowShowsItsCaptionsWhole)
{
    const QFont desktop = QApplication::font();
    mdlCommon::UseProgramFont();
    mdlCommon::KeepWindowsOnScreen();   // as the program starts its windows
    storeDocument(2);   // the viewer and the rescan window open on it
    iface::mdiMain* f = frame();
    f->show();
    ScriptedPrompter boxes;
    boxes.allowDefaults();   // what the windows ask on opening is not the point here
    QStringList clipped = ClippedCaptions(f);
    const qint32 document = g.CurImageNum;
    const QString documentPath = g.CurImagePath;
    iface::frmScan* scan = openScan();
    clipped << ClippedOnEveryTab(scan) << ClippedTitle(scan);
    g.CurImageNum = document;   // the scan window starts without a current document
    g.CurImagePath = documentPath;
    const QStringList names = mdlCommon::RegisteredFormNames();
    EXPECT_TRUE(names.contains("frmView") && names.contains("frmRescn")) << names.join(' ').toStdString();
    for (const QString& name : names) {
        QPointer<QWidget> w = mdlCommon::CreateForm(name);
        ASSERT_TRUE(w) << name.toStdString() << ": " << (boxes.seen().isEmpty() ? std::string() : boxes.seen().back().text.toStdString());
        w->show();
        settle();
        if (w)
            clipped << ClippedOnEveryTab(w) << ClippedTitle(w);
        if (w)
            w->close();
        settle();
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
    QApplication::setFont(desktop);
}

// A letter that a control of a window in the viewer frame takes (Alt+letter) cannot open the
// frame's menus, those of the active window included; no two controls of a window, nor two items
// of a menu, share a letter; Tab walks each window in order.
TEST_F(InterfaceUiTest, NoWindowTakesTheLetterOfAMenuOfTheFrame)
{
    mdlCommon::UseProgramKeys();   // as the program starts its windows
    storeDocument(2);
    iface::mdiMain* f = frame();
    f->show();
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    QStringList clashes;
    const auto check = [&](QWidget* w) {
        QApplication::setActiveWindow(w->window());
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->mdiArea()->setActiveSubWindow(sub);
        settle();
        if (w->window() == f)
            clashes << MnemonicClashes(w, f->menuBar());
        clashes << LetterClashes(w) << TabOrderFaults(w) << GridTabFaults(w);
    };
    clashes << LetterClashes(f);
    const qint32 document = g.CurImageNum;
    const QString documentPath = g.CurImagePath;
    check(openScan());
    g.CurImageNum = document;   // the scan window starts without a current document
    g.CurImagePath = documentPath;
    for (const QString& name : mdlCommon::RegisteredFormNames()) {
        QPointer<QWidget> w = mdlCommon::CreateForm(name);
        ASSERT_TRUE(w) << name.toStdString() << ": " << (boxes.seen().isEmpty() ? std::string() : boxes.seen().back().text.toStdString());
        w->show();
        settle();
        if (w)
            check(w);
        if (w)
            w->close();
        settle();
    }
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join('\n').toStdString();
}
