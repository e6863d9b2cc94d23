// The contact list on an SQLite database: its states, the hand-over to the calling dialog, and
// changes that keep the table whole.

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

using namespace mdlDataAccess;

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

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
        mdlCommon::RegisterForm("frmFax", [] {
            auto* w = new QWidget;
            w->setObjectName("frmFax");
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
        add("Smith", "Ann", "Acme", "555-0100", "ann@acme.example");
        add("Jones", "Bob", "Zeta", "555-0200", "bob@zeta.example");
        add("Brown", "Cy", "Midco", "", "");
    }
    void TearDown() override
    {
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
        dtvContact = ContactRec{last, first, company, fax, email};
        ASSERT_TRUE(AddContact(false, false));
    }
    // Every row of Contacts as "last/first/company/fax/email", in name order.
    static QStringList stored()
    {
        OpenConnection();
        QStringList rows;
        {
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
        box->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box, &out);
    }
    static void choose(frmContactFM& f, const QString& line)
    {
        const QList<QListWidgetItem*> found = f.lstSearch->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line.toStdString();
        f.lstSearch->setCurrentItem(found[0]);
    }
    static QWidget* shownWindow(const QString& name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    QString ini(const QString& section, const QString& key) const { return mdlCommon::GetIni(g.IniFile, section, key); }
};

void expectState(const frmContactFM& f, bool save, bool del, bool shown, const char* where)
{
    EXPECT_EQ(f.cmdSave->isEnabled(), save) << where;
    EXPECT_EQ(f.cmdSave->isDefault(), save) << where;
    EXPECT_EQ(f.cmdOK->isDefault(), !save) << where;
    EXPECT_TRUE(f.cmdOK->isEnabled()) << where;
    EXPECT_EQ(f.cmdDelete->isEnabled(), del) << where;
    EXPECT_EQ(f.cmdNew->isEnabled(), del) << where;
    EXPECT_EQ(f.ContactShown(), shown) << where;
}

} // namespace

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

