#pragma once
// Storing one imported document: its file (and original copy) into the data folder and its
// Images and Info rows, so that it is either stored whole or not at all, and so that nothing
// under a number's names is written or removed unless the database has given the number to it.
//
//   1. the rows go in first, in a transaction left open (mdlDataAccess::ImportGroup): the
//      uncommitted Images row claims the number. A number on file (or one another workstation
//      is storing and then commits) fails there as a duplicate, and nothing else is done;
//   2. only then the file goes in through img::replaceDocument (a temporary sibling, checked,
//      renamed), the original copy the same way when there is one (a failed original copy is
//      passed over). A file already under one of the names belongs to no row and to no other
//      writer (the claim says so): it is a leftover of a writer killed between its files and its
//      rows, or of a delete killed between its rows and its files, and it is replaced;
//   3. the commit. When it fails, the claim has gone with the transaction and the files put in
//      stay, as a process killed there would leave them: files without rows, which the next
//      import of the document replaces. Nothing is ever removed that another writer may own.
//
// A crash therefore leaves at most files without rows, never rows without their file.
//
// A database that cannot be reached or written any more (a server stopped, a file that takes no
// writes) is told once in the database box, and everything after it fails as DatabaseFailed
// without asking the database again: the run stops there.

#include "database/import_group.h"
#include "database/records.h"
#include "platform/door/safe_file.h"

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
    Taken,            // the number or a stored file name is in use: nothing done
    CopyFailed,       // the document could not be put in place: nothing stored
    RowsFailed,       // the rows could not be written: nothing stored
    Missing,          // Group::store when asked to tell it: there is no file to import (nothing done)
    DatabaseFailed,   // the database is gone: nothing stored, its box has been shown; the run stops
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
// A lock not granted asks Retry/Cancel (the database layer's rule). The database connection is
// left open for the next document; the run closes it at its end.
Result StoreDocument(const Files& files, const mdlDataAccess::ImageRec& image,
                     const QList<mdlDataAccess::InfoRec>& entries);

// Documents stored many at a time, for long runs: each document's file is copied and checked and
// its rows written as StoreDocument does, but the copies wait (sys::SyncBatch) and the rows stay
// in one open transaction (mdlDataAccess::ImportGroup), claiming their numbers, until finish(),
// which has the rows checked, puts every waiting file on disk and in place (only new files: a
// file under a name that appeared meanwhile stays as it is) and only then commits the rows. A
// crash before finish() leaves none of the group's files or rows (at most hidden copies nobody
// holds, which the next writer of the folder removes); one during finish(), between the files and
// the commit, leaves some or all of the group's files without their rows, which the next import of
// those documents replaces; after the commit, the group is stored whole. A document whose target
// file is there already goes the one-document way.
//
// With `tellMissing`, a document whose file to import does not exist comes back Missing, whatever
// else would keep it out, with nothing done for it and the group left as it was (the caller that
// would look for the file before each store leaves that to the store: the read of the file for
// its copy tells, and the file is looked for on its own only on the way to another outcome).
// A document that does not store in the group (a number or file name in use, a copy or a row that
// fails) takes nothing of the group with it: finish() stores the documents before it (one at a
// time when a row failed, as the group's rows were undone with it), then the document goes
// through StoreDocument, so its outcome and reason are the ones StoreDocument gives. When the
// database is gone, nothing is tried one at a time: the group's documents are given back as
// DatabaseFailed (takeChanged) after one box, and so is every later document.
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
    // Stores the waiting documents. When the group's rows are refused or its files cannot be put
    // on disk, its files are taken out (while its rows still claim their numbers) and each of its
    // documents goes through StoreDocument instead; when the commit fails, its files stay (see
    // above) and the documents go through StoreDocument too, unless the database is gone. The
    // ones that then do not store are kept for takeChanged().
    void finish();
    // The documents that store() reported Stored and that in the end did not store, in order
    // (after a finish(), also the one store() calls); the run counts and reports them then.
    std::vector<Done> takeChanged();

    // Called in finish() once the group's files are in place, before its rows are committed
    // (tests end the process there, or hold it).
    static std::function<void()>& commitHook();

private:
    struct Waiting {
        Files files;
        mdlDataAccess::ImageRec image;
        QList<mdlDataAccess::InfoRec> entries;
    };
    // The database is gone: the group's rows and waiting copies are dropped, its documents given
    // back as DatabaseFailed, and the box shown once.
    Result lost(qint32 imageNumber, const QString& why);
    void giveBack(std::vector<Waiting>& documents, const Result& result);

    mdlDataAccess::ImportGroup m_rows;
    sys::SyncBatch m_files;
    std::vector<Waiting> m_waiting;
    std::vector<Done> m_changed;
    QElapsedTimer m_age;
    bool m_gone = false;   // the database is gone: nothing more is tried
};

} // namespace importstore
