// Rebuilding the embedded database file: compacted into a new file beside it, which then takes
// the database's name; the previous file is kept under the "ODB" name.

#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "main/mdl_quorva.h"
#include "platform/sys/open_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace mdlQuorva {
namespace {

const char* kSide = "quorva-compaction";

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

} // namespace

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
        const QString compacted = path.left(path.size() - 3) + "NDB";
        const QString previous = path.left(path.size() - 3) + "ODB";
        mdlCommon::KillFile(previous);
        mdlDataAccess::EndConnection();   // the file is about to be replaced

        const QString failure = compactInto(compacted);
        if (!failure.isEmpty()) {
            mdlCommon::MsgBox(failure, ui::vbCritical | ui::vbOKOnly, "Error");
            ui::ResetPointer();
            return;
        }
        if (!QFile::rename(path, previous)) {
            QFile::remove(compacted);
            throw RunError(rt::PathFileAccess, "Can't rename " + path + " to " + previous);
        }
        if (!QFile::rename(compacted, path)) {
            QFile::rename(previous, path);   // the database keeps its name whatever happens
            throw RunError(rt::PathFileAccess, "Can't rename " + compacted + " to " + path);
        }
        result = true;
        ui::ResetPointer();
    });
    return result;
}

} // namespace mdlQuorva
