/*
 * Checks how windows are saved, restored, resized, waited for and opened. Saved bounds and layout
 * tags are in twips, 15 to a pixel in these tests, while Qt works in pixels, so the expected
 * numbers differ by that factor. SaveFormSize and GetFormSize meet in the settings file named by
 * g.IniFile, under keys made of the window's object name and a suffix such as "Left". FormReSize
 * reads its rules from tags set on the window and its controls.
 */
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

// Points g.IniFile into an Installation of its own, so bounds saved by one test are not found by
// the next.
struct FormFixture : ::testing::Test {
    Installation inst;
    void SetUp() override { g.IniFile = inst.path("Quorva.ini"); }
    static std::unique_ptr<QWidget> window(const QString& name)
    {
        auto w = std::make_unique<QWidget>();
        // The object name is the prefix of the settings keys, so two windows with the same name
        // share their saved bounds.
        w->setObjectName(name);
        w->setGeometry(40, 50, 300, 200);
        return w;
    }
};

} // namespace

TEST(FormRoutines, GetTagFindsKeysAsText)
{
    // The key is searched as text, not as a whole word: "Width" is found inside "MinWidth=9615".
    // Case counts, so "toolbar" misses "Toolbar". Blanks around key and value are dropped, and a
    // value ends at the next comma.
    struct {
        const char* tag;
        const char* key;
        const char* value;
    } cases[] = {
        {"MinWidth=9615,MinHeight=5940", "MinHeight", "5940"},
        {"MinWidth=9615,MinHeight=5940", "Width", "9615"},
        {"MinWidth=9615,MinHeight=5940", "Top", ""},
        {" FromBottom=900,FromWidth=120 ", " FromWidth ", "120"},
        {"FromBottom=,FromWidth=1", "FromBottom", ""},
        {"Toolbar=True", "toolbar", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTag(c.tag, c.key), c.value) << c.tag << " / " << c.key;
}

TEST_F(FormFixture, BoundsRoundTripWithTheStateRules)
{
    auto w = window("frmFind");
    w->show();
    QString section;
    // The section is passed by reference: an empty one comes back as "Form" and is used that way
    // in the calls that follow.
    SaveFormSize(w.get(), section);
    EXPECT_EQ(section, "Form");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindState"), "0");
    // 300 pixels x 15 = 4500; likewise 200 gives 3000, 40 gives 600 and 50 gives 750.
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindWidth"), "4500");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindHeight"), "3000");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindLeft"), "600");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindTop"), "750");

    // closed maximised: only the state is written, the normal bounds stay
    w->setGeometry(10, 10, 100, 100);
    w->showMaximized();
    SaveFormSize(w.get(), section);
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindState"), "2");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "frmFindWidth"), "4500");

    auto again = window("frmFind");
    again->setGeometry(0, 0, 50, 50);
    GetFormSize(again.get(), section);
    EXPECT_TRUE(again->windowState() & Qt::WindowMaximized);

    // a minimised window comes back normal at its last normal bounds
    PutIni(g.IniFile, "Form", "frmFindState", "1");
    auto third = window("frmFind");
    third->setGeometry(0, 0, 50, 50);
    GetFormSize(third.get(), section);
    // Compares these two flags only, since the state may also carry others, such as the active
    // flag.
    EXPECT_EQ(third->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
    EXPECT_EQ(third->geometry(), QRect(40, 50, 300, 200));
}

