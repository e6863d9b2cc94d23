// Options of a SANE device by name, and the pictures it delivers as QImages.
#include "platform/scan/sane_options.h"

#include <QImage>
#include <cmath>
#include <cstring>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace scan {
namespace {

// Looks up a device's options by name, converts callers' values to the words and strings libsane
// takes, and turns raw page bytes into a QImage. Scaled, pixel type and feeder requests first work
// out a value and then go through the general setter, which checks the option, fits numbers to its
// constraint and writes. Setting one option can change others, so indexes and descriptors are
// fetched anew on each call and not kept. Nothing here locks: the caller holds the libsane lock
// throughout.
SANE_Handle h(void* p) { return static_cast<SANE_Handle>(p); }

// Fixed-point words carry 16 fraction bits, so 98304 reads as 1.5; other words are taken as they
// are.
double unfix(const SANE_Option_Descriptor* d, SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w; }

// The value held to what the option allows: inside its range, or the nearest listed value.
double constrain(const SANE_Option_Descriptor* d, double v)
{
    // Only the two ends of the range are applied, not its step.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const double lo = unfix(d, d->constraint.range->min), hi = unfix(d, d->constraint.range->max);
        return std::clamp(v, lo, hi);
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        const SANE_Word* list = d->constraint.word_list;
        // A negative distance means that no candidate has been seen yet. Strict comparison keeps
        // the earlier entry on a tie: 150 against 100, 200 gives 100. An empty list returns v
        // itself.
        double best = v, distance = -1;
        // Word 0 of a SANE word list is its length; the values start at 1.
        for (int i = 1; i <= list[0]; ++i) {
            const double candidate = unfix(d, list[i]);
            if (distance < 0 || std::abs(candidate - v) < distance) {
                best = candidate;
                distance = std::abs(candidate - v);
            }
        }
        return best;
    }
    return v;
}

// Empty when the option is not a string or has no list of its own, so callers can't tell free text
// from no choice by this alone.
QStringList choicesOf(const SANE_Option_Descriptor* d)
{
    QStringList list;
    if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list)
        for (int i = 0; d->constraint.string_list[i]; ++i)
            list << QString::fromLocal8Bit(d->constraint.string_list[i]);
    return list;
}

// Compares raw words without the fixed-point conversion, so it fits integer options. A range
// counts as well as a list; an option without a constraint gives false.
bool wordListHas(const SANE_Option_Descriptor* d, int value)
{
    if (d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list)
        return d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range && d->constraint.range->min <= value &&
               value <= d->constraint.range->max;
    for (int i = 1; i <= d->constraint.word_list[0]; ++i)
        if (d->constraint.word_list[i] == value)
            return true;
    return false;
}

Negotiation refused(SANE_Status st) { return {Negotiation::Refused, QString::fromLocal8Bit(sane_strstatus(st))}; }

} // namespace

