// The Find window's search: the criteria text, counts and limits, newest first, browsing,
// dates, and searches that must find nothing without harm.

#include "tests/find/find_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_find.h"
#include "common/dates.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/info_entries.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Adds a second way to store an entry: addDocument() takes ready-made texts, while storeEntry()
// passes through the shared dtvInfo record, so that a value too long for its column arrives cut.
// The tests using it first call addDocument(1, {}) to have the Images row without entries.
class FindSearch : public FindTest {
protected:
    // Stores document 1 with one entry of these heat and vendor, through the insert the entry
    // windows use (which cuts each value to its column); the window then reads the sizes itself.
    static bool storeEntry(const QString& heat, const QString& vend = "V1")
    {
        mdlDataAccess::GetInfoFieldLengths();
        mdlDataAccess::InfoRec& entry = mdlDataAccess::dtvInfo;
        // The record is shared by the whole process, so it is emptied first and no field of an
        // earlier entry slips into this one.
        entry = {};
        entry.Heat = heat;
        entry.Part = "P1";
        entry.PO = "PO1";
        entry.Vend = vend;
        entry.Mfg = "M1";
        entry.EntryDate = QDateTime(QDate(2014, 5, 1), QTime(10, 0));
        entry.ImageNo = 1;
        const bool added = mdlDataAccess::AddInfo(false, false);
        // Emptied only after the insert has used the lengths; a search that follows cannot lean on
        // the ones loaded above.
        mdlDataAccess::InfoFieldLengths() = {};
        return added;
    }
};
QUORVA_BOTH_ENGINES(FindSearch);

TEST(FindRecordLimit, SettingGivesTheLimit)
{
    // Empty, zero, negative and non-numeric settings all fall back to 100. Leading digits count,
    // so "12abc" gives 12, and too large a number stops at 32767, the top of qint16. "1e9" is read
    // with its exponent: taking just the leading digit would give 1.
    const std::pair<const char*, qint16> cases[] = {{"", 100},     {"0", 100},      {"-5", 100},     {"abc", 100},
                                                    {"5", 5},      {"12abc", 12},   {"32767", 32767}, {"40000", 32767},
                                                    {"1e9", 32767}};
    for (const auto& [setting, limit] : cases)
        EXPECT_EQ(frmFind::RecordLimitOf(setting), limit) << setting;
}

TEST_P(FindSearch, CriteriaTextOfTheWorkedExamples)
{
    struct Case {
        QList<std::pair<const char*, QString>> boxes;
        bool assumeWild;
        QString query;   // "~" stands for the engine's date delimiter
    };
    // A comma turns a box into a list, joined by Or inside parentheses, even when one item
    // remains: ",A" gives ( ... = 'A' ), and "," alone gives no criterion. "*" becomes % and "?"
    // becomes _, each with LIKE in place of =, and a quote is doubled. The order of the criteria
    // is fixed by the window: Images.[Path] comes after the maker although the case names it
    // first.
    const Case cases[] = {
        {{{"txtHeat", "A1, B2*"}, {"txtVend", "O'Neil"}, {"txtFrom", "1/5/2010"}}, false,
         " ( Info.[Heat #] = 'A1' Or Info.[Heat #] LIKE 'B2%' ) And Info.[Vend Name] = 'O''Neil' And "
         "Info.[Entry Date]>=~1/5/2010~"},
        {{}, false, ""},
        {{{"txtHeat", "A1, B2*"}}, false, " ( Info.[Heat #] = 'A1' Or Info.[Heat #] LIKE 'B2%' )"},
        {{{"txtPart", "X-1"}}, false, " Info.[Part #] = 'X-1'"},
        {{{"txtImgNum", "123"}}, false, " Info.[Image #] = 123"},
        {{{"txtImgNum", "123"}}, true, " Info.[Image #] LIKE '123%'"},
        {{{"txtVend", "Acme Steel"}}, false, " Info.[Vend Name] = 'Acme Steel'"},
        {{{"txtVend", "Acme,Steel"}}, false, " ( Info.[Vend Name] = 'Acme' Or Info.[Vend Name] = 'Steel' )"},
        {{{"txtHeat", "A?C"}}, false, " Info.[Heat #] LIKE 'A_C'"},
        {{{"txtHeat", "A,,B"}}, false, " ( Info.[Heat #] = 'A' Or Info.[Heat #] = 'B' )"},
        {{{"txtHeat", ",A"}}, false, " ( Info.[Heat #] = 'A' )"},
        {{{"txtHeat", ","}}, false, ""},
        {{{"txtTo", "1/5/2010"}}, false, " Info.[Entry Date]<=~1/5/2010~"},
        {{{"txtPath", "/data"}, {"txtMfg", "M*"}}, false, " Info.[Mfg Name] LIKE 'M%' And Images.[Path] = '/data'"},
    };
    frmFind* f = openFind();
    const QString d = postgres() ? "'" : "#";
    for (const Case& c : cases) {
        // Written while the window is already open, so AssumeWild has to be read at each search
        // and not just on opening.
        mdlCommon::PutIni(g.IniFile, "Info", "AssumeWild", c.assumeWild ? "True" : "False");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // nothing is stored: "Bad Search"
        search(f, c.boxes);
        EXPECT_EQ(g.FindQuery, QString(c.query).replace("~", d)) << c.query.toStdString();
        // Stops the case here if no box came, because seen()[0] below would then read past the
        // end.
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Bad Search");
        EXPECT_EQ(boxes.seen()[0].text, "No records match this selection criteria");
        EXPECT_EQ(boxes.seen()[0].icon(), ui::vbCritical);
        EXPECT_EQ(f->lblResults->text(), "None found!");
        EXPECT_FALSE(f->cmdSelect->isEnabled());
        EXPECT_FALSE(f->cmdChange->isEnabled());
        EXPECT_TRUE(f->cmdAddCur->isEnabled());
    }
}

