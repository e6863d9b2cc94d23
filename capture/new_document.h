#pragma once
// The steps every window takes to store one new document from the entry in dtvInfo: opening it
// (validation, image number, settings), writing its rows and putting its work file in place, and
// committing the rows. The scan entry window, the barcoded documents window and the batch window
// store through these, so that a document's rows and file go in together or not at all.
//
//   const qint32 number = OpenNewDocument(p, sizeCode, dpi);
//   if (number == 0) return;                        // refused or failed: the boxes said why
//   ... write the pages into g.CurTempPath ...
//   if (!PlaceNewDocument(p, number)) return;       // rows and file; dropped again on any failure
//   if (!CompleteNewDocument(p, number)) return;    // the commit
//
// The rows (Images and Info) go in before the file, in a transaction left open: the uncommitted
// Images row claims the number, so that the file goes in under a name the database has given
// this document (no other writer, an import of the same number included, touches it meanwhile).
// The commit comes after the file. A process killed at any step therefore leaves at most a file
// without rows, never a row without its file or its Info rows; GetNextImage passes over a number
// whose file is there, and an import of that number replaces the file.

#include "common/error_frame.h"

#include <QString>
#include <functional>

namespace capture {

// Fills dtvImage (volume, today's date, size code, type) and dtvInfo's date, validates the entry
// (ValidateInfo talks to the user), allocates the image number (CurImageNum, CurImageName trimmed,
// CurImageDir, CurImagePath, CurTempPath; both records get the number and dtvImage the folder),
// and writes [Info] "Last Image", ImageDir, Size and DPI. Step texts "GetNextImage" and "Saving
// Image". Returns the image number; 0 when the entry was refused or a step failed (its box has
// been shown). No row is written yet. A window that stores many documents in one run may leave
// the four [Info] keys out (noteLastImage false) and write them once for the last document with
// NoteLastImage.
qint32 OpenNewDocument(mdlCommon::Procedure& p, const QString& sizeCode, const QString& dpi,
                       bool noteLastImage = true);
// Writes [Info] "Last Image", ImageDir, Size and DPI for the current document.
void NoteLastImage(const QString& sizeCode, const QString& dpi);

// Lists the document's folder (dtvImage.Path) among the site's first: when it cannot be listed,
// a box says so and nothing is written. Then writes the rows of the document, uncommitted (step
// "Add data": dtvImage and one Info row for
// each P/O number and heat-and-part pair of dtvInfo), then puts the work file CurTempPath in
// place as CurImagePath (step "Copy from Temp"). When there is no work file: "Image file was not
// created!" (step "Image not created"). A row that fails shows the database box; a copy that
// fails, FromTemp's box. On any failure the document is dropped (nothing of it stays) and false
// returned. The transaction stays open for CompleteNewDocument.
bool PlaceNewDocument(mdlCommon::Procedure& p, qint32 imageNumber);

// Commits the rows PlaceNewDocument wrote (step "Commit data"). When the commit fails (the
// database box says why), the document is dropped; its file, whose number the rows no longer
// claim, stays as a file without rows, as a process killed before the commit leaves it. The
// shared connection is closed afterwards unless keepOpen.
bool CompleteNewDocument(mdlCommon::Procedure& p, qint32 imageNumber, bool keepOpen = false);

// Gives the current document up: rows written and not committed are undone, and the file
// PlaceNewDocument put in for it is deleted before that (while its rows still claim the number);
// CurImageNum becomes 0. Nothing committed is ever deleted, nor any file this process did not put
// in place under an uncommitted claim: `imageNumber` and `fileStored` are the caller's knowledge
// and change nothing. Failures are passed over.
void DropNewDocument(qint32 imageNumber, bool fileStored);

// Called with each step text as the step begins, and with "Stored" after the commit (tests stop
// the process there).
std::function<void(const QString& step)>& NewDocumentStepHook();

} // namespace capture