// A key typed in the list (the space that selects its line) while the boxes hold text not saved
// asks first: Cancel keeps the text and shows no line, No drops it, Yes saves it; then the line is
// shown. The same for a new contact and for changes of a shown one.
TEST_F(ContactList, ALineChosenOverUnsavedTextAsksFirst)
{
    g.ContactCaller = "Fax";
    const struct {
        const char* shownFirst;   // "" a new contact is typed
        int answer;
        const char* lastAfter;
        const char* savedRow;     // "" nothing saved
    } cases[] = {
        {"", ui::vbCancel, "Adams", ""},
        {"", ui::vbNo, "Brown", ""},
        {"", ui::vbYes, "Brown", "Adams/Dee/Kilo/ / "},
        {"Bob\tJones\tZeta", ui::vbCancel, "Adams", ""},
        {"Bob\tJones\tZeta", ui::vbYes, "Brown", "Adams/Dee/Kilo/555-0200/bob@zeta.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shownFirst) + " answer " + std::to_string(c.answer));
        const QStringList before = stored();
        QPointer<frmContactFM> f = new frmContactFM;
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        if (*c.shownFirst)
            choose(*f, c.shownFirst);
        f->txtLast->setFocus(Qt::TabFocusReason);
        for (const char* text : {"Adams", "Dee", "Kilo"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // back to the list, then the first line by its key
        while (QApplication::focusWidget() != f->lstSearch && QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ScriptedPrompter boxes;
        boxes.queue(c.answer);
        f->lstSearch->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(f->lstSearch, Qt::Key_Space);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text.toStdString(), "Do you want to save your changes?");
        EXPECT_EQ(f->txtLast->text().toStdString(), c.lastAfter);
        if (QString(c.lastAfter) == "Brown")
            EXPECT_TRUE(f->ContactShown());   // the first line, Cy Brown, shown
        else   // the list stays on the line of the contact in the boxes, on none for a new one
            EXPECT_EQ(f->lstSearch->selectedItems().isEmpty() ? std::string() : f->lstSearch->selectedItems()[0]->text().toStdString(),
                      c.shownFirst);
        QStringList expected = before;
        if (*c.savedRow) {
            if (*c.shownFirst)
                expected.removeAll("Jones/Bob/Zeta/555-0200/bob@zeta.example");
            expected << c.savedRow;
        }
        expected.sort();
        QStringList now = stored();
        now.sort();
        EXPECT_EQ(now.join(' ').toStdString(), expected.join(' ').toStdString());
        if (f->ContactShown() && f->cmdSave->isEnabled())
            boxes.queue(ui::vbNo);   // closing asks about the shown contact's changes
        f->close();
        flushDeletes();
        // the next case starts from the three contacts
        for (const QString& row : stored())
            if (row.startsWith("Adams/")) {
                dtvContact = ContactRec{"Adams", "Dee", "Kilo", "", ""};
                DeleteContact(false);
            }
        if (!stored().contains("Jones/Bob/Zeta/555-0200/bob@zeta.example"))
            add("Jones", "Bob", "Zeta", "555-0200", "bob@zeta.example");
    }
}

// Unsaved text in the boxes (a new contact typed after New, or a change of the one shown) is not
// dropped without a word when the list is sorted again, nor a change of the shown contact when the
// window is closed by Escape: the user is asked first, as when a line is chosen over it. (A new
// contact never saved goes on closing without a question: ClosingAsksOnlyAboutAShownContactsChanges.)
TEST_F(ContactList, UnsavedTextIsNotDroppedBySortingOrClosing)
{
    g.ContactCaller = "Fax";
    enum class Then { SortBySpace, Escape };
    for (bool shownFirst : {false, true})
        for (Then then : {Then::SortBySpace, Then::Escape}) {
            if (!shownFirst && then == Then::Escape)
                continue;
            SCOPED_TRACE(std::string(shownFirst ? "a change of Smith" : "a new contact") + ", then " +
                         (then == Then::Escape ? "Escape" : "Space on the sort box"));
            QPointer<frmContactFM> f = new frmContactFM;
            f->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(f));
            choose(*f, "Ann\tSmith\tAcme");
            if (!shownFirst)
                QTest::mouseClick(f->cmdNew, Qt::LeftButton);
            // type over the last name, then on to the sort box by Tab
            f->txtLast->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f->txtLast, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f->txtLast, "Adams");
            while (QApplication::focusWidget() != f->cboSort && QApplication::focusWidget())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ScriptedPrompter boxes;
            boxes.allowDefaults();   // whatever is asked takes its default answer
            QTest::keyClick(QApplication::focusWidget(), then == Then::Escape ? Qt::Key_Escape : Qt::Key_Space);
            QCoreApplication::processEvents();
            const bool kept = !f.isNull() && f->txtLast->text() == "Adams";
            EXPECT_TRUE(kept || !boxes.seen().isEmpty()) << "the typed last name went without a question";
            if (f)
                f->close();
            flushDeletes();
            // the next case starts from the three contacts: a Yes saved Adams
            for (const QString& row : stored())
                if (row.startsWith("Adams/")) {
                    const QStringList key = row.split('/');
                    dtvContact = ContactRec{key[0], key[1], key[2], "", ""};
                    DeleteContact(false);
                }
            if (!stored().contains("Smith/Ann/Acme/555-0100/ann@acme.example"))
                add("Smith", "Ann", "Acme", "555-0100", "ann@acme.example");
        }
}

// Every way of moving in the list over a changed contact (the arrow keys, Home, End, a letter, a
// mouse click on another line, the same keys again after Cancel) asks first; Cancel keeps the
// change in the boxes and loads nothing.
TEST_F(ContactList, EveryMoveInTheListOverAChangeAsksFirst)
{
    g.ContactCaller = "Fax";
    const struct {
        const char* name;
        std::function<void(frmContactFM&)> move;
    } moves[] = {
        {"Down", [](frmContactFM& f) { QTest::keyClick(f.lstSearch, Qt::Key_Down); }},
        {"Up", [](frmContactFM& f) { QTest::keyClick(f.lstSearch, Qt::Key_Up); }},
        {"Home", [](frmContactFM& f) { QTest::keyClick(f.lstSearch, Qt::Key_Home); }},
        {"End", [](frmContactFM& f) { QTest::keyClick(f.lstSearch, Qt::Key_End); }},
        {"letter", [](frmContactFM& f) { QTest::keyClicks(f.lstSearch, "C"); }},
        {"click", [](frmContactFM& f) {
             QListWidgetItem* other = f.lstSearch->item(f.lstSearch->currentRow() == 0 ? 1 : 0);
             QTest::mouseClick(f.lstSearch->viewport(), Qt::LeftButton, {}, f.lstSearch->visualItemRect(other).center());
         }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        QPointer<frmContactFM> f = new frmContactFM;
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        choose(*f, "Bob\tJones\tZeta");
        f->txtEmail->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f->txtEmail, Qt::Key_A, Qt::ControlModifier);
        const QString typed = QString(m.name) + "@zeta.example";
        QTest::keyClicks(f->txtEmail, typed);
        QTest::keyClick(f->txtEmail, Qt::Key_Backtab);
        while (QApplication::focusWidget() != f->lstSearch && QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ScriptedPrompter boxes;
        for (int round = 0; round < 2; ++round) {
            boxes.queue(ui::vbCancel);
            m.move(*f);
            QCoreApplication::processEvents();
            EXPECT_EQ(boxes.seen().size(), round + 1) << "round " << round;
            EXPECT_EQ(f->txtLast->text().toStdString(), "Jones") << "round " << round;
            EXPECT_EQ(f->txtEmail->text(), typed) << "round " << round;
        }
        boxes.allowDefaults();
        boxes.queue(ui::vbNo);   // closing: the change is not kept
        f->close();
        flushDeletes();
    }
}
