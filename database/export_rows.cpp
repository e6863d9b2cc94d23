#include "database/export_rows.h"
#include "database/connection.h"
#include "database/listing.h"
#include "database/sql.h"
#include "common/text_routines.h"

#include <QSet>
#include <algorithm>

namespace mdlDataAccess {

std::map<qint32, ExportDocument> ReadExportDocuments(const QList<qint32>& images)
{
    std::map<qint32, ExportDocument> documents;
    if (images.isEmpty())
        return documents;
    DbProcedure p("ReadExportDocuments");
    p.run([&] {
        const auto [low, high] = std::minmax_element(images.begin(), images.end());
        const QSet<qint32> wanted(images.begin(), images.end());
        OpenConnection();
        {
            QSqlQuery q = RunQuery("SELECT [Image #], [Path], [Volume ID], [Entry Date], [Size], [Type] FROM [Images] "
                                   "WHERE [Image #] >= ? AND [Image #] <= ?",
                                   {*low, *high});
            detail::ListedDates dates;
            while (q.next()) {
                const qint32 number = IntOf(q.value(0));
                if (!wanted.contains(number))
                    continue;
                ImageRec& r = documents[number].image;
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
                               {*low, *high});
        detail::ListedDates dates;
        while (q.next()) {
            const auto d = documents.find(IntOf(q.value(6)));
            if (d == documents.end())
                continue;
            InfoRec e;
            e.Heat = TextOf(q.value(0));
            e.Part = TextOf(q.value(1));
            e.PO = TextOf(q.value(2));
            e.Vend = TextOf(q.value(3));
            e.Mfg = TextOf(q.value(4));
            e.EntryDate = dates.read(q.value(5));
            e.ImageNo = d->first;
            e.Path = d->second.image.Path;
            d->second.entries.append(std::move(e));
        }
    });
    CloseConnection();
    return documents;
}

} // namespace mdlDataAccess
