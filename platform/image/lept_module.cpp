// The Leptonica module (quorva-lept.so): the page operations of lept_ops.h.
#include "platform/image/lept_module.h"
#include "platform/image/bilevel.h"

#include <leptonica/allheaders.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace img::detail::lept {
namespace {

// pixDestroy drops one reference and clears the pointer it is given, here only this call's copy.
// The pixels go with the last reference, so a clone and its source can each have a handle.
struct PixDestroy {
    void operator()(PIX* p) const noexcept { pixDestroy(&p); }
};
using PixHandle = std::unique_ptr<PIX, PixDestroy>;

// The severity applies to the whole process, so call_once sets it a single time even when pages
// come from several threads. Errors are still reported, warnings are not.
void quietLeptonica()
{
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_ERROR); });
}

// Copies rows between a QImage and a PIX of the same row layout (1 or 8 bpp). Leptonica keeps
// each 32-bit word in host order with the first pixel in the high byte, so on a little-endian
// machine the bytes of every word are swapped: done once over the whole PIX, not per pixel.
void copyRowsIntoPix(const QImage& src, PIX* pix)
{
    const int h = src.height();
    // Leptonica counts a row in 32-bit words: a grey page 10 pixels wide has 3 words, 12 bytes. A
    // QImage over foreign memory may have another stride; its rows are then copied one by one,
    // each cut to the shorter stride.
    const qsizetype pixRow = qsizetype(pixGetWpl(pix)) * 4;
    auto* dst = reinterpret_cast<uchar*>(pixGetData(pix));
    if (src.bytesPerLine() == pixRow)
        std::memcpy(dst, src.constBits(), size_t(pixRow) * size_t(h));
    else
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + y * pixRow, src.constScanLine(y), size_t(std::min(pixRow, src.bytesPerLine())));
    pixEndianByteSwap(pix);
}

// The swap is done in place, so the PIX is no usable Leptonica picture afterwards. An operation
// may return a clone of its input, which then changes too: callers must not read the input after
// fromPix.
void copyRowsFromPix(PIX* pix, QImage& dst)
{
    pixEndianByteSwap(pix);   // the PIX is ours and dropped afterwards
    const int h = dst.height();
    const qsizetype pixRow = qsizetype(pixGetWpl(pix)) * 4;
    const auto* src = reinterpret_cast<const uchar*>(pixGetData(pix));
    if (dst.bytesPerLine() == pixRow)
        std::memcpy(dst.bits(), src, size_t(pixRow) * size_t(h));
    else
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.scanLine(y), src + y * pixRow, size_t(std::min(pixRow, dst.bytesPerLine())));
}

// The page as the QImage format the engine works on for its kind.
QImage workingForm(const QImage& page)
{
    if (isBiLevel(page))
        return canonicalBiLevel(page);
    if (page.format() == QImage::Format_Grayscale8)
        return page;
    // Indexed pixels are table positions, not grey levels, so even an all-grey page is converted
    // before its bytes go into an 8 bpp PIX.
    if (page.format() == QImage::Format_Indexed8 && page.allGray())
        return page.convertToFormat(QImage::Format_Grayscale8);
    return page.convertToFormat(QImage::Format_RGB32);
}

PixHandle toPix(const QImage& page)
{
    quietLeptonica();
    const QImage src = workingForm(page);
    const int w = src.width(), h = src.height();
    if (src.isNull())
        return nullptr;
    const int depth = src.format() == QImage::Format_Mono ? 1 : src.format() == QImage::Format_Grayscale8 ? 8 : 32;
    PixHandle pix(pixCreateNoInit(w, h, depth));
    if (!pix)
        return nullptr;
    // Red goes into the highest byte: red 0x12, green 0x34 and blue 0x56 give 0x12345600. Shifts
    // work on the word's value, so no byte swap is needed here.
    if (depth == 32) {
        for (int y = 0; y < h; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            l_uint32* d = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
            for (int x = 0; x < w; ++x)
                d[x] = (l_uint32(qRed(s[x])) << 24) | (l_uint32(qGreen(s[x])) << 16) | (l_uint32(qBlue(s[x])) << 8);
        }
    } else {
        copyRowsIntoPix(src, pix.get());
        // The bits past the width hold whatever the source row had there; cleared, they cannot
        // pass for black pixels in operations that work on whole words.
        if (depth == 1)
            pixSetPadBits(pix.get(), 0);
    }
    return pix;
}

