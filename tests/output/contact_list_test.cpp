// The contact list on an SQLite database: its states, the hand-over to the calling dialog, and
// changes that keep the table whole.

#include "tests/output/contact_list_fixture.h"
#include "tests/output/output_fixture.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/contacts.h"
#include "database/records.h"
#include "database/schema.h"
#include "output/frm_contact.h"
#include "output/fax_layer.h"
#include "output/frm_email.h"
#include "output/frm_fax.h"
#include "output/output_forms.h"
#include "tests/support/no_frame.h"

#include <QApplication>
#include <QListWidgetItem>
#include <functional>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

TEST_F(ContactList, EmptyShownAndChanged)
{
    frmContactFM f;
    EXPECT_EQ(f.windowTitle(), "Contact Maintenance");
    EXPECT_EQ(lines(f), (QStringList{"Cy\tBrown\tMidco", "Bob\tJones\tZeta", "Ann\tSmith\tAcme"}));
    EXPECT_EQ(f.lstSearch->currentRow(), -1);
    expectState(f, false, false, false, "opened");

    // A new contact: leaving a typed box enables Save; saving shows it, stored and unselected.
    edit(f.txtLast, "Adams");
    expectState(f, true, false, false, "typed");
    edit(f.txtFirst, "Dee");
    edit(f.txtComp, "Acme");
    f.cmdSave->click();
    expectState(f, false, true, true, "saved");
    EXPECT_EQ(f.txtLast->text(), "Adams");
    EXPECT_EQ(f.lstSearch->count(), 4);
    EXPECT_EQ(f.lstSearch->currentRow(), -1);
    // No fax number or address: stored as one blank, and shown so when read back.
    EXPECT_TRUE(stored().contains("Adams/Dee/Acme/ / "));

    choose(f, "Ann\tSmith\tAcme");
    expectState(f, false, true, true, "chosen");
    EXPECT_EQ(f.txtNo->text(), "555-0100");
    EXPECT_EQ(f.txtEmail->text(), "ann@acme.example");
    edit(f.txtNo, "555-0101");
    expectState(f, true, true, true, "changed");
    edit(f.txtNo, "555-0100");   // back to what is stored: nothing to save
    expectState(f, false, true, true, "changed back");
    choose(f, "Dee\tAdams\tAcme");
    EXPECT_EQ(f.txtNo->text(), " ");

    f.cmdNew->click();
    expectState(f, false, false, false, "new");
    EXPECT_EQ(f.txtLast->text(), "");
    EXPECT_EQ(f.lstSearch->currentRow(), -1);

    // The three names are required (blanks count as text).
    edit(f.txtLast, " ");
    edit(f.txtFirst, "Eve");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f.cmdSave->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Fields Missing");
    EXPECT_EQ(boxes.seen()[0].text, "First Name, Last Name and Company must not be blank");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(ContactList, EnterPressesOkOrSave)
{
    g.ContactCaller = "Fax";
    QPointer<frmContactFM> f = new frmContactFM;
    f->show();
    choose(*f, "Bob\tJones\tZeta");
    edit(f->txtEmail, "bob@zeta.test");
    QTest::keyClick(f->txtEmail, Qt::Key_Return);   // Save
    EXPECT_TRUE(stored().contains("Jones/Bob/Zeta/555-0200/bob@zeta.test"));
    ASSERT_FALSE(f.isNull());
    QTest::keyClick(f->txtEmail, Qt::Key_Return);   // OK
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(ini("Fax", "To Name"), "Bob Jones");
    EXPECT_EQ(ini("Fax", "To #"), "555-0200");
    EXPECT_EQ(ini("Fax", "To Company"), "Zeta");
    EXPECT_NE(shownWindow("frmFax"), nullptr);
}

TEST_F(ContactList, RenameDeleteAndAFailedSave)
{
    frmContactFM f;
    choose(f, "Ann\tSmith\tAcme");
    edit(f.txtLast, "Smyth");
    f.cmdSave->click();
    EXPECT_EQ(stored(), (QStringList{"Brown/Cy/Midco/ / ", "Jones/Bob/Zeta/555-0200/bob@zeta.example",
                                     "Smyth/Ann/Acme/555-0100/ann@acme.example"}));
    EXPECT_EQ(f.lstSearch->currentRow(), -1);

    // The store refuses the changed row: the old one stays, the list is reloaded, the boxes emptied.
    OpenConnection();
    QSqlQuery(SharedConnection())
        .exec("CREATE TRIGGER no_refused BEFORE INSERT ON Contacts WHEN NEW.[Last Name] = 'Refused' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    CloseConnection();
    edit(f.txtLast, "Refused");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f.cmdSave->click();
        EXPECT_TRUE(boxes.onlyText().contains("Procedure: ReplaceContact"));
    }
    EXPECT_TRUE(stored().contains("Smyth/Ann/Acme/555-0100/ann@acme.example"));
    EXPECT_EQ(stored().size(), 3);
    expectState(f, false, false, false, "failed save");
    EXPECT_EQ(f.txtLast->text(), "");
    EXPECT_EQ(f.lstSearch->count(), 3);

    // Delete takes the stored key, not the edited boxes.
    choose(f, "Bob\tJones\tZeta");
    edit(f.txtLast, "Someone else");
    f.cmdDelete->click();
    EXPECT_EQ(stored(), (QStringList{"Brown/Cy/Midco/ / ", "Smyth/Ann/Acme/555-0100/ann@acme.example"}));
    EXPECT_EQ(lines(f), (QStringList{"Cy\tBrown\tMidco", "Ann\tSmyth\tAcme"}));
    expectState(f, false, false, false, "deleted");
}

TEST_F(ContactList, TheSortChoiceIsReadAndStored)
{
    struct {
        QString stored;
        bool byCompany;
        QString first;
    } cases[] = {{"Y", true, "Ann\tSmith\tAcme"}, {"y", false, "Cy\tBrown\tMidco"}, {"", false, "Cy\tBrown\tMidco"}};
    for (const auto& c : cases) {
        mdlCommon::PutIni(g.IniFile, "Fax", "Company Sort", c.stored);
        QPointer<frmContactFM> f = new frmContactFM;
        EXPECT_EQ(f->cboSort->isChecked(), c.byCompany);
        EXPECT_EQ(f->SortByCompany(), c.byCompany);
        EXPECT_EQ(f->lstSearch->item(0)->text(), c.first);
        choose(*f, "Bob\tJones\tZeta");
        f->cboSort->click();   // reorders and empties the boxes
        EXPECT_EQ(f->SortByCompany(), !c.byCompany);
        EXPECT_EQ(f->lstSearch->item(0)->text(), c.byCompany ? "Cy\tBrown\tMidco" : "Ann\tSmith\tAcme");
        EXPECT_EQ(f->txtLast->text(), "");
        EXPECT_FALSE(f->ContactShown());
        f->close();
        flushDeletes();
        EXPECT_EQ(ini("Fax", "Company Sort"), c.byCompany ? "" : "Y");
    }
}

// OK writes the keys the calling dialog reads; closing shows a freshly loaded one.
TEST_F(ContactList, TheChosenContactReachesAFreshEmailDialog)
{
    mdlCommon::PutIni(g.IniFile, "Email", "From Name", "Pat");
    mdlCommon::PutIni(g.IniFile, "Email", "Subject", "Reports");
    g.ContactCaller = "Email";
    auto* f = new frmContactFM;
    f->show();
    choose(*f, "Ann\tSmith\tAcme");
    edit(f->txtFirst, "Anne");   // edited, not saved: OK hands the edited text over
    ScriptedPrompter boxes;
    boxes.queue(ui::vbNo);
    f->cmdOK->click();
    flushDeletes();
    ASSERT_EQ(boxes.seen().size(), 1);   // asked once
    EXPECT_EQ(boxes.seen()[0].title, "Save Changes");
    EXPECT_EQ(boxes.seen()[0].text, "Do you want to save your changes?");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbYesNo | ui::vbQuestion);
    EXPECT_EQ(ini("Email", "To Name"), "Anne Smith");
    EXPECT_EQ(ini("Email", "To Address"), "ann@acme.example");
    EXPECT_EQ(ini("Email", "To Company"), "Acme");
    EXPECT_TRUE(stored().contains("Smith/Ann/Acme/555-0100/ann@acme.example"));   // No kept the row
    auto* dialog = qobject_cast<quorva::frmEmail*>(shownWindow("frmEmail"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->txtTo->text(), "Anne Smith");
    EXPECT_EQ(dialog->txtToAddress->text(), "ann@acme.example");
    EXPECT_EQ(dialog->txtComp->text(), "Acme");
    EXPECT_EQ(dialog->txtFrom->text(), "Pat");
    EXPECT_EQ(dialog->txtSubject->text(), "Reports");
}

TEST_F(ContactList, ClosingAsksOnlyAboutAShownContactsChanges)
{
    g.ContactCaller = "Fax";
    // Yes saves the changes; nothing is handed over without OK.
    auto* f = new frmContactFM;
    choose(*f, "Cy\tBrown\tMidco");
    f->txtEmail->setText("cy@midco.example");   // not left yet: closing looks at the boxes itself
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);
    f->close();
    flushDeletes();
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(stored().contains("Brown/Cy/Midco/ /cy@midco.example"));
    EXPECT_EQ(ini("Fax", "To Name"), "");

    // A new contact that was never saved is dropped without a question.
    f = new frmContactFM;
    edit(f->txtLast, "New");
    f->close();
    flushDeletes();
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(stored().size(), 3);
}

