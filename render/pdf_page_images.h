#pragma once
// The data of a PDF page's images, checked before the renderer draws them: the renderer reads an
// image whose data ends early as if the rest were there (it fills the rows it lacks) and says
// nothing, so an image cut short would be drawn as a page with part of it left white. Internal;
// only the drawing helper (quorva-render) uses it.

#include <cstdint>
#include <optional>
#include <string>

class QPDFObjectHandle;

namespace img::detail {

// Why the image XObject `image` cannot be drawn whole: its data, as decoded by the filters that
// can be undone here (none, Flate, LZW, run length, ASCII), is shorter than its rows take. Empty
// when it is whole, or when its filters or its colour space are left to the renderer (a JPEG's own
// decoder reports its damage as the page is drawn).
std::string shortImageData(QPDFObjectHandle& image);

// The bytes the data of an inline image coded by `filter` (one filter's name, as an inline
// image's dictionary gives it) decodes to; std::nullopt when that filter is left to the renderer.
std::optional<std::int64_t> decodedInlineBytes(const std::string& filter, const std::string& data);

} // namespace img::detail
