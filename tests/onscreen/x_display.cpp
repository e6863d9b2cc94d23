#include "tests/onscreen/x_display.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <bit>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// A number after "label:" in xwininfo's report.
int field(const QString& report, const QString& label)
{
    const QRegularExpressionMatch m = QRegularExpression(QRegularExpression::escape(label) + R"(:\s*(-?\d+))").match(report);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QString name() { return qEnvironmentVariable("QUORVA_TEST_DISPLAY"); }

QString unusable()
{
    if (name().isEmpty())
        return "QUORVA_TEST_DISPLAY is not set: start the Xvfb of tools/services";
    for (const char* program : {"xdotool", "xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(program).isEmpty())
            return QString(program) + " is missing: run tools/install-deps";
    const auto check = tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (!check || !check->contains("window id"))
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

QStringList windows(const QString& titlePattern, qint64 pid)
{
    QStringList args{"search", "--onlyvisible"};
    if (pid)
        args << "--pid" << QString::number(pid);
    args << "--name" << titlePattern;
    const auto out = tool("xdotool", args);
    return out ? QString::fromUtf8(*out).split('\n', Qt::SkipEmptyParts) : QStringList();
}

QStringList windowsOf(qint64 pid)
{
    const auto out = tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    return out ? QString::fromUtf8(*out).split('\n', Qt::SkipEmptyParts) : QStringList();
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
    const auto out = tool("xdotool", {"getactivewindow"});
    return out ? QString::fromUtf8(*out).trimmed() : QString();
}

std::optional<XWindow> window(const QString& id)
{
    const auto info = tool("xwininfo", {"-id", id});
    if (!info)
        return std::nullopt;
    const QString report = QString::fromUtf8(*info);
    XWindow w;
    w.id = id;
    const QRegularExpressionMatch title = QRegularExpression(R"re(Window id: \S+ "(.*)"\n)re").match(report);
    w.title = title.captured(1);
    w.inside = QRect(field(report, "Absolute upper-left X"), field(report, "Absolute upper-left Y"), field(report, "Width"),
                     field(report, "Height"));
    w.frame = w.inside;
    // left, right, top, bottom, as the window manager put them around the window
    const auto extents = tool("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
    const QRegularExpressionMatch m =
        QRegularExpression(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))").match(QString::fromUtf8(extents.value_or("")));
    if (m.hasMatch())
        w.frame.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
    return w;
}

QImage grab()
{
    // One plain read of the whole root window, as the screen shows it. Not xwd -root: when
    // windows have colormaps of their own (Qt gives its windows one), xwd rebuilds the picture
    // from the windows one by one, and a window it reads has the parts other windows cover filled
    // with black by the server, so a box or menu lying over a window came out black.
    Display* display = connection();
    if (!display)
        return {};
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    s_failedRequests = 0;
    XImage* image = XGetImage(display, root, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    Visual* visual = DefaultVisual(display, screen);
    const QImage picture = toQImage(*image, image->red_mask ? image->red_mask : visual->red_mask,
                                    image->green_mask ? image->green_mask : visual->green_mask,
                                    image->blue_mask ? image->blue_mask : visual->blue_mask);
    XDestroyImage(image);
    return s_failedRequests ? QImage() : picture;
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
    QImage last = grab().copy(area);
    for (;;) {
        QThread::msleep(150);
        const QImage next = grab().copy(area);
        // A text cursor blinks in a field that has the focus: a line of a few pixels.
        const bool settled = differingPixels(last, next) <= 40;
        last = next;
        if ((settled && (!acceptable || acceptable(next))) || deadline.hasExpired())
            return next;
    }
}

} // namespace xdisplay
