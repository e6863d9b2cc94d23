#pragma once
// Storing one imported document: its file (and original copy) into the data folder and its
// Images and Info rows, so that it is either stored whole or not at all.
//
//   1. the number must be free in Images and, when the file is copied, no file of the stored
//      names may lie in the data folder yet (an existing document is never overwritten);
//   2. the file goes in through img::replaceDocument (a temporary sibling, checked, renamed), the
//      original copy the same way when there is one (a failed original copy is passed over);
//   3. the rows go in one transaction; when that fails, the files just put in are taken out again.

#include "database/records.h"

#include <QList>
#include <QString>

namespace importstore {

struct Files {
    QString source;            // native path of the file to import
    QString sourceOriginal;    // its "OR" copy (need not exist)
    QString target;            // native path of the stored document
    QString targetOriginal;    // of its "OR" copy
};

enum class Outcome {
    Stored,
    Taken,        // the number or a stored file name is in use: nothing done
    CopyFailed,   // the document could not be put in place: nothing stored
    RowsFailed,   // the rows could not be written: nothing stored
};

struct Result {
    Outcome outcome = Outcome::Stored;
    QString reason;              // why, for the boxes
    bool failedOnInfo = false;   // RowsFailed at an Info row (the Images row went in first)
};

// True when the two native paths name the same file or folder (so nothing is to be copied).
bool SamePlace(const QString& a, const QString& b);

// Stores the document: `image` and `entries` (one Info row each, as they stand) under
// image.ImageNo. The file is copied unless `files.source` and `files.target` are the same file.
// The database connection is left open for the next document; the run closes it at its end.
Result StoreDocument(const Files& files, const mdlDataAccess::ImageRec& image,
                     const QList<mdlDataAccess::InfoRec>& entries);

} // namespace importstore