QImage fromPix(PIX* in, const QImage& like)
{
    if (!in)
        return {};
    PixHandle owned;
    PIX* pix = in;
    // With a colour map the pixels are table positions, so the map is resolved before the depth is
    // judged.
    if (pixGetColormap(pix)) {
        owned.reset(pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC));
        pix = owned.get();
    }
    if (pix && pixGetDepth(pix) != 1 && pixGetDepth(pix) != 8 && pixGetDepth(pix) != 32) {
        // pixConvertTo8 runs before reset frees the old PIX, which may be the one `pix` points to.
        owned.reset(pixConvertTo8(pix, 0));
        pix = owned.get();
    }
    if (!pix)
        return {};
    const int w = pixGetWidth(pix), h = pixGetHeight(pix), depth = pixGetDepth(pix);
    QImage out;
    if (depth == 1) {
        out = newBiLevel(w, h);
        if (!out.isNull())
            copyRowsFromPix(pix, out);
    } else if (depth == 8) {
        out = QImage(w, h, QImage::Format_Grayscale8);
        if (!out.isNull())
            copyRowsFromPix(pix, out);
    } else {
        out = QImage(w, h, QImage::Format_RGB32);
        if (!out.isNull())
            for (int y = 0; y < h; ++y) {
                const l_uint32* s = pixGetData(pix) + y * pixGetWpl(pix);
                auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = 0; x < w; ++x)
                    d[x] = qRgb(int(s[x] >> 24), int((s[x] >> 16) & 0xff), int((s[x] >> 8) & 0xff));
            }
    }
    if (!out.isNull()) {
        out.setDotsPerMeterX(like.dotsPerMeterX());
        out.setDotsPerMeterY(like.dotsPerMeterY());
    }
    return out;
}

} // namespace

QImage leptToBiLevel(const QImage& page)
{
    if (isBiLevel(page))
        return canonicalBiLevel(page);
    PixHandle grey = toPix(luminance(page));
    if (!grey)
        return {};
    // Levels 0 to 127 become set bits, which are black to Leptonica; 128 to 255 become white.
    PixHandle binary(pixThresholdToBinary(grey.get(), 128));
    return fromPix(binary.get(), page);
}

QImage leptRotateOrth(const QImage& page, int quartersClockwise)
{
    PixHandle pix = toPix(page);
    if (!pix)
        return {};
    PixHandle turned(pixRotateOrth(pix.get(), quartersClockwise));
    return fromPix(turned.get(), page);
}

QImage leptRotate(const QImage& page, double degreesClockwise, bool whiteFill)
{
    PixHandle pix = toPix(page);
    if (!pix)
        return {};
    const float radians = float(degreesClockwise * 3.14159265358979323846 / 180.0);
    // Passing the page's own width and height makes Leptonica enlarge the canvas to hold the
    // turned page; zeros would keep the size and cut the corners off. A turn of 2 degrees arrives
    // as about 0.0349 radians.
    PixHandle turned(pixRotate(pix.get(), radians, L_ROTATE_AREA_MAP, whiteFill ? L_BRING_IN_WHITE : L_BRING_IN_BLACK,
                               pixGetWidth(pix.get()), pixGetHeight(pix.get())));
    return fromPix(turned.get(), page);
}

QImage leptDeskew(const QImage& page, double* degreesFound)
{
    // Set first, so that each early return below leaves 0.
    if (degreesFound)
        *degreesFound = 0;
    PixHandle pix = toPix(page);
    if (!pix)
        return {};
    l_float32 angle = 0, confidence = 0;
    PixHandle straight(pixFindSkewAndDeskew(pix.get(), 0, &angle, &confidence));
    // Leptonica gives the angle by which the content lies turned counter-clockwise on screen
    // as positive; report it as the page's turn, clockwise positive.
    if (degreesFound && straight && confidence > 0)
        *degreesFound = -double(angle);
    return fromPix(straight.get(), page);
}

QImage leptScale(const QImage& page, int width, int height)
{
    PixHandle pix = toPix(page);
    if (!pix)
        return {};
    PixHandle scaled(pixScaleToSize(pix.get(), width, height));
    return fromPix(scaled.get(), page);
}

} // namespace img::detail::lept

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    using namespace img::detail::lept;
    // Static, because the caller keeps the pointer after the call. It travels as const void*, so
    // no compiler compares the two sides: the module and its user must be built with the same
    // LeptModule.
    static const img::detail::LeptModule entries{&leptToBiLevel, &leptRotateOrth, &leptRotate, &leptDeskew, &leptScale};
    return &entries;
}
