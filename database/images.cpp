// Image rows and image-number allocation.

#include "database/images.h"
#include "database/connection.h"
#include "database/document_changes.h"
#include "database/recovery/left_deletes.h"
#include "database/options.h"
#include "database/records.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/numbers.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "common/text_routines.h"
#include "common/trace.h"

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

// The Options row and the highest stored number in one statement, as ReadOptions and the check
// against Images would read them. False when the statement fails on SQLite, where the two may
// still be read apart (PostgreSQL has abandoned the transaction by then: the failure is thrown).
bool readCounterAndHighest(QVariant& highest)
{
    QSqlQuery q;
    try {
        q = RunQuery("SELECT m.highest, o.found, o.[Version], o.[NextName] "
                     "FROM (SELECT max([Image #]) AS highest FROM [Images]) AS m "
                     "LEFT JOIN (SELECT 1 AS found, [Version], [NextName] FROM [Options]) AS o ON 1 = 1");
    } catch (const RunError&) {
        if (ConnectionEngine() == Engine::PostgreSQL)
            throw;
        return false;
    }
    dtvOptions.Version = "1.00.0000";
    dtvOptions.ErrNumber = 1;
    if (!q.next())
        return true;
    highest = q.value(0);
    if (q.value(1).isNull()) {   // no Options row: the server settings file has the number
        dtvOptions.NextName = mdlCommon::ToInt32(mdlCommon::GetIni(g.ServerIniFile, "Info", "NextName"));
        return true;
    }
    dtvOptions.Version = TextOf(q.value(2));
    dtvOptions.NextName = IntOf(q.value(3));
    dtvOptions.ErrNumber = 0;
    dtvOptions.ErrDescription = "";
    return true;
}

// The counter of row 1 advanced in one statement past itself and past the highest stored number,
// as the transaction below advances it; the number taken and the data version come back. Nothing
// when no row changed (no row 1, or no number left below 2^31): the long way then decides.
// PostgreSQL runs it as a transaction of its own (one round trip); SQLite in a transaction that
// reports a failed commit.
std::optional<qint32> advanceCounter()
{
    const bool postgres = ConnectionEngine() == Engine::PostgreSQL;
    const QString next = QString(postgres ? "greatest" : "max") +
                         "(coalesce(CAST([NextName] AS bigint), 0), "
                         "coalesce((SELECT CAST(max([Image #]) AS bigint) FROM [Images]), 0) + 1)";
    const QString sql = "UPDATE [Options] SET [NextName] = " + next + " + 1 WHERE [OptionsID] = 1 AND " + next +
                        " < 2147483647 RETURNING [NextName] - 1, [Version]";
    std::optional<detail::WriteTransaction> t;
    if (!postgres)
        t.emplace();
    std::optional<qint32> taken;
    QString version;
    {
        QSqlQuery q = RunQuery(sql);
        if (q.next()) {
            taken = IntOf(q.value(0));
            version = TextOf(q.value(1));
        }
    }
    if (t)
        t->commit();
    if (taken) {
        dtvOptions.Version = version;
        dtvOptions.ErrNumber = 0;
        dtvOptions.ErrDescription = "";
    }
    return taken;
}

// The usual allocation: one statement per number, numbers whose document file is there passed
// over. False, with nothing allocated, when the long way must decide (or after a failure other
// than a lock error, which goes to the box as it is).
bool takeNumberAtOnce(mdlCommon::Procedure& p)
{
    std::optional<qint32> taken;
    try {
        p.step("Executing SQL Statement");
        taken = advanceCounter();
        while (taken) {
            g.CurImageNum = *taken;
            nameCurrentDocument();
            p.step("Checking Next Image Number against files");
            if (!mdlCommon::FileExists(g.CurImagePath))
                break;
            taken = advanceCounter();
        }
    } catch (const RunError& e) {
        if (IsLockError(e.number))
            throw;
        return false;
    }
    if (!taken)
        return false;
    dtvOptions.NextName = *taken + 1;
    mdlCommon::KillFile(g.CurTempPath);
    return true;
}

} // namespace

