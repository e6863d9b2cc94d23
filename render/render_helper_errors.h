#pragma once
// What the renderer and its decoders report while the drawing helper draws a page
// (render_helper_errors.cpp): poppler's own error callback, and the JPEG decoder's complaints,
// which poppler never passes on (it ends a JPEG it cannot decode without a word, and lets the
// decoder's warnings of corrupt data go to standard error). Internal to quorva-render.

#include <string>
#include <string_view>

namespace img::detail {

// Notes an error the renderer reported while a page is drawn.
void notePageError(std::string_view text);

// Begins noting the errors reported while a page is drawn; ends it and gives the first, empty
// when there was none.
void beginPageErrors();
std::string endPageErrors();

} // namespace img::detail
