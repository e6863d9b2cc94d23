// Rebuilding the embedded database file: compacted into a new file beside it ("NDB"), which then
// takes the database's name in one rename; the previous file is kept under the "ODB" name (a
// second name of the same file, made before the rename). The database therefore has its name at
// every instant; a run stopped by a kill leaves at most a stale "NDB", which the next run removes.
// Databases left without their name by older versions get it back from a sound copy.

#include "main/compaction.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "main/mdl_quorva.h"
#include "platform/sys/open_files.h"
#include "platform/door/safe_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

namespace mdlQuorva {
namespace {

const char* kSide = "quorva-compaction";

QString siblingOf(const QString& path, const char* ending) { return path.left(path.size() - 3) + ending; }

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Why the file may not be touched now (another program has it open); "" when it may.
QString heldBy(const QString& file)
{
    const auto holders = sys::otherProcessesHolding(file);
    return holders.isEmpty() ? QString()
                             : QString("The file %1 is in use by another program (process %2).").arg(file).arg(holders.first());
}

bool copyIsSound(const QString& copy)
{
    bool sound = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "quorva-compaction-check");
        db.setDatabaseName(copy);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            sound = q.exec("PRAGMA integrity_check") && q.next() && q.value(0).toString() == "ok";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("quorva-compaction-check");
    return sound;
}

// Writes the compacted copy. "" on success, else the engine's message; the database itself is
// never changed here.
QString compactInto(const QString& copy)
{
    const auto holders = sys::otherProcessesHolding(g.DatabasePath);
    if (!holders.isEmpty())
        return QString("The database is in use by another program (process %1).").arg(holders.first());
    QSqlError error;
    if (!mdlDataAccess::OpenSideConnection(kSide, false, &error))
        return error.text();
    QString message;
    {
        QSqlQuery q(QSqlDatabase::database(kSide, false));
        // Hold the file exclusively while it is copied, so no other connection works in it.
        if (!q.exec("PRAGMA locking_mode=EXCLUSIVE") || !q.exec("BEGIN EXCLUSIVE") || !q.exec("COMMIT"))
            message = "The database is in use: " + q.lastError().text();
        else if (QFileInfo::exists(copy))
            message = "The file " + copy + " already exists.";
        else if (!q.prepare("VACUUM INTO ?") || (q.addBindValue(copy), !q.exec())) {
            message = q.lastError().text();
            QFile::remove(copy);   // a copy this run began and could not finish
        }
    }
    mdlDataAccess::CloseSideConnection(kSide);
    if (message.isEmpty() && !copyIsSound(copy)) {
        message = "The rebuilt database " + copy + " failed its check.";
        QFile::remove(copy);
    }
    return message;
}

// Gives the database its name back when a stopped run left it without (from the rebuilt copy, or
// else the previous file, whichever is sound), and removes a rebuilt copy left beside it. False,
// with the reason, when neither can be done; nothing is deleted then.
bool restoreName(const QString& path, QString* message)
{
    const QString rebuilt = siblingOf(path, "NDB");
    if (!QFileInfo::exists(path)) {
        bool restored = false;
        for (const QString& copy : {rebuilt, siblingOf(path, "ODB")}) {
            if (QFileInfo::exists(copy) && heldBy(copy).isEmpty() && copyIsSound(copy)
                && ::rename(native(copy).constData(), native(path).constData()) == 0) {
                sys::syncFolder(QFileInfo(path).absolutePath());
                restored = true;
                break;
            }
        }
        if (!restored) {
            *message = "The database " + path + " is missing, and neither " + rebuilt + " nor " + siblingOf(path, "ODB")
                       + " is a sound copy of it.";
            return false;
        }
    }
    if (QFileInfo::exists(rebuilt)) {
        *message = heldBy(rebuilt);
        if (!message->isEmpty())
            return false;
        if (!QFile::remove(rebuilt)) {
            *message = "Can't remove " + rebuilt;
            return false;
        }
    }
    return true;
}

// The database file under a second name, the previous file: a hard link where the file system
// has them, else a copy.
bool keepPrevious(const QString& path, const QString& previous)
{
    if (::link(native(path).constData(), native(previous).constData()) == 0 || QFile::copy(path, previous))
        return true;
    QFile::remove(previous);
    return false;
}

} // namespace

bool RepairCompaction()
{
    bool result = false;
    mdlCommon::Procedure p("RepairCompaction");
    p.run([&] {
        if (g.DatabaseType == "SQL" || g.DatabasePath.isEmpty()) {
            result = true;
            return;
        }
        QString message;
        result = restoreName(g.DatabasePath, &message);
        if (!result)
            mdlCommon::MsgBox(message, ui::vbCritical | ui::vbOKOnly, "Error");
    });
    return result;
}

bool CompactData()
{
    bool result = false;
    mdlCommon::Procedure p("CompactData");
    p.run([&] {
        if (mdlCommon::MsgBox("This action will rebuild your Quorva Access database.\r\n"
                              "When done, you will need Access 2000 or greater to view data\r\n"
                              "outside of Quorva. Hit 'OK' to continue or 'Cancel' to abort",
                              ui::vbCritical | ui::vbOKCancel, "Compact OK?")
            != ui::vbOK)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        const QString path = g.DatabasePath;
        const QString compacted = siblingOf(path, "NDB");
        const QString previous = siblingOf(path, "ODB");
        mdlDataAccess::EndConnection();   // the file is about to be replaced

        QString failure;
        if (restoreName(path, &failure)) {
            mdlCommon::KillFile(previous);   // the database has its name: this is no longer its only copy
            failure = compactInto(compacted);
        }
        if (!failure.isEmpty()) {
            mdlCommon::MsgBox(failure, ui::vbCritical | ui::vbOKOnly, "Error");
            ui::ResetPointer();
            return;
        }
        if (!keepPrevious(path, previous)) {
            QFile::remove(compacted);
            throw RunError(rt::PathFileAccess, "Can't keep " + path + " as " + previous);
        }
        if (::rename(native(compacted).constData(), native(path).constData()) != 0) {
            QFile::remove(compacted);
            throw RunError(rt::PathFileAccess, "Can't rename " + compacted + " to " + path);
        }
        sys::syncFolder(QFileInfo(path).absolutePath());
        result = true;
        ui::ResetPointer();
    });
    return result;
}

} // namespace mdlQuorva
