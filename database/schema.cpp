// The current layout and its creation.

#include "database/schema.h"
#include "database/catalog.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "common/process_state.h"
#include "database/search_indexes.h"
#include "database/sql.h"

#include <algorithm>

namespace mdlDataAccess {

// Holds the column lists and the Info key of the layout and builds the tables from them.
// CreateSchema first refuses a database of another program, then creates the lacking tables in one
// transaction, with the search columns and indexes last. SetUpDatabase runs it, sees that there is
// an Options row and closes the shared connection. RevUp takes several of the same lists when it
// adds a missing table, but a column added to a list does not reach a table that already exists.
QStringList InfoColumns()
{
    return {TextColumn("Heat #", 50),   TextColumn("Part #", 50),   TextColumn("P/O #", 50),
            TextColumn("Vend Name", 50), TextColumn("Mfg Name", 50), DateColumn("Entry Date"),
            IntColumn("Image #")};
}

QStringList ImagesColumns()
{
    return {IntColumn("Image #"), TextColumn("Path", 255), TextColumn("Volume ID", 50), DateColumn("Entry Date"),
            TextColumn("Size", 1), TextColumn("Type", 1)};
}

QStringList ContactsColumns()
{
    return {TextColumn("Company Name", 50), TextColumn("Email", 64), TextColumn("Fax #", 50),
            TextColumn("First Name", 50), TextColumn("Last Name", 50)};
}

QStringList OptionsColumns() { return {IntColumn("OptionsID"), IntColumn("NextName"), TextColumn("Version", 10)}; }

QStringList QuorvaUsersColumns()
{
    return {TextColumn("MachineName", 64), TextColumn("UserName", 64), BoolColumn("Scanner"),
            DateColumn("CreateDate"), DateColumn("LastLogin"), DateColumn("LastInterface")};
}

QStringList SetAsideColumns()
{
    return {TextColumn("Token", 16), IntColumn("Image #"), TextColumn("Path", 4096), TextColumn("Aside", 4096),
            BoolColumn("Committed")};
}

void CreateSetAsideTable(Catalog& catalog)
{
    catalog.createTable("Set Aside", SetAsideColumns());
    catalog.createIndex("Set Aside", "Set Aside Image #", {"Image #"}, false);
    CreateSetAsideTokenIndex(catalog);
}

void CreateSetAsideTokenIndex(Catalog& catalog)
{
    // RevUp calls this on each run, also right after CreateSetAsideTable has made the index, so an
    // existing index must be passed over.
    if (!catalog.hasIndex("Set Aside", "Set Aside Token"))
        catalog.createIndex("Set Aside", "Set Aside Token", {"Token"}, false);
}

// RevUp widens a key of fewer than 5 columns, so the 5 there must follow the length of this list.
QStringList InfoKeyColumns() { return {"Part #", "Heat #", "P/O #", "Mfg Name", "Image #"}; }

bool IsProgramTable(const QString& table)
{
    // Faxnames is the older name of Contacts; without it a database holding just that table would
    // count as another program's. The comparison is case-sensitive.
    static const QStringList program{"Info", "Images", "Contacts", "Faxnames", "Options", "QuorvaUsers", "Set Aside"};
    return program.contains(table);
}

QStringList OtherProgramTables(const QStringList& allTables)
{
    // One known table is enough to accept the database: Info beside Notes gives an empty list,
    // Notes alone gives Notes.
    return std::any_of(allTables.begin(), allTables.end(), IsProgramTable) ? QStringList() : allTables;
}

bool CreateSchema()
{
    bool result = false;
    DbProcedure p("CreateSchema");
    p.run([&] {
        Catalog catalog(true);
        // Thrown before begin, so there is no transaction to undo.
        if (const QStringList other = OtherProgramTables(catalog.allTables()); !other.isEmpty())
            throw RunError(rt::PermissionDenied, "The database holds tables of another program (" + other.join(", ")
                                                     + "). Quorva's tables are set up only in an empty database.");
        const QStringList have = catalog.tables();
        catalog.begin();
        try {
            catalog.ensureCollation();
            if (!have.contains("Info")) {
                catalog.createTable("Info", InfoColumns());
                catalog.createKey("Info", "Part #/Heat #", InfoKeyColumns());
                catalog.createIndex("Info", "Info Image #", {"Image #"}, false);
            }
            if (!have.contains("Images")) {
                catalog.createTable("Images", ImagesColumns());
                catalog.createIndex("Images", "Image #", {"Image #"}, true);
            }
            // RevUp renames Faxnames to Contacts; a Contacts table made here would already hold
            // that name.
            if (!have.contains("Contacts") && !have.contains("Faxnames"))
                catalog.createTable("Contacts", ContactsColumns());
            if (!have.contains("Options")) {
                catalog.createTable("Options", OptionsColumns());
                catalog.createIndex("Options", "OptionsID", {"OptionsID"}, true);
            }
            if (!have.contains("QuorvaUsers")) {
                catalog.createTable("QuorvaUsers", QuorvaUsersColumns());
                catalog.createIndex("QuorvaUsers", "MachineName", {"MachineName"}, true);
            }
            if (!have.contains("Set Aside"))
                CreateSetAsideTable(catalog);
            // Comes after the tables because it reads the columns of Info and Images and adds to
            // them.
            CreateSearchIndexes(catalog);
            catalog.commit();
        } catch (...) {
            // Undoes the tables of this run, then passes the error on to p.run with result still
            // false.
            catalog.rollback();
            throw;
        }
        result = true;
    });
    return result;
}

bool SetUpDatabase()
{
    if (!CreateSchema())
        return false;
    bool complete = ReadOptions(true);
    // Number 1 is the one failure that leads to a first row; after another, complete stays false.
    if (!complete && dtvOptions.ErrNumber == 1) {
        // A new database is of this program's layout: its Options row says so.
        dtvOptions.NextName = 1;
        dtvOptions.Version = g.ProgramVersion;
        complete = AddOptions(false, true);
    }
    CloseConnection();
    return complete;
}

} // namespace mdlDataAccess
