#pragma once
// Files and mail attachments dropped on a window. A drop becomes a dropped-file list: each
// accepted TIF or PDF file's full path followed by one TAB, in drop order ("" when nothing was
// accepted). Files dragged from a file manager (or written by a mail client) arrive as local
// file URLs and are the user's own: nothing here ever deletes them. Attachments dragged straight
// out of a message arrive as virtual files (drag_drop_attachment.h); they are saved into a fresh
// private folder under TempDir made for that drop, and only the files saved there are ever
// deleted again (by LoadFilesToControl with RemoveFiles, or by RemoveSavedAttachments).
//
//   bool fromMail = false;
//   const QString files = OLEDragDrop(event->mimeData(), this, fromMail);
//   if (!files.isEmpty()) LoadFilesToControl(*imcMain, files, work, fromMail, pages);

#include "capture/drag_drop_attachment.h"
#include "capture/scan_image.h"

#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

namespace mdlViewScan {

// A name the intake takes: its last four characters are ".tif" or ".pdf", in any case.
bool AcceptedFile(const QString& name);

// An attachment's name as a file name of its own: its last path component ("/" and "\" both
// separate). "" for a name that is empty, "." or "..", or holds a control character.
QString SafeAttachmentName(const QString& name);

// Turns a drop into a dropped-file list. Local files are taken when accepted and regular files;
// any other file, a folder, a URL that is not a local file, or a drop that offers neither files
// nor TIF or PDF attachments shows one "Invalid Content" warning after all were looked at (the
// accepted files of a mixed drop stay in the list). A file whose path holds a control character
// (a TAB would split the list) is left out with a box that names it. A drop that yields saved attachments sets
// FromMail; otherwise FromMail is left as the caller set it. TargetForm gets the focus.
// Standard error box ("OLEDragDrop"); then "".
QString OLEDragDrop(const QMimeData* Data, QWidget* TargetForm, bool& FromMail);

// Saves the drop's TIF and PDF attachments (by their safe names) into a new private folder under
// TempDir and appends their paths to Files. True when at least one such attachment was met
// (also when saving it then failed). Standard error box ("OleEmailAttachment"); the attachments
// saved before the failure stay in Files.
bool OleEmailAttachment(const DropDataObject& Data, QString& Files);

// Copies every page of every file of the list, in order, into the one file Target (TIF or PDF by
// its name) through the control, which shows each page as it goes: the first page written
// replaces Target, every later one is appended. PageCount receives the number of pages of the
// files opened. With RemoveFiles, the listed files that OleEmailAttachment saved are deleted once
// all are loaded (never any other file). A list with no path changes nothing. Standard error box
// ("LoadFilesToControl") with the step as "Extra Info"; a failure stops the load with nothing
// deleted, Target holding the pages written so far. A second load into the same control or
// target while one runs is refused (returns false at once).
bool LoadFilesToControl(ScanImageControl& Control, const QString& Files, const QString& Target, bool RemoveFiles,
                        qint16& PageCount);

// LoadFilesToControl without RemoveFiles, but the pages go behind those Target holds already
// (the first one makes Target when there is none).
bool AppendFilesToControl(ScanImageControl& Control, const QString& Files, const QString& Target, qint16& PageCount);

// True while LoadFilesToControl or AppendFilesToControl works on this control.
bool LoadingInto(const ScanImageControl& Control);

// Asks the load working on this control to stop after the page at hand: it then returns false,
// Target holding the pages written, no listed file deleted. Nothing when no load runs there.
void StopLoading(const ScanImageControl& Control);

// Deletes those of the paths that OleEmailAttachment saved, and each drop's folder once it is
// empty; any other path is left alone. Failures are passed over.
void RemoveSavedAttachments(const QStringList& paths);

// The paths of a dropped-file list: every piece before the last TAB.
QStringList DroppedPaths(const QString& Files);

// True when the path may stand in a dropped-file list. A path holding a control character (a TAB
// would split the list) gives false after the "Invalid Content" box that names it, as a drop does.
bool ListablePath(const QString& Path);

} // namespace mdlViewScan
