#pragma once
// The drawing helper's TIFF side (render_helper_tiff.cpp): the one place where the programs' TIFF
// files are read (opened, counted, their tags and stored G4 strips handed over, their pages
// decoded), under the helper's limits. Internal to quorva-render.

#include "platform/image/render_protocol.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace img::detail {

class TiffDocument;
struct TiffDocumentEnd {
    void operator()(TiffDocument* document) const;
};
using TiffDocumentHandle = std::unique_ptr<TiffDocument, TiffDocumentEnd>;

// The document the helper was given (/proc/self/fd/N) when its first bytes are those of a TIFF
// file (nothing else of it read yet); nullptr for any other file.
TiffDocumentHandle tiffDocumentAt(const QString& path);

// The answer to a request about the document: the reply's kind and fields, its text, and for a
// page decoded ('I') the page, which the caller puts in the page block.
struct TiffAnswer {
    RenderReply reply;
    QByteArray text;
    QImage image;
};
TiffAnswer answerTiff(TiffDocument& document, const RenderRequest& request);

} // namespace img::detail
