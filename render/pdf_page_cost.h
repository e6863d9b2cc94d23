#pragma once
// What drawing a PDF page asks for, counted from its content streams before the renderer draws
// any of it: the fast first refusal of a page that cannot be drawn within a page's limits. The
// streams are read as they are decoded, a piece at a time, never whole. Internal; only the
// drawing helper (quorva-render) uses it.

#include <string>

class QPDFPageObjectHelper;

namespace img::detail {

// Why the page must not be drawn; empty when it may be (or when its structure cannot be
// followed: the renderer then decides alone, within the limits a page is drawn under). With
// `damaged`, why an image the page draws cannot be drawn whole (shortImageData), empty when none.
std::string pageTooCostly(QPDFPageObjectHelper& page, std::string* damaged = nullptr);

} // namespace img::detail