TEST_F(FormFixture, FirstOpeningKeepsItsOwnBoundsAndOffScreenBoundsComeBack)
{
    auto w = window("frmView");
    QString section = "Viewer";
    GetFormSize(w.get(), section);
    // Nothing is stored for this window yet, so it keeps the geometry it was given.
    EXPECT_EQ(w->geometry(), QRect(40, 50, 300, 200));

    // beyond 16 bits, and nowhere on any screen: restored, then put back on the screen
    PutIni(g.IniFile, "Viewer", "frmViewLeft", "900000");
    PutIni(g.IniFile, "Viewer", "frmViewTop", "45000");
    PutIni(g.IniFile, "Viewer", "frmViewWidth", "6000");
    GetFormSize(w.get(), section);
    EXPECT_EQ(w->width(), 400);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->geometry()));

    // partly off the screen (a larger screen than this one, last time): wholly on it again
    PutIni(g.IniFile, "Viewer", "frmViewLeft", QString::number((screen.right() - 100) * 15));
    PutIni(g.IniFile, "Viewer", "frmViewTop", "-900");
    GetFormSize(w.get(), section);
    EXPECT_TRUE(screen.contains(w->geometry()));
    // The window is moved back, not shrunk. The height of 200 is its own, because none was stored.
    EXPECT_EQ(w->size(), QSize(400, 200));
}

// A window of its own shown for the first time: grown to its least size or given its saved size
// only, it is still for the window manager to place (a place set for it would be its inside's,
// at 0, 0, with the title bar above the screen); a saved place is kept.
TEST_F(FormFixture, AWindowNobodyPlacedIsLeftToTheWindowManagerWhenOnlyItsSizeChanges)
{
    QWidget grown;
    // Uses resize because setGeometry would itself mark the window as moved.
    grown.resize(100, 80);
    KeepMinimumSize(&grown, 3000, 1500);
    EXPECT_EQ(grown.size(), QSize(200, 100));
    // Qt sets WA_Moved when a position is given to a window; while it is unset, the window manager
    // chooses the place.
    EXPECT_FALSE(grown.testAttribute(Qt::WA_Moved));

    QWidget restored;
    restored.setObjectName("frmScan");
    restored.resize(100, 80);
    PutIni(g.IniFile, "IntForm", "frmScanWidth", "6000");
    PutIni(g.IniFile, "IntForm", "frmScanHeight", "4500");
    QString section = "IntForm";
    GetFormSize(&restored, section);
    EXPECT_EQ(restored.size(), QSize(400, 300));
    EXPECT_FALSE(restored.testAttribute(Qt::WA_Moved));

    // With a place stored as well, the position is applied: 1500 / 15 = 100 and 750 / 15 = 50.
    PutIni(g.IniFile, "IntForm", "frmScanLeft", "1500");
    PutIni(g.IniFile, "IntForm", "frmScanTop", "750");
    GetFormSize(&restored, section);
    EXPECT_EQ(restored.geometry(), QRect(100, 50, 400, 300));
    EXPECT_TRUE(restored.testAttribute(Qt::WA_Moved));
}

