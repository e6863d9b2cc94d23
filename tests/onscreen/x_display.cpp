#include "tests/onscreen/x_display.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <bit>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstring>

namespace xdisplay {
namespace {

// The pixels two pictures differ in.
qint64 differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * qint64(a.height()) + 1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += pa[x] != pb[x];
    }
    return n;
}

// The picture of an X image in a true-colour visual (8 to 32 bits a pixel), its pixels put
// together in the image's byte order and split by the visual's masks; null when it is not one.
QImage toQImage(const XImage& image, unsigned long redMask, unsigned long greenMask, unsigned long blueMask)
{
    const int step = image.bits_per_pixel / 8;
    const unsigned long masks[3] = {redMask, greenMask, blueMask};
    if (image.format != ZPixmap || image.bits_per_pixel % 8 != 0 || step < 1 || step > 4 || !redMask || !greenMask || !blueMask
        || image.width <= 0 || image.height <= 0 || image.bytes_per_line < image.width * step)
        return {};
    QImage picture(image.width, image.height, QImage::Format_RGB32);
    const auto* bytes = reinterpret_cast<const uchar*>(image.data);
    // The screen of Xvfb at 24 bits: a pixel is already what QImage keeps, byte for byte. A busy
    // machine takes long over a split of each pixel, and the walk grabs many times a step.
    if (step == 4 && image.byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst) && redMask == 0xff0000
        && greenMask == 0xff00 && blueMask == 0xff) {
        for (int y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(bytes + qint64(y) * image.bytes_per_line);
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < image.width; ++x)
                out[x] = 0xff000000u | row[x];
        }
        return picture;
    }
    for (int y = 0; y < image.height; ++y) {
        const uchar* row = bytes + qint64(y) * image.bytes_per_line;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const uchar* p = row + x * step;
            unsigned long pixel = 0;
            for (int b = 0; b < step; ++b)
                pixel |= (unsigned long)p[b] << (image.byte_order == LSBFirst ? 8 * b : 8 * (step - 1 - b));
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const int shift = std::countr_zero(masks[c]);
                rgb[c] = int(((pixel & masks[c]) >> shift) * 255 / (masks[c] >> shift));
            }
            out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return picture;
}

// Requests the server refused since the last grab. Xlib's own handler would end the test.
int s_failedRequests = 0;
int countFailure(Display*, XErrorEvent*)
{
    ++s_failedRequests;
    return 0;
}

// The test's own connection to the display, opened at the first grab and kept for the run;
// null when the display cannot be reached.
Display* connection()
{
    static Display* const display = [] {
        XSetErrorHandler(countFailure);
        return XOpenDisplay(name().toLocal8Bit().constData());
    }();
    return display;
}

} // namespace

QString name() { return qEnvironmentVariable("QUORVA_TEST_DISPLAY"); }

QString unusable()
{
    if (name().isEmpty())
        return "QUORVA_TEST_DISPLAY is not set: start the Xvfb of tools/services";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        return "xdotool is missing: run tools/install-deps";
    Display* display = connection();
    if (!display)
        return "the display " + name() + " cannot be reached";
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    if (type != XA_WINDOW || items != 1)
        return "the display " + name() + " has no window manager: tools/services starts openbox on it";
    return {};
}

std::optional<QByteArray> tool(const QString& program, const QStringList& args, int ms)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

void press(const QStringList& keys)
{
    // A short delay between keys, as a hand presses them: a busy program still sees each.
    tool("xdotool", QStringList{"key", "--delay", "60"} + keys);
}

void type(const QString& text) { tool("xdotool", {"type", "--delay", "40", text}); }

namespace {

Atom atom(const char* name) { return XInternAtom(connection(), name, False); }

// A property of a window as bytes (8-bit formats) or as longs (32-bit formats, which Xlib hands
// over as longs); empty when the window has none or is gone.
QByteArray property(Window w, const char* name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray bytes;
    if (XGetWindowProperty(connection(), w, atom(name), 0, 4096, False, type, &actual, &format, &items, &after, &data) == Success && data) {
        if (actual != None)
            bytes = QByteArray(reinterpret_cast<const char*>(data), int(format == 32 ? items * sizeof(long) : items * (format / 8)));
        XFree(data);
    }
    return bytes;
}

QList<long> longs(Window w, const char* name, Atom type)
{
    const QByteArray bytes = property(w, name, type);
    QList<long> values(bytes.size() / qsizetype(sizeof(long)));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(long));
    return values;
}

// The title a window manager shows: _NET_WM_NAME, or the older WM_NAME.
QString titleOf(Window w)
{
    const QByteArray utf8 = property(w, "_NET_WM_NAME", atom("UTF8_STRING"));
    return !utf8.isEmpty() ? QString::fromUtf8(utf8) : QString::fromLatin1(property(w, "WM_NAME", XA_STRING));
}

// A window of a program as the screen shows it: mapped, with all it stands in.
bool viewable(Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(connection(), w, &a) && a.map_state == IsViewable;
}

