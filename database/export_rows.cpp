#include "database/export_rows.h"
#include "database/connection.h"
#include "database/listing.h"
#include "database/sql.h"
#include "common/text_routines.h"

#include <algorithm>
#include <vector>

namespace mdlDataAccess {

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
        documents.reserve(qsizetype(wanted.size()));
        // The entry dates of the Images rows as read: an entry made with its document has the
        // same, and is given the date already made of it.
        QVariantList imageDates;
        imageDates.reserve(qsizetype(wanted.size()));
        OpenConnection();
        {
            QSqlQuery q = RunQuery("SELECT [Image #], [Path], [Volume ID], [Entry Date], [Size], [Type] FROM [Images] "
                                   "WHERE [Image #] >= ? AND [Image #] <= ? ORDER BY [Image #]",
                                   {low, high});
            detail::ListedDates dates;
            auto next = wanted.cbegin();
            while (q.next()) {
                const qint32 number = IntOf(q.value(0));
                next = std::lower_bound(next, wanted.cend(), number);
                if (next == wanted.cend())
                    break;
                if (*next != number)
                    continue;
                ImageRec& r = documents.emplace_back().image;
                r.ImageNo = number;
                r.Path = TextOf(q.value(1));
                r.VolumeID = mdlCommon::NullToBlank(q.value(2));
                const QVariant date = q.value(3);
                r.EntryDate = dates.read(date);
                imageDates << date;
                r.Size = mdlCommon::NullToBlank(q.value(4));
                r.Type = mdlCommon::NullToBlank(q.value(5));
            }
        }
        // The entries come in the order of the image number's index, and each document's are put
        // newest first here: a sort by the date in the statement costs the engine more than
        // reading them.
        QSqlQuery q = RunQuery("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #] "
                               "FROM [Info] WHERE [Image #] >= ? AND [Image #] <= ? ORDER BY [Image #]",
                               {low, high});
        detail::ListedDates dates;
        auto d = documents.begin();
        while (q.next() && d != documents.end()) {
            const qint32 number = IntOf(q.value(6));
            while (d != documents.end() && d->image.ImageNo < number)
                ++d;
            if (d == documents.end() || d->image.ImageNo != number)
                continue;
            if (d->entries.isEmpty())
                d->entries.reserve(4);   // most documents have a few entries: one allocation
            InfoRec& e = d->entries.emplace_back();
            e.Heat = TextOf(q.value(0));
            e.Part = TextOf(q.value(1));
            e.PO = TextOf(q.value(2));
            e.Vend = TextOf(q.value(3));
            e.Mfg = TextOf(q.value(4));
            const QVariant date = q.value(5);
            const QVariant& imageDate = imageDates[d - documents.begin()];
            const bool sameText = date.typeId() == QMetaType::QString && imageDate.typeId() == QMetaType::QString &&
                                  date.toString() == imageDate.toString();
            e.EntryDate = sameText ? d->image.EntryDate : dates.read(date);
            e.ImageNo = number;
            e.Path = d->image.Path;
        }
        // Newest first; entries without a date last, and entries of one date in the order read.
        const auto newer = [](const InfoRec& a, const InfoRec& b) {
            return a.EntryDate.isValid() && (!b.EntryDate.isValid() || a.EntryDate > b.EntryDate);
        };
        for (ExportDocument& document : documents)
            if (!std::is_sorted(document.entries.cbegin(), document.entries.cend(), newer))
                std::stable_sort(document.entries.begin(), document.entries.end(), newer);
    });
    CloseConnection();
    return documents;
}

} // namespace mdlDataAccess