// Find Name of the fax and e-mail dialogs goes to the contact list and back through the names
// the main program registers its windows under.
TEST_F(ContactList, FindNameGoesThereAndBackUnderTheProgramsOwnNames)
{
    NoFrame frame;
    output::RegisterForms(frame);
    output::RegisterFaxForms(frame);
    ScriptedPrompter boxes;   // an unknown window name would show a box nobody answers
    const struct {
        const char* dialog;
        const char* contact;
        const char* handedOver;
    } cases[] = {{"frmFax", "Ann\tSmith\tAcme", "555-0100"}, {"frmEmail", "Bob\tJones\tZeta", "bob@zeta.example"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        QWidget* dialog = mdlQuorva::ShowInstance(c.dialog);
        ASSERT_NE(dialog, nullptr);
        if (auto* fax = qobject_cast<output::frmFax*>(dialog))
            fax->TickCount = 3;
        dialog->findChild<QLineEdit*>("txtFrom")->setText("Lee");
        dialog->findChild<QPushButton*>("cmdFind")->click();
        flushDeletes();
        EXPECT_EQ(g.ContactCaller, QString(c.dialog).mid(3));
        auto* contacts = qobject_cast<frmContactFM*>(shownWindow("frmContactFM"));
        ASSERT_NE(contacts, nullptr);
        choose(*contacts, c.contact);
        contacts->cmdOK->click();
        flushDeletes();
        QWidget* back = shownWindow(c.dialog);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->findChild<QLineEdit*>("txtFrom")->text(), "Lee");   // written when the dialog went
        if (auto* fax = qobject_cast<output::frmFax*>(back)) {
            EXPECT_EQ(fax->txtNo->text(), c.handedOver);
            fax->TickCount = 3;
        } else {
            EXPECT_EQ(qobject_cast<quorva::frmEmail*>(back)->txtToAddress->text(), c.handedOver);
        }
        back->close();
        flushDeletes();
    }
    EXPECT_TRUE(boxes.seen().empty());
    for (const char* name : {"frmPrint", "frmEtest", "frmContactFM", "frmFaxct"})
        mdlCommon::UnregisterForm(name);
}

