#pragma once
// The engine's own writer of document PDFs: one page per bi-level image, the G4 data of each
// page passed through as a CCITTFaxDecode stream, and the document information near the start of
// the file with the Keywords entry in its byte form (see pdf_text.h). Internal.

#include "platform/image/tiff_io.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace img::detail {

struct PdfInfo {
    std::optional<QByteArray> keywords;   // file bytes (Windows-1252), not yet escaped
    std::optional<QByteArray> producer;
};

// A document PDF produced in order, a piece at a time: begin() gives the bytes before the first
// page, page() those of each page's contents and image, end() the page objects, the
// cross-reference table and trailer. The pages must be
// as many as begin() was told.
class PdfBuilder {
public:
    // Each appends its bytes to `out`, which the caller empties as it writes them.
    void begin(int pages, const PdfInfo& info, QByteArray& out);
    void page(const G4Page& page, QByteArray& out);
    void end(QByteArray& out);

private:
    void open(QByteArray& out, qsizetype from, int object);
    QList<qint64> m_offsets;
    QList<QByteArray> m_pageBodies;   // the page objects, written at the end
    qint64 m_written = 0;
    int m_pages = 0, m_added = 0;
};

// The bodies (between "N 0 obj" and "endobj") of the three objects that make one page: the page
// itself under the page tree `parentRef` ("3 0 R"), its contents, and its image, whose body is
// `imageHead`, then the page's G4 data, then "\nendstream".
struct PageBodies {
    QByteArray page, contents, imageHead;
};
PageBodies pageBodies(const G4Page& page, int contentObject, int imageObject, const QByteArray& parentRef);

} // namespace img::detail
