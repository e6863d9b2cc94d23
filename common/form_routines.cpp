/*
 * Saves, restores and corrects window bounds, lays out controls from their Tag texts, and serves
 * frames, modal waits and missing folders. Bounds pass between pixels and twips through OuterTwips
 * and SetOuterTwips, which the save, restore, resize and minimum-size routines share. For a form
 * in a workspace, OuterWindow gives the sub-window that carries the bounds, while names and tags
 * are still read from the form. KeepWindowsOnScreen installs one application-wide event filter
 * that widens windows for their titles first and then moves them onto the screen, so the
 * application object must exist before it is called.
 */
#include "common/form_routines.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>
#include <QVariant>
#include <QWidget>
#include <cstring>

namespace mdlCommon {
namespace {

// The numbers are the ones SaveFormSize stores. Minimised is tested first, because Qt can hold
// both flags at once: a maximised window that was then minimised counts as 1.
int stateOf(const QWidget* w)
{
    if (w->windowState() & Qt::WindowMinimized)
        return 1;
    if (w->windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

void setState(QWidget* w, int state)
{
    // Only the two size flags are replaced, so others, such as full screen, stay as they are.
    const Qt::WindowStates keep = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    // A number other than 1 or 2 means the normal state, so an odd stored value cannot leave the
    // window minimised or maximised.
    w->setWindowState(keep | (state == 2 ? Qt::WindowMaximized : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState));
}

// The four stored bounds, in the order they are written and read, with the key suffix of each.
struct Bound {
    const char* name;
    // A pointer to member, so that the save and restore loops reach the matching field with
    // r.*b.field.
    qint32 TwipRect::*field;
};
// Height and width stand before top and left, so a restore sets the size first. A window named
// "frmA" gets the keys "frmAHeight", "frmAWidth", "frmATop" and "frmALeft".
constexpr Bound kBounds[] = {
    {"Height", &TwipRect::height}, {"Width", &TwipRect::width}, {"Top", &TwipRect::top}, {"Left", &TwipRect::left}};

// The program's frame while it is shown: the window that the others open over.
QWidget* ShownFrame()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->objectName() == QLatin1String("mdiMain") && w->isVisible())
            return w;
    // Without a visible frame the callers use the window itself as the anchor.
    return nullptr;
}

// What the desktop adds around a window: known once a window is on the screen, so a window not
// shown yet borrows the frame's.
QMargins Decoration(const QWidget* w, const QWidget* frame)
{
    const auto margins = [](const QWidget* x) {
        // Both rectangles are in screen coordinates, so plain differences give the margins: an
        // outer left of 100 and an inner left of 104 make a left margin of 4.
        const QRect outer = x->frameGeometry(), inner = x->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    const QMargins own = margins(w);
    // Null margins mean that no frame is known for the window yet; they are also the answer when
    // there is no other window to borrow from.
    if (!own.isNull() || !frame || frame == w)
        return own;
    return margins(frame);
}

// The buttons a title bar shows: those the window asks for, or a desktop's usual set.
Qt::WindowFlags TitleBarFlags(const QWidget* w)
{
    Qt::WindowFlags flags = w->windowFlags();
    // With this hint the window has chosen its buttons itself, and adding the usual ones would
    // count buttons that it does not show.
    if (flags & Qt::CustomizeWindowHint)
        return flags;
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A window that cannot be resized, or a dialog, is counted without minimise and maximise
    // buttons, which makes its least title width smaller.
    const bool fixed = w->minimumSize() == w->maximumSize() || (flags & Qt::MSWindowsFixedSizeDialogHint);
    if (w->windowType() != Qt::Dialog && !fixed)
        flags |= Qt::WindowMinMaxButtonsHint;
    return flags;
}

// A top-level window, or a child's window in a workspace, made at least as wide as its title
// needs, as far as the screen or the workspace has room.
void FitTitle(QWidget* w)
{
    // In these states the size follows from the state, not from the title.
    if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    auto* sub = qobject_cast<QMdiSubWindow*>(w);
    if (!sub && !w->isWindow())
        return;
    // Room stays 0 when no workspace or screen is found; the wanted width is then 0 and the window
    // is left as it is.
    int room = 0;
    if (sub)   // the room right of where the window stands
        room = sub->mdiArea() ? sub->mdiArea()->viewport()->width() - std::max(0, sub->x()) : 0;
    else if (const QScreen* screen = w->screen())
        room = screen->availableGeometry().width() - (w->frameGeometry().width() - w->width());
    // With a title that needs 420 pixels, room for 380 and a present width of 300, wanted is 380
    // and the window grows by 80. It is never narrowed.
    const int wanted = std::min(TitleWidth(w), room);
    if (wanted <= w->width())
        return;
    // a window of fixed size is widened with the window it shows
    QWidget* inner = sub ? sub->widget() : w;
    const int grow = wanted - w->width();
    // Equal minimum and maximum widths would hold the window at its old width, so the fixed width
    // is raised by the same amount before the resize.
    if (inner && inner->minimumWidth() == inner->maximumWidth())
        inner->setFixedWidth(inner->width() + grow);
    w->resize(wanted, w->height());
}

// Sits on the application object and so sees the events of all its objects. It returns false on
// every path, so the events still reach their receivers; its own resizing and moving raises
// neither of the two event types it reacts to.
class OnScreenKeeper : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if ((e->type() != QEvent::Show && e->type() != QEvent::WindowTitleChange) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        // Popups, tooltips and splash screens have other window types and are left alone.
        if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)) {
            if (!w->isVisible() && e->type() == QEvent::WindowTitleChange)
                return false;   // fitted when it shows
            FitTitle(w);
            // The order matters: the title may widen the window, and KeepOnScreen must place it by
            // its final width. Tool windows are widened but not moved.
            if (e->type() == QEvent::Show && type != Qt::Tool)
                KeepOnScreen(w);
        } else if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
                   sub && e->type() == QEvent::WindowTitleChange && sub->isVisible()) {
            FitTitle(sub);   // a child in a workspace names its window through its own title
        } else if (qobject_cast<QMdiSubWindow*>(w)) {
            // The sub-window itself was shown or got a new title.
            FitTitle(w);
        }
        return false;
    }
};

} // namespace