int SaneOptions::find(const char* name) const
{
    // Option 0 holds the number of options, so the search starts at 1 and ends at the first index
    // without a descriptor. Names can be null, hence the check before strcmp.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h(m_handle), i);
        if (!d)
            return -1;
        if (d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
}

bool SaneOptions::active(const char* name) const
{
    const int i = find(name);
    return i > 0 && SANE_OPTION_IS_ACTIVE(sane_get_option_descriptor(h(m_handle), i)->cap);
}

// Returns 0 for a missing, inactive, unreadable or non-numeric option as well as for a real 0;
// readPage relies on this to use the x resolution when there is no y resolution.
double SaneOptions::number(const char* name) const
{
    const int i = find(name);
    if (i < 0)
        return 0;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h(m_handle), i);
    // The device writes d->size bytes into the single word below, so an array option must be
    // turned away first.
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        d->size != sizeof(SANE_Word))
        return 0;
    SANE_Word w = 0;
    if (sane_control_option(h(m_handle), i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return unfix(d, w);
}

Negotiation SaneOptions::set(const char* name, const QVariant& value)
{
    const int i = find(name);
    if (i < 0)
        return {Negotiation::Unsupported, {}};
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h(m_handle), i);
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
        return {Negotiation::Unsupported, {}};
    SANE_Int info = 0;
    SANE_Status st = SANE_STATUS_INVAL;
    switch (d->type) {
    case SANE_TYPE_BOOL: {
        SANE_Word w = value.toBool() ? SANE_TRUE : SANE_FALSE;
        st = sane_control_option(h(m_handle), i, SANE_ACTION_SET_VALUE, &w, &info);
        break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        if (d->size != sizeof(SANE_Word))
            return {Negotiation::Unsupported, {}};
        bool ok = false;
        // A number outside the constraint is moved to the nearest allowed one, not refused: 5000
        // on a range of 75 to 1200 is sent as 1200. Only a value that is no number at all is
        // refused.
        const double v = constrain(d, value.toDouble(&ok));
        if (!ok)
            return refused(SANE_STATUS_INVAL);
        SANE_Word w = d->type == SANE_TYPE_INT ? SANE_Word(std::lround(v)) : SANE_FIX(v);
        st = sane_control_option(h(m_handle), i, SANE_ACTION_SET_VALUE, &w, &info);
        break;
    }
    case SANE_TYPE_STRING: {
        const QByteArray text = value.toString().toLocal8Bit();
        const QStringList choices = choicesOf(d);
        if (!choices.isEmpty() && !choices.contains(value.toString()))
            return refused(SANE_STATUS_INVAL);
        // The size includes the terminating zero: a size of 8 takes at most 7 bytes of text.
        if (text.size() + 1 > d->size)
            return refused(SANE_STATUS_INVAL);
        // The buffer has the option's full size, since the device may access all of it; the zero
        // fill also ends the string.
        QByteArray buffer(d->size, '\0');
        std::memcpy(buffer.data(), text.constData(), text.size());
        st = sane_control_option(h(m_handle), i, SANE_ACTION_SET_VALUE, buffer.data(), &info);
        break;
    }
    default: return {Negotiation::Unsupported, {}};
    }
    if (st != SANE_STATUS_GOOD)
        return refused(st);
    return {};
}

Negotiation SaneOptions::setScaled(const char* name, double value, double from, double to)
{
    const int i = find(name);
    if (i < 0)
        return {Negotiation::Unsupported, {}};
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h(m_handle), i);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range && to > from) {
        const double lo = unfix(d, d->constraint.range->min), hi = unfix(d, d->constraint.range->max);
        // Linear mapping onto the device's range: 500 out of -1000..1000 on a range of -100..100
        // gives -100 + 1500 * 200 / 2000 = 50. Without a range the value goes on unscaled.
        value = lo + (value - from) * (hi - lo) / (to - from);
    }
    return set(name, value);
}

Negotiation SaneOptions::setPixelType(int type)
{
    const int i = find(SANE_NAME_SCAN_MODE);
    if (i < 0)
        return {Negotiation::Unsupported, {}};
    const QStringList modes = choicesOf(sane_get_option_descriptor(h(m_handle), i));
    auto pick = [&](const char* wanted) {
        for (const QString& m : modes)
            if (m.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return m;
        return QString();
    };
    // Type 0 prefers the line art mode and falls back to grey, made one-bit below. Type 2 asks for
    // colour, other types for grey.
    QString mode = type == 0 ? pick(SANE_VALUE_SCAN_MODE_LINEART) : QString();
    const bool lineart = !mode.isEmpty();
    if (mode.isEmpty())
        mode = pick(type == 2 ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY);
    if (mode.isEmpty())
        return {Negotiation::Refused, "The scanner offers no such mode"};
    // The mode is set before the depth is looked up, because which depths are on offer can depend
    // on the mode. The result returned is the mode's; the depth's is not passed on.
    Negotiation r = set(SANE_NAME_SCAN_MODE, mode);
    if (!r.ok() || lineart)
        return r;
    // A grey scan at one bit a pixel is the device's own black and white.
    const int depthIndex = find(SANE_NAME_BIT_DEPTH);
    if (depthIndex > 0) {
        const int depth = type == 0 ? 1 : 8;
        if (wordListHas(sane_get_option_descriptor(h(m_handle), depthIndex), depth))
            set(SANE_NAME_BIT_DEPTH, depth);
    }
    return r;
}

Negotiation SaneOptions::setFeeder(bool on)
{
    const int i = find(SANE_NAME_SCAN_SOURCE);
    if (i < 0)
        return {Negotiation::Unsupported, {}};
    const QStringList sources = choicesOf(sane_get_option_descriptor(h(m_handle), i));
    QString chosen;
    for (const QString& s : sources) {
        const QString l = s.toLower();
        const bool feeder = l.contains("adf") || l.contains("feeder") || l.contains("automatic");
        // The first match wins. With "Flatbed", "ADF Duplex", "ADF Front", on picks "ADF Front"
        // and off picks "Flatbed". Duplex entries are passed over, so asking for the feeder alone
        // does not turn on two-sided scanning.
        if (on ? feeder && !l.contains("duplex") : l.contains("flatbed")) {
            chosen = s;
            break;
        }
    }
    if (chosen.isEmpty())
        return {Negotiation::Unsupported, {}};
    return set(SANE_NAME_SCAN_SOURCE, chosen);
}

QList<DialogOption> SaneOptions::dialogOptions() const
{
    QList<DialogOption> list;
    for (const char* name : {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_MODE, SANE_NAME_SCAN_SOURCE, SANE_NAME_BRIGHTNESS}) {
        const int i = find(name);
        if (i < 0)
            continue;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h(m_handle), i);
        if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        DialogOption o;
        o.name = name;
        o.title = QString::fromLocal8Bit(d->title ? d->title : name);
        if (d->type == SANE_TYPE_STRING) {
            o.kind = DialogOption::Choice;
            o.choices = choicesOf(d);
            // One byte more than the device may fill, so the text is terminated in any case.
            QByteArray buffer(d->size + 1, '\0');
            if (sane_control_option(h(m_handle), i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD)
                o.current = QString::fromLocal8Bit(buffer.constData());
            if (o.choices.isEmpty())
                continue;
        } else if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
            o.value = number(name);
            // Fitting a huge number to the constraint yields its ends: the list 75, 150, 300 gives
            // 75 and 300. A value typed in between, such as 200, is moved to 150 when it is set.
            o.min = constrain(d, -1e9);
            o.max = constrain(d, 1e9);
            // Without a constraint the probes come back unchanged, so narrower bounds replace
            // them.
            if (d->constraint_type == SANE_CONSTRAINT_NONE) {
                o.min = -1e6;
                o.max = 1e6;
            }
        } else {
            continue;
        }
        list << o;
    }
    return list;
}

