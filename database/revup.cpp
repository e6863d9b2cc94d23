// The upgrade of older database layouts.

#include "database/schema.h"
#include "database/search_indexes.h"
#include "database/catalog.h"
#include "database/info.h"
#include "database/sql.h"
#include "common/error_frame.h"

#include <QCursor>
#include <QGuiApplication>

namespace mdlDataAccess {

namespace {

// A change that the database may refuse: on failure the user is told what could not be done
// and the step's transaction is rolled back.
class Guard {
public:
    explicit Guard(Catalog& catalog) : m_catalog(catalog) {}

    // Runs the change in a transaction of its own. False after the box.
    bool run(const QString& failureMessage, const std::function<void()>& change)
    {
        try {
            m_catalog.begin();
            change();
            m_catalog.commit();
            return true;
        } catch (const RunError& e) {
            m_catalog.rollback();
            ui::ResetPointer();
            mdlCommon::MsgBox(failureMessage + "\r\r" + e.description, ui::vbCritical, "Error");
            return false;
        }
    }

private:
    Catalog& m_catalog;
};

bool hasColumn(Catalog& catalog, const QString& table, const QString& column)
{
    for (const ColumnInfo& c : catalog.columns(table))
        if (c.name == column)
            return true;
    return false;
}

} // namespace

bool RevUp()
{
    bool result = false;
    DbProcedure p("RevUp");
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    p.run([&] {
        p.step("Create Connection");
        Catalog catalog;
        Guard guard(catalog);

        p.step("Adding 'Options' and 'Users' table");
        if (!catalog.hasTable("Options")) {
            if (!guard.run("Can't add 'Options' table to database:", [&] {
                    catalog.ensureCollation();
                    catalog.createTable("Options", OptionsColumns());
                }))
                return;
            if (!guard.run("Can't add/modify Options Index:",
                           [&] { catalog.createIndex("Options", "OptionsID", {"OptionsID"}, true); }))
                return;
        }
        if (!catalog.hasTable("QuorvaUsers")) {
            if (!guard.run("Can't add 'Users' table to database:", [&] {
                    catalog.ensureCollation();
                    catalog.createTable("QuorvaUsers", QuorvaUsersColumns());
                }))
                return;
            if (!guard.run("Can't add/modify User Index:",
                           [&] { catalog.createIndex("QuorvaUsers", "MachineName", {"MachineName"}, true); }))
                return;
        }

        if (!catalog.hasTable("Set Aside") &&
            !guard.run("Can't add 'Set Aside' table to database:", [&] {
                catalog.ensureCollation();
                CreateSetAsideTable(catalog);
            }))
            return;
        if (!guard.run("Can't add 'Set Aside Token' index:", [&] { CreateSetAsideTokenIndex(catalog); }))
            return;

        p.step("Rename 'Faxnames' to 'Contacts'");
        if (catalog.hasTable("Faxnames") &&
            !guard.run("Can't change 'Faxnames' to 'Contacts':", [&] { catalog.renameTable("Faxnames", "Contacts"); }))
            return;

        p.step("Change Volumn to Volume");
        if (hasColumn(catalog, "Images", "Volumn ID") &&
            !guard.run("Can't change 'Volumn ID' to 'Volume ID':",
                       [&] { catalog.renameColumn("Images", "Volumn ID", "Volume ID"); }))
            return;

        p.step("Add 'Email' field to 'Contacts'");
        if (!hasColumn(catalog, "Contacts", "Email") && !guard.run("Can't add Email field to Contacts:", [&] {
                catalog.ensureCollation();
                catalog.addColumn("Contacts", TextColumn("Email", 64));
            }))
            return;

        // Before the key: the key's step writes the twins of the values it fills in.
        p.step("Add the search columns of 'Info' and 'Images'");
        if (!guard.run("Can't add the search columns of Info and Images:", [&] { CreateSearchIndexes(catalog); }))
            return;

        p.step("Change 'Part #/Heat #' index to include P/O and Mfg");
        const QString keyFailure = "Can't add/modify Part #/Heat # Index:";
        // What an earlier run left behind would make this run fail for good.
        if (catalog.hasIndex("Info", "Test Index") &&
            !guard.run(keyFailure, [&] { catalog.dropIndex("Info", "Test Index"); }))
            return;
        if (catalog.indexColumnCount("Info", "Part #/Heat #") < 5) {
            FixInfo(false);
            const bool widened = guard.run(keyFailure, [&] {
                // The trial index fails when the rows are not unique over the five columns,
                // and the old key stays.
                catalog.createIndex("Info", "Test Index", InfoKeyColumns(), true);
                catalog.dropIndex("Info", "Test Index");
                catalog.dropIndex("Info", "Part #/Heat #");
                catalog.createKey("Info", "Part #/Heat #", InfoKeyColumns());
            });
            if (!widened)
                return;
        }

        result = true;
    });
    ui::ResetPointer();
    return result;
}

} // namespace mdlDataAccess