TEST_P(FindSearch, CountsAndTheLimitNewestFirst)
{
    // Twelve entries of heat H, made one day after the other; three of heat Q.
    for (int i = 1; i <= 12; ++i)
        addDocument(i, {QString("H|P%1| |V|M|2014-05-%2 08:00:00").arg(i).arg(i, 2, 10, QChar('0'))});
    // Older than the H entries and of another heat: the first search must leave them out, and the
    // blank search further down must count them.
    for (int i = 13; i <= 15; ++i)
        addDocument(i, {QString("Q|P%1| |V|M|2013-01-01 00:00:00").arg(i)});

    mdlCommon::PutIni(g.IniFile, "Info", "FindRecords", "5");
    frmFind* f = openFind();
    search(f, {{"txtHeat", "h"}});   // letter case does not count
    // The first number counts all matches, the second what the limit of 5 let through; of P12 down
    // to P1 that leaves P12 to P8.
    EXPECT_EQ(f->lblResults->text(), "12 found 5 shown");
    EXPECT_EQ(browse(f), QStringList({"H/P12", "H/P11", "H/P10", "H/P9", "H/P8"}));
    // The fifth and last shown row is document 8, made on 8 May, so part, image number, path and
    // date must all come from that one row.
    f->cmdLast_Click();
    EXPECT_EQ(f->txtCurPart->text(), "P8");
    EXPECT_EQ(f->txtCurImgNum->text(), "8");
    EXPECT_EQ(f->txtCurPath->text(), "/data");
    EXPECT_EQ(f->txtCurDate->text(), mdlCommon::DateToText(QDateTime(QDate(2014, 5, 8), QTime(8, 0))));
    EXPECT_EQ(mdlCommon::TagOf(f->txtCurPart), "P8");

    // A window opened again reads the setting again: 0 gives 100.
    f->close();
    mdlCommon::PutIni(g.IniFile, "Info", "FindRecords", "0");
    f = openFind();
    EXPECT_EQ(f->RecordLimit(), 100);
    search(f, {});
    // 12 of heat H and 3 of heat Q, fewer than the limit of 100, so both numbers agree.
    EXPECT_EQ(f->lblResults->text(), "15 found 15 shown");
    EXPECT_EQ(g.FindQuery, "");
}

