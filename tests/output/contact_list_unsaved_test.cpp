// The contact list with text in its boxes that is not saved: choosing a line, moving in the list,
// sorting and closing ask first, and Cancel keeps the text.

#include "tests/output/contact_list_fixture.h"
#include "tests/output/output_fixture.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTest>
#include <functional>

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
