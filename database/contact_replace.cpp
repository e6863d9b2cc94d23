// Changing a contact in one transaction.

#include "database/contact_replace.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/text_routines.h"

namespace mdlDataAccess {

// Swaps one contact row for another: the arguments name the row to remove, while dtvContact must
// already hold the new values when this is called. Both statements run on one WriteTransaction,
// and an exception from either skips the commit and the lines that mark success, so the result
// stays false.
bool ReplaceContact(const QString& oldLast, const QString& oldFirst, const QString& oldCompany, bool keepOpen)
{
    bool result = false;
    DbProcedure p("ReplaceContact");
    p.run([&] {
        OpenConnection();
        {
            // This inner block ends the transaction object's life before the connection can be
            // closed below.
            detail::WriteTransaction t;
            t.change("DELETE FROM [Contacts] WHERE [Last Name] = ? AND [First Name] = ? AND [Company Name] = ?",
                     {TextValue(oldLast), TextValue(oldFirst), TextValue(oldCompany)});
            t.change("INSERT INTO [Contacts] ([Company Name], [Email], [Fax #], [First Name], [Last Name]) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {TextValue(dtvContact.CompanyName), TextValue(mdlCommon::NullToBlank(dtvContact.Email)),
                      TextValue(mdlCommon::NullToBlank(dtvContact.Fax)), TextValue(dtvContact.FirstName),
                      TextValue(dtvContact.LastName)});
            t.commit();
        }
        // Reached only once the commit has returned.
        dtvContact.ErrNumber = 0;
        dtvContact.ErrDescription = "";
        result = true;
    });
    CloseConnectionUnless(keepOpen);   // also after a failure: nothing is left half done
    return result;
}

} // namespace mdlDataAccess
