#pragma once
// The steps every window takes to store one new document from the entry in dtvInfo: opening it
// (validation, image number, settings, Images row), putting its work file in place and writing
// its Info rows, and dropping it again. The scan entry window and the barcoded documents window
// both store through these, so that a document's rows and file go in together or not at all.
//
//   const qint32 number = OpenNewDocument(p, sizeCode, dpi);
//   if (number == 0) return;                        // refused or failed: the boxes said why
//   ... write the pages into g.CurTempPath ...
//   if (!PlaceNewDocument(p, number)) return;       // dropped again on any failure
//   if (!CompleteNewDocument(p, number)) return;    // Info rows; dropped again on failure

#include "common/error_frame.h"

#include <QString>

namespace capture {

// Fills dtvImage (volume, today's date, size code, type) and dtvInfo's date, validates the entry
// (ValidateInfo talks to the user), allocates the image number (CurImageNum, CurImageName trimmed,
// CurImageDir, CurImagePath, CurTempPath; both records get the number and dtvImage the folder),
// writes [Info] "Last Image", ImageDir, Size and DPI, and inserts the Images row. Step texts
// "GetNextImage" and "Saving Image". Returns the image number of the Images row; 0 when the entry
// was refused or a step failed (its box has been shown), with no row written. A window that stores
// many documents in one run may leave the four [Info] keys out (noteLastImage false) and write
// them once for the last document with NoteLastImage.
qint32 OpenNewDocument(mdlCommon::Procedure& p, const QString& sizeCode, const QString& dpi,
                       bool noteLastImage = true);
// Writes [Info] "Last Image", ImageDir, Size and DPI for the current document.
void NoteLastImage(const QString& sizeCode, const QString& dpi);

// Puts the work file CurTempPath in place as CurImagePath (step "Copy from Temp"). When there is
// no work file: "Image file was not created!" (step "Image not created"). On either failure the
// document is dropped (DropNewDocument) and false returned.
bool PlaceNewDocument(mdlCommon::Procedure& p, qint32 imageNumber);

// Writes the Info rows of the entry (step "Add data"). When they cannot be written the document
// is dropped, its stored file included, and false returned. The shared connection is closed
// afterwards unless keepOpen.
bool CompleteNewDocument(mdlCommon::Procedure& p, qint32 imageNumber, bool keepOpen = false);

// Deletes the Images row and every Info row of the number, and with fileStored the stored file
// CurImagePath; CurImageNum becomes 0. Failures are passed over.
void DropNewDocument(qint32 imageNumber, bool fileStored);

} // namespace capture
