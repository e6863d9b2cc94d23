#pragma once
// The rows the export writes, read for many documents at once.

#include "database/records.h"

#include <QList>
#include <QtGlobal>
#include <span>

namespace mdlDataAccess {

struct ExportDocument {
    ImageRec image;           // the Images row (Volume ID, Size, Type as NullToBlank)
    QList<InfoRec> entries;   // every Info row of the document, newest entry date first (none last)
};

// The Images rows of `images` and all their Info rows, in two statements over the range of the
// numbers, in ascending image number. A number without an Images row is absent from the result.
// On failure the database box, and what was read before it. The connection is closed afterwards.
QList<ExportDocument> ReadExportDocuments(std::span<const qint32> images);

} // namespace mdlDataAccess
