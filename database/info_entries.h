#pragma once
// Index entries as they are typed and stored: one typed entry (heat, part and P/O numbers as
// blank-separated lists) becomes one Info row per P/O number and heat-and-part pair, heats and
// parts paired by position. All three procedures take their input from dtvInfo.

#include "database/records.h"

#include <QList>
#include <functional>

namespace mdlDataAccess {

// Checks the typed entry before anything is stored, and talks to the user itself:
//   "A Heat # must be entered!", "A Part # must be entered!", "# of Heats < # of Parts!";
//   more heats than parts asks "There are more Heat #'s than part numbers." CR LF "Last Part
//   needs to be duplicated." (title "Continue", OK/Cancel): OK appends the last part to
//   dtvInfo.Part until the counts agree (the change stays), Cancel ends with false and no box;
//   a P/O number typed twice: "<POShort or P/O #>: <po>" CR "was duplicated in the entry" CR
//   "You must change this before scanning!";
//   a heat, part and P/O number already on file asks the "Duplicate Key" question (OK/Cancel,
//   OK the default when [Info] DupeOK is "True"); Cancel gives "Heat #: h and Part #: p and
//   <POShort>: po Already on File!";
//   a heat-and-part pair typed twice (letter case counts): "Heat #: h" CR "Part #: p" CR "were
//   duplicated in the entry" CR "You must change this before scanning!".
// Every message is a critical box titled "Error". True when the entry may be stored.
bool ValidateInfo(bool keepOpen);

// Inserts the rows of the entry: for each P/O word (an empty field is one blank), for each
// heat-and-part pair, one row with the entry's vendor, manufacturer, entry date and image
// number; P/O, vendor and manufacturer through NullToBlank, every text cut to its column size
// (InfoFieldLengths; dtvInfo is not changed). All rows or none: one transaction. Error fields
// as the insert procedures set them; with retryOnLock a lock error asks Retry/Cancel and Retry
// writes the whole entry again.
bool AddInfoRecords(bool retryOnLock, bool keepOpen);
// The rows AddInfoRecords writes for `entry`, in its order: copies of the entry, each with one
// heat, part and P/O number (texts as typed; the insert cuts them to their columns).
QList<InfoRec> EntryRows(const InfoRec& entry);

// Inserts dtvInfo as one row, its fields whole (no list splitting): dtvInfo.Heat and .Part are
// cut to their column sizes in the record itself; P/O, vendor and manufacturer through
// NullToBlank and cut in working copies.
bool AddInfo(bool retryOnLock, bool keepOpen);

// `entry` with its heat, part, P/O, vendor and manufacturer cut to their column sizes
// (InfoFieldLengths), as every insert stores them: a statement that compares an entry with the
// stored rows compares this form.
InfoRec CutToColumns(InfoRec entry);

// The position among InfoFieldLengths of an Info text column named as the search fields name it
// ("Info.Heat #", "Info.Part #", "Info.P/O #", "Info.Vend Name", "Info.Mfg Name") or bare
// ("Heat #"); -1 for any other column.
int InfoTextColumn(const QString& name);
// The size of that column (InfoFieldLengths); 0 for -1 or a size not read.
qint16 InfoColumnSize(int column);
// `text` cut to the size of that column as the inserts cut it; whole for -1 or a size not read.
QString CutToColumn(const QString& text, int column);

namespace detail {
// AddInfo within the caller's transaction on the open connection: a failure goes into dtvInfo's
// error fields (ErrNumber, ErrDescription) without a box and gives false.
bool InsertInfoQuietly();
} // namespace detail

enum class AddEntryResult { Added, NoDocument, Failed };

// Inserts dtvInfo as AddInfo does, only while the document dtvInfo.ImageNo is stored: the look-up
// of its Images row and the insert run in one transaction that holds the document (SQLite's write
// lock, on PostgreSQL its Images row), so that no deletion of the document comes between them. A
// lock conflict asks Retry/Cancel as AddInfo does; a failure gives Failed, no box of its own, and
// dtvInfo's error fields say why.
AddEntryResult AddInfoToDocument(bool keepOpen);
// Called inside AddInfoToDocument's transaction once the document is found, before the insert
// (tests widen the race there).
std::function<void()>& AddInfoToDocumentHook();

} // namespace mdlDataAccess
