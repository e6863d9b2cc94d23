// The programs on the screen: the main program from its first start and rorizu's windows, each
// window, box and menu they show grabbed where it stands. Pictures: onscreen-pictures/ of the
// build folder.

#include "tests/interface/interface_fixture.h"
#include "tests/onscreen/on_screen_program.h"
#include "tests/onscreen/onscreen_fixture.h"
#include "tests/onscreen/x_display.h"
#include "tests/platform/image_samples.h"
#include "tests/support/sane_test_device.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// The menus of the main program's menu bar, by the keys that open them.
const QStringList kMainMenus = {"alt+f", "alt+e", "alt+w", "alt+h"};
// The menus of a viewer, the main program's and rorizu's.
const QStringList kViewerMenus = {"alt+f", "alt+r", "alt+a", "alt+w"};
// A child window or box that closes on Escape is gone within this; one still there is closed
// another way.
constexpr int kClosingMs = 5'000;

// A main window large enough for its child windows, as a user makes it: sized and moved through
// the window manager.
void makeRoom(const QString& id)
{
    // The program may still place its window after it shows: asked again until the size holds.
    const QDeadlineTimer deadline(kDrawnMs);
    int held = 0;
    while (held < 2 && !deadline.hasExpired()) {
        const auto w = xdisplay::window(id);
        if (w && w->inside.size() == QSize(1100, 850)) {
            ++held;
        } else {
            held = 0;
            xdisplay::tool("xdotool", {"windowsize", id, "1100", "850"});
            xdisplay::tool("xdotool", {"windowmove", id, "40", "40"});
        }
        QThread::msleep(300);
    }
}

} // namespace

