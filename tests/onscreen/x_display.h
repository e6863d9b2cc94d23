#pragma once
// The X display of tools/services seen from outside, as a user sees it: windows found by their
// titles, keys pressed through the window manager (xdotool, on the focused window), and the
// screen as it stands (one read of the root window). Windows are looked up on the test's own
// connection to the display: a busy machine starts no process for each look.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A top-level window in root coordinates: its inside (what the program draws) and its frame
// (the inside with the window manager's borders and title bar; the inside itself for a window
// the manager leaves alone, such as a drop-down menu).
struct XWindow {
    QString id;
    QString title;
    QRect inside;
    QRect frame;
};

namespace xdisplay {

// "" when the display can be used: QUORVA_TEST_DISPLAY names a display with a window manager
// and the X tools are installed; otherwise the reason.
QString unusable();
// The display's name (":99").
QString name();

// Runs an X tool on the display and returns its standard output; nullopt when it failed or did
// not end within `ms`.
std::optional<QByteArray> tool(const QString& program, const QStringList& args, int ms = 10'000);

// Keys as xdotool names them ("alt+f", "ctrl+f", "Return"), pressed one after another on the
// window that has the focus.
void press(const QStringList& keys);
// Text typed on the window that has the focus.
void type(const QString& text);

// The visible windows whose title matches the pattern (a regular expression, case and all),
// optionally only those of one process, from the bottom of the stack to its top. Tooltips are
// left out: they come where the pointer rests and go by themselves.
QStringList windows(const QString& titlePattern, qint64 pid = 0);
// The visible windows of a process, whatever their titles (menus have none).
QStringList windowsOf(qint64 pid);
// Waits up to `ms` for a visible window whose title matches; its id, or "" when none came.
QString waitForWindow(const QString& titlePattern, int ms = 20'000, qint64 pid = 0);
// Waits up to `ms` until no visible window of that title is left.
bool waitForNoWindow(const QString& titlePattern, int ms = 10'000, qint64 pid = 0);
// The window that has the focus, as the window manager says.
QString activeWindow();
// Gives a window the focus through the window manager, as a click on it would, and waits up to
// `ms` until the window manager says it has it; false when it does not.
bool activate(const QString& id, int ms = 10'000);
// Where a window stands; nullopt when it is gone.
std::optional<XWindow> window(const QString& id);

// The whole screen as it stands, or a part of it (in root coordinates; beyond the screen's edge
// black).
QImage grab();
QImage grab(const QRect& area);
// The screen's area in root coordinates; empty when the display cannot be reached.
QRect screenArea();
// The area of the screen once it has stopped changing: grabs until two grabs in a row agree
// (a blinking text cursor allowed), or up to `ms`. With `acceptable`, a settled picture that it
// refuses is taken again until `ms` is up, so a window still being drawn is not judged early.
QImage grabSettled(const QRect& area, int ms = 5'000, const std::function<bool(const QImage&)>& acceptable = {});

} // namespace xdisplay
