#pragma once
// The data of a PDF page's images, checked before the renderer draws them: the renderer reads an
// image whose data ends early as if the rest were there (it fills the rows it lacks) and says
// nothing, so an image cut short would be drawn as a page with part of it left white. Internal;
// only the drawing helper (quorva-render) uses it.

#include <string>

class QPDFObjectHandle;

namespace img::detail {

// Why the image XObject `image` cannot be drawn whole: its data, as decoded by the filters that
// can be undone here (none, Flate, LZW, run length, ASCII), is shorter than its rows take. Empty
// when it is whole, or when its filters or its colour space are left to the renderer (a JPEG's own
// decoder reports its damage as the page is drawn).
std::string shortImageData(QPDFObjectHandle& image);

} // namespace img::detail