// The windows of programs, from the bottom of the stack to its top: the root's children that a
// program made itself (menus and tooltips are not framed), and for a frame of the window
// manager the program's window inside it. A tooltip is no window of its own: it comes where the
// pointer rests and goes by itself.
QList<Window> programWindows()
{
    QList<Window> found;
    Display* display = connection();
    if (!display)
        return found;
    const auto children = [display](Window parent) {
        Window root = 0, up = 0, *list = nullptr;
        unsigned int n = 0;
        QList<Window> result;
        if (XQueryTree(display, parent, &root, &up, &list, &n) && list) {
            result = QList<Window>(list, list + n);
            XFree(list);
        }
        return result;
    };
    const Atom tooltip = atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    for (const Window top : children(DefaultRootWindow(display))) {
        if (!viewable(top))
            continue;
        QList<Window> candidates{top};
        candidates += children(top);
        for (const Window w : candidates) {
            if (longs(w, "_NET_WM_PID", XA_CARDINAL).isEmpty() || !viewable(w))
                continue;
            const QList<long> types = longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            if (!types.isEmpty() && Atom(types[0]) == tooltip)
                continue;
            found << w;
            break;
        }
    }
    return found;
}

qint64 pidOf(Window w)
{
    const QList<long> pid = longs(w, "_NET_WM_PID", XA_CARDINAL);
    return pid.isEmpty() ? 0 : pid[0];
}

} // namespace

QStringList windows(const QString& titlePattern, qint64 pid)
{
    const QRegularExpression title(titlePattern);
    QStringList found;
    for (const Window w : programWindows())
        if ((!pid || pidOf(w) == pid) && title.match(titleOf(w)).hasMatch())
            found << QString::number(w);
    return found;
}

QStringList windowsOf(qint64 pid)
{
    QStringList found;
    for (const Window w : programWindows())
        if (pidOf(w) == pid)
            found << QString::number(w);
    return found;
}

QString waitForWindow(const QString& titlePattern, int ms, qint64 pid)
{
    const QDeadlineTimer deadline(ms);
    do {
        const QStringList found = windows(titlePattern, pid);
        if (!found.isEmpty())
            return found.last();
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return {};
}

bool waitForNoWindow(const QString& titlePattern, int ms, qint64 pid)
{
    const QDeadlineTimer deadline(ms);
    while (!windows(titlePattern, pid).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString activeWindow()
{
    Display* display = connection();
    const QList<long> active = display ? longs(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW) : QList<long>();
    return active.isEmpty() || !active[0] ? QString() : QString::number(active[0]);
}

bool activate(const QString& id, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (activeWindow() != id) {
        if (deadline.hasExpired() || !window(id))
            return false;
        tool("xdotool", {"windowactivate", "--sync", id}, 5'000);
        QThread::msleep(100);
    }
    return true;
}

std::optional<XWindow> window(const QString& id)
{
    Display* display = connection();
    bool number = false;
    const Window w = id.toULong(&number);
    XWindowAttributes a;
    if (!display || !number || !XGetWindowAttributes(display, w, &a))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    XWindow found;
    found.id = id;
    found.title = titleOf(w);
    found.inside = QRect(x, y, a.width, a.height);
    found.frame = found.inside;
    // left, right, top, bottom, as the window manager put them around the window
    const QList<long> e = longs(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (e.size() == 4)
        found.frame.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    return found;
}

namespace {

// One plain read of a part of the root window, as the screen shows it. Not xwd -root: when
// windows have colormaps of their own (Qt gives its windows one), xwd rebuilds the picture from
// the windows one by one, and a window it reads has the parts other windows cover filled with
// black by the server, so a box or menu lying over a window came out black.
QImage grabPart(const QRect& area)
{
    Display* display = connection();
    if (!display || area.isEmpty())
        return {};
    const int screen = DefaultScreen(display);
    s_failedRequests = 0;
    XImage* image = XGetImage(display, RootWindow(display, screen), area.x(), area.y(), unsigned(area.width()), unsigned(area.height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    Visual* visual = DefaultVisual(display, screen);
    const QImage picture = toQImage(*image, image->red_mask ? image->red_mask : visual->red_mask,
                                    image->green_mask ? image->green_mask : visual->green_mask,
                                    image->blue_mask ? image->blue_mask : visual->blue_mask);
    XDestroyImage(image);
    return s_failedRequests ? QImage() : picture;
}

} // namespace

QImage grab() { return grabPart(screenArea()); }

QImage grab(const QRect& area)
{
    // Only the part on the screen is read; what lies beyond its edge is black.
    const QRect part = area & screenArea();
    const QImage read = grabPart(part);
    if (read.isNull() || part == area)
        return read;
    QImage whole(area.size(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    for (int y = 0; y < read.height(); ++y)
        std::memcpy(whole.scanLine(y + part.y() - area.y()) + (part.x() - area.x()) * 4, read.constScanLine(y), size_t(read.width()) * 4);
    return whole;
}

QRect screenArea()
{
    Display* display = connection();
    if (!display)
        return {};
    const int screen = DefaultScreen(display);
    return QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
}

QImage grabSettled(const QRect& area, int ms, const std::function<bool(const QImage&)>& acceptable)
{
    const QDeadlineTimer deadline(ms);
    QImage last = grab(area);
    for (;;) {
        QThread::msleep(150);
        const QImage next = grab(area);
        // A text cursor blinks in a field that has the focus: a line of a few pixels.
        const bool settled = differingPixels(last, next) <= 40;
        last = next;
        if ((settled && (!acceptable || acceptable(next))) || deadline.hasExpired())
            return next;
    }
}

} // namespace xdisplay
