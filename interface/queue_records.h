#pragma once
// The records of the fax and e-mail queue and the check that each of their documents is still the
// one queued and whole.
//
// The stored queue keeps one item pair (path;pages) and one message string for each document, in
// [Interface] <kind>Files and <kind>Messages, and the number of documents of each record in
// <kind>Records ("2;1": a record of two documents, then one of one). A queue whose counts do not
// add up to its documents (stored before the counts were kept, or edited by hand) is one record.

#include <QList>
#include <QString>
#include <QStringList>

namespace iface {

// One record of a queue: its documents' item pairs and message strings.
struct QueuedRecord {
    QStringList items;      // path, pages, path, pages ...
    QStringList messages;   // one for each document
    QStringList files() const;
};

// The records of a stored queue (its files, messages and counts as stored).
QList<QueuedRecord> SplitRecords(const QString& files, const QString& messages, const QString& counts);

// A queue's texts again, as they are stored.
struct QueueTexts {
    QString files, messages, counts;
};
QueueTexts JoinRecords(const QList<QueuedRecord>& records);

// What the check of a queued document found.
struct DocumentCheck {
    enum Verdict { Whole, Busy, Refused } verdict = Whole;
    QString why;   // Busy or Refused: what is wrong, naming the image and its file
};

// Checks the documents of a record in their order and stops at the first that is not whole: its
// Images row must still be there and name the same file, the file must be on disk and every page
// of it read whole (img::checkDocument). A document being deleted is Busy: the delete may yet be
// rolled back. Uses the open database connection (opened as needed). Without `readWhole` the pages
// are not read (the caller's send reads them).
DocumentCheck CheckRecord(const QStringList& files, bool readWhole = true);

} // namespace iface
