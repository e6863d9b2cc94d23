// Removal of a stored document's files.

#include "database/document_files.h"
#include "database/recovery/left_deletes.h"
#include "database/images.h"
#include "database/records.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/run_error.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace mdlCommon {

namespace {

// A document's own file name: TR or OR, the number's digits, .TIF or .PDF.
bool isDocumentFileName(const QString& name)
{
    static const QRegularExpression form(R"(^(TR|OR)\d{6,10}\.(TIF|PDF)$)");
    return form.match(name).hasMatch();
}

// The name of a file's path.
QString nameOf(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Whether a file (or a link) stands under the path (a look only, before the document is locked).
bool present(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    return info.exists() || info.isSymLink();
}

} // namespace

void DeleteFile(qint32 imageNumber)
{
    Procedure p("DeleteFile", {imageNumber});
    p.run([&] {
        if (!mdlDataAccess::ReadImage(imageNumber, true))
            return;
        g.CurImageDir = mdlDataAccess::dtvImage.Path;
        g.CurImageName = GetImageName(imageNumber, mdlDataAccess::dtvImage.Type, QString("TR"));
        g.CurImagePath = GetPath(g.CurImageDir, g.CurImageName);
        // Missing, busy or read-only files are passed over.
        RemoveDocumentFiles(g.CurImageDir, g.CurImageName);
    });
}

bool RemoveDocumentFiles(const QString& folder, const QString& name)
{
    DocumentFilesAside files(folder, name);
    files.remove();
    return files.complete();
}

DocumentFilesAside::DocumentFilesAside(const QString& folder, const QString& name, Names names, qint32 imageNumber)
    : m_folder(folder), m_name(name), m_imageNumber(imageNumber)
{
    // A blank folder would make the names relative to wherever the program runs.
    if (folder.trimmed().isEmpty())
        return;
    if (!isDocumentFileName(name)) {
        m_complete = false;
        return;
    }
    // Present files only: a document whose files (or folder) are gone already has nothing to take.
    bool any = false;
    for (const QString& file : {name, GetNewName(name, "OR", false)}) {
        WriteTrace({"KillFile", GetPath(folder, file)});
        any = present(mdlDataAccess::detail::RecordedPath(sys::nativePath(GetPath(folder, file)))) || any;
    }
    // A document with nothing under its names may have its files set aside by an earlier delete.
    if (!any && !(names == Recorded && mdlDataAccess::detail::UncommittedSetAside(imageNumber)))
        return;
    // A writer that holds the document (a viewer saving it, a rescan, an append) puts its new pages
    // under the name when it is done: the files are taken only from under the document's lock,
    // held until they are gone or back.
    const QString locked = mdlDataAccess::detail::RecordedPath(sys::nativePath(GetPath(folder, name)));
    m_lock = std::make_unique<sys::DocumentLock>(locked);
    if (!m_lock->locked()) {
        m_complete = false;
        m_why = m_lock->busy() ? "it is being changed by another user or window (" + m_lock->heldBy() + ")" : m_lock->error();
        m_lock.reset();
        return;
    }
    // From here every step is taken in the folder the lock reached: the names seen above were a
    // look only. A document file that is a link of the user's own is taken as a link, in the
    // folder that holds it.
    m_door = m_lock->linked() ? sys::DoorFolder::open(QFileInfo(locked).path()) : m_lock->folder();
    if (!m_door.ok()) {
        m_complete = false;
        m_why = m_door.error();
        m_lock.reset();
        return;
    }
    // An earlier delete killed before its commit, since its settling: its files would come back
    // with no rows. It is settled under this lock, or the delete is refused.
    if (names == Recorded && mdlDataAccess::detail::UncommittedSetAside(imageNumber)) {
        QString why;
        if (SettleDocument(imageNumber, &why, true) != LeftDelete::None) {
            m_complete = false;
            m_why = "the files an earlier delete of it set aside cannot be put back now" + (why.isEmpty() ? QString() : " (" + why + ")");
            m_lock.reset();
            return;
        }
    }
    if (!listFiles(folder, name) || m_files.isEmpty()) {
        m_lock.reset();
        return;
    }
    if (names == Work) {
        takeAway();
        return;
    }
    m_token = mdlDataAccess::detail::NewDeletionToken();
    QStringList asides;
    for (const QString& path : m_files)
        asides << mdlDataAccess::detail::SetAsidePath(path, m_token);
    mdlDataAccess::detail::RecordSetAside(m_token, m_imageNumber, m_files, asides);   // throws; the lock goes with this
    m_recorded = true;
}

bool DocumentFilesAside::listFiles(const QString& folder, const QString& name)
{
    // The original copy goes first: a process killed between the two leaves the document file
    // under its name.
    m_files.clear();
    for (const QString& file : {GetNewName(name, "OR", false), name}) {
        const QString path = mdlDataAccess::detail::RecordedPath(sys::nativePath(GetPath(folder, file)));
        const sys::Entry there = m_door.look(nameOf(path));
        if (there.kind == sys::Entry::Absent)
            continue;
        // A folder under the name is none of the document's files; it stays.
        if (there.kind == sys::Entry::Folder || there.number != 0) {
            m_complete = false;
            m_why = there.number != 0 ? m_door.pathOf(nameOf(path)) + ": " + there.what : "'" + GetPath(folder, file) + "' is a folder";
            return false;
        }
        m_files.push_back(path);
    }
    return true;
}

DocumentFilesAside::~DocumentFilesAside()
{
    if (m_committed)
        m_aside.clear();   // what remove() left is the settling's (its records say committed)
    putBack();
    // Called once the delete's transaction is over: its records of files that are back go (a file
    // kept aside keeps its record, for the settling to say so).
    if (m_recorded && !m_committed && !m_keptAside)
        mdlDataAccess::detail::ForgetSetAside(m_token);
}

bool DocumentFilesAside::takeAway()
{
    if (!m_complete)
        return false;
    for (const QString& path : m_files) {
        const QString work = m_recorded ? mdlDataAccess::detail::SetAsidePath(path, m_token)
                                        : QFileInfo(path).absolutePath() + "/" + sys::workFilePrefix(nameOf(path)) + sys::workFileSuffix();
        sys::FileAside file(m_door, nameOf(path), nameOf(work), sys::FileAside::How::Moved);
        if (!file.taken()) {
            m_complete = false;
            m_why = "'" + path + "' cannot be taken away: " + file.taken().error;
            putBack();
            return false;
        }
        if (file.held())
            m_aside.push_back({work, std::move(file)});
    }
    return true;
}

void DocumentFilesAside::markCommitted(mdlDataAccess::detail::WriteTransaction& t)
{
    if (!m_recorded)
        return;
    const int marked = t.change("UPDATE [Set Aside] SET [Committed] = ? WHERE [Token] = ?",
                                {mdlDataAccess::BoolValue(true), mdlDataAccess::TextValue(m_token)});
    if (marked != int(m_files.size()))
        throw RunError(mdlDataAccess::dberr::ErrorsInCommand, "The records of the files set aside for '" + GetPath(m_folder, m_name) +
                                                   "' went meanwhile.");
    m_committed = true;
}

void DocumentFilesAside::commitFailed()
{
    if (!m_recorded)
        return putBack();
    // SQLite keeps a transaction whose commit failed open: it is ended before the records are read.
    if (mdlDataAccess::ConnectionOpen())
        QSqlQuery(mdlDataAccess::SharedConnection()).exec("ROLLBACK");
    const std::optional<bool> committed = mdlDataAccess::detail::SetAsideCommitted(m_token);
    m_committed = committed.value_or(true);
    if (!committed) {
        m_aside.clear();   // the records decide, at the next settling
        m_lock.reset();
    } else if (*committed) {
        remove();
    } else {
        putBack();
    }
}

void DocumentFilesAside::remove()
{
    QStringList removed;
    for (Aside& file : m_aside) {
        if (file.file.remove())
            removed << file.work;
        else
            m_complete = false;
    }
    // The files are gone with their rows: records that cannot be forgotten now are the next
    // settling's, which forgets a committed delete's records once nothing of it is left.
    if (m_recorded && !removed.isEmpty() && !mdlDataAccess::detail::ForgetSetAside(m_token, removed)) {
        const QString text = "The records of the removed files of '" + GetPath(m_folder, m_name)
                             + "' could not be deleted; the next settling of left deletes deletes them.";
        WriteTrace({"KillFile", text});
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    m_aside.clear();
    m_lock.reset();
}

void DocumentFilesAside::putBack()
{
    // Nothing comes under the names meanwhile (the rows and the lock held them); should a file be
    // there anyway, it stays, and so does the set-aside file (and its record).
    for (Aside& file : m_aside)
        if (!file.file.putBack())
            m_keptAside = true;
    m_aside.clear();
    m_lock.reset();
}

} // namespace mdlCommon
