#pragma once
// The drawing helper's PDF side (quorva-render-pdf.so, render_pdf.cpp): qpdf and poppler, no Qt,
// loaded by the helper when it is first handed a file that is no TIFF file, from the helper's own
// folder, so that a helper that reads TIFF files never loads them. The helper lends it what it
// keeps for every request (its note of a failed allocation, its replies, its note of the errors met
// while a page is drawn). Internal to quorva-render.

#include "platform/image/render_protocol.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace img::detail {

struct PdfHost {
    std::atomic<bool>* allocationFailed;   // an allocation failed since it was last cleared
    // The reply, with its text, to the request being answered; false when the program is gone.
    bool (*reply)(RenderReply reply, const char* text, std::size_t bytes);
    // Begins noting the errors reported while a page is drawn; ends it and gives the first, empty
    // when there was none; notes one.
    void (*beginPageErrors)();
    std::string (*endPageErrors)();
    void (*noteError)(std::string_view text);
};

struct PdfSide {
    // The document at `path` (nothing of it read yet).
    void* (*open)(const char* path);
    // The request answered (with one reply through the host); false when the program is gone.
    bool (*answer)(void* document, const RenderRequest& request);
    // The document's files let go (closed), before the helper says the document is let go.
    void (*letGo)(void* document);
    // Everything held of the document let go.
    void (*close)(void* document);
};

} // namespace img::detail

// The module's one entry, given the host it serves.
extern "C" const img::detail::PdfSide* quorva_render_pdf(const img::detail::PdfHost* host);