TEST_P(FindSearch, AtMostAHundredOfABlankSearch)
{
    exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
         "VALUES (1, '/data', ' ', '2014-05-01 00:00:00', ' ', '4')");
    // A recursive query counts from 1 to 150 on both engines; just the date arithmetic below needs
    // a form for each.
    const QString numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) ";
    const QString minutes = postgres() ? "TIMESTAMP '2014-01-01 00:00:00' + i * INTERVAL '1 minute'"
                                       : "datetime('2014-01-01 00:00:00', '+' || i || ' minutes')";
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) " +
         numbers + "SELECT 'H', 'P' || i, ' ', ' ', ' ', " + minutes + ", 1 FROM n");
    frmFind* f = openFind();
    search(f, {});
    EXPECT_EQ(f->lblResults->text(), "150 found 100 shown");
    // Rows are numbered from 0, so 100 shown rows end at 99. Newest first, row 0 is P150 and row
    // 99 is P51, since 150 - 99 = 51.
    EXPECT_EQ(f->LastRow(), 99);
    EXPECT_EQ(f->txtCurPart->text(), "P150");
    f->cmdLast_Click();
    EXPECT_EQ(f->txtCurPart->text(), "P51");
}

TEST_P(FindSearch, BrowsingButtonsFollowThePosition)
{
    // P4 is the newest entry but of heat B; the search for A must start at P3 all the same.
    addDocument(1, {"A|P1| |V|M|2014-05-01 00:00:00", "A|P2| |V|M|2014-05-02 00:00:00",
                    "A|P3| |V|M|2014-05-03 00:00:00", "B|P4| |V|M|2014-05-04 00:00:00"});
    frmFind* f = openFind();
    // One digit for each button, in the order First, Previous, Next, Last: "0011" means that the
    // position is at the start and one can only move on.
    auto buttons = [f] {
        return QString("%1%2%3%4")
            .arg(f->cmdFirst->isEnabled())
            .arg(f->cmdPrevious->isEnabled())
            .arg(f->cmdNext->isEnabled())
            .arg(f->cmdLast->isEnabled());
    };
    search(f, {{"txtHeat", "A"}});
    EXPECT_EQ(f->txtCurPart->text(), "P3");
    EXPECT_EQ(buttons(), "0011");
    QTest::mouseClick(f->cmdNext, Qt::LeftButton);
    EXPECT_EQ(f->txtCurPart->text(), "P2");
    EXPECT_EQ(buttons(), "1111");
    QTest::mouseClick(f->cmdLast, Qt::LeftButton);
    EXPECT_EQ(f->txtCurPart->text(), "P1");
    EXPECT_EQ(buttons(), "1100");
    QTest::mouseClick(f->cmdPrevious, Qt::LeftButton);
    EXPECT_EQ(f->txtCurPart->text(), "P2");
    QTest::mouseClick(f->cmdFirst, Qt::LeftButton);
    EXPECT_EQ(f->txtCurPart->text(), "P3");
    EXPECT_EQ(f->lblResults->text(), "3 found 3 shown");

    // A single entry is first and last at once, so all four browsing buttons are off while Select
    // stays on. The search also starts again at the first row, wherever the previous browsing
    // ended.
    search(f, {{"txtHeat", "B"}});
    EXPECT_EQ(f->lblResults->text(), "1 found 1 shown");
    EXPECT_EQ(buttons(), "0000");
    EXPECT_TRUE(f->cmdSelect->isEnabled());
}