// As a user keeps the list: the window opens with empty boxes and the focus in the first one; the
// contact is typed box by box (Tab) and saved; New empties the boxes and leaves the focus in the
// first one for the next contact. Each Save adds a contact; none that is stored is loaded into the
// boxes on the way, nor replaced.
TEST_F(ContactList, ContactsTypedAfterOpeningAndAfterNewAreAdded)
{
    g.ContactCaller = "Fax";
    const QStringList before = stored();
    QPointer<frmContactFM> f = new frmContactFM;
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    const auto expectEmptyAndReady = [&](const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(QApplication::focusWidget(), f->txtLast);
        for (const QLineEdit* box : {f->txtLast, f->txtFirst, f->txtComp, f->txtNo, f->txtEmail})
            EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
        EXPECT_FALSE(f->ContactShown());
        EXPECT_TRUE(f->lstSearch->selectedItems().isEmpty());
    };
    const auto typeContact = [](const QStringList& fields) {
        for (const QString& text : fields) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    };

    expectEmptyAndReady("opened");
    typeContact({"Adams", "Dee", "Acme", "555-0300", "dee@acme.example"});
    QTest::mouseClick(f->cmdSave, Qt::LeftButton);
    EXPECT_EQ(stored().size(), before.size() + 1);
    EXPECT_TRUE(stored().contains("Adams/Dee/Acme/555-0300/dee@acme.example"));
    EXPECT_TRUE(f->ContactShown());
    EXPECT_NE(QApplication::focusWidget(), f->lstSearch);

    QTest::mouseClick(f->cmdNew, Qt::LeftButton);
    expectEmptyAndReady("after New");
    typeContact({"Evans", "Fay", "Kilo", "555-0400", "fay@kilo.example"});
    QTest::mouseClick(f->cmdSave, Qt::LeftButton);
    QStringList expected = QStringList(before) << "Adams/Dee/Acme/555-0300/dee@acme.example"
                                               << "Evans/Fay/Kilo/555-0400/fay@kilo.example";
    expected.sort();
    QStringList now = stored();
    now.sort();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(f->lstSearch->count(), before.size() + 2);
}

