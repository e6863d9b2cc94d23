#pragma once
// Routines that windows share: remembered bounds, layout tags, frames, text selection, waiting
// for a window to close. Sizes are in twips (15 per pixel).

#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractScrollArea;
class QLineEdit;
class QMainWindow;
class QWidget;

namespace mdlCommon {

constexpr int kTwipsPerPixel = 15;

// Stores the window's state (0 normal, 1 minimised, 2 maximised) and, in the normal state, its
// outer bounds under keys named after the window in the local settings file. "" becomes "Form".
void SaveFormSize(QWidget* window, QString& section);
// Restores what SaveFormSize stored; a stored minimised state becomes normal, a missing key keeps
// the window's present value, and restored bounds are kept on an available screen. A stored value
// that is not wholly a number ("abc", "12abc") ends the restore there with the error box.
void GetFormSize(QWidget* window, QString& section);

// The value of `key` in a Tag text "Key=value,Key=value"; "" when absent. The key is searched as
// text, so "Width" is found inside "MinWidth".
QString GetTag(const QString& tag, const QString& key);
// The Tag text of a window or control (its "Tag" property).
QString TagOf(const QWidget* w);
void SetTag(QWidget* w, const QString& tag);

// Keeps the window at its MinWidth/MinHeight and moves and stretches its visible controls as
// their FromRight/FromBottom/FromWidth/FromHeight tags say.
void FormReSize(QWidget* window);

// Passes each frame's enabled state on to the frames and controls inside it.
void EnableFrameControls(QWidget* window);

// Selects the whole text of a text box.
void SelectText(QLineEdit* box);

// A folder the user named, to be used at once: true when it is there. A folder that is not there
// is said in a box titled `title`; with `offer` the box asks whether to create it, and Yes
// creates it with the folders above it (a failure is said). An empty name, or a file or link in
// the folder's place, is a path-not-found run error. The wait cursor, when on, is off while the
// box shows.
bool FolderThere(const QString& folder, const QString& title, bool offer = true);

// A window's handle: a number that names it while it is open (given on first use).
qint32 WindowHandle(QWidget* window);
// Waits, handling events, while a window with this handle is open; then sets it to 0 and
// returns false.
bool ModalCheck(qint32& hWnd);

// Moves a top-level window so that it lies wholly on the available area of the screen that holds
// the program's frame (the window's own screen while no frame is shown), its desktop frame
// included; a window larger than that area keeps its top left corner on it. A window that has
// not been placed yet opens centred over the frame. Windows inside a frame, and maximised,
// minimised or full-screen windows, are left alone.
void KeepOnScreen(QWidget* window);
// The available area of the screen KeepOnScreen keeps `window` on (an empty rectangle when there
// is no screen), and where a window of the outer size `outer` wanting its top left corner at `at`
// stands within `area` (its top left corner stays on the area when it is larger).
QRect AvailableArea(const QWidget* window);
QPoint PlaceWithin(const QRect& area, QPoint at, const QSize& outer);
// From now on every top-level window of the program is kept on the screen as it is shown, and
// every top-level window and child window in a workspace is made as wide as its title needs
// (TitleWidth) when it shows and when its title changes, as far as the screen or the workspace
// has room; it is never made narrower.
void KeepWindowsOnScreen();
// The least width of a window (a top-level window or a child's window in a workspace) whose
// title shows whole: the title in the desktop's title font, bold and at least kTitlePoints points
// (desktops draw their title bars larger than the program's own small font), beside the icon and
// the buttons that its title bar shows.
constexpr double kTitlePoints = 10;
int TitleWidth(const QWidget* window);

// The window a form's bounds belong to: an MDI child's sub-window, else the form itself.
QWidget* OuterWindow(QWidget* form);

// The bounds of a window in twips (its own area, without a desktop's frame), and setting them.
struct TwipRect {
    qint32 left = 0, top = 0, width = 0, height = 0;
};
TwipRect OuterTwips(const QWidget* window);
// Sets the bounds; a window of its own that was never placed only takes the size when the place
// asked is where it stands, and the window manager places it.
void SetOuterTwips(QWidget* window, const TwipRect& r);
// What a frame's own parts take around the inside of its workspace, in twips: caption and
// borders, menu bar, toolbars, status bar and the workspace's border, as they ask to be shown.
struct TwipSize {
    qint32 width = 0, height = 0;
};
TwipSize FrameRoom(QMainWindow* frame, QAbstractScrollArea* workspace);
// The outer size a frame needs for a child window with these bounds (in its workspace) to show
// whole: the design's room below and beside the child, or what the frame's own parts really
// take where that is more. Both frames grow by this one rule.
TwipSize FrameSizeForChild(QMainWindow* frame, QAbstractScrollArea* workspace, const TwipRect& child,
                           qint32 designBelow, qint32 designBeside);

// The height allowance for a window's caption and a menu bar, in twips: what a child window's
// own frame in a workspace takes (caption and borders, the least height a window can have) and
// the height of a menu bar. Every window that adds FrameHeightAllowance gets this value.
qint16 CaptionAndMenuTwips();

// Grows a window that is neither maximized nor full screen to at least minWidth by minHeight
// twips, and returns its bounds afterwards.
TwipRect KeepMinimumSize(QWidget* window, qint32 minWidth, qint32 minHeight);

} // namespace mdlCommon