TEST_F(FormFixture, AValueThatIsNoNumberEndsTheRestoreWithTheBox)
{
    // The expected values show the order of the restore: state, height, width, then left. A bad
    // width comes after the height was set (4500 / 15 = 300), while a bad state stops before it
    // and leaves 200. In each row the left edge stays at 40, because it is either unreadable or
    // not reached.
    struct {
        const char* key;
        const char* value;
        int height, x;   // afterwards: set before the failure, or not reached
    } cases[] = {
        {"frmScanWidth", "wide", 300, 40},
        {"frmScanWidth", "12abc", 300, 40},
        {"frmScanLeft", "1500px", 300, 40},
        {"frmScanState", "abc", 200, 40},
        {"frmScanState", "2x", 200, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // The four good values are written again for each row, since the bad value of the previous
        // one is still in the file.
        PutIni(g.IniFile, "Form", "frmScanState", "0");
        PutIni(g.IniFile, "Form", "frmScanHeight", "4500");
        PutIni(g.IniFile, "Form", "frmScanWidth", "6000");
        PutIni(g.IniFile, "Form", "frmScanLeft", "1500");
        PutIni(g.IniFile, "Form", c.key, c.value);
        auto w = window("frmScan");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QString section;
        GetFormSize(w.get(), section);
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: GetFormSize\r\n\tExtra Info: \r\n\tError Number: 13\r\n"));
        EXPECT_EQ(w->height(), c.height);
        EXPECT_EQ(w->x(), c.x);
        EXPECT_EQ(w->windowState(), Qt::WindowNoState);
    }

    // blanks around a number are no fault
    PutIni(g.IniFile, "Form", "frmScanState", " 0 ");
    PutIni(g.IniFile, "Form", "frmScanLeft", " 1500 ");
    auto w = window("frmScan");
    QString section;
    GetFormSize(w.get(), section);
    EXPECT_EQ(w->x(), 100);
}

TEST(FormRoutines, LayoutTagsAnchorControls)
{
    QWidget w;
    w.setObjectName("frmSelectAll");
    // The least size in twips: 9615 / 15 = 641 and 5940 / 15 = 396 pixels. The window starts at
    // 100 x 100, so the first FormReSize has to grow it before it places the controls.
    SetTag(&w, "MinWidth=9615,MinHeight=5940");
    auto* grid = new QLabel(&w);
    SetTag(grid, "FromWidth=5160,FromHeight=1980");
    auto* button = new QLabel(&w);
    SetTag(button, "FromBottom=1380,FromRight=4875");
    auto* hidden = new QLabel(&w);
    SetTag(hidden, "FromRight=3225");
    hidden->setGeometry(5, 5, 10, 10);
    hidden->hide();
    w.resize(100, 100);
    w.show();

    FormReSize(&w);
    EXPECT_EQ(w.size(), QSize(641, 396));   // 9615 x 5940 twips
    // FromWidth and FromHeight are what the control leaves free of the window's size: 5160 / 15 =
    // 344 and 1980 / 15 = 132.
    EXPECT_EQ(grid->size(), QSize(641 - 344, 396 - 132));
    // FromRight and FromBottom set the control's top left corner, measured from the far edges:
    // 4875 / 15 = 325 and 1380 / 15 = 92.
    EXPECT_EQ(button->pos(), QPoint(641 - 325, 396 - 92));
    // A hidden control is left where it is, although it carries a tag.
    EXPECT_EQ(hidden->pos(), QPoint(5, 5));

    w.resize(741, 396);
    FormReSize(&w);
    EXPECT_EQ(grid->width(), 741 - 344);
    EXPECT_EQ(button->x(), 741 - 325);
}

TEST(FormRoutines, ModalCheckWaitsUntilTheWindowIsGone)
{
    // A number that belongs to no window: the check returns at once and clears the variable.
    qint32 none = 12345;
    EXPECT_FALSE(ModalCheck(none));
    EXPECT_EQ(none, 0);

    auto* viewer = new QWidget;
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    qint32 h = WindowHandle(viewer);
    bool closed = false;
    // The timer can fire only if ModalCheck keeps processing events while it waits; a plain
    // blocking wait would never end.
    QTimer::singleShot(50, viewer, [&] { closed = true; viewer->close(); });
    // On return the viewer has closed and been deleted, so the pointer must not be used from here
    // on.
    EXPECT_FALSE(ModalCheck(h));
    EXPECT_TRUE(closed);
    EXPECT_EQ(h, 0);
}

TEST(FormRoutines, ShowInstanceOpensOneMorePerCall)
{
    std::vector<QWidget*> made;
    // The function runs once for each ShowInstance call, which is why the two windows differ.
    RegisterForm("frmProbe", [&] {
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        made.push_back(w);
        return w;
    });
    QWidget* a = mdlQuorva::ShowInstance("frmProbe");
    QWidget* b = mdlQuorva::ShowInstance("frmProbe");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    // Closing also frees the window, because of the attribute set when it was made.
    a->close();
    b->close();

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    // A name that was not registered gives null and a box, so callers have to be ready for null.
    EXPECT_EQ(mdlQuorva::ShowInstance("frmNothing"), nullptr);
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: ShowInstance\r\n"));
}
