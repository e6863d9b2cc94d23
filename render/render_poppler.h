#pragma once
// The drawing helper's renderer (quorva-render-poppler.so, render_poppler.cpp): poppler's own
// classes and its libraries, no Qt, in a module of its own that the PDF side (render_pdf.cpp)
// loads from its own folder once it has read the first document with qpdf. It reads a file and draws its pages into the page block; what to ask of it, and when, is the
// PDF side's. Internal to quorva-render.

#include "platform/image/render_protocol.h"

#include <string>
#include <string_view>

namespace img::detail {

// A drawn page as it crosses: its size, and its rows in the page block in the form the program
// reads them in (QImage's, by the number of its format).
struct Crossed {
    int width = 0, height = 0, bytesPerLine = 0, format = 0;
};

struct PopplerSide {
    // The file at `path` as the renderer reads it, read whole before any page is drawn (what the
    // renderer says of the file as it reads it is not taken for what it says of a page); null
    // when it cannot be read, or only with a password. Its errors are noted from then on.
    void* (*load)(const char* path);
    void (*close)(void* document);
    int (*pages)(void* document);
    // The document information's keywords as UTF-8, empty when there are none.
    std::string (*keywords)(void* document);
    // The page at `index`; null when the renderer does not read it.
    void* (*page)(void* document, int index);
    void (*closePage)(void* page);
    // The page's crop box in points as it is shown: turned a quarter either way, its sides change places.
    void (*size)(void* page, double* wide, double* high);
    // The page drawn as `request` asks and put in the page block (drawPage in render_poppler.cpp);
    // false when it cannot be drawn, with `tooLarge` when it was drawn but is no page the program
    // takes, `noBlock` when the block cannot hold it.
    bool (*draw)(void* page, const RenderRequest& request, Crossed* out, bool* tooLarge, bool* noBlock);
};

} // namespace img::detail

// The module's one entry, given where the renderer's errors go (the helper's note of a page's errors).
extern "C" const img::detail::PopplerSide* quorva_render_poppler(void (*noteError)(std::string_view text));
