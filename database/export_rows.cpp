#include "database/export_rows.h"
#include "database/recovery/left_deletes.h"
#include "database/connection.h"
#include "database/listing.h"
#include "database/sql.h"
#include "common/run_error.h"
#include "common/site_folders.h"
#include "common/text_routines.h"
#include "platform/sqlite/sqlite_driver.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace mdlDataAccess {

namespace {

// Hundreds of thousands of values are read here only to be written out again: a column that holds
// text is taken as the bytes the file keeps (sqlite::ColumnTexts), without a Qt value made of each;
// every other value (a Null, a number, the other engine's) is read as the rest of the system reads it.

// The entry date of column `field`, or an invalid date with the value's text kept in `unread`
// (the first one only) when it is no date or none.
template <typename Read>
QDateTime readDate(const sqlite::ColumnTexts& texts, QSqlQuery& q, int field, std::optional<QString>& unread,
                   Read read)
{
    QDateTime date;
    try {
        date = read();
    } catch (const RunError& e) {
        if (e.number != rt::TypeMismatch)
            throw;
    }
    if (!date.isValid() && !unread) {
        const std::optional<QByteArrayView> text = texts.text(field);
        unread = text ? QString::fromUtf8(text->data(), text->size())
                      : q.value(field).isNull() ? QString() : TextOf(q.value(field));
    }
    return date;
}

void appendText(const sqlite::ColumnTexts& texts, QSqlQuery& q, int field, QByteArray& out)
{
    if (const std::optional<QByteArrayView> text = texts.text(field))
        out.append(text->data(), text->size());
    else
        out.append(TextOf(q.value(field)).toUtf8());
}

} // namespace

std::array<QByteArrayView, 5> ExportDocument::textsOf(const ExportEntry& entry) const
{
    std::array<QByteArrayView, 5> out;
    qsizetype at = entry.at;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = QByteArrayView(texts.constData() + at, entry.sizes[i]);
        at += entry.sizes[i];
    }
    return out;
}

QList<ExportDocument> ReadExportDocuments(std::span<const qint32> images)
{
    QList<ExportDocument> documents;
    if (images.empty())
        return documents;
    DbProcedure p("ReadExportDocuments");
    p.run([&] {
        // Both statements give their rows in ascending number, and the numbers asked for are
        // walked beside them.
        std::vector<qint32> wanted(images.begin(), images.end());
        if (!std::is_sorted(wanted.begin(), wanted.end()))
            std::sort(wanted.begin(), wanted.end());
        const qint32 low = wanted.front(), high = wanted.back();
        // Found as every reader finds a document: what a delete killed halfway left is settled first.
        const std::vector<qint32> busy = mdlCommon::SettleDocuments(wanted);
        documents.reserve(qsizetype(wanted.size()));
        // The entry dates of the Images rows as their texts (none for a value that is not text):
        // an entry made with its document has the same, and is given the date already made of it.
        QByteArray imageDates;
        std::vector<std::pair<qsizetype, qsizetype>> imageDate;   // where in imageDates; size -1 for none
        imageDate.reserve(wanted.size());
        OpenConnection();
        {
            QSqlQuery q = RunQuery("SELECT [Image #], [Path], [Volume ID], [Entry Date], [Size], [Type] FROM [Images] "
                                   "WHERE [Image #] >= ? AND [Image #] <= ? ORDER BY [Image #]",
                                   {low, high});
            const sqlite::ColumnTexts texts(q);
            detail::ListedDates dates;
            detail::RepeatedColumn path, volume, size, type;
            auto next = wanted.cbegin();
            while (q.next()) {
                const qint32 number = IntOf(q.value(0));
                next = std::lower_bound(next, wanted.cend(), number);
                if (next == wanted.cend())
                    break;
                if (*next != number)
                    continue;
                ExportDocument& document = documents.emplace_back();
                document.beingDeleted = std::binary_search(busy.begin(), busy.end(), number);
                ImageRec& r = document.image;
                r.ImageNo = number;
                r.Path = path.value(texts, q, 1, TextOf);
                r.VolumeID = volume.value(texts, q, 2, mdlCommon::NullToBlank);
                if (const std::optional<QByteArrayView> date = texts.text(3)) {
                    r.EntryDate = readDate(texts, q, 3, document.unreadDate, [&] { return dates.read(*date); });
                    imageDate.emplace_back(imageDates.size(), date->size());
                    imageDates.append(date->data(), date->size());
                } else {
                    r.EntryDate = readDate(texts, q, 3, document.unreadDate, [&] { return dates.read(q.value(3)); });
                    imageDate.emplace_back(0, -1);
                }
                r.Size = size.value(texts, q, 4, mdlCommon::NullToBlank);
                r.Type = type.value(texts, q, 5, mdlCommon::NullToBlank);
            }
        }
        // The entries come in the order of the image number's index, and each document's are put
        // newest first here: a sort by the date in the statement costs the engine more than
        // reading them.
        QSqlQuery q = RunQuery("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #] "
                               "FROM [Info] WHERE [Image #] >= ? AND [Image #] <= ? ORDER BY [Image #]",
                               {low, high});
        const sqlite::ColumnTexts texts(q);
        detail::ListedDates dates;
        auto d = documents.begin();
        while (q.next() && d != documents.end()) {
            const qint32 number = IntOf(q.value(6));
            while (d != documents.end() && d->image.ImageNo < number)
                ++d;
            if (d == documents.end() || d->image.ImageNo != number)
                continue;
            if (d->entries.isEmpty()) {
                d->entries.reserve(4);   // most documents have a few entries: one allocation each
                d->texts.reserve(256);
            }
            ExportEntry& e = d->entries.emplace_back();
            e.at = d->texts.size();
            for (int field = 0; field < 5; ++field) {
                const qsizetype before = d->texts.size();
                appendText(texts, q, field, d->texts);
                e.sizes[size_t(field)] = int(d->texts.size() - before);
            }
            const auto [at, size] = imageDate[size_t(d - documents.begin())];
            const std::optional<QByteArrayView> date = texts.text(5);
            if (date && size >= 0 && *date == QByteArrayView(imageDates.constData() + at, size))
                e.EntryDate = d->image.EntryDate;
            else
                e.EntryDate = readDate(texts, q, 5, d->unreadDate,
                                       [&] { return date ? dates.read(*date) : dates.read(q.value(5)); });
        }
        // Newest first; entries without a date last, and entries of one date in the order read.
        const auto newer = [](const ExportEntry& a, const ExportEntry& b) {
            return a.EntryDate.isValid() && (!b.EntryDate.isValid() || a.EntryDate > b.EntryDate);
        };
        for (ExportDocument& document : documents)
            if (!std::is_sorted(document.entries.cbegin(), document.entries.cend(), newer))
                std::stable_sort(document.entries.begin(), document.entries.end(), newer);
    });
    CloseConnection();
    // Whether each row's folder is the site's, once for each folder text, with the connection closed.
    QHash<QString, bool> siteFolder;
    for (ExportDocument& document : documents) {
        auto known = siteFolder.constFind(document.image.Path);
        if (known == siteFolder.cend())
            known = siteFolder.insert(document.image.Path, mdlCommon::IsSiteFolder(document.image.Path));
        document.foreignFolder = !*known;
    }
    return documents;
}

} // namespace mdlDataAccess
