#pragma once
// Whether a stored document is whole: every page of it read as the jobs read it, through the
// drawing helper and under the limits a document is read under.

#include "platform/image/image_types.h"

#include <QString>

namespace img {

// Opens the TIFF or PDF file at `path` as the engine opens every document and decodes each of its
// pages in turn, one at a time (a page stored as G4 is decoded from its G4 data; any other page is
// drawn as the engine draws it by default). Success when the file opened and every page decoded
// without a complaint of its reader; otherwise the failure of the first thing that was wrong, its
// text naming the page where there is one (the caller names the document). Nothing of the pages is
// kept: the memory taken is that of one page. `failedPage`, when given, receives the page (from 0)
// that failed, or -1 when the file itself could not be opened (or on success).
Status checkDocument(const QString& path, int* failedPage = nullptr);

} // namespace img
