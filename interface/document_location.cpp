#include "interface/document_location.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "database/connection.h"
#include "database/database_wait.h"
#include "database/images.h"
#include "database/recovery/left_deletes.h"
#include "database/records.h"
#include "interface/interface_state.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"
#include "platform/door/safe_file.h"
#include "platform/image/image_types.h"

#include <QFile>

#include <utility>

namespace mdlCommon {

using mdlDataAccess::dtvImage;
using mdlInterface::gi;

namespace {

// This run's working copy, removed when the next one is made and when the run ends.
QString& ownCopy()
{
    static QString path;
    return path;
}

// The document this run's working copy was made from.
QString& ownCopySource()
{
    static QString path;
    return path;
}

} // namespace

void RemoveWorkingCopy()
{
    if (!ownCopy().isEmpty())
        sys::removeFile(sys::nativePath(ownCopy()));
    ownCopy().clear();
    ownCopySource().clear();
}

QString TakeWorkingCopy()
{
    ownCopySource().clear();
    return std::exchange(ownCopy(), QString());
}

namespace {

// ToTemp; `why` gets why the copy could not be made.
bool toTemp(QString& why)
{
    Procedure p("ToTemp");
    return p.run([&] {
        // The temporary folder may be the data folder: the document is then its own copy.
        if (g.CurImagePath.compare(g.CurTempPath, Qt::CaseInsensitive) == 0 || sys::sameFile(g.CurImagePath, g.CurTempPath))
            return;
        // The run opens a document once: a copy it made of it already is the document for it.
        if (!ownCopy().isEmpty() && ownCopySource() == g.CurImagePath) {
            g.CurTempPath = ownCopy();
            return;
        }
        // The copy is this run's own work file: a file of the document's name in the temporary
        // folder (a user's, or another run's copy of the same document) is never touched.
        RemoveWorkingCopy();
        const QString copy = sys::newWorkFile(g.TempDir, g.CurImageName);
        p.step("Copy " + g.CurImagePath + " to " + copy);
        // One opening of the document: its size and every byte of the copy come from it, so a name
        // replaced or a file grown after it is not what the job prints. A file larger than any
        // document (a sparse one too) is refused before a byte is written. A private work copy,
        // which nothing needs after a crash: not flushed to disk.
        const img::Status copied = img::workCopyOfDocument(sys::nativePath(g.CurImagePath), sys::nativePath(copy));
        if (!copied) {
            why = copied.text;
            throw RunError(rt::PathFileAccess, "Can't copy " + g.CurImagePath + " to " + copy + " (" + why + ")");
        }
        ownCopy() = copy;
        ownCopySource() = g.CurImagePath;
        g.CurTempPath = copy;
    });
}

} // namespace

bool ToTemp()
{
    QString why;
    return toTemp(why);
}

namespace {

// NoRow: a number without an Images row (no document); Failed: any other failure.
enum class Located { NoNumber, Found, NoRow, Failed };

// The working copy is what a PRINT prints: the document as it was when the job took it. The
// viewer, FAX and EMAIL read the stored document itself, a page at a time, each page checked as it
// is read; a copy of theirs would never be read, and a large document would first fill the
// temporary folder. Their working copy is the stored document. (An EMAIL attaches the stored
// file or a copy of its pages, and refuses a file larger than a message may carry by its size.)
bool readsNoWorkingCopy()
{
    return gi.CmdJob == "VIEW" || gi.CmdJob == "FAX" || gi.CmdJob == "EMAIL";
}

// Copies the found document to the temporary folder; when that fails, says so in the job message.
Located copyToTemp()
{
    if (readsNoWorkingCopy()) {
        g.CurTempPath = g.CurImagePath;
        return Located::Found;
    }
    QString why;
    if (toTemp(why))
        return Located::Found;
    gi.JobMessage = "Error - Can't copy " + g.CurImagePath + (why.isEmpty() ? QString() : ": " + why);
    gi.CopyFailure = gi.JobMessage;
    return Located::Failed;
}

// The steps of GetImage up to its outcome; the expected failures set JobMessage.
Located locate()
{
    if (gi.CurImageNum.trimmed().isEmpty() || mdlInterface::CountsAsZero(gi.CurImageNum)) {
        g.CurImagePath.clear();
        return Located::NoNumber;
    }
    const QString number = gi.CurImageNum;
    const qint32 n = ToInt32(number);
    bool unread = false;
    const mdlDataAccess::ImageFound found = mdlDataAccess::FindImage(n, dtvImage, true, &unread);
    if (unread) {
        // A row that could not be read (a database held past the lock limit, say) is not a
        // document that is missing: nothing goes out in its place, not even a report that it
        // could not be found.
        g.CurImagePath.clear();
        gi.JobMessage = "Error - The row of image " + number.trimmed() + " could not be read"
                        + (mdlDataAccess::DatabaseWaitGivenUp() ? ": " + mdlDataAccess::DatabaseLockedText() : QString());
        gi.RowRefusal = gi.JobMessage;
        return Located::Failed;
    }
    if (found == mdlDataAccess::ImageFound::NoRow && gi.ImagesSearched) {
        // The record's search found it a moment ago: the record changed under the job, and
        // nothing of it may go out as though it had one document fewer.
        g.CurImagePath.clear();
        gi.JobMessage = "Error - The document of image " + number.trimmed()
                        + " is no longer in the database: its row went after the record's documents were searched";
        gi.RowRefusal = gi.JobMessage;
        return Located::Failed;
    }
    if (found == mdlDataAccess::ImageFound::NoRow) {
        g.CurImagePath = number;
        gi.JobMessage = "Image number '" + number + "' not in data base";
        return Located::NoRow;
    }
    if (found == mdlDataAccess::ImageFound::BeingDeleted) {
        // Busy, not lost: the delete may yet be rolled back.
        g.CurImagePath.clear();
        gi.JobMessage = BeingDeletedText(n);
        gi.BeingDeleted = true;
        return Located::Failed;
    }
    if (found == mdlDataAccess::ImageFound::ForeignFolder) {
        // Nothing of a folder the site keeps no documents in is copied, sent or removed.
        g.CurImagePath.clear();
        gi.JobMessage = "Error - " + ForeignFolderText(n, dtvImage.Path);
        gi.RowRefusal = gi.JobMessage;
        return Located::Failed;
    }
    mdlInterface::SetCurImageNum(QString::number(dtvImage.ImageNo));
    g.CurImageName = GetImageName(dtvImage.ImageNo, dtvImage.Type);
    QString dir = dtvImage.Path;
    g.CurImageDir = MapDrive(dir);
    // Both keys in one rewrite: only outside programs read them, and a rewrite of a large settings
    // file costs a flush of all of it.
    PutIniKeys(g.IniFile, "Info", {{"Last Image", g.CurImageName}, {"ImageDir", g.CurImageDir}});
    g.CurImagePath = GetPath(g.CurImageDir, g.CurImageName);
    g.CurTempPath = GetPath(g.TempDir, g.CurImageName);

    if (FileExists(g.CurImagePath))
        return copyToTemp();
    if (GetVolumeName(g.CurImagePath).trimmed() == dtvImage.VolumeID.trimmed()) {
        gi.JobMessage = "Image file not on disk";
        return Located::Failed;
    }
    // The file is taken to lie on another volume: the operator may put it back.
    for (;;) {
        if (FileExists(g.CurImagePath))
            return copyToTemp();
        const QString label = GetVolumeName(g.CurImagePath);
        const int answer = MsgBox("The current volume in drive " + g.CurImagePath.left(2) + " is '" + label + "'\rIt should be '"
                                      + dtvImage.VolumeID + "'\rSelect 'OK' to retry or 'Cancel' to abort",
                                  ui::vbCritical | ui::vbOKCancel);
        if (answer != ui::vbOK) {
            gi.JobMessage = "Volume ID doesn't match";
            return Located::Failed;
        }
    }
}

} // namespace

void GetImage(bool showMsg, bool keepOpen)
{
    Procedure p("GetImage", {showMsg, keepOpen});
    Located outcome = Located::Failed;
    bool shown = false;
    gi.CopyFailure.clear();
    gi.BeingDeleted = false;
    gi.RowRefusal.clear();
    gi.DocumentFailure.clear();
    const QString number = gi.CurImageNum;
    const bool ran = p.run([&] { outcome = locate(); });
    if (!ran) {
        // An unexpected failure (shown in the error box) is no document either: nothing of an
        // earlier document may go out in its place.
        gi.JobMessage = "Error - Could not locate image number '" + gi.CurImageNum + "'";
        g.CurImagePath.clear();
        outcome = Located::Failed;
        shown = true;
    }
    if (outcome == Located::Failed) {
        QString what = gi.JobMessage;
        if (what.startsWith("Error - "))
            what.remove(0, 8);
        gi.DocumentFailure = what + " (image " + number.trimmed() + (g.CurImagePath.isEmpty() ? QString() : ", " + g.CurImagePath) + ")";
    }
    if (outcome == Located::Failed || outcome == Located::NoRow) {
        mdlInterface::SetCurImageNum("-1");
        // A database held past the lock limit was said once already, on standard error: no box.
        if (showMsg && !shown && !mdlDataAccess::DatabaseWaitGivenUp())
            MsgBox(gi.JobMessage, ui::vbOKOnly);
    }
    if (!keepOpen)
        mdlDataAccess::CloseConnection();
}

} // namespace mdlCommon
