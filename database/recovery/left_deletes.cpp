// The records of a delete's set-aside files: their table, and how a delete writes and forgets them.

#include "database/recovery/left_deletes.h"
#include "database/catalog.h"
#include "database/recovery/record_folder.h"
#include "database/recovery/settle.h"
#include "database/connection.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/site_folders.h"
#include "common/trace.h"
#include "platform/door/document_lock.h"
#include "platform/sqlite/sqlite_driver.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mdlDataAccess::detail {

namespace {

const QString kInsert = "INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)";

} // namespace

bool MayMakeSetAsideTable()
{
    if (ConnectionEngine() != Engine::PostgreSQL)
        return true;
    try {
        QSqlQuery q = RunQuery("SELECT has_schema_privilege(current_schema(), 'CREATE')");
        return q.next() && q.value(0).toBool();
    } catch (const RunError&) {
        return false;
    }
}

void MakeSetAsideTable()
{
    Catalog catalog;
    if (catalog.hasTable("Set Aside"))
        return;
    try {
        catalog.begin();
        catalog.ensureCollation();
        CreateSetAsideTable(catalog);
        catalog.commit();
    } catch (const RunError&) {
        catalog.rollback();
        if (!catalog.hasTable("Set Aside"))
            throw;
    }
}

QString RecordedPath(const QString& path)
{
    for (qsizetype from = 0; from <= path.size();) {
        qsizetype to = path.indexOf('/', from);
        if (to < 0)
            to = path.size();
        if (QStringView(path).sliced(from, to - from) == u"..")
            return path;
        from = to + 1;
    }
    return QDir::cleanPath(path);
}

QString NewDeletionToken()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString token;
    for (int i = 0; i < 16; ++i)
        token += QChar(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return token;
}

QString SetAsidePath(const QString& path, const QString& token)
{
    const QFileInfo file(path);
    return file.absolutePath() + "/" + sys::workFilePrefix(file.fileName() + "." + token) + sys::keptWorkFileTag();
}

void RecordSetAside(const QString& token, qint32 imageNumber, const QStringList& paths, const QStringList& asides)
{
    const auto write = [&] {
        WriteTransaction t;
        for (qsizetype i = 0; i < paths.size(); ++i)
            t.change(kInsert, {TextValue(token), imageNumber, TextValue(paths[i]), TextValue(asides[i]), BoolValue(false)});
        t.commit();
    };
    try {
        write();
    } catch (const RunError& e) {
        // A database of an older layout lacks the table; it is made only by a login that may.
        if (!MayMakeSetAsideTable()) {
            if (Catalog().hasTable("Set Aside"))
                throw;
            throw RunError(dberr::ItemNotFound, "The database lacks the table Set Aside, in which a delete records its files, "
                                                "and this login may not make tables: the first job of a login that may makes it.");
        }
        MakeSetAsideTable();   // rethrows when the table is there and the failure was another
        write();
    }
}

bool ForgetSetAside(const QString& token, const QStringList& asides)
{
    std::vector<std::pair<QString, QString>> settled;
    if (asides.isEmpty())
        settled.push_back({token, QString()});
    for (const QString& aside : asides)
        settled.push_back({token, aside});
    return ForgetSetAside(settled);
}

std::vector<bool> DeleteSetAside(WriteTransaction& t, const std::vector<std::pair<QString, QString>>& settled)
{
    // One statement a row, each by the index on the token: a statement of many terms is read
    // against every row of a table the server has no statistics of yet (seconds for a few
    // thousand), where each row by its token costs a round trip.
    std::vector<size_t> whole, single;   // the places in `settled`
    for (size_t i = 0; i < settled.size(); ++i)
        (settled[i].second.isNull() ? whole : single).push_back(i);
    const std::vector<int> singles = t.changeEach("DELETE FROM [Set Aside] WHERE [Token] = ? AND [Aside] = ?", single.size(),
                                                  [&](size_t row, QSqlQuery& q) {
                                                      q.bindValue(0, TextValue(settled[single[row]].first));
                                                      q.bindValue(1, TextValue(settled[single[row]].second));
                                                  });
    const std::vector<int> wholes = t.changeEach("DELETE FROM [Set Aside] WHERE [Token] = ?", whole.size(),
                                                 [&](size_t row, QSqlQuery& q) { q.bindValue(0, TextValue(settled[whole[row]].first)); });
    std::vector<bool> deleted;
    deleted.reserve(settled.size());
    size_t s = 0, w = 0;
    for (const auto& pair : settled)
        deleted.push_back((pair.second.isNull() ? wholes[w++] : singles[s++]) > 0);
    return deleted;
}

