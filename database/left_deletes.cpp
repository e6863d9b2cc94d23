// The records of a delete's set-aside files, and the settling of a killed delete from them.

#include "database/left_deletes.h"
#include "database/catalog.h"
#include "database/connection.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/trace.h"
#include "platform/sys/document_lock.h"
#include "platform/sys/safe_file.h"
#include "platform/sys/work_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>
#include <map>
#include <vector>

namespace mdlDataAccess::detail {

namespace {

const QString kInsert = "INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)";

} // namespace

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
    } catch (const RunError&) {
        MakeSetAsideTable();   // rethrows when the table is there and the failure was another
        write();
    }
}

bool ForgetSetAside(const QString& token, const QStringList& asides)
{
    try {
        if (asides.isEmpty())
            RunChange("DELETE FROM [Set Aside] WHERE [Token] = ?", {TextValue(token)});
        for (const QString& aside : asides)
            RunChange("DELETE FROM [Set Aside] WHERE [Token] = ? AND [Aside] = ?", {TextValue(token), TextValue(aside)});
        return true;
    } catch (const RunError&) {
        return false;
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

namespace {

using namespace mdlDataAccess;

struct Record {
    QString path, aside;
    bool committed = false;
};
// The records of each delete, by its token.
using Deletions = std::map<QString, std::vector<Record>>;

Deletions readRecords(const QString& where, const QVariantList& values)
{
    Deletions deletions;
    QSqlQuery q = RunQuery("SELECT [Token], [Path], [Aside], [Committed] FROM [Set Aside]" + where, values);
    while (q.next())
        deletions[TextOf(q.value(0))].push_back({TextOf(q.value(1)), TextOf(q.value(2)), BoolOf(q.value(3))});
    return deletions;
}

// Whether a file (or a link) stands under the path.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the folder of a path can be reached from here: only then does a file missing there
// prove anything.
bool folderReached(const QString& path) { return QFileInfo(QFileInfo(path).absolutePath()).isDir(); }

void say(const QString& text)
{
    try {
        WriteTrace({"ResolveLeftDeletes", text});
    } catch (const RunError&) {
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The delete was committed: its set-aside files go, then their records.
void settleCommitted(const QString& token, const std::vector<Record>& records)
{
    QStringList settled;
    for (const Record& r : records) {
        if (present(r.aside))
            QFile::remove(r.aside);
        if (!present(r.aside) && folderReached(r.aside))
            settled << r.aside;
    }
    if (!settled.isEmpty())
        detail::ForgetSetAside(token, settled);
}

// The document's lock that a delete holds from before its records to after its files' removal.
QString documentOf(const std::vector<Record>& records)
{
    const QFileInfo file(records.front().path);
    return file.absolutePath() + "/TR" + file.fileName().mid(2);
}

// The delete was never committed, or is running: under the document's lock it is over, and
// what its records say then holds.
void settleUncommitted(const QString& token, const std::vector<Record>& seen)
{
    const sys::DocumentLock lock(documentOf(seen));
    if (!lock.locked())
        return;   // the delete (or another writer) holds the document, or its folder is out of reach
    const Deletions now = readRecords(" WHERE [Token] = ?", {TextValue(token)});
    const auto it = now.find(token);
    if (it == now.end())
        return;   // settled meanwhile
    const std::vector<Record>& records = it->second;
    for (const Record& r : records)
        if (r.committed)
            return settleCommitted(token, records);
    QStringList settled;
    for (const Record& r : records) {
        if (!present(r.aside)) {
            if (folderReached(r.aside))
                settled << r.aside;   // never set aside: the file is under its name
        } else if (!present(r.path) && sys::renameToNewName(r.aside, r.path)) {
            settled << r.aside;
        } else {
            say("The file " + r.path + " of a delete that was never committed is kept as " + r.aside + ": another file "
                "has come under its name.");
        }
    }
    if (!settled.isEmpty())
        detail::ForgetSetAside(token, settled);
}

// The shared connection, opened for a settling and closed again afterwards when it was closed.
class SettlingConnection {
public:
    SettlingConnection() : m_wasOpen(ConnectionOpen())
    {
        if (!m_wasOpen)
            OpenConnection();
    }
    ~SettlingConnection()
    {
        if (!m_wasOpen)
            CloseConnection();
    }
    SettlingConnection(const SettlingConnection&) = delete;
    SettlingConnection& operator=(const SettlingConnection&) = delete;
    bool open() const { return ConnectionOpen(); }

private:
    bool m_wasOpen;
};

void settle(const QString& where, const QVariantList& values)
{
    const SettlingConnection connection;
    if (!connection.open())
        return;
    try {
        Deletions deletions;
        try {
            deletions = readRecords(where, values);
        } catch (const RunError&) {
            // A database of an older layout gets the table now, so that the next job finds it
            // with its one query.
            detail::MakeSetAsideTable();
            return;   // no delete of this version has written to it
        }
        for (const auto& [token, records] : deletions) {
            bool committed = false;
            for (const Record& r : records)
                committed = committed || r.committed;
            if (committed)
                settleCommitted(token, records);
            else
                settleUncommitted(token, records);
        }
    } catch (const RunError& e) {
        try {
            WriteTrace({"ResolveLeftDeletes", e.description});
        } catch (const RunError&) {
        }
    }
}

} // namespace

void ResolveLeftDeletes() { settle(QString(), {}); }

void SettleDocument(qint32 imageNumber) { settle(" WHERE [Image #] = ?", {imageNumber}); }

} // namespace mdlCommon
