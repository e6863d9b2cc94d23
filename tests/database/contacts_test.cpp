// Contacts on both engines.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/contact_replace.h"
#include "database/data_access.h"

#include <QListWidget>

using namespace mdlDataAccess;

namespace {
ContactRec contact(const QString& last, const QString& first, const QString& company, const QString& fax = "",
                   const QString& email = "")
{
    ContactRec c;
    c.LastName = last;
    c.FirstName = first;
    c.CompanyName = company;
    c.Fax = fax;
    c.Email = email;
    return c;
}
} // namespace

class Contacts : public SchemaTest {
protected:
    static void add(const QString& last, const QString& first, const QString& company, const QString& fax = "",
                    const QString& email = "")
    {
        dtvContact = contact(last, first, company, fax, email);
        ASSERT_TRUE(AddContact(false, false));
    }
    static QStringList lines(bool byCompany)
    {
        QListWidget list;
        list.setObjectName("lstContacts");
        list.addItem("stale");
        LoadContacts(&list, byCompany, false);
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    }
};
QUORVA_BOTH_ENGINES(Contacts);

TEST_P(Contacts, ListInBothOrdersWithQuotesAndNullNames)
{
    EXPECT_EQ(lines(false), QStringList{});
    add("O'Brien", "Sean", "Acme Steel", "555-0100", "  sean@acme.example ");
    add("adams", "Zoe", "Zeta Metals");
    add("Adams", "Amy", "Acme Steel");
    exec("INSERT INTO [Contacts] ([Company Name], [Email], [Fax #], [First Name], [Last Name]) "
         "VALUES (NULL, ' ', ' ', 'Nobody', 'Null')");

    // Letter case does not order; Null names sort first.
    EXPECT_EQ(lines(false), (QStringList{"Amy\tAdams\tAcme Steel", "Zoe\tadams\tZeta Metals",
                                         "Nobody\tNull\t", "Sean\tO'Brien\tAcme Steel"}));
    EXPECT_EQ(lines(true), (QStringList{"Nobody\tNull\t", "Amy\tAdams\tAcme Steel",
                                        "Sean\tO'Brien\tAcme Steel", "Zoe\tadams\tZeta Metals"}));

    // The window reads the chosen line back by its three names (in any case).
    dtvContact = contact("o'brien", "SEAN", "acme steel");
    ASSERT_TRUE(ReadContact(false));
    EXPECT_EQ(dtvContact.LastName, "O'Brien");
    EXPECT_EQ(dtvContact.Fax, "555-0100");
    EXPECT_EQ(dtvContact.Email, "sean@acme.example");   // trimmed on insert
    dtvContact = contact("adams", "Zoe", "Zeta Metals");
    ASSERT_TRUE(ReadContact(false));
    EXPECT_EQ(dtvContact.Fax, " ");                    // empty is stored as one blank
    EXPECT_EQ(dtvContact.Email, " ");

    // A Null company cannot be found by an empty one.
    dtvContact = contact("Null", "Nobody", "");
    EXPECT_FALSE(ReadContact(false));
    EXPECT_EQ(dtvContact.Fax, "");

    dtvContact = contact("O'Brien", "Sean", "Acme Steel");
    EXPECT_TRUE(DeleteContact(false));
    dtvContact = contact("Gone", "Long", "Never");
    EXPECT_TRUE(DeleteContact(false));
    EXPECT_EQ(lines(false).size(), 3);
}

TEST_P(Contacts, HostileTextRoundTripsAsData)
{
    const QString hostile = "O'Brien\"; DROP TABLE Contacts; --";
    add(hostile, "Robert'); --", "[Acme] & 'Sons' %_", "x", "y");
    dtvContact = contact(hostile, "Robert'); --", "[Acme] & 'Sons' %_");
    ASSERT_TRUE(ReadContact(false));
    EXPECT_EQ(dtvContact.LastName, hostile);
    EXPECT_EQ(lines(false), QStringList{"Robert'); --\t" + hostile + "\t[Acme] & 'Sons' %_"});
    EXPECT_TRUE(DeleteContact(false));
    EXPECT_EQ(lines(false), QStringList{});
}

TEST_P(Contacts, TwoRowsWithTheSameNamesAreReadOnceAndDeletedTogether)
{
    add("Smith", "Al", "Acme", "1");
    add("Smith", "Al", "Acme", "2");
    dtvContact = contact("Smith", "Al", "Acme");
    EXPECT_TRUE(ReadContact(true));
    EXPECT_TRUE(dtvContact.Fax == "1" || dtvContact.Fax == "2");
    EXPECT_TRUE(DeleteContact(false));
    EXPECT_EQ(lines(false), QStringList{});
}

// A changed contact replaces its old row in one step: both or neither.
TEST_P(Contacts, ReplaceKeepsTheOldRowWhenTheNewOneCannotBeStored)
{
    add("Smith", "Ann", "Acme", "555-0100", "ann@acme.example");
    dtvContact = contact("Smyth", "Ann", "Acme", "555-0199", "");
    ASSERT_TRUE(ReplaceContact("smith", "ANN", "acme", false));
    EXPECT_EQ(lines(false), QStringList{"Ann\tSmyth\tAcme"});
    EXPECT_EQ(rows("SELECT [Fax #], [Email] FROM [Contacts]"), (QList<QVariantList>{{"555-0199", " "}}));

    // The table refuses the new row: the old one stays, and the failure is shown once.
    if (postgres())
        exec("ALTER TABLE [Contacts] ADD CONSTRAINT no_refused CHECK ([Last Name] <> 'Refused')");
    else
        exec("CREATE TRIGGER no_refused BEFORE INSERT ON Contacts WHEN NEW.[Last Name] = 'Refused' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    dtvContact = contact("Refused", "Ann", "Acme");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(ReplaceContact("Smyth", "Ann", "Acme", false));
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: ReplaceContact\r\n"));
    EXPECT_TRUE(boxes.onlyText().contains("SQL Command: INSERT INTO"));
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_EQ(lines(false), QStringList{"Ann\tSmyth\tAcme"});
}