QRect AvailableArea(const QWidget* w)
{
    QWidget* frame = ShownFrame();
    // The frame cannot be its own anchor, so when it is the window asked about, its own position
    // decides.
    const QWidget* anchor = frame && frame != w ? frame : w;
    const QScreen* screen = QGuiApplication::screenAt(anchor->frameGeometry().center());
    // The anchor's centre can lie on no screen at all, for instance after a monitor was unplugged;
    // then the screen Qt assigns to it is taken, and last the primary one.
    if (!screen)
        screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint PlaceWithin(const QRect& area, QPoint at, const QSize& outer)
{
    // The inner min pulls the window back from the right edge, and the outer max wins when it does
    // not fit. In an area from 0 to 1919, an 800 wide window wanting 1500 lands at 1920 - 800 =
    // 1120; a 2000 wide one would get -80 and lands at 0. The + 1 is there because QRect::right()
    // is the last pixel inside.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    return at;
}

void KeepOnScreen(QWidget* w)
{
    if (!w->isWindow() || (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect area = AvailableArea(w);
    if (area.isEmpty())
        return;
    QWidget* frame = ShownFrame();
    const QWidget* anchor = frame && frame != w ? frame : w;
    const QMargins decoration = Decoration(w, frame);
    // The position is checked with the desktop's frame included, since a window whose inside just
    // fits would still have its borders or title bar off the screen.
    const QSize outer = w->size().grownBy(decoration);
    QPoint at = w->pos();   // the outer top left corner
    // WA_Moved is unset as long as nobody has placed the window. The frame itself, and a window
    // opened while no frame is shown, keep their position as the starting point.
    if (!w->testAttribute(Qt::WA_Moved) && anchor != w)
        at = anchor->frameGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2);
    at = PlaceWithin(area, at, outer);
    // Moving sets WA_Moved, so a window moved here is not centred again the next time it shows.
    if (at != w->pos())
        w->move(at);
}

int TitleWidth(const QWidget* window)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(window);
    opt.titleBarFlags = TitleBarFlags(window);
    opt.titleBarState = int(window->windowState());
    opt.subControls = QStyle::SC_All;
    const QStyle* style = window->style();
    // The style lays out a title bar 2000 pixels wide, and whatever the label does not get belongs
    // to the icon and buttons: a label of 1890 leaves 110. The width only has to be ample, since
    // it is subtracted again.
    const int wide = 2000;
    opt.rect = QRect(0, 0, wide, style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, window));
    const QRect label = style->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, window);
    const int decorations = wide - label.width();
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // A font whose size was set in pixels reports -1 points and is therefore given this size too.
    if (font.pointSizeF() < kTitlePoints)
        font.setPointSizeF(kTitlePoints);
    // some room either side of the text, as title bars leave it
    const int text = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + QFontMetrics(font).averageCharWidth() * 2;
    return text + decorations;
}

