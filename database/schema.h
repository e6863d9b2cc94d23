#pragma once
// The layout of the shared database: tables Info, Images, Contacts, QuorvaUsers, Options and Set
// Aside with their keys. The program creates it (there is no template database) and upgrades older layouts.

#include <QStringList>

namespace mdlDataAccess {

// Creates the tables of the current layout that the database lacks, with their keys and indexes
// (all five in a new database; Contacts not while an older Faxnames table is there), in one
// transaction, and the folded twins and search indexes (search_indexes.h) that Info and Images
// lack. With DatabaseType "Access" a missing database file is created. True when the
// layout is complete; the database box ("CreateSchema") and false otherwise, with nothing
// created. A database that holds another program's tables (OtherProgramTables) is refused with
// the box, and nothing is created.
bool CreateSchema();

// Whether the table is one of the program's, of the current layout or an older one.
bool IsProgramTable(const QString& table);
// The tables and views of a database that holds some but none of the program's (it belongs to
// another program); empty for an empty database or one of the program's.
QStringList OtherProgramTables(const QStringList& allTables);

// Sets up a new database with the connection settings in force, as the first run does: the
// current layout (CreateSchema; a missing database file is created) and, when the Options table
// has no row, its first row (next image number 1, this program's data version). Leaves the
// shared connection closed. True when the database is complete; false after the failure's box.
bool SetUpDatabase();

// Brings a database of an older layout to the current one: adds the Options and QuorvaUsers
// tables with their unique indexes (each table checked on its own), renames Faxnames to Contacts
// and "Volumn ID" to "Volume ID", adds Contacts.Email, and widens the key "Part #/Heat #" of Info
// to Part #, Heat #, P/O #, Mfg Name and Image # (Null P/O # and Mfg Name first become one blank;
// a leftover "Test Index" is dropped first); before the key, it adds the folded twins of the
// searched columns, filled from the rows there, and the search indexes. Each structural step
// runs in its own transaction.
// A change that fails shows "<what failed>:" with the error text (title "Error") and returns
// false, leaving that step undone; a missing table or key shows the database box. A database of
// the current layout is not changed. True when every step ran.
bool RevUp();

// The columns of the current layout, in order (column definitions in the system's form).
QStringList InfoColumns();
QStringList ImagesColumns();
QStringList ContactsColumns();
QStringList OptionsColumns();
QStringList QuorvaUsersColumns();
// The records of the files a delete set aside (see left_deletes.h): the delete's token, the
// document's number, the path the file was set aside from, its set-aside path, and whether the
// delete was committed.
QStringList SetAsideColumns();
class Catalog;
// Creates the table of those records with its index (in the catalog's transaction, when one is open).
void CreateSetAsideTable(Catalog& catalog);
// The index the settling finds a delete's rows by (added to a table of an earlier layout).
void CreateSetAsideTokenIndex(Catalog& catalog);
// The key of Info, in order.
QStringList InfoKeyColumns();

} // namespace mdlDataAccess
