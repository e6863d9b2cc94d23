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
                r.EntryDate = dates.read(q.value(3));
                r.Size = mdlCommon::NullToBlank(q.value(4));
                r.Type = mdlCommon::NullToBlank(q.value(5));
            }
        }
        QSqlQuery q = RunQuery("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #] "
                               "FROM [Info] WHERE [Image #] >= ? AND [Image #] <= ? "
                               "ORDER BY [Image #], [Entry Date] DESC",
                               {low, high});
        detail::ListedDates dates;
        auto d = documents.begin();
        while (q.next() && d != documents.end()) {
            const qint32 number = IntOf(q.value(6));
            while (d != documents.end() && d->image.ImageNo < number)
                ++d;
            if (d == documents.end() || d->image.ImageNo != number)
                continue;
            InfoRec& e = d->entries.emplace_back();
            e.Heat = TextOf(q.value(0));
            e.Part = TextOf(q.value(1));
            e.PO = TextOf(q.value(2));
            e.Vend = TextOf(q.value(3));
            e.Mfg = TextOf(q.value(4));
            e.EntryDate = dates.read(q.value(5));
            e.ImageNo = number;
            e.Path = d->image.Path;
        }
    });
    CloseConnection();
    return documents;
}

} // namespace mdlDataAccess