void KeepWindowsOnScreen()
{
    // The QPointer makes repeated calls harmless, since a second filter would handle each event
    // twice. The keeper belongs to the application and goes with it; the pointer then turns null
    // and a later call can install a new one.
    static QPointer<OnScreenKeeper> keeper;
    if (keeper)
        return;
    keeper = new OnScreenKeeper;
    keeper->setParent(qApp);
    qApp->installEventFilter(keeper);
}

QWidget* OuterWindow(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

// A window's bounds are those of its own area (geometry): the frame that a window manager adds
// differs between desktops and is unknown until the window is shown, and the same numbers must
// come back whether a window is restored before or after it appears.
TwipRect OuterTwips(const QWidget* w)
{
    const QRect f = w->geometry();
    return {f.x() * kTwipsPerPixel, f.y() * kTwipsPerPixel, f.width() * kTwipsPerPixel, f.height() * kTwipsPerPixel};
}

void SetOuterTwips(QWidget* w, const TwipRect& r)
{
    // The division drops fractions of a pixel: 9607 twips become 640 pixels, which read back as
    // 9600. A negative width or height becomes 0.
    const QRect bounds(r.left / kTwipsPerPixel, r.top / kTwipsPerPixel, std::max(0, r.width / kTwipsPerPixel),
                       std::max(0, r.height / kTwipsPerPixel));
    // A window of its own that nobody has placed yet is left for the window manager to place when
    // only its size changes: the place it stands at is (0, 0) for its inside, which puts its
    // title bar above the screen.
    if (w->isWindow() && !w->testAttribute(Qt::WA_Moved) && bounds.topLeft() == w->geometry().topLeft())
        w->resize(bounds.size());
    else
        w->setGeometry(bounds);
}

TwipSize FrameRoom(QMainWindow* frame, QAbstractScrollArea* workspace)
{
    // The parts' own wishes, not their present geometry: a frame shrunk to a bar squeezes them.
    const QSize decoration = frame->frameGeometry().size() - frame->size();
    const int border = 2 * workspace->frameWidth();
    int width = decoration.width() + border, height = decoration.height() + border;
    // A menu bar can wrap onto more lines in a narrow frame, so its height is asked for the
    // present width. isHidden() tells whether a part was hidden on purpose, so the sum also works
    // before the frame itself is shown.
    if (const QWidget* menu = frame->menuWidget(); menu && !menu->isHidden())
        height += menu->hasHeightForWidth() ? menu->heightForWidth(frame->width()) : menu->sizeHint().height();
    const auto bars = frame->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    for (const QToolBar* bar : bars) {
        // A floating toolbar is a window of its own and takes nothing from the frame.
        if (bar->isHidden() || bar->isFloating())
            continue;
        const Qt::ToolBarArea area = frame->toolBarArea(const_cast<QToolBar*>(bar));
        // Bars along the top and bottom cost height, those at the sides cost width.
        if (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea)
            height += bar->sizeHint().height();
        else
            width += bar->sizeHint().width();
    }
    if (const auto* status = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly); status && !status->isHidden())
        height += status->sizeHint().height();
    return {width * kTwipsPerPixel, height * kTwipsPerPixel};
}

