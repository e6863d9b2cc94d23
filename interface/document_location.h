#pragma once
// Where the document of one image number of an interface job lies (module mdlCommon of the
// interface programs).

#include <QString>

namespace mdlCommon {

// Locates the document of gi.CurImageNum through its Images row and refreshes its working copy
// in the temporary folder; a VIEW, FAX or EMAIL job, which reads the stored document itself,
// gets no copy and the document is its own working copy. Found: CurImageNum holds the row's number, CurImageName, CurImageDir
// (drive map applied), CurImagePath and CurTempPath name the document and its copy, and [Info]
// "Last Image" and ImageDir are written. No image number (empty or 0): CurImagePath is "" and
// nothing else changes. Any failure: CurImageNum is -1 and gi.JobMessage says why ("Image number
// '42' not in data base", "Image file not on disk", "Volume ID doesn't match", or "Error - " and
// the description of an unexpected failure, after its error box); the text is also shown when
// `showMsg` is set. A file that is missing from a volume other than its own asks (OK/Cancel)
// until the right volume is back or the user cancels. Closes the database connection unless
// `keepOpen`.
void GetImage(bool showMsg, bool keepOpen);

// Makes this run's working copy of CurImagePath, a work file of its own in the temporary folder
// (sys::newWorkFile), and names it in CurTempPath; the run's previous copy goes (nothing when
// CurImagePath and CurTempPath name the same file, ignoring case). The copy comes from one opening
// of the document, bounded by the size a document may have (refused before a byte is written);
// a copy this run still holds of the same document is the copy (a run opens a document once).
// False after the error box when the copy could not be made.
bool ToTemp();

// Removes this run's working copy, when the run ends.
void RemoveWorkingCopy();

// Hands this run's working copy (CurTempPath) over to the caller, who removes it when done: the
// next GetImage makes a new one and leaves this one, and so does the run's end. "" when the run has
// none (the document is its own working copy).
QString TakeWorkingCopy();

} // namespace mdlCommon
