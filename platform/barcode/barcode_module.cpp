// The barcode module (quorva-zbar.so): the page's barcodes through ZBar.
#include "platform/barcode/barcode_module.h"

#include <zbar.h>

#include <QByteArray>
#include <algorithm>
#include <climits>
#include <vector>

namespace barcode::zbarModule {
namespace {

// readPage switches every symbology off and then these on, so a type missing here is not read.
constexpr zbar::zbar_symbol_type_t kLinear[] = {
    zbar::ZBAR_CODE128, zbar::ZBAR_CODE39, zbar::ZBAR_CODE93,   zbar::ZBAR_I25,   zbar::ZBAR_CODABAR,
    zbar::ZBAR_EAN13,   zbar::ZBAR_EAN8,   zbar::ZBAR_UPCA,     zbar::ZBAR_UPCE,  zbar::ZBAR_DATABAR,
    zbar::ZBAR_DATABAR_EXP,
};

// The box starts inside out, so the first point sets all four sides: points (10,40) and (90,60)
// give left 10, right 90, top 40, bottom 60. A symbol without points keeps top at INT_MAX and
// sorts last.
struct Found {
    QString text;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

} // namespace

QStringList readPage(const QImage& page)
{
    if (page.isNull())
        return {};
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    // ZBar takes tightly packed rows; a QImage's rows are padded to 4 bytes.
    QByteArray packed(qsizetype(w) * h, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        std::copy_n(grey.constScanLine(y), w, packed.data() + qsizetype(y) * w);

    zbar::ImageScanner scanner;
    // ZBAR_NONE addresses all symbologies at once, so this must precede the loop or it would undo
    // it.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    for (auto type : kLinear)
        scanner.set_config(type, zbar::ZBAR_CFG_ENABLE, 1);
    // Y800 is one grey byte per pixel. The image borrows the buffer, so packed must stay alive and
    // unchanged during the scan.
    zbar::Image image(unsigned(w), unsigned(h), "Y800", packed.constData(), unsigned(packed.size()));
    scanner.scan(image);

    std::vector<Found> found;
    for (auto sym = image.symbol_begin(); sym != image.symbol_end(); ++sym) {
        Found f;
        f.text = QString::fromUtf8(sym->get_data().c_str());
        for (int i = 0; i < sym->get_location_size(); ++i) {
            f.left = std::min(f.left, sym->get_location_x(i));
            f.right = std::max(f.right, sym->get_location_x(i));
            f.top = std::min(f.top, sym->get_location_y(i));
            f.bottom = std::max(f.bottom, sym->get_location_y(i));
        }
        found.push_back(f);
    }
    // The texts and boxes are already copied into found, so the image can let go of packed's
    // memory.
    image.set_data(nullptr, 0);

    // Top to bottom; barcodes whose vertical extents overlap form one line, read left to right.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    QStringList texts;
    for (size_t first = 0; first < found.size();) {
        size_t last = first + 1;
        int lineBottom = found[first].bottom;
        // The line's bottom grows as barcodes join: extents 10-50, 40-80 and 70-100 make one line
        // although the first and third do not overlap, and a barcode at 120 starts the next. This
        // relies on the sort by top.
        while (last < found.size() && found[last].top <= lineBottom) {
            lineBottom = std::max(lineBottom, found[last].bottom);
            ++last;
        }
        std::sort(found.begin() + first, found.begin() + last,
                  [](const Found& a, const Found& b) { return a.left < b.left; });
        for (size_t i = first; i < last; ++i)
            texts << found[i].text;
        first = last;
    }
    return texts;
}

} // namespace barcode::zbarModule

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    // Static, because the caller uses the pointer after the return. barcode::readPage casts the
    // module's entries to BarcodeModule, so both sides must agree on that struct.
    static const barcode::BarcodeModule entries{&barcode::zbarModule::readPage};
    return &entries;
}
