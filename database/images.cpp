// Image rows and image-number allocation.

#include "database/images.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/text_routines.h"

#include <limits>
#include <optional>

namespace mdlDataAccess {

namespace {

const QVariant& notNull(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        throw RunError(rt::InvalidUseOfNull);
    return value;
}

qint32 following(qint32 n)
{
    if (n == std::numeric_limits<qint32>::max())
        throw RunError(rt::Overflow);
    return n + 1;
}

// The current document's names for the number in CurImageNum.
void nameCurrentDocument()
{
    g.CurImageName = mdlCommon::GetImageName(g.CurImageNum);
    g.CurImagePath = mdlCommon::GetPath(g.DataDir, g.CurImageName);
    g.CurTempPath = mdlCommon::GetPath(g.TempDir, g.CurImageName);
    QString folder = g.DataDir;
    mdlCommon::MapDrive(folder);
    g.CurImageDir = folder;
}


} // namespace

bool GetNextImage(bool keepOpen)
{
    bool result = false;
    DbProcedure p("GetNextImage");
    p.run([&] {
        p.step("Reading Options");
        OpenConnection();
        detail::WriteTransaction counter(detail::WriteTransaction::Counter);
        const OptionsRec before = dtvOptions;
        try {
            ReadOptions(true);
            g.CurImageNum = dtvOptions.NextName;

            p.step("Executing SQL Statement");
            std::optional<qint32> corrected;
            {
                QSqlQuery q = RunQuery("SELECT max([Image #]) FROM [Images]");
                p.step("Checking Next Image Number against database");
                if (q.next() && !q.value(0).isNull()) {
                    const qint32 highest = IntOf(q.value(0));
                    if (highest >= g.CurImageNum)
                        corrected = following(highest);
                }
                p.step("Closing Record Set");
            }
            // The counter is written under a savepoint: a write that fails is not reported and
            // the allocation goes on, as the checks against Images and the files still hold.
            auto writeCounter = [&] { counter.guarded([] { return UpdateOptions(true, false); }); };
            if (corrected) {
                p.step("Correcting Next Image Number");
                g.CurImageNum = *corrected;
                dtvOptions.NextName = *corrected;
                writeCounter();
            }
            while (true) {
                p.step("Incrementing Next Image Number");
                g.CurImageNum = dtvOptions.NextName;
                dtvOptions.NextName = following(g.CurImageNum);
                p.step("Updating Next Image Number");
                writeCounter();
                nameCurrentDocument();
                p.step("Checking Next Image Number against files");
                if (!mdlCommon::FileExists(g.CurImagePath))
                    break;
            }
            mdlCommon::KillFile(g.CurTempPath);
            counter.commit();
        } catch (...) {
            // Nothing was allocated: the counter in memory goes back with the database's.
            counter.rollback();
            dtvOptions.NextName = before.NextName;
            throw;
        }
        CloseConnectionUnless(keepOpen);
        result = true;
    });
    return result;
}

bool AddImage(bool retryOnLock, bool keepOpen)
{
    bool result = false;
    DbProcedure p("AddImage");
    p.run([&] {
        OpenConnection();
        const QString sql = "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type], "
                            "[Path Folded]) VALUES (?, ?, ?, ?, ?, ?, ?)";
        const QVariantList values{dtvImage.ImageNo,
                                  TextValue(dtvImage.Path),
                                  TextValue(mdlCommon::NullToBlank(dtvImage.VolumeID)),
                                  DateValue(dtvImage.EntryDate),
                                  TextValue(mdlCommon::NullToBlank(dtvImage.Size)),
                                  TextValue(mdlCommon::NullToBlank(dtvImage.Type)),
                                  TextValue(SearchFold(dtvImage.Path))};
        result = RunInsert(sql, values, retryOnLock, keepOpen, dtvImage.ErrNumber, dtvImage.ErrDescription);
    });
    return result;
}

bool UpdateImage(qint32 imageNumber, bool keepOpen)
{
    bool result = false;
    DbProcedure p("UpdateImage", {imageNumber});
    p.run([&] {
        OpenConnection();
        result = RunSilently([&] {
            RunChange("UPDATE [Images] SET [Path] = ?, [Volume ID] = ?, [Entry Date] = ?, [Size] = ?, [Type] = ?, "
                      "[Path Folded] = ? WHERE [Image #] = ?",
                      {TextValue(dtvImage.Path), TextValue(mdlCommon::NullToBlank(dtvImage.VolumeID)),
                       DateValue(dtvImage.EntryDate), TextValue(mdlCommon::NullToBlank(dtvImage.Size)),
                       TextValue(mdlCommon::NullToBlank(dtvImage.Type)), TextValue(SearchFold(dtvImage.Path)),
                       imageNumber});
        }, keepOpen);
    });
    return result;
}

bool DeleteImage(qint32 imageNumber, bool keepOpen)
{
    bool result = false;
    DbProcedure p("DeleteImage", {imageNumber});
    p.run([&] {
        OpenConnection();
        result = RunSilently([&] { RunChange("DELETE FROM [Images] WHERE [Image #] = ?", {imageNumber}); }, keepOpen);
    });
    return result;
}

bool DeleteImageAll(qint32 imageNumber, bool keepOpen)
{
    bool result = false;
    DbProcedure p("DeleteImageAll", {imageNumber});
    p.run([&] {
        OpenConnection();
        result = RunSilently([&] {
            detail::WriteTransaction both;
            both.change("DELETE FROM [Images] WHERE [Image #] = ?", {imageNumber});
            both.change("DELETE FROM [Info] WHERE [Image #] = ?", {imageNumber});
            both.commit();
        }, keepOpen);
    });
    return result;
}

bool ReadImage(qint32 imageNumber, bool keepOpen)
{
    bool result = false;
    DbProcedure p("ReadImage", {imageNumber});
    p.run([&] {
        OpenConnection();
        QSqlQuery q = RunQuery("SELECT * FROM [Images] WHERE [Image #] = ?", {imageNumber});
        if (q.next()) {
            dtvImage.EntryDate = DateOf(notNull(q.value("Entry Date")));
            dtvImage.ImageNo = IntOf(notNull(q.value("Image #")));
            dtvImage.Path = TextOf(notNull(q.value("Path")));
            dtvImage.Size = TextOf(notNull(q.value("Size")));
            dtvImage.Type = TextOf(notNull(q.value("Type")));
            dtvImage.VolumeID = mdlCommon::NullToBlank(q.value("Volume ID"));
            result = true;
        }
        q = QSqlQuery();
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

} // namespace mdlDataAccess
