#pragma once
// The drawing helper's TIFF side (render_helper_tiff.cpp): the one place where the programs' TIFF
// files are read (opened, counted, their tags and stored G4 strips handed over, their pages
// decoded), under the helper's limits. It needs neither Qt nor the PDF side: a helper that reads
// only TIFF files loads libtiff and the C and C++ libraries. Internal to quorva-render.

#include "platform/image/render_protocol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace img::detail {

class TiffDocument;
struct TiffDocumentEnd {
    void operator()(TiffDocument* document) const;
};
using TiffDocumentHandle = std::unique_ptr<TiffDocument, TiffDocumentEnd>;

// The document the helper was given (/proc/self/fd/N) when its first bytes are those of a TIFF
// file (nothing else of it read yet); nullptr for any other file.
TiffDocumentHandle tiffDocumentAt(const char* path);

// The memory a decoded page goes in: the page block, mapped for at least `bytes`; nullptr when it
// cannot be.
using PageBlock = unsigned char* (*)(std::int64_t bytes);

// The answer to a request about the document: the reply's kind and fields, and its text. A page
// decoded ('I') is in the page block, its rows as the reply says.
struct TiffAnswer {
    RenderReply reply;
    std::string text;
};
TiffAnswer answerTiff(TiffDocument& document, const RenderRequest& request, PageBlock block);

// Whether this thread is the one that decodes a document's next page ahead while the page before
// it is handed over (its memory that cannot be had is a page it does not decode ahead, not the
// answer to a request).
bool onReadAheadThread();

} // namespace img::detail
