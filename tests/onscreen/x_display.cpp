#include "tests/onscreen/x_display.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <bit>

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
    for (const char* program : {"xdotool", "xwd", "xwininfo", "xprop"})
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
    const auto dump = tool("xwd", {"-root", "-silent"}, 20'000);
    return dump ? readXwd(*dump) : QImage();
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

QImage readXwd(const QByteArray& dump)
{
    // The header: 25 big-endian 32-bit fields, then the window's name up to header_size.
    const auto* bytes = reinterpret_cast<const uchar*>(dump.constData());
    const auto word = [&](int i) {
        const uchar* p = bytes + 4 * i;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    if (dump.size() < 100)
        return {};
    const quint32 headerSize = word(0), version = word(1), format = word(2), width = word(4), height = word(5),
                  byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
    const quint32 masks[3] = {word(14), word(15), word(16)};
    constexpr quint32 zPixmap = 2, lsbFirst = 0;
    if (version != 7 || format != zPixmap || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0
        || width > 16384 || height > 16384 || bytesPerLine < width * (bitsPerPixel / 8) || masks[0] == 0 || masks[1] == 0
        || masks[2] == 0)
        return {};
    // The colour map entries (12 bytes each) come before the pixels.
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (start < 100 || dump.size() < start + qint64(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int step = int(bitsPerPixel / 8);
    for (int y = 0; y < int(height); ++y) {
        const uchar* row = bytes + start + qint64(y) * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < int(width); ++x) {
            const uchar* p = row + x * step;
            quint32 pixel = 0;
            for (int b = 0; b < step; ++b)
                pixel |= quint32(p[b]) << (byteOrder == lsbFirst ? 8 * b : 8 * (step - 1 - b));
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = int(((pixel & masks[c]) >> std::countr_zero(masks[c])) * 255 / (masks[c] >> std::countr_zero(masks[c])));
            out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

} // namespace xdisplay
