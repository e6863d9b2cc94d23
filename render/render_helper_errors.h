#pragma once
// What the renderer and its decoders report while the drawing helper draws a page
// (render_helper_errors.cpp): poppler's own error callback, and the JPEG decoder's complaints,
// which poppler never passes on (it ends a JPEG it cannot decode without a word, and lets the
// decoder's warnings of corrupt data go to standard error). Internal to quorva-render.

#include <string>

namespace img::detail {

// Puts the helper's error callback in poppler's place again (loading a document through either of
// poppler's interfaces sets the interface's own).
void listenToRenderer();

// Begins noting the errors reported while a page is drawn; ends it and gives the first, empty
// when there was none.
void beginPageErrors();
std::string endPageErrors();

} // namespace img::detail
