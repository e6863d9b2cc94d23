// Contacts.

#include "database/contacts.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"
#include "common/text_routines.h"

#include <QListWidget>

namespace mdlDataAccess {

namespace {

// Moves contacts between the Contacts table and the shared record dtvContact, which callers fill
// before a lookup, insert or delete and which a successful read overwrites. Each operation opens
// the connection inside DbProcedure's run and passes on or applies keepOpen at its end. The
// placeholders here are bound by position, so their order must stay that of names().
const char* const kByNames = "[Last Name] = ? AND [First Name] = ? AND [Company Name] = ?";

QVariantList names()
{
    return {TextValue(dtvContact.LastName), TextValue(dtvContact.FirstName), TextValue(dtvContact.CompanyName)};
}

} // namespace

void LoadContacts(QListWidget* lstTarget, bool sortByCompany, bool keepOpen)
{
    // Built before run rejects a null list, so the name needs its own null check.
    DbProcedure p("LoadContacts", {lstTarget ? lstTarget->objectName() : QString()});
    p.run([&] {
        if (!lstTarget)
            throw RunError(rt::InvalidCall);
        OpenConnection();
        QStringList order{"[Last Name]", "[First Name]"};
        // Company becomes the first sort key; last and first name then order the contacts within
        // one company.
        if (sortByCompany)
            order.prepend("[Company Name]");
        QSqlQuery q = RunQuery("SELECT [First Name], [Last Name], [Company Name] FROM [Contacts]" + OrderBy(order));
        // Rows are gathered here first, so an exception while querying comes before the list is
        // cleared.
        QStringList lines;
        while (q.next())
            lines << TextOf(q.value(0)) + "\t" + TextOf(q.value(1)) + "\t" + TextOf(q.value(2));
        // Drops the finished result before the connection may be closed.
        q = QSqlQuery();
        lstTarget->clear();
        lstTarget->addItems(lines);
        CloseConnectionUnless(keepOpen);
    });
}

bool ReadContact(bool keepOpen)
{
    bool result = false;
    DbProcedure p("ReadContact");
    p.run([&] {
        OpenConnection();
        QSqlQuery q = RunQuery(QString("SELECT * FROM [Contacts] WHERE ") + kByNames, names());
        // Only the first matching row is taken; without one, dtvContact keeps its values and the
        // result stays false.
        if (q.next()) {
            dtvContact.CompanyName = TextOf(q.value("Company Name"));
            dtvContact.Email = mdlCommon::NullToEmpty(q.value("Email"));
            dtvContact.Fax = mdlCommon::NullToEmpty(q.value("Fax #"));
            dtvContact.FirstName = TextOf(q.value("First Name"));
            dtvContact.LastName = TextOf(q.value("Last Name"));
            result = true;
        }
        q = QSqlQuery();
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

bool AddContact(bool retryOnLock, bool keepOpen)
{
    bool result = false;
    DbProcedure p("AddContact");
    p.run([&] {
        OpenConnection();
        const QString sql = "INSERT INTO [Contacts] ([Company Name], [Email], [Fax #], [First Name], [Last Name]) "
                            "VALUES (?, ?, ?, ?, ?)";
        const QVariantList values{TextValue(dtvContact.CompanyName), TextValue(mdlCommon::NullToBlank(dtvContact.Email)),
                                  TextValue(mdlCommon::NullToBlank(dtvContact.Fax)), TextValue(dtvContact.FirstName),
                                  TextValue(dtvContact.LastName)};
        // RunInsert receives keepOpen and both error fields, so nothing is closed or set here.
        result = RunInsert(sql, values, retryOnLock, keepOpen, dtvContact.ErrNumber, dtvContact.ErrDescription);
    });
    return result;
}

bool DeleteContact(bool keepOpen)
{
    bool result = false;
    DbProcedure p("DeleteContact");
    p.run([&] {
        OpenConnection();
        result = RunSilently([&] { RunChange(QString("DELETE FROM [Contacts] WHERE ") + kByNames, names()); }, keepOpen);
    });
    return result;
}

} // namespace mdlDataAccess