TwipSize FrameSizeForChild(QMainWindow* frame, QAbstractScrollArea* workspace, const TwipRect& child,
                           qint32 designBelow, qint32 designBeside)
{
    const TwipSize room = FrameRoom(frame, workspace);
    // The larger allowance wins on each axis: a child at left 0 and 9000 wide, with 300 by design
    // and 450 really taken, gives 9450.
    return {child.left + child.width + std::max(designBeside, room.width),
            child.top + child.height + std::max(designBelow, room.height)};
}

qint16 CaptionAndMenuTwips()
{
    // The workspace is a throwaway that is never shown; it owns the sub-window and its widget,
    // which go with it on return.
    QMdiArea workspace;
    QMdiSubWindow* child = workspace.addSubWindow(new QWidget);
    const QMargins frame = child->contentsMargins();   // set by the style for its caption and borders
    QMenuBar bar;   // an empty menu bar asks for no height: it is measured with a menu in it
    bar.addMenu(QStringLiteral("&File"));
    const int menu = bar.sizeHint().height();
    // Margins of 24 and 4 with a menu bar of 22 make 50 pixels, or 750 twips. The qint16 has room
    // for 2184 pixels.
    return qint16((frame.top() + frame.bottom() + menu) * kTwipsPerPixel);
}

TwipRect KeepMinimumSize(QWidget* w, qint32 minWidth, qint32 minHeight)
{
    TwipRect r = OuterTwips(w);
    if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        (r.height < minHeight || r.width < minWidth)) {
        r.height = std::max(r.height, minHeight);
        r.width = std::max(r.width, minWidth);
        SetOuterTwips(w, r);
        // Read again, because the window's own size limits and the rounding to whole pixels can
        // give other bounds than those asked for.
        r = OuterTwips(w);
    }
    return r;
}

void SaveFormSize(QWidget* window, QString& section)
{
    Procedure p("SaveFormSize");
    p.run([&] {
        // The section is passed by reference, so the caller's variable holds "Form" afterwards as
        // well.
        if (section.isEmpty())
            section = "Form";
        QWidget* w = OuterWindow(window);
        const QString name = window->objectName();
        const int state = stateOf(w);
        PutIni(g.IniFile, section, name + "State", QString::number(state));
        // The bounds of a minimised or maximised window are not its normal ones; leaving the keys
        // untouched keeps the last normal bounds in the file.
        if (state != 0)
            return;
        const TwipRect r = OuterTwips(w);
        for (const Bound& b : kBounds)
            PutIni(g.IniFile, section, name + b.name, QString::number(r.*b.field));
    });
}

void GetFormSize(QWidget* window, QString& section)
{
    Procedure p("GetFormSize");
    p.run([&] {
        if (section.isEmpty())
            section = "Form";
        QWidget* w = OuterWindow(window);
        const QString name = window->objectName();
        QString stored = GetIni(g.IniFile, section, name + "State");
        int state = stored.trimmed().isEmpty() ? stateOf(w) : ToInt16(WholeNumber(stored));
        if (state == 1)
            state = 0;
        setState(w, state);
        // A window restored as maximised takes no bounds, which would otherwise be applied to the
        // maximised window.
        if (stateOf(w) != 0)
            return;
        for (const Bound& b : kBounds) {
            stored = GetIni(g.IniFile, section, name + b.name);
            if (stored.trimmed().isEmpty())
                continue;
            // The bounds are read afresh and set for each key, so a missing key leaves that side
            // as it is, and a value that fails to convert leaves the earlier ones applied.
            TwipRect r = OuterTwips(w);
            r.*b.field = ToInt32(WholeNumber(stored));
            SetOuterTwips(w, r);
        }
        KeepOnScreen(w);
    });
}