TEST_P(FindSearch, AToDateTakesInTheWholeDay)
{
    // The entries straddle 5 January: one second before it, its midnight, its afternoon, and the
    // midnight after it. The day as both limits must give exactly the middle two.
    addDocument(1, {"A|P1| |V|M|2010-01-04 23:59:59", "A|P2| |V|M|2010-01-05 00:00:00",
                    "A|P3| |V|M|2010-01-05 15:30:00", "A|P4| |V|M|2010-01-06 00:00:00"});
    frmFind* f = openFind();
    search(f, {{"txtFrom", "1/5/2010"}, {"txtTo", "1/5/2010"}});
    EXPECT_EQ(browse(f), QStringList({"A/P3", "A/P2"}));
    const QString d = postgres() ? "'" : "#";
    // FindQuery keeps the plain date, although a comparison with midnight of 5 January would lose
    // P3 at 15:30; that the whole day is taken in shows in the entries found, not in this text.
    EXPECT_EQ(g.FindQuery, QString(" Info.[Entry Date]>=~1/5/2010~ And Info.[Entry Date]<=~1/5/2010~").replace("~", d));

    // Searched straight from the box: the date is taken as leaving the box would take it.
    search(f, {{"txtTo", "2010-01-04"}});
    EXPECT_EQ(f->txtTo->text(), "1/4/2010");
    EXPECT_EQ(browse(f), QStringList({"A/P1"}));

    // A text that is no date is refused before anything is searched.
    const QString before = g.FindQuery;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    // The text has the form of a date, but February has no 30th, so a check of the form alone
    // would let it through.
    search(f, {{"txtFrom", "2/30/2010"}});
    EXPECT_EQ(boxes.onlyText(), "Invalid Date");
    EXPECT_EQ(f->lblResults->text(), "None found!");
    EXPECT_EQ(f->LastRow(), -1);
    // The refused search must leave the previous query in place, not a half-built or empty one.
    EXPECT_EQ(g.FindQuery, before);
}

TEST_P(FindSearch, DateBoxesAreNormalisedWhenLeft)
{
    frmFind* f = openFind();
    // Focus changes reach the boxes only in the active window, and focusWidget() below depends on
    // it too.
    QApplication::setActiveWindow(f);
    // What stays in the box, and whether "Invalid Date" was said; a refused text stays as typed.
    const struct {
        const char* typed;
        const char* kept;
        bool refused;
    } cases[] = {{"2010-01-05", "1/5/2010", false}, {"01/05/2010", "1/5/2010", false}, {"1/5/10", "1/5/2010", false},
                 {"2/31/2010", "2/31/2010", true}, {"no date", "no date", true},       {"", "", false}};
    for (QLineEdit* box : {f->txtFrom, f->txtTo})
        for (const auto& c : cases) {
            ScriptedPrompter boxes;
            if (c.refused)
                boxes.queue(ui::vbOK);
            // The box must really hold the focus before the text is set; otherwise moving to
            // txtHeat would not count as leaving it, and nothing would be normalised.
            box->setFocus();
            QCoreApplication::processEvents();
            box->setText(c.typed);
            f->txtHeat->setFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(box->text(), c.kept) << c.typed;
            EXPECT_EQ(boxes.seen().size(), c.refused ? 1 : 0) << c.typed;
            // After a refusal the focus is back in the date box, so that the text can be
            // corrected; otherwise it stays where it was moved.
            EXPECT_EQ(QApplication::focusWidget(), c.refused ? box : f->txtHeat) << c.typed;
        }
}

TEST_P(FindSearch, OutsideInputIsOnlyEverAValue)
{
    // Two entries, so that a criterion matching more than it should would find something and the
    // "Bad Search" box would not appear.
    addDocument(1, {"H1|P1|PO1|V1|M1|2014-05-01 00:00:00", "H2|P2|PO2|V2|M2|2014-05-01 00:00:00"});
    // Each text must be compared as it stands and match nothing. A quote that ended the value
    // early would let "x' OR '1'='1" match both entries. "1 OR 1=1" matters most in the image
    // number box, because a number goes into the query text without quotes.
    const QString attacks[] = {"x' OR '1'='1", "'; DROP TABLE Info; --", "\" OR \"\"=\"", "1 OR 1=1",
                               "%", "_", "[Heat #]", "\\'", "x') OR ('a'='a"};
    const char* fields[] = {"txtHeat", "txtPart", "txtPO", "txtVend", "txtMfg", "txtImgNum", "txtPath"};
    frmFind* f = openFind();
    for (const char* field : fields)
        for (const QString& attack : attacks) {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbOK);
            search(f, {{field, attack}});
            ASSERT_EQ(boxes.seen().size(), 1) << field << " " << attack.toStdString();
            EXPECT_EQ(boxes.seen()[0].title, "Bad Search") << field << " " << attack.toStdString();
        }
    // Both entries are still stored after all the searches, and the blank search below still finds
    // them.
    EXPECT_EQ(rows("SELECT count(*) FROM [Info]")[0][0].toInt(), 2);
    search(f, {});
    EXPECT_EQ(f->lblResults->text(), "2 found 2 shown");
}