// Usually one statement; the long way is one short transaction: the counter locked, one read, one
// write of the counter, the commit.
bool GetNextImage(bool keepOpen)
{
    bool result = false;
    DbProcedure p("GetNextImage");
    p.run([&] {
        p.step("Reading Options");
        OpenConnection();
        if (takeNumberAtOnce(p)) {
            CloseConnectionUnless(keepOpen);
            result = true;
            return;
        }
        detail::WriteTransaction counter(detail::WriteTransaction::Counter);
        const OptionsRec before = dtvOptions;
        try {
            QVariant highest;
            p.step("Executing SQL Statement");
            if (!readCounterAndHighest(highest)) {
                ReadOptions(true);
                QSqlQuery q = RunQuery("SELECT max([Image #]) FROM [Images]");
                highest = q.next() ? q.value(0) : QVariant();
            }
            g.CurImageNum = dtvOptions.NextName;
            p.step("Checking Next Image Number against database");
            if (!highest.isNull() && IntOf(highest) >= g.CurImageNum) {
                const qint32 corrected = following(IntOf(highest));
                p.step("Correcting Next Image Number");
                dtvOptions.NextName = corrected;
            }
            while (true) {
                p.step("Incrementing Next Image Number");
                g.CurImageNum = dtvOptions.NextName;
                dtvOptions.NextName = following(g.CurImageNum);
                nameCurrentDocument();
                p.step("Checking Next Image Number against files");
                if (!mdlCommon::FileExists(g.CurImagePath))
                    break;
            }
            // A counter that cannot be written is not reported and the allocation goes on: the
            // checks against Images and the files still hold. Nothing else is written in this
            // transaction, so on PostgreSQL, where the failure ends the transaction, the commit
            // then only lets the lock go.
            p.step("Updating Next Image Number");
            UpdateOptions(true, false);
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
    if (result)
        NoteDocumentChanged(imageNumber);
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
    if (result)
        NoteDocumentChanged(imageNumber);
    return result;
}

void ConfirmSiteFolders()
{
    if (mdlCommon::SiteFoldersConfirmed())
        return;
    // The folders the rows name that are none of the site's yet, with how many documents each.
    QList<QPair<QString, qint64>> folders;
    try {
        OpenConnection();
        QSqlQuery q = RunQuery("SELECT [Path], COUNT(*) FROM [Images] GROUP BY [Path] ORDER BY [Path]");
        while (q.next()) {
            const QString folder = TextOf(q.value(0));
            if (!folder.trimmed().isEmpty() && !mdlCommon::IsSiteFolder(folder))
                folders.append({folder, q.value(1).toLongLong()});
        }
    } catch (const RunError& e) {
        // Nothing is listed: the next start asks again.
        if (mdlCommon::TraceOpen())
            mdlCommon::WriteTraceText("The site's document folders were not listed: " + e.description);
        return;
    }
    QStringList confirmed;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const auto& [folder, count] = folders[i];
        const QString documents = count == 1 ? QString("1 document") : QString::number(count) + " documents";
        const int answer = mdlCommon::MsgBox(
            "The server settings file " + g.ServerIniFile
                + " does not list the folders this site keeps documents in yet. Quorva reads, sends, moves and "
                  "removes documents only in the data folder and in the folders listed there.\r\r"
                + "The database names the folder\r\r    " + folder + "\r\rfor " + documents + " (folder "
                + QString::number(i + 1) + " of " + QString::number(folders.size())
                + "). Any user of the database can write a document's folder: list it only if your site keeps its "
                  "documents there.\r\r  To list it, hit 'Yes'.\r\r  To leave its documents unread, hit 'No'.\r\r"
                  "  To decide at the next start (nothing is listed now), hit 'Cancel'.",
            ui::vbQuestion | ui::vbYesNoCancel | ui::vbDefaultButton3, "Confirm Document Folders");
        if (answer == ui::vbCancel)
            return;
        if (answer == ui::vbYes)
            confirmed << folder;
    }
    if (!mdlCommon::ListSiteFolders(confirmed, true))
        mdlCommon::MsgBox("The site's document folders could not be listed under [" + QLatin1String(mdlCommon::kSiteFoldersSection)
                              + "] in " + g.ServerIniFile + ".\rQuorva asks again at the next start.",
                          ui::vbExclamation | ui::vbOKOnly, "Confirm Document Folders");
}

ImageFound FindImage(qint32 imageNumber, ImageRec& row, bool keepOpen, bool* failed)
{
    const mdlCommon::LeftDelete left = mdlCommon::SettleDocument(imageNumber);
    bool result = false;
    DbProcedure p("ReadImage", {imageNumber});
    const bool ran = p.run([&] {
        OpenConnection();
        QSqlQuery q = RunQuery("SELECT * FROM [Images] WHERE [Image #] = ?", {imageNumber});
        if (q.next()) {
            row.EntryDate = DateOf(notNull(q.value("Entry Date")));
            row.ImageNo = IntOf(notNull(q.value("Image #")));
            row.Path = TextOf(notNull(q.value("Path")));
            row.Size = TextOf(notNull(q.value("Size")));
            row.Type = TextOf(notNull(q.value("Type")));
            row.VolumeID = mdlCommon::NullToBlank(q.value("Volume ID"));
            result = true;
        }
        q = QSqlQuery();
        CloseConnectionUnless(keepOpen);
    });
    if (failed)
        *failed = !ran;
    if (!result)
        return ImageFound::NoRow;
    if (left == mdlCommon::LeftDelete::BeingDeleted)
        return ImageFound::BeingDeleted;
    return mdlCommon::IsSiteFolder(row.Path) ? ImageFound::Row : ImageFound::ForeignFolder;
}

ImageRead ReadImage(qint32 imageNumber, bool keepOpen)
{
    const ImageFound found = FindImage(imageNumber, dtvImage, keepOpen);
    return ImageRead(found, imageNumber, dtvImage.Path);
}

QString ImageRead::busyText() const
{
    if (m_found == ImageFound::ForeignFolder)
        return mdlCommon::ForeignFolderText(m_imageNumber, m_folder);
    return beingDeleted() ? mdlCommon::BeingDeletedText(m_imageNumber) : QString();
}

} // namespace mdlDataAccess