QString GetTag(const QString& tag, const QString& key)
{
    QString result;
    Procedure p("GetTag");
    p.run([&] {
        // The added comma ends the last value like any other. For "MinWidth=300,FromRight=45" and
        // the key "FromRight", the match is at 13, the value starts at 23 and the next comma is at
        // 25, which gives "45". Case counts, and the first match wins.
        const QString text = tag.trimmed() + ",";
        const QString wanted = key.trimmed() + "=";
        const qsizetype at = text.indexOf(wanted);
        if (at < 0)
            return;
        const qsizetype start = at + wanted.size();
        result = text.mid(start, text.indexOf(',', start) - start);
    });
    return result;
}

QString TagOf(const QWidget* w) { return w->property("Tag").toString(); }

void SetTag(QWidget* w, const QString& tag) { w->setProperty("Tag", tag); }

void FormReSize(QWidget* window)
{
    Procedure p("FormReSize", {window->objectName()});
    p.run([&] {
        QWidget* w = OuterWindow(window);
        // A tag value that ToInt32 refuses counts as 0, so one bad tag does not stop the layout of
        // the other controls.
        const auto valueOf = [](const QString& text) {
            try {
                return ToInt32(text);
            } catch (const RunError&) {
                return 0;
            }
        };
        TwipRect r = OuterTwips(w);
        const qint32 minWidth = valueOf(GetTag(TagOf(window), "MinWidth"));
        const qint32 minHeight = valueOf(GetTag(TagOf(window), "MinHeight"));
        if (minWidth > r.width || minHeight > r.height) {
            r.width = std::max(r.width, minWidth);
            r.height = std::max(r.height, minHeight);
            SetOuterTwips(w, r);
        }
        // Distances count from the size of the outer window. For a child in a workspace that is
        // the sub-window, its caption and borders included.
        const QRect px(0, 0, r.width / kTwipsPerPixel, r.height / kTwipsPerPixel);
        const auto controls = window->findChildren<QWidget*>();
        for (QWidget* c : controls) {
            if (c->isHidden() || c->isWindow())
                continue;
            const QString tag = TagOf(c);
            if (tag.isEmpty())
                continue;
            QRect geo = c->geometry();
            const QString right = GetTag(tag, "FromRight"), bottom = GetTag(tag, "FromBottom");
            const QString width = GetTag(tag, "FromWidth"), height = GetTag(tag, "FromHeight");
            // FromRight is the distance from the window's right edge to the control's left edge:
            // in a window 600 pixels wide, 1500 twips put the left edge at 600 - 100 = 500.
            if (!right.isEmpty())
                geo.moveLeft(px.width() - valueOf(right) / kTwipsPerPixel);
            if (!bottom.isEmpty())
                geo.moveTop(px.height() - valueOf(bottom) / kTwipsPerPixel);
            // Done after the move, since setWidth keeps the left edge and changes the right one. A
            // window too small for the distance leaves the control's width as it was instead of
            // making it negative.
            if (!width.isEmpty() && px.width() - valueOf(width) / kTwipsPerPixel >= 0)
                geo.setWidth(px.width() - valueOf(width) / kTwipsPerPixel);
            if (!height.isEmpty() && px.height() - valueOf(height) / kTwipsPerPixel >= 0)
                geo.setHeight(px.height() - valueOf(height) / kTwipsPerPixel);
            c->setGeometry(geo);
        }
    });
}

