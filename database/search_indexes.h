#pragma once
// How text is searched without regard to case for every letter, on both engines, with the file
// still an ordinary database that any client reads: each searched text column has a folded twin
// ([Heat #] and [Heat # Folded]) holding the value case-folded (QString::toCaseFolded) and
// compared byte for byte. The layer writes the twin beside the value on every write, searches
// compare it with folded bound values, and the search indexes are built on the twins. Neither
// engine needs a collation or a function of the program's to read, check or change the file.

#include <QString>
#include <QStringList>

namespace mdlDataAccess {

class Catalog;

// The text as its folded twin holds it.
QString SearchFold(const QString& text);

// The folded twin of a searched column, in the system's form: "Info.[Heat #]" gives
// "Info.[Heat # Folded]", "[Path]" gives "[Path Folded]"; "" for a column that has none.
QString FoldedColumn(const QString& column);

// The searched text columns of a table ("Info": the five index fields; "Images": Path).
QStringList SearchedColumns(const QString& table);

// Adds what the search needs and the tables lack: the folded twins of the searched columns,
// filled for the rows already there; the indexes on them ([Heat # Folded], [Part # Folded],
// [P/O # Folded], each followed by [Image #]; [Vend Name Folded] and [Mfg Name Folded], each
// followed by [Entry Date] newest first and [Image #]; Images [Path Folded]); and the index of
// newest-first listings on [Entry Date]. Indexes of an earlier layout that searches no longer use
// are dropped. Runs inside the caller's transaction on `catalog`; throws the DbError.
void CreateSearchIndexes(Catalog& catalog);

// Fills the folded twins of the rows whose twin is Null while the value is not (rows written by
// another client, or before the twins existed). Twins a table lacks are passed over.
void FillFoldedColumns(Catalog& catalog);

} // namespace mdlDataAccess
