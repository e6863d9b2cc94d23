/*
 * Looks at windows on the X display step by step: finds or opens one, grabs it once settled, keeps
 * the picture and judges it. lookAt() judges a window by its inside and its place on the screen,
 * and expectWindow() and lookAtMenu() hand it the id they found; lookAtChange() judges only the
 * part of a frame that differs from an earlier picture. SetUp() must have created m_pictures
 * before a step keeps one. The program set by follow() serves here to explain failures.
 */
#include "tests/onscreen/onscreen_fixture.h"
#include "tests/onscreen/x_display.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

void OnScreenTest::SetUp()
{
    const QString why = xdisplay::unusable();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Made only once the display is known to be usable, so a skipped test leaves m_pictures empty.
    m_pictures.emplace(QString(QUORVA_ONSCREEN_PICTURES) + "/" + test->test_suite_name() + "." + test->name());
    // The pointer rests in the screen's corner, away from every window: a tooltip comes where it
    // rests on a button, and a window that comes under it is entered as if the mouse moved.
    const QRect screen = xdisplay::screenArea();
    xdisplay::tool("xdotool", {"mousemove", QString::number(screen.right()), QString::number(screen.bottom())});
}

namespace {

// What is wrong with the inside of a window for what it should show; "" when nothing is.
QString Faults(const QImage& inside, OnScreenTest::Shows shows)
{
    QString fault = InsideFaults(inside);
    // The page check runs only on an inside that passed the general one, whose fault is otherwise
    // the one told.
    if (fault.isEmpty() && shows == OnScreenTest::Shows::APage)
        fault = PageFaults(inside);
    return fault;
}

// A page comes after its window: a helper draws it.
int SettleTime(OnScreenTest::Shows shows) { return shows == OnScreenTest::Shows::APage ? 2 * kDrawnMs : kDrawnMs; }

} // namespace

std::string OnScreenTest::how()
{
    const QString active = xdisplay::activeWindow();
    const std::optional<XWindow> w = active.isEmpty() ? std::nullopt : xdisplay::window(active);
    QString said = "; the keys go to " + (w ? "window " + active + " \"" + w->title + "\"" : QString("no window"));
    if (m_program)
        said += "; the program's windows: [" + xdisplay::windowsOf(m_program->pid()).join(", ") + "]; " + m_program->state();
    return said.toStdString();
}

void OnScreenTest::lookAt(const QString& step, const QString& id, Shows shows)
{
    const std::optional<XWindow> w = xdisplay::window(id);
    if (!w) {
        ADD_FAILURE() << step.toStdString() << ": the window " << id.toStdString() << " went before it was seen" << how();
        return;
    }
    // The grab starts at the frame's corner, so the inside is moved into its coordinates: a frame
    // at 40,40 with its inside at 45,65 gives 5,25.
    const QRect inside = w->inside.translated(-w->frame.topLeft());
    const QImage screen = xdisplay::grabSettled(w->frame, SettleTime(shows), [&](const QImage& frame) {
        return Faults(frame.copy(inside), shows).isEmpty();
    });
    const QString picture = m_pictures->keep(step, screen);
    // Judged again here, so the verdict is about the very picture that was kept.
    const QString fault = Faults(screen.copy(inside), shows);
    if (!fault.isEmpty())
        ADD_FAILURE() << step.toStdString() << ": the inside of \"" << w->title.toStdString() << "\" is " << fault.toStdString() << " (picture " << picture.toStdString() << ")";
    // A title bar above the screen, or a side beyond it, is out of a user's reach.
    const QRect screenArea = xdisplay::screenArea();
    // The whole frame counts, title bar and borders included; one that just reaches the screen's
    // edge passes.
    if (!screenArea.contains(w->frame)) {
        const QRect f = w->frame;
        ADD_FAILURE() << step.toStdString() << ": \"" << w->title.toStdString() << "\" stands partly off the screen: its frame is "
                      << f.width() << "x" << f.height() << " at " << f.x() << "," << f.y() << ", the screen " << screenArea.width() << "x"
                      << screenArea.height() << " (picture " << picture.toStdString() << ")";
    }
}

