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
    m_pictures.emplace(QString(QUORVA_ONSCREEN_PICTURES) + "/" + test->test_suite_name() + "." + test->name());
}

namespace {

// What is wrong with the inside of a window for what it should show; "" when nothing is.
QString Faults(const QImage& inside, OnScreenTest::Shows shows)
{
    QString fault = InsideFaults(inside);
    if (fault.isEmpty() && shows == OnScreenTest::Shows::APage)
        fault = PageFaults(inside);
    return fault;
}

// A page comes after its window: a helper draws it.
int SettleTime(OnScreenTest::Shows shows) { return shows == OnScreenTest::Shows::APage ? 15'000 : 5'000; }

} // namespace

void OnScreenTest::lookAt(const QString& step, const QString& id, Shows shows)
{
    const std::optional<XWindow> w = xdisplay::window(id);
    if (!w) {
        ADD_FAILURE() << step.toStdString() << ": the window went before it was seen";
        return;
    }
    const QRect inside = w->inside.translated(-w->frame.topLeft());
    const QImage screen = xdisplay::grabSettled(w->frame, SettleTime(shows), [&](const QImage& frame) {
        return Faults(frame.copy(inside), shows).isEmpty();
    });
    const QString picture = m_pictures->keep(step, screen);
    const QString fault = Faults(screen.copy(inside), shows);
    if (!fault.isEmpty())
        ADD_FAILURE() << step.toStdString() << ": the inside of \"" << w->title.toStdString() << "\" is " << fault.toStdString() << " (picture " << picture.toStdString() << ")";
    // A title bar above the screen, or a side beyond it, is out of a user's reach.
    const QRect screenArea = xdisplay::screenArea();
    if (!screenArea.contains(w->frame)) {
        const QRect f = w->frame;
        ADD_FAILURE() << step.toStdString() << ": \"" << w->title.toStdString() << "\" stands partly off the screen: its frame is "
                      << f.width() << "x" << f.height() << " at " << f.x() << "," << f.y() << ", the screen " << screenArea.width() << "x"
                      << screenArea.height() << " (picture " << picture.toStdString() << ")";
    }
}

QString OnScreenTest::expectWindow(const QString& step, const QString& titlePattern, qint64 pid, Shows shows)
{
    constexpr int kMs = 20'000;
    const QString id = xdisplay::waitForWindow(titlePattern, kMs, pid);
    if (id.isEmpty()) {
        m_pictures->keep(step + " never came", xdisplay::grab());
        ADD_FAILURE() << step.toStdString() << ": no window titled " << titlePattern.toStdString() << " came within " << kMs / 1000 << " s";
        return {};
    }
    lookAt(step, id, shows);
    return id;
}

void OnScreenTest::lookAtMenu(const QString& step, const QString& keys, qint64 pid)
{
    const QStringList before = xdisplay::windowsOf(pid);
    xdisplay::press({keys});
    // The menu is a window of its own that the window manager leaves alone: the one that came.
    QString menu;
    const QDeadlineTimer deadline(10'000);
    while (menu.isEmpty() && !deadline.hasExpired()) {
        for (const QString& id : xdisplay::windowsOf(pid))
            if (!before.contains(id))
                menu = id;
        if (menu.isEmpty())
            QThread::msleep(100);
    }
    if (menu.isEmpty()) {
        m_pictures->keep(step + " never came", xdisplay::grab());
        ADD_FAILURE() << step.toStdString() << ": " << keys.toStdString() << " opened no menu";
        return;
    }
    lookAt(step, menu);
    xdisplay::press({"Escape"});
    const QDeadlineTimer closing(5'000);
    while (xdisplay::windowsOf(pid).contains(menu) && !closing.hasExpired())
        QThread::msleep(50);
}

QImage OnScreenTest::insideOf(const QString& id)
{
    const std::optional<XWindow> w = xdisplay::window(id);
    return w ? xdisplay::grabSettled(w->inside) : QImage();
}

void OnScreenTest::lookAtChild(const QString& step, const QString& frameId, const QStringList& keys)
{
    const QImage before = insideOf(frameId);
    xdisplay::press(keys);
    lookAtChange(step, frameId, before);
}

void OnScreenTest::lookAtChange(const QString& step, const QString& frameId, const QImage& before, Shows shows)
{
    const std::optional<XWindow> w = xdisplay::window(frameId);
    if (!w) {
        ADD_FAILURE() << step.toStdString() << ": the main window is gone";
        return;
    }
    const QRect inside = w->inside.translated(-w->frame.topLeft());
    // Settled, and with something come: a child window opens after its keys are read.
    const QImage screen = xdisplay::grabSettled(w->frame, SettleTime(shows), [&](const QImage& frame) {
        const QImage now = frame.copy(inside);
        const QRect part = ChangedPart(before, now);
        return part.width() > 40 && part.height() > 40 && Faults(now.copy(part), shows).isEmpty();
    });
    const QString picture = m_pictures->keep(step, screen);
    const QImage now = screen.copy(inside);
    const QRect part = ChangedPart(before, now);
    if (part.width() <= 40 || part.height() <= 40) {
        ADD_FAILURE() << step.toStdString() << ": nothing came in the main window (picture " << picture.toStdString() << ")";
        return;
    }
    const QString fault = Faults(now.copy(part), shows);
    if (!fault.isEmpty())
        ADD_FAILURE() << step.toStdString() << ": the window that came in the main window (" << part.width() << "x" << part.height()
                      << " at " << part.x() << "," << part.y() << ") is " << fault.toStdString() << " (picture " << picture.toStdString() << ")";
}