void EnableFrameControls(QWidget* window)
{
    // The search goes through all levels, so nested frames get their own turn, while each turn
    // sets direct children only. A control disabled on its own inside an enabled frame is enabled
    // again by this.
    const auto frames = window->findChildren<QGroupBox*>();
    for (QGroupBox* frame : frames) {
        const bool enabled = frame->isEnabled();
        for (QObject* child : frame->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && qobject_cast<QGroupBox*>(w))
                w->setEnabled(enabled);
        for (QObject* child : frame->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !qobject_cast<QGroupBox*>(w))
                w->setEnabled(enabled);
    }
}

void SelectText(QLineEdit* box) { box->selectAll(); }

qint32 WindowHandle(QWidget* window)
{
    // Counted up before use, so the first handle is 0x10001 and 0 stays free to mean no window.
    // The number is kept as a property of the window, which therefore answers with the same one
    // each time.
    static qint32 next = 0x10000;
    const QVariant h = window->property("hWnd");
    if (h.isValid())
        return h.toInt();
    window->setProperty("hWnd", ++next);
    return next;
}

bool ModalCheck(qint32& hWnd)
{
    Procedure p("ModalCheck");
    p.run([&] {
        const auto find = [&]() -> QWidget* {
            const auto all = QApplication::allWidgets();
            for (QWidget* w : all)
                if (w->property("hWnd").isValid() && w->property("hWnd").toInt() == hWnd && w->isVisible())
                    return w;
            return nullptr;
        };
        // The window is looked for again after every wake-up: the filter sees a Close event before
        // the window has accepted it, so a refused close simply starts another wait.
        while (QPointer<QWidget> w = find()) {
            QEventLoop loop;
            QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
            // a window that is hidden or closed without being destroyed ends the wait as well
            struct Watch : QObject {
                QEventLoop* loop;
                bool eventFilter(QObject*, QEvent* e) override
                {
                    if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
                        loop->quit();
                    return false;
                }
            } watch;
            watch.loop = &loop;
            w->installEventFilter(&watch);
            loop.exec();
            // The pointer is null when the window was destroyed during the wait. A window that
            // lives on must lose the filter, because watch ends with this round.
            if (w)
                w->removeEventFilter(&watch);
            QCoreApplication::processEvents();
        }
        hWnd = 0;
    });
    return false;
}

bool FolderThere(const QString& folder, const QString& title, bool offer)
{
    const QString native = sys::nativePath(folder);
    const QFileInfo info(native);
    if (info.isDir())
        return true;
    // A link to a missing target reports that it does not exist, so it is asked for separately;
    // otherwise a folder would be offered where the link already holds the name.
    if (folder.isEmpty() || info.exists() || info.isSymLink())
        throw RunError(rt::PathNotFound);
    // One override cursor is taken off for the box and one put back at the end, so the caller's
    // own restoreOverrideCursor still finds its match.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    bool made = false;
    if (!offer)
        MsgBox(folder + " does not exist!", ui::vbCritical | ui::vbOKOnly, title);
    else if (MsgBox(folder + " does not exist! Do you want to create it?", ui::vbQuestion | ui::vbYesNo, title) == ui::vbYes) {
        // Each missing folder is made in the one above it as the door reached that.
        const sys::DoorFolder created = sys::DoorFolder::make(QFileInfo(native).absoluteFilePath());
        made = created.ok();
        // The door's own text is used when it refused or has no error number; otherwise the number
        // is a system error and strerror words it.
        if (!made)
            MsgBox("The folder " + folder + " cannot be created: "
                       + (created.refused() || created.number() == 0 ? created.error()
                                                                     : QString::fromLocal8Bit(std::strerror(created.number()))),
                   ui::vbCritical | ui::vbOKOnly, title);
    }
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return made;
}

} // namespace mdlCommon