// New empties the boxes and puts the cursor in Last Name however it is pressed, wherever the focus
// was: what the user types next is a new contact, never a change of the one shown before.
TEST_F(ContactList, NewHoweverPressedTakesTheTypingToLastName)
{
    g.ContactCaller = "Fax";
    const QStringList before = stored();
    enum class Press { Click, LetterFromEmail, LetterFromSortBox, ReturnOnNew };
    for (Press press : {Press::Click, Press::LetterFromEmail, Press::LetterFromSortBox, Press::ReturnOnNew}) {
        SCOPED_TRACE(int(press));
        QPointer<frmContactFM> f = new frmContactFM;
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        choose(*f, "Ann\tSmith\tAcme");
        ASSERT_TRUE(f->cmdNew->isEnabled());
        switch (press) {
        case Press::Click:
            QTest::mouseClick(f->cmdNew, Qt::LeftButton);
            break;
        case Press::LetterFromEmail:
        case Press::LetterFromSortBox: {
            QWidget* from = press == Press::LetterFromEmail ? static_cast<QWidget*>(f->txtEmail) : f->cboSort;
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClick(from, Qt::Key_N, Qt::AltModifier);
            QTest::qWait(300);   // a letter presses its button once the press is shown
            break;
        }
        case Press::ReturnOnNew:
            f->cmdNew->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f->cmdNew, Qt::Key_Return);
            break;
        }
        QCoreApplication::processEvents();
        ASSERT_FALSE(f.isNull());
        QTest::keyClicks(QApplication::focusWidget(), "Brown");
        EXPECT_EQ(f->txtLast->text().toStdString(), "Brown");
        for (const QLineEdit* box : {f->txtFirst, f->txtComp, f->txtNo, f->txtEmail})
            EXPECT_EQ(box->text().toStdString(), "") << box->objectName().toStdString();
        EXPECT_FALSE(f->ContactShown());
        ScriptedPrompter boxes;
        f->close();
        flushDeletes();
    }
    EXPECT_EQ(stored(), before);
}