class MainProgramOnScreen : public OnScreenTest {
protected:
    // Opens a child window of the main window with its keys and looks at it; a box or dialog
    // that comes instead (or before it) is looked at and closed with Escape. The child window is
    // closed with Escape after.
    void openChild(const QString& step, const QStringList& keys)
    {
        makeRoom(m_main);
        ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main)) << step.toStdString();
        // The main window as the program has drawn it, with nothing of a menu closed a moment ago.
        const QImage before = settledInsideOf(m_main);
        m_windowsBefore = xdisplay::windowsOf(m_pid);
        xdisplay::press(keys);
        // A window of its own (a modal box or dialog, a listing), or a child window in the main
        // window, or both. Keys that brought nothing while the program waited for events were
        // not taken (as a user sees it): they are pressed once more, as a user would.
        const auto nothingCame = [&] { return comeOnTheirOwn().isEmpty() && ChangedPart(before, insideOf(m_main)).height() <= 40; };
        const QDeadlineTimer deadline(kComeMs);
        const QDeadlineTimer again(kDrawnMs / 2);
        bool pressedAgain = false;
        while (!deadline.hasExpired() && nothingCame()) {
            QThread::msleep(100);
            if (!pressedAgain && again.hasExpired() && (!m_program || m_program->waitsForEvents()) && nothingCame()) {
                pressedAgain = true;
                m_pictures->keep(step + " keys not taken", xdisplay::grab());
                ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main)) << step.toStdString();
                xdisplay::press(keys);
            }
        }
        const bool own = lookAtTheirOwn(step);
        if (!own || ChangedPart(before, insideOf(m_main)).height() > 40) {
            ASSERT_NO_FATAL_FAILURE(lookAtChange(step, m_main, before));
            lookAtTheirOwn(step);
        }
        // Closed with Escape, or as the window manager's Ctrl+F4 closes a child window; a box
        // that asks on the way is looked at too.
        for (const char* close : {"Escape", "ctrl+F4"}) {
            if (ChangedPart(before, insideOf(m_main)).height() <= 40)
                break;
            xdisplay::press({close});
            const QDeadlineTimer closing(kClosingMs);
            while (!closing.hasExpired() && ChangedPart(before, insideOf(m_main)).height() > 40 && comeOnTheirOwn().isEmpty())
                QThread::msleep(100);
            lookAtTheirOwn(step + " closing");
        }
    }

    // The windows of the program that came since the step began.
    QStringList comeOnTheirOwn() const
    {
        QStringList come;
        for (const QString& id : xdisplay::windowsOf(m_pid))
            if (!m_windowsBefore.contains(id))
                come << id;
        return come;
    }

    // Looks at each window of its own that came and closes it with Escape; false when none came.
    bool lookAtTheirOwn(const QString& step)
    {
        const QStringList own = comeOnTheirOwn();
        for (const QString& id : own) {
            lookAt(step + " (a window of its own)", id);
            xdisplay::activate(id, kDrawnMs);
            xdisplay::press({"Escape"});
            const QDeadlineTimer closing(kClosingMs);
            while (xdisplay::windowsOf(m_pid).contains(id) && !closing.hasExpired())
                QThread::msleep(100);
        }
        return !own.isEmpty();
    }

    // Presses OK in a box whose default is Cancel: Tab takes the focus to OK, which the box then
    // shows, and the space bar presses it. A key is pressed only when the box's picture, taken
    // while the program waits for events, says which button has the focus: Tab only while it
    // shows Cancel focused, as it came, and once at first (a second Tab pressed blind would take
    // the focus back to Cancel, and the space bar would end the program), the space bar only while
    // it shows the focus moved since. Whatever a key's effect, the box is looked at again until it
    // is gone.
    void pressOk(const QString& box)
    {
        const QImage cancelFocused = settledInsideOf(box);
        const QDeadlineTimer deadline(kComeMs);
        int presses = 0, tabs = 0;
        while (xdisplay::windowsOf(m_pid).contains(box) && !deadline.hasExpired() && presses < 8) {
            const QImage now = settledInsideOf(box);
            if (!xdisplay::windowsOf(m_pid).contains(box))
                break;
            if (now == cancelFocused || tabs == 0) {
                ASSERT_NO_FATAL_FAILURE(giveKeysTo(box));
                xdisplay::press({"Tab"});
                ++presses;
                ++tabs;
                const QDeadlineTimer moved(kDrawnMs / 2);
                while (settledInsideOf(box) == cancelFocused && !moved.hasExpired())
                    QThread::msleep(100);
                continue;
            }
            // The focus moved to OK.
            ASSERT_NO_FATAL_FAILURE(giveKeysTo(box));
            xdisplay::press({"space"});
            ++presses;
            const QDeadlineTimer going(kDrawnMs / 2);
            while (xdisplay::windowsOf(m_pid).contains(box) && !going.hasExpired())
                QThread::msleep(100);
        }
        ASSERT_FALSE(xdisplay::windowsOf(m_pid).contains(box)) << "the box did not take OK" << how();
    }

    // The inside of the window once the program has drawn it: its main thread waits for events
    // at three looks 100 ms apart, and the last two pictures agree (or after kDrawnMs). A window
    // not yet drawn shows, steadily, what was there before it.
    QImage settledInsideOf(const QString& id) const
    {
        QImage last = insideOf(id);
        int waiting = 0;
        const QDeadlineTimer deadline(kDrawnMs);
        for (;;) {
            QThread::msleep(100);
            QImage now = insideOf(id);
            waiting = m_program && !m_program->waitsForEvents() ? 0 : waiting + 1;
            if ((now == last && waiting >= 3) || deadline.hasExpired())
                return now;
            last = std::move(now);
        }
    }

    QStringList m_windowsBefore;
    QString m_main;
    qint64 m_pid = 0;
};

// From the first start's question to the end: the main window, its menus, each child window the
// File and Edit menus open, a box a child window raises, the menus again after them.
namespace {

// The main window as a bar low on the screen, grown by the child window the keys open: it stands
// wholly on the screen once it has grown, its status row included. The child window is closed.
void growsOnScreen(const QString& main, const QStringList& keys)
{
    const QRect screen = xdisplay::screenArea();
    ASSERT_FALSE(screen.isEmpty());
    const auto bar = xdisplay::window(main);
    ASSERT_TRUE(bar);
    xdisplay::tool("xdotool", {"windowmove", main, "300", QString::number(screen.height() * 2 / 3)});
    QThread::msleep(300);
    ASSERT_TRUE(xdisplay::activate(main));
    xdisplay::press(keys);
    std::optional<XWindow> grown;
    const QDeadlineTimer deadline(kDrawnMs);
    while (!deadline.hasExpired() && !(grown && grown->frame.height() > bar->frame.height() + 100)) {
        QThread::msleep(200);
        grown = xdisplay::window(main);
    }
    ASSERT_TRUE(grown && grown->frame.height() > bar->frame.height() + 100) << "the main window did not grow";
    QThread::msleep(500);   // where the program leaves it
    grown = xdisplay::window(main);
    ASSERT_TRUE(grown);
    const QRect f = grown->frame;
    EXPECT_TRUE(screen.contains(f)) << "main window " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height()
                                    << " on a screen of " << screen.width() << "x" << screen.height();
    xdisplay::press({"Escape"});
}

} // namespace