QString OnScreenTest::expectWindow(const QString& step, const QString& titlePattern, qint64 pid, Shows shows)
{
    const QString id = xdisplay::waitForWindow(titlePattern, kComeMs, pid);
    if (id.isEmpty()) {
        m_pictures->keep(step + " never came", xdisplay::grab());
        ADD_FAILURE() << step.toStdString() << ": no window titled " << titlePattern.toStdString() << " came within " << kComeMs / 1000 << " s" << how();
        return {};
    }
    lookAt(step, id, shows);
    return id;
}

void OnScreenTest::giveKeysTo(const QString& id)
{
    // FAIL() returns from this function alone, so a caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    if (!xdisplay::activate(id, kComeMs))
        FAIL() << "the window " << id.toStdString() << " did not get the keys within " << kComeMs / 1000 << " s" << how();
}

void OnScreenTest::lookAtMenu(const QString& step, const QString& keys, qint64 pid, const QString& window)
{
    ASSERT_NO_FATAL_FAILURE(giveKeysTo(window)) << step.toStdString();
    // Listed before the keys are pressed, since the menu is told from the program's other windows
    // only by its absence here.
    const QStringList before = xdisplay::windowsOf(pid);
    xdisplay::press({keys});
    // The menu is a window of its own that the window manager leaves alone: the one that came.
    QString menu;
    const QDeadlineTimer deadline(kComeMs);
    while (menu.isEmpty() && !deadline.hasExpired()) {
        for (const QString& id : xdisplay::windowsOf(pid))
            if (!before.contains(id))
                menu = id;
        if (menu.isEmpty())
            QThread::msleep(100);
    }
    if (menu.isEmpty()) {
        m_pictures->keep(step + " never came", xdisplay::grab());
        ADD_FAILURE() << step.toStdString() << ": " << keys.toStdString() << " opened no menu" << how();
        return;
    }
    lookAt(step, menu);
    xdisplay::press({"Escape"});
    // The next menu is found by comparing window lists, so this one is given time to go first; if
    // it stays, the step does not fail for it.
    const QDeadlineTimer closing(kDrawnMs);
    while (xdisplay::windowsOf(pid).contains(menu) && !closing.hasExpired())
        QThread::msleep(50);
}

QImage OnScreenTest::insideOf(const QString& id)
{
    const std::optional<XWindow> w = xdisplay::window(id);
    // A window that is gone gives a null image.
    return w ? xdisplay::grabSettled(w->inside) : QImage();
}

void OnScreenTest::lookAtChild(const QString& step, const QString& frameId, const QStringList& keys)
{
    // Taken before the keys, or the child window could already be in the picture it is compared
    // with.
    const QImage before = insideOf(frameId);
    xdisplay::press(keys);
    lookAtChange(step, frameId, before);
}

void OnScreenTest::lookAtChange(const QString& step, const QString& frameId, const QImage& before, Shows shows)
{
    const std::optional<XWindow> w = xdisplay::window(frameId);
    // Fatal, unlike the same case in lookAt(), so a caller that checks for fatal failures stops
    // too.
    if (!w)
        FAIL() << step.toStdString() << ": the main window " << frameId.toStdString() << " is gone" << how();
    const QRect inside = w->inside.translated(-w->frame.topLeft());
    // Settled, and with something come: a child window opens after its keys are read.
    const QImage screen = xdisplay::grabSettled(w->frame, SettleTime(shows), [&](const QImage& frame) {
        const QImage now = frame.copy(inside);
        // Both sides must exceed 40 pixels: a change 600 wide and 20 high, such as a row of text,
        // is no window yet. Only the changed part is judged, as what is drawn in the rest of the
        // main window could hide an empty child.
        const QRect part = ChangedPart(before, now);
        return part.width() > 40 && part.height() > 40 && Faults(now.copy(part), shows).isEmpty();
    });
    const QString picture = m_pictures->keep(step, screen);
    const QImage now = screen.copy(inside);
    const QRect part = ChangedPart(before, now);
    // The same limit, applied to the kept picture, tells a window that did not come from one that
    // came badly drawn.
    if (part.width() <= 40 || part.height() <= 40) {
        ADD_FAILURE() << step.toStdString() << ": nothing came in the main window (picture " << picture.toStdString() << ")";
        return;
    }
    const QString fault = Faults(now.copy(part), shows);
    if (!fault.isEmpty())
        ADD_FAILURE() << step.toStdString() << ": the window that came in the main window (" << part.width() << "x" << part.height()
                      << " at " << part.x() << "," << part.y() << ") is " << fault.toStdString() << " (picture " << picture.toStdString() << ")";
}
