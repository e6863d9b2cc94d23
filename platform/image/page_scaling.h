#pragma once
// Making a page smaller for the screen. A bi-level page is reduced straight from its bits: each
// pixel of the result is the share of black in the part of the page it covers, as a grey level.
// This costs a fraction of a general smooth scaling, which first widens every bit to 32 bits.

#include <QImage>

namespace img {

// `page` scaled to exactly `size`. A bi-level page (Format_Mono or MonoLSB) made smaller in both
// directions comes back as Format_Grayscale8 by area averaging; any other case as QImage::scaled
// with smooth transformation would give it.
QImage scaledForScreen(const QImage& page, QSize size);

} // namespace img