TEST_F(MainProgramOnScreen, FromTheFirstStartEveryWindowBoxAndMenuIsDrawn)
{
    // SANE looks at its test device alone: the scanning windows open without a search of the
    // machine's buses.
    useSaneTestDevice();
    Installation inst;
    OnScreenProgram quorva(inst, "main/quorva");
    m_pid = quorva.pid();
    follow(quorva);
    const QString question = expectWindow("first start question", "^Initialize Quorva Settings$", m_pid);
    if (!question.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(pressOk(question));
    }
    m_main = expectWindow("main window", "^Quorva$", m_pid);
    ASSERT_FALSE(m_main.isEmpty()) << quorva.state().toStdString();
    ASSERT_NO_FATAL_FAILURE(growsOnScreen(m_main, {"ctrl+f"}));
    makeRoom(m_main);
    lookAt("main window made larger", m_main);
    for (const QString& keys : kMainMenus)
        ASSERT_NO_FATAL_FAILURE(lookAtMenu("menu " + keys + " before any child window", keys, m_pid, m_main));

    const struct {
        const char* name;
        QStringList keys;
    } children[] = {
        {"Find", {"ctrl+f"}},
        {"Scan Test Report", {"ctrl+s"}},
        {"Add-Scan in Batch", {"ctrl+b"}},
        {"Scan Barcoded", {"ctrl+r"}},
        {"List Test Reports", {"ctrl+l"}},
        {"Fax Control", {"ctrl+x"}},
        {"Ascii Listing", {"ctrl+a"}},
        {"Import Data", {"ctrl+i"}},
        {"Change System Information", {"ctrl+c"}},
    };
    for (const auto& c : children)
        ASSERT_NO_FATAL_FAILURE(openChild(QString("child window ") + c.name, c.keys));

    // A box raised by a child window: Find with a value nothing has.
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main));
    const QImage before = insideOf(m_main);
    xdisplay::press({"ctrl+f"});
    ASSERT_NO_FATAL_FAILURE(lookAtChange("Find for the box", m_main, before));
    xdisplay::type("ZZZ");
    xdisplay::press({"Return"});
    const QString box = expectWindow("Bad Search box from Find", "^Bad Search$", m_pid);
    if (!box.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(giveKeysTo(box));
        xdisplay::press({"Return"});
    }
    xdisplay::waitForNoWindow("^Bad Search$", kDrawnMs, m_pid);
    for (const QString& keys : kMainMenus)
        ASSERT_NO_FATAL_FAILURE(lookAtMenu("menu " + keys + " after child windows", keys, m_pid, m_main));
    xdisplay::press({"Escape"});

    ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main));
    xdisplay::press({"alt+h", "a"});
    if (!expectWindow("About window", "^About Quorva$", m_pid).isEmpty())
        xdisplay::press({"Escape"});
    EXPECT_TRUE(quorva.running()) << quorva.state().toStdString();
}

namespace {

// A stored document whose file is a real page (a text page, one bit deep), as the viewers draw it.
void storeDocument(Site& site, qint32 image)
{
    site.addDocument(image, "H1", "P1");
    const QString file = site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
    EXPECT_TRUE(samples::textPage(100, 1).convertToFormat(QImage::Format_Mono).save(file, "TIFF")) << file.toStdString();
}

} // namespace

// A stored document in the main program's viewer, found with Find and opened from the window
// that offers what to do with it.
TEST_F(MainProgramOnScreen, TheViewerShowsAFoundDocument)
{
    Site site;
    storeDocument(site, 5);
    OnScreenProgram quorva(site.inst, "main/quorva");
    m_pid = quorva.pid();
    follow(quorva);
    m_main = expectWindow("main window", "^Quorva$", m_pid);
    ASSERT_FALSE(m_main.isEmpty()) << quorva.state().toStdString();
    makeRoom(m_main);
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main));
    QImage before = insideOf(m_main);
    xdisplay::press({"ctrl+f"});
    ASSERT_NO_FATAL_FAILURE(lookAtChange("Find", m_main, before));
    xdisplay::type("H1");
    // Find, then Select (the focus is on it once something was found).
    before = insideOf(m_main);
    xdisplay::press({"Return"});
    QThread::msleep(500);
    xdisplay::press({"Return"});
    ASSERT_NO_FATAL_FAILURE(lookAtChange("the window of the found document", m_main, before));
    before = insideOf(m_main);
    xdisplay::press({"alt+v"});
    ASSERT_NO_FATAL_FAILURE(lookAtChange("the viewer with the document", m_main, before, Shows::APage));
    for (const QString& keys : kViewerMenus)
        ASSERT_NO_FATAL_FAILURE(lookAtMenu("menu " + keys + " with the viewer open", keys, m_pid, m_main));
    EXPECT_TRUE(quorva.running()) << quorva.state().toStdString();
}

