/*
 * Turns the stored texts of a send queue into records and back, and checks a record's documents
 * against the database and the disk. SplitRecords and JoinRecords are a pair: what one writes the
 * other reads, with ';' between items and two items for each document. CheckRecord takes the paths
 * that QueuedRecord::files() picks out and hands each to checkDocument, which goes from the
 * cheapest test to the dearest: database row, file name, presence on disk, then the pages. No
 * state is kept between calls.
 */
#include "interface/queue_records.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/site_folders.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/recovery/left_deletes.h"
#include "database/records.h"
#include "platform/image/document_check.h"
#include "platform/sys/paths.h"

using namespace mdlCommon;

namespace iface {

QStringList QueuedRecord::files() const
{
    QStringList paths;
    // Paths sit at the even indexes and page texts at the odd ones, so {a, 1-2, b, 3} gives {a,
    // b}.
    for (qsizetype i = 0; i < items.size(); i += 2)
        paths << items[i];
    return paths;
}

QList<QueuedRecord> SplitRecords(const QString& files, const QString& messages, const QString& counts)
{
    if (files.isEmpty())
        return {};
    const QStringList items = files.split(';');
    const qsizetype documents = items.size() / 2;
    QStringList texts = messages.split(';');
    while (texts.size() < documents)
        texts << QString();
    // The counts are trusted only when they add up to the documents: otherwise the queue is one
    // record, which goes whole or not at all.
    QList<qsizetype> sizes;
    qsizetype total = 0;
    for (const QString& count : counts.split(';', Qt::SkipEmptyParts)) {
        bool number = false;
        const qsizetype n = count.toLongLong(&number);
        // Comparing with what is left, not adding first, keeps a huge stored count from
        // overflowing the total. With three documents "2;1" passes, while "2;2" fails at the
        // second count because only one document is left.
        if (!number || n < 1 || n > documents - total) {
            sizes.clear();
            total = 0;
            break;
        }
        sizes << n;
        total += n;
    }
    // This also catches counts that are absent or too low: "1" for three documents becomes one
    // record of three.
    if (total != documents)
        sizes = {documents};
    QList<QueuedRecord> records;
    qsizetype at = 0;
    for (const qsizetype n : sizes) {
        QueuedRecord r;
        r.items = items.mid(at * 2, n * 2);
        r.messages = texts.mid(at, n);
        records << r;
        at += n;
    }
    return records;
}

// Each record needs at least one item pair: a stored count of 0 makes SplitRecords drop all the
// counts and read the queue as one record.
QueueTexts JoinRecords(const QList<QueuedRecord>& records)
{
    QStringList items, messages, counts;
    for (const QueuedRecord& r : records) {
        items << r.items;
        messages << r.messages;
        counts << QString::number(r.items.size() / 2);
    }
    return {items.join(';'), messages.join(';'), counts.join(';')};
}

namespace {

QString named(qint32 image, const QString& file) { return "image " + QString::number(image) + ", " + file; }

DocumentCheck checkDocument(const QString& file, bool readWhole)
{
    const qint32 image = GetImageNumber(file);
    mdlDataAccess::ImageRec row;
    bool failed = false;
    const mdlDataAccess::ImageFound found = mdlDataAccess::FindImage(image, row, mdlDataAccess::ConnectionOpen(), &failed);
    if (failed)
        return {DocumentCheck::Busy, "The row of image " + QString::number(image) + " (" + file + ") could not be read"};
    switch (found) {
    case mdlDataAccess::ImageFound::BeingDeleted:
        return {DocumentCheck::Busy, BeingDeletedText(image) + " (" + file + ")"};
    case mdlDataAccess::ImageFound::ForeignFolder:
        return {DocumentCheck::Refused, ForeignFolderText(image, row.Path) + " (" + file + ")"};
    case mdlDataAccess::ImageFound::NoRow:
        return {DocumentCheck::Refused, "The document (" + named(image, file) + ") is no longer in the database"};
    case mdlDataAccess::ImageFound::Row:
        break;
    }
    // The row must still name the file that was queued: a document moved or converted since is
    // another file, which nobody checked for this record.
    QString folder = row.Path;
    const QString now = GetPath(MapDrive(folder), GetImageName(row.ImageNo, row.Type));
    // Paths that differ as text can still reach one file, so the disk is asked only when the texts
    // differ.
    if (now != file && !sys::sameFile(sys::nativePath(now), sys::nativePath(file)))
        return {DocumentCheck::Refused, "The row of the document (" + named(image, file) + ") names another file now: " + now};
    if (!FileExists(file))
        return {DocumentCheck::Refused, "Image file not on disk (" + named(image, file) + ")"};
    if (!readWhole)
        return {};
    if (const img::Status s = img::checkDocument(sys::nativePath(file)); !s) {
        QString reason = s.text;
        // The message already names the file, so its path is cut from the reason in both
        // spellings.
        reason.remove(": " + sys::nativePath(file)).remove(": " + file);
        return {DocumentCheck::Refused, "The document (" + named(image, file) + ") cannot be read whole: " + reason};
    }
    return {};
}

} // namespace

DocumentCheck CheckRecord(const QStringList& files, bool readWhole)
{
    for (const QString& file : files)
        if (DocumentCheck c = checkDocument(file, readWhole); c.verdict != DocumentCheck::Whole)
            return c;
    return {};
}

} // namespace iface
