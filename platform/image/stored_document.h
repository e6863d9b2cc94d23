#pragma once
// Whole document files as lists of G4 pages: read for an append or a copy (pages stored as G4
// are taken over without decoding them), and written through a temporary sibling that replaces
// the target only when it is complete. Internal.

#include "platform/image/tiff_io.h"

#include <QList>
#include <optional>

namespace img::detail {

struct StoredDocument {
    QList<TiffPageOut> pages;               // the pages in order; tags as a TIFF page held them
    std::optional<QByteArray> keywords;     // a PDF's Keywords and Producer, file bytes
    std::optional<QByteArray> producer;
};

// The pages of a TIFF or PDF file (by content), all of them or those listed (from 0, in the order
// given). Pages that are not stored as G4 are decoded (a PDF page rendered at `pdfDpi`), reduced
// to two colours and encoded.
std::optional<StoredDocument> readStoredDocument(const QString& path, int pdfDpi, const QList<int>& only, Status* status);

// A page decoded in memory, as it is stored: reduced to two colours when it has more.
std::optional<G4Page> storeForm(const QImage& page, double xdpi, double ydpi, Status* status);

// Writes the document as a TIFF or PDF file at `path`, replacing what was there only once the
// new file is complete. The index fields are carried across formats: a PDF's Keywords become the
// first page's tags 8761..8765 in a TIFF, and the first page's tags become a PDF's Keywords.
Status writeStoredDocument(const QString& path, FileKind kind, const StoredDocument& document);

// Replaces the file at `path` with `bytes` through a temporary sibling (mode kept).
Status replaceFileBytes(const QString& path, const QByteArray& bytes);

} // namespace img::detail