// Find on a German desktop: a date in another order typed into From is refused when searched,
// and Escape then closes the window without a second box over the main window; the program goes
// on (a box opened while the window closed ended it once).
TEST_F(MainProgramOnScreen, FindClosesWithARefusedDate)
{
    Site site;
    OnScreenProgram quorva(site.inst, "main/quorva", {}, "de_DE.UTF-8");
    m_pid = quorva.pid();
    follow(quorva);
    m_main = expectWindow("main window", "^Quorva$", m_pid);
    ASSERT_FALSE(m_main.isEmpty()) << quorva.state().toStdString();
    makeRoom(m_main);
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main));
    const QImage before = insideOf(m_main);
    xdisplay::press({"ctrl+f"});
    ASSERT_NO_FATAL_FAILURE(lookAtChange("Find", m_main, before));
    // A box of the program's own title over the main window, once one comes.
    const auto box = [&](int ms) {
        const QDeadlineTimer deadline(ms);
        do {
            for (const QString& id : xdisplay::windows("^Quorva$", m_pid))
                if (id != m_main)
                    return id;
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return QString();
    };
    // Heat has the focus; From is the eighth box.
    for (int i = 0; i < 7; ++i)
        xdisplay::press({"Tab"});
    xdisplay::type("12/17/2026");
    xdisplay::press({"Return"});
    const QString refused = box(kComeMs);
    ASSERT_FALSE(refused.isEmpty()) << "no Invalid Date box; " << how();
    lookAt("Invalid Date box over Find", refused);
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(refused));
    xdisplay::press({"Return"});
    for (const QDeadlineTimer gone(kDrawnMs); xdisplay::window(refused) && !gone.hasExpired();)
        QThread::msleep(100);
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(m_main));
    xdisplay::press({"Escape"});
    const QString second = box(3'000);
    if (!second.isEmpty()) {
        ADD_FAILURE() << "a second box came as Find closed";
        lookAt("second box as Find closed", second);
        ASSERT_NO_FATAL_FAILURE(giveKeysTo(second));
        xdisplay::press({"Return"});
    }
    QThread::msleep(1'000);
    EXPECT_TRUE(quorva.running()) << quorva.state().toStdString();
    lookAt("main window after Find closed", m_main);
}

// rorizu's windows, as the order system starts it: the viewer of the VIEW job and the scan window
// of the SCAN job (the scanner being SANE's test device).
TEST_F(OnScreenTest, RorizusViewAndScanWindowsAreDrawn)
{
    useSaneTestDevice();
    Site site;
    storeDocument(site, 5);
    site.setIni("Info", "Device", "test:0");
    {
        const QString command = site.inst.writeFile("view.cmd", "[Command]\r\nJob=VIEW\r\nImgNum=5\r\n");
        OnScreenProgram rorizu(site.inst, "interface/rorizu", {command});
        follow(rorizu);
        const QString view = expectWindow("rorizu VIEW window", "^Quorva", rorizu.pid(), Shows::APage);
        ASSERT_FALSE(view.isEmpty()) << rorizu.state().toStdString();
        for (const QString& keys : kViewerMenus)
            ASSERT_NO_FATAL_FAILURE(lookAtMenu("rorizu VIEW window menu " + keys, keys, rorizu.pid(), view));
    }
    const QString command = site.inst.writeFile("scan.cmd", "[Command]\r\nJob=SCAN\r\n");
    OnScreenProgram rorizu(site.inst, "interface/rorizu", {command});
    follow(rorizu);
    const QString scan = expectWindow("rorizu SCAN window", ".", rorizu.pid());
    ASSERT_FALSE(scan.isEmpty()) << rorizu.state().toStdString();
    // Scan asks first whether the scanner is ready: a box of the scan window.
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(scan));
    xdisplay::press({"alt+s"});
    QString box;
    const QDeadlineTimer deadline(kComeMs);
    while (box.isEmpty() && !deadline.hasExpired()) {
        for (const QString& id : xdisplay::windowsOf(rorizu.pid()))
            if (id != scan)
                box = id;
        QThread::msleep(100);
    }
    if (box.isEmpty())
        ADD_FAILURE() << "rorizu SCAN window: Scan raised no box" << how();
    else
        lookAt("rorizu SCAN window box of Scan", box);
}
