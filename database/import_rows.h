#pragma once
// The statements and values of an imported document's rows: its Images row and its Info rows
// (written by ImportGroup).

#include "database/records.h"

#include <QList>
#include <QVariantList>
#include <QtGlobal>

namespace mdlDataAccess {

namespace detail {
// The statements (in the system's form) and the values of the rows ImportGroup writes.
extern const char* const kImportedImageSql;
extern const char* const kImportedInfoSql;
QVariantList ImportedImageValues(const ImageRec& image);
QList<QVariantList> ImportedInfoValues(const QList<InfoRec>& entries, qint32 imageNumber);
} // namespace detail

} // namespace mdlDataAccess