bool ForgetSetAside(const std::vector<std::pair<QString, QString>>& settled, std::vector<bool>* forgotten)
{
    if (settled.empty())
        return true;
    try {
        WriteTransaction t;
        std::vector<bool> deleted = DeleteSetAside(t, settled);
        t.commit();
        if (forgotten)
            *forgotten = std::move(deleted);
        return true;
    } catch (const RunError&) {
        return false;
    }
}

bool UncommittedSetAside(qint32 imageNumber)
{
    try {
        QSqlQuery q = RunQuery("SELECT [Committed] FROM [Set Aside] WHERE [Image #] = ?", {imageNumber});
        while (q.next())
            if (!BoolOf(q.value(0)))
                return true;
        return false;
    } catch (const RunError&) {
        return false;   // no table: no delete of this version has written to it
    }
}

std::optional<bool> SetAsideCommitted(const QString& token)
{
    try {
        QSqlQuery q = RunQuery("SELECT [Committed] FROM [Set Aside] WHERE [Token] = ?", {TextValue(token)});
        bool committed = false;
        while (q.next())
            committed = committed || BoolOf(q.value(0));
        return committed;
    } catch (const RunError&) {
        return std::nullopt;
    }
}

} // namespace mdlDataAccess::detail

namespace mdlCommon {

QString BeingDeletedText(qint32 imageNumber)
{
    return QString("image %1 is being deleted by another job; try again").arg(imageNumber);
}

QString RunningDeletesText()
{
    // A statement that fails here says nothing more: this is asked while a failure is being told.
    if (!mdlDataAccess::ConnectionOpen())
        return {};
    // Only the process in a write transaction holds the database; a delete that has set its files
    // aside and waits for its transaction, or one stopped before it, holds its document only.
    const qint64 writer = sqlite::writeLockHolder(mdlDataAccess::SharedConnection().databaseName());
    if (writer <= 0)
        return {};
    QSqlQuery q(mdlDataAccess::SharedConnection());
    q.setForwardOnly(true);
    if (!q.prepare(mdlDataAccess::RenderSql("SELECT [Image #], [Path] FROM [Set Aside] WHERE [Committed] = ?")))
        return {};
    q.addBindValue(mdlDataAccess::BoolValue(false));
    if (!q.exec())
        return {};
    QStringList running;
    QSet<qint32> seen;
    for (int rows = 0; q.next() && rows < 100 && running.size() < 3; ++rows) {
        const qint32 image = q.value(0).toInt();
        const QString path = q.value(1).toString();
        // The lock is on the document file; one whose lock file is not there is held by nobody. A
        // record any database user may write leads to no lock outside the site's folders (a free
        // one would be taken, and its file removed with it).
        if (seen.contains(image) || !QFileInfo(path).fileName().startsWith("TR")
            || !IsSiteFolder(QFileInfo(path).path()) || !QFile::exists(sys::DocumentLock::lockPath(path)))
            continue;
        const sys::DocumentLock lock(path, sys::DocumentLock::NoWait{});
        if (!lock.busy() || lock.holderHere() != writer)
            continue;
        seen.insert(image);
        running << QString("a delete of image %1 (%2)").arg(image).arg(lock.heldBy());
    }
    return running.join("; ");
}

} // namespace mdlCommon