// Values longer than their columns were stored cut; typed whole (pasted from an order, say) they
// find what was stored of them, as a list item, a pattern and under AssumeWild as well, and a value
// that differs within the column still finds nothing.
TEST_P(FindSearch, AValueTypedLongerThanItsColumnFindsTheEntryStoredCut)
{
    // Both values are 57 letters long: "HEAT-" and "-B" around 50 sevens, and "Vendor " before 50
    // letters v. The heat column keeps 50, which leaves "HEAT-" and 45 sevens.
    const QString heat = "HEAT-" + QString(50, '7') + "-B", vend = "Vendor " + QString(50, 'v');
    addDocument(1, {});
    ASSERT_TRUE(storeEntry(heat, vend));
    // The cases below rest on this cut, so the test ends here if the column keeps another length.
    ASSERT_EQ(rows("SELECT [Heat #] FROM [Info]")[0][0].toString(), heat.left(50));
    const struct {
        // What matters is where a letter or "*" falls against the 50 letters of the column.
        // left(53) puts the "*" past the end and left(12) puts it inside; both find the entry. In
        // the value with "8-B" the 8 is the 50th letter (5 + 44 + 1), so it differs within the
        // column and finds nothing. With mid(41, 8) the next sign is also the 50th (40 + 1 + 8 +
        // 1): "*X" asks for an X at the end, and "Y" does not match the stored 7.
        const char* box;
        QString typed;
        bool assumeWild;
        bool found;
    } cases[] = {
        {"txtHeat", heat, false, true},
        {"txtHeat", heat.toLower(), false, true},
        {"txtHeat", heat, true, true},
        {"txtHeat", "X1, " + heat, false, true},
        {"txtHeat", heat.left(53) + "*", false, true},
        {"txtHeat", heat.left(12) + "*", false, true},
        {"txtVend", vend, false, true},
        {"txtHeat", "HEAT-" + QString(44, '7') + "8-B", false, false},
        // No "*" within the column: the pattern compares cut, as a value typed longer does.
        {"txtHeat", heat.left(40) + "?" + heat.mid(41) + "X*", false, true},
        {"txtHeat", heat.left(40) + "?" + heat.mid(41, 8) + "*X", false, false},   // a "*" within: whole
        {"txtHeat", heat.left(40) + "?" + heat.mid(41, 8) + "Y", false, false},
    };
    frmFind* f = openFind();
    QApplication::setActiveWindow(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString() + (c.assumeWild ? " (AssumeWild)" : ""));
        mdlCommon::PutIni(g.IniFile, "Info", "AssumeWild", c.assumeWild ? "True" : "False");
        // The other boxes are never filled in this test, so clearing these two is enough to drop
        // the previous case.
        for (QLineEdit* box : {f->txtHeat, f->txtVend})
            box->clear();
        auto* box = f->findChild<QLineEdit*>(c.box);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, c.typed);
        // Shows that the box itself did not shorten the text; otherwise the search would be given
        // a value that already fits and the case would prove nothing.
        ASSERT_EQ(box->text(), c.typed);
        ScriptedPrompter boxes;
        if (!c.found)
            boxes.queue(ui::vbOK);
        QTest::mouseClick(f->cmdFind, Qt::LeftButton);
        EXPECT_EQ(boxes.seen().size(), c.found ? 0 : 1);
        EXPECT_EQ(f->lblResults->text(), c.found ? "1 found 1 shown" : "None found!");
        // The window shows the 50 stored letters, not the 57 typed, and an empty box after a
        // search that found nothing.
        EXPECT_EQ(f->txtCurHeat->text(), c.found ? heat.left(50) : "");
    }
}

