#pragma once
// Storing one imported document: its file (and original copy) into the data folder and its
// Images and Info rows, so that it is either stored whole or not at all.
//
//   1. the number must be free in Images (a stored document is never overwritten);
//   2. the file goes in through img::replaceDocument (a temporary sibling, checked, renamed), the
//      original copy the same way when there is one (a failed original copy is passed over). A
//      file already under one of the names has no row (the number is free): it is a leftover of a
//      writer killed between its files and its rows, or of a delete killed between its rows and
//      its files, and it is replaced;
//   3. the rows go in one transaction; when that fails, the files just put in are taken out again.
//
// The files go in before the rows, so a crash leaves at most files without rows, never rows
// without their file; the next import of the document replaces those files.

#include "database/import_group.h"
#include "database/records.h"
#include "platform/sys/safe_file.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace importstore {

struct Files {
    QString source;            // native path of the file to import
    QString sourceOriginal;    // its "OR" copy (need not exist)
    QString target;            // native path of the stored document
    QString targetOriginal;    // of its "OR" copy
    QString sourceShown;       // the two paths as the boxes show them
    QString targetShown;
};

enum class Outcome {
    Stored,
    Taken,        // the number or a stored file name is in use: nothing done
    CopyFailed,   // the document could not be put in place: nothing stored
    RowsFailed,   // the rows could not be written: nothing stored
    Missing,      // Group::store when asked to tell it: there is no file to import (nothing done)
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

// Documents stored many at a time, for long runs: each document's file is copied and checked and
// its rows written as StoreDocument does, but the copies wait (sys::SyncBatch) and the rows stay
// in one open transaction (mdlDataAccess::ImportGroup) until finish(), which puts every waiting
// file on disk and in place and only then commits the rows. A crash before finish() leaves none
// of the group's files or rows (at most hidden copies nobody holds, which the next writer of the
// folder removes); one during finish(), between the files and the commit, leaves some or all of
// the group's files without their rows, which the next import of those documents replaces; after
// the commit, the group is stored whole.
//
// With `tellMissing`, a document whose file to import does not exist comes back Missing, whatever
// else would keep it out, with nothing done for it and the group left as it was (the caller that
// would look for the file before each store leaves that to the store: the read of the file for
// its copy tells, and the file is looked for on its own only on the way to another outcome).
// A document that does not store in the group (a number or file name in use, a copy or a row that
// fails) takes nothing of the group with it: finish() stores the documents before it (one at a
// time when a row failed, as the group's rows were undone with it), then the document goes
// through StoreDocument, so its outcome and reason are the ones StoreDocument gives.
// The run calls finish() before any box of its own and at its end; store() calls it first when the
// group is full (mostDocuments(), or kMilliseconds since it began).
class Group {
public:
    // Each group costs one flush of the file system and one commit; a crash takes back at most
    // the group in hand.
    static constexpr int kDocuments = 2000;
    static constexpr int kMilliseconds = 1250;
    // kDocuments, or fewer where the process may hold fewer files open: each waiting copy is an
    // open file until the flush.
    static int mostDocuments();

    struct Done {
        Files files;
        mdlDataAccess::ImageRec image;
        Result result;
    };

    Group();
    ~Group();   // finish()
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    Result store(const Files& files, const mdlDataAccess::ImageRec& image, const QList<mdlDataAccess::InfoRec>& entries,
                 bool tellMissing = false);
    // The image numbers the documents to come will be stored under, in their order, so that they
    // are looked up many at a time (see mdlDataAccess::ImportGroup::numberTaken).
    void expect(QList<qint32> imageNumbers) { m_rows.expect(std::move(imageNumbers)); }
    // Stores the waiting documents. When the group cannot be put on disk or committed, its files
    // are taken out and each of its documents goes through StoreDocument instead; the ones that
    // then do not store are kept for takeChanged().
    void finish();
    // The documents that store() reported Stored and that in the end did not store, in order
    // (after a finish(), also the one store() calls); the run counts and reports them then.
    std::vector<Done> takeChanged();

    // Called in finish() once the group's files are in place, before its rows are committed
    // (tests end the process there).
    static std::function<void()>& commitHook();

private:
    struct Waiting {
        Files files;
        mdlDataAccess::ImageRec image;
        QList<mdlDataAccess::InfoRec> entries;
    };
    mdlDataAccess::ImportGroup m_rows;
    sys::SyncBatch m_files;
    std::vector<Waiting> m_waiting;
    std::vector<Done> m_changed;
    QElapsedTimer m_age;
};

} // namespace importstore
