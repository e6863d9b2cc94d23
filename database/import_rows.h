#pragma once
// The rows of one imported document: its Images row and its Info rows go in together or not at
// all, and the number is looked at before anything is copied for it.

#include "database/records.h"

#include <QList>
#include <QVariantList>
#include <QtGlobal>
#include <optional>

namespace mdlDataAccess {

namespace detail {
// The statements (in the system's form) and the values of the rows AddImportedDocument writes.
extern const char* const kImportedImageSql;
extern const char* const kImportedInfoSql;
QVariantList ImportedImageValues(const ImageRec& image);
QList<QVariantList> ImportedInfoValues(const QList<InfoRec>& entries, qint32 imageNumber);
} // namespace detail

// Whether an Images row has the number. nullopt after the database box when it cannot be read.
// The connection is closed afterwards unless `keepOpen`.
std::optional<bool> ImageNumberTaken(qint32 imageNumber, bool keepOpen);

// Inserts `image` and one Info row for each of `entries` (each as it stands, no list splitting;
// P/O, vendor and manufacturer through NullToBlank, the five texts cut to their column sizes) in
// one transaction, every row under image.ImageNo. With `retryOnLock` a lock error asks
// Retry/Cancel and Retry writes the whole document again; any failure leaves no row and its
// number and text in errNumber/errDescription (no box). Without, a failure shows the database
// box. True when all rows were written. The connection is closed afterwards unless `keepOpen`.
// `imageWritten`, when given, tells after a failure whether it came at an Info row (the Images
// row had gone in before the transaction was undone).
bool AddImportedDocument(const ImageRec& image, const QList<InfoRec>& entries, bool retryOnLock, bool keepOpen,
                         qint32& errNumber, QString& errDescription, bool* imageWritten = nullptr);

} // namespace mdlDataAccess
