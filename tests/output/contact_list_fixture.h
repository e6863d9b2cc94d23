/*
 * Gives the contact list's tests a fresh database, registered calling dialogs and helpers to work
 * the form as a user would. SetUp points the shared state at the database, creates the schema and
 * adds the contacts through the same AddContact the program uses. Tests then fill boxes with edit,
 * pick lines with choose, and compare the form with what stored and ini read back from the table
 * and the settings file. Windows that delete themselves on closing need flushDeletes before a test
 * may expect them gone.
 */
#pragma once
// The contact list's tests on an SQLite database of three contacts, with the calling dialogs
// registered as the programs register them.

#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/contacts.h"
#include "database/records.h"
#include "database/schema.h"
#include "output/frm_contact.h"
#include "output/frm_email.h"
#include "tests/output/output_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSqlQuery>

using namespace mdlDataAccess;

// deleteLater waits for an event loop to take it up, and processEvents does not do so here; this
// carries out the waiting deletions at once.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ContactList : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        g.DatabaseType = "Access";
        g.DatabasePath = inst.path("Quorva.mdb");
        ASSERT_TRUE(SetConnection());
        ASSERT_TRUE(CreateSchema());
        // The calling dialogs, as the programs register them.
        mdlCommon::RegisterForm("frmEmail", [] { return new quorva::frmEmail; });
        // A plain widget under the dialog's object name is enough for shownWindow and TearDown to
        // find it.
        mdlCommon::RegisterForm("frmFax", [] {
            auto* w = new QWidget;
            w->setObjectName("frmFax");
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
        add("Smith", "Ann", "Acme", "555-0100", "ann@acme.example");
        add("Jones", "Bob", "Zeta", "555-0200", "bob@zeta.example");
        // Without a fax number and an address: both are stored as one blank.
        add("Brown", "Cy", "Midco", "", "");
    }
    void TearDown() override
    {
        // Windows go before the data access is reset, because closing a contact list can still
        // save to the table.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmEmail" || w->objectName() == "frmFax" || w->objectName() == "frmContactFM")
                w->close();
        flushDeletes();
        mdlCommon::UnregisterForm("frmEmail");
        mdlCommon::UnregisterForm("frmFax");
        ResetDataAccess();
        OutputTest::TearDown();
    }
    static void add(const QString& last, const QString& first, const QString& company, const QString& fax,
                    const QString& email)
    {
        // AddContact takes the contact from the global dtvContact, not from an argument.
        dtvContact = ContactRec{last, first, company, fax, email};
        ASSERT_TRUE(AddContact(false, false));
    }
    // Every row of Contacts as "last/first/company/fax/email", in name order.
    static QStringList stored()
    {
        OpenConnection();
        QStringList rows;
        {
            // The block ends the query before CloseConnection, since a living QSqlQuery still
            // holds on to the connection.
            QSqlQuery q(SharedConnection());
            q.exec("SELECT [Last Name], [First Name], [Company Name], [Fax #], [Email] FROM Contacts "
                   "ORDER BY [Last Name], [First Name]");
            while (q.next())
                rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString(), q.value(4).toString()}
                            .join('/');
        }
        CloseConnection();
        return rows;
    }
    static QStringList lines(const frmContactFM& f)
    {
        QStringList texts;
        for (int i = 0; i < f.lstSearch->count(); ++i)
            texts << f.lstSearch->item(i)->text();
        return texts;
    }
    // Types into a box and leaves it.
    static void edit(QLineEdit* box, const QString& text)
    {
        // setText alone does not count as leaving the box. The event is sent directly, so this
        // works on a form that was never shown.
        box->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box, &out);
    }
    static void choose(frmContactFM& f, const QString& line)
    {
        // A line reads first name, last name, company, parted by tabs; it must match exactly one
        // item.
        const QList<QListWidgetItem*> found = f.lstSearch->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line.toStdString();
        f.lstSearch->setCurrentItem(found[0]);
    }
    static QWidget* shownWindow(const QString& name)
    {
        // A closed window may still be listed until its deletion, hence the check for visibility.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    QString ini(const QString& section, const QString& key) const { return mdlCommon::GetIni(g.IniFile, section, key); }
};

// The default button, which Enter presses, moves with save: cmdSave while there is something to
// save, otherwise cmdOK. Delete and New share one flag.
inline void expectState(const frmContactFM& f, bool save, bool del, bool shown, const char* where)
{
    EXPECT_EQ(f.cmdSave->isEnabled(), save) << where;
    EXPECT_EQ(f.cmdSave->isDefault(), save) << where;
    EXPECT_EQ(f.cmdOK->isDefault(), !save) << where;
    EXPECT_TRUE(f.cmdOK->isEnabled()) << where;
    EXPECT_EQ(f.cmdDelete->isEnabled(), del) << where;
    EXPECT_EQ(f.cmdNew->isEnabled(), del) << where;
    EXPECT_EQ(f.ContactShown(), shown) << where;
}