// A pattern of "?" only (each stands for exactly one letter) typed as long as the value it stands
// for, longer than the column: the stored entry is that value cut, and its first letters are the
// pattern's first letters, so it is found, as the same value typed without the "?" is.
TEST_P(FindSearch, AQuestionMarkPatternTypedLongerThanItsColumnFindsTheEntryStoredCut)
{
    const QString heat = "HEAT-" + QString(50, '7') + "-B";
    addDocument(1, {});
    ASSERT_TRUE(storeEntry(heat));
    frmFind* f = openFind();
    QApplication::setActiveWindow(f);
    // The first pattern has its "?" as the 5th letter, in place of the dash, so it is still a
    // pattern after the cut. The second has it as the 53rd, beyond the 50 that are kept, so the
    // cut leaves the stored value itself.
    for (const QString& typed : {heat.left(4) + "?" + heat.mid(5), heat.left(52) + "?" + heat.mid(53)}) {
        SCOPED_TRACE(typed.toStdString());
        f->txtHeat->clear();
        QTest::mouseClick(f->txtHeat, Qt::LeftButton);
        QTest::keyClicks(f->txtHeat, typed);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QTest::mouseClick(f->cmdFind, Qt::LeftButton);
        EXPECT_EQ(f->lblResults->text(), "1 found 1 shown");
    }
}

// A value typed longer than its column whose cut falls on a blank (the column's last letter is a
// blank): the entry was stored as the insert cut it, and the value typed whole finds it.
TEST_P(FindSearch, AValueTypedLongerThanItsColumnWithABlankAtTheCutFindsTheEntry)
{
    // 49 letters A, then a blank as the 50th, so the stored value may end in that blank. If the
    // blank were dropped on just one side of the comparison, the two would differ and the entry
    // would not be found.
    const QString heat = QString(49, 'A') + " BCD";
    addDocument(1, {});
    ASSERT_TRUE(storeEntry(heat));
    frmFind* f = openFind();
    QApplication::setActiveWindow(f);
    f->txtHeat->clear();
    QTest::mouseClick(f->txtHeat, Qt::LeftButton);
    QTest::keyClicks(f->txtHeat, heat);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    // On failure the stored value is printed between quotes, which makes a blank at its end
    // visible.
    EXPECT_EQ(f->lblResults->text(), "1 found 1 shown")
        << "stored: '" << rows("SELECT [Heat #] FROM [Info]").value(0).value(0).toString().toStdString() << "'";
}

TEST_P(FindSearch, CustomCaptionsAndOpeningState)
{
    // Set before the window is created, as the captions are checked without any further call to
    // refresh them.
    g.POShort = "Order";
    g.VendShort = "Mill";
    frmFind* f = openFind();
    EXPECT_EQ(f->windowTitle(), "Find Information Entry");
    EXPECT_EQ(f->lblPO->text(), "Order:");
    // The short name is pasted into a fixed sentence, which is why it reads "a Order" and forms
    // its plural with a plain s.
    EXPECT_EQ(f->txtPO->toolTip(), "Enter a Order, part of a Order with an * wild card, or leave blank to match all Orders");
    EXPECT_EQ(f->lblVend->text(), "Mill:");
    EXPECT_EQ(f->lblMfg->text(), "Mfg:");
    EXPECT_EQ(m_frame.loaded, QStringList({"frmFind"}));
    // Until a search has found something, just Find, End and Add can be pressed; the loop covers
    // each button of the window, so a new one that starts enabled fails here.
    for (QPushButton* b : f->findChildren<QPushButton*>())
        EXPECT_EQ(b->isEnabled(), b == f->cmdFind || b == f->cmdEnd || b == f->cmdAddCur) << b->objectName().toStdString();
    EXPECT_EQ(f->height() * 15, g.FrameHeightAllowance + 5475);
    EXPECT_EQ(f->width() * 15, 8055);
    f->resize(100, 100);
    // The window does not accept 100 by 100: with the allowance of 600 set in prepare(), it goes
    // back to (600 + 5445) / 15 = 403 high and 8055 / 15 = 537 wide. The opening height was 405.
    EXPECT_EQ(f->height() * 15, g.FrameHeightAllowance + 5445);
    EXPECT_EQ(f->width() * 15, 8055);
    QTest::mouseClick(f->cmdEnd, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_frame.unloaded, QStringList({"frmFind"}));
    // The width is stored multiplied by 15, as 8055, and not as the 537 that width() returns.
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Form", "frmFindWidth"), "8055");
}