QImage imageFromSane(const QByteArray& data, bool colour, int depth, int width, int bytesPerLine, double xdpi,
                     double ydpi)
{
    // The height comes from the bytes received, not from an announced line count, which hand
    // scanners lack. An incomplete last line is dropped: 1050 bytes at 100 a line make 10 rows.
    const int rows = bytesPerLine > 0 ? int(data.size() / bytesPerLine) : 0;
    if (rows <= 0 || width <= 0)
        return {};
    QImage image;
    const auto* src = reinterpret_cast<const uchar*>(data.constData());
    if (!colour && depth == 1) {
        image = QImage(width, rows, QImage::Format_Mono);
        if (image.isNull())
            return {};
        // SANE marks black with a set bit; the page comes in the form {black, white}.
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // QImage pads its lines to four bytes: at 100 pixels a SANE line may have 13 bytes and the
        // image's 16. The smaller count keeps both reads and writes inside their line.
        const int n = std::min(bytesPerLine, int(image.bytesPerLine()));
        for (int y = 0; y < rows; ++y) {
            uchar* dst = image.scanLine(y);
            const uchar* s = src + qint64(y) * bytesPerLine;
            for (int x = 0; x < n; ++x)
                dst[x] = uchar(~s[x]);
        }
    } else if (depth == 8 || depth == 16) {
        const int channels = colour ? 3 : 1;
        image = QImage(width, rows, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        if (image.isNull())
            return {};
        const int samples = width * channels;
        for (int y = 0; y < rows; ++y) {
            uchar* dst = image.scanLine(y);
            const uchar* s = src + qint64(y) * bytesPerLine;
            if (depth == 8) {
                std::memcpy(dst, s, std::min(samples, bytesPerLine));
            } else {
                const auto* s16 = reinterpret_cast<const quint16*>(s);
                // Samples are 16-bit words in the machine's byte order, and the upper eight bits
                // are kept: 0x1234 becomes 0x12. The second condition stops before a sample that
                // would reach past the line.
                for (int x = 0; x < samples && 2 * x + 1 < bytesPerLine; ++x)
                    dst[x] = uchar(s16[x] >> 8);
            }
        }
    } else {
        return {};
    }
    // QImage stores dots per metre: 300 dpi / 0.0254 rounds to 11811. A resolution of 0 means
    // unknown and leaves the image's default.
    if (xdpi > 0)
        image.setDotsPerMeterX(int(std::lround(xdpi / 0.0254)));
    if (ydpi > 0)
        image.setDotsPerMeterY(int(std::lround(ydpi / 0.0254)));
    return image;
}

} // namespace scan
