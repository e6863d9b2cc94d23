// The mass field update window: the value-pair file reader, counts, the replacement in one
// transaction, the field list as the only source of the column, and the layout.

#include "find_fixture.h"
#include "find/frm_update.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/scripted_prompter.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Drives the mass update window as a user would, by filling its boxes and clicking its buttons,
// then compares the grid and the rows of the Info table with what should have come out. A pair
// goes from the two text boxes (or a file) into the grid, Check writes the counts beside it, and
// Update replaces the values in the database. The window is built after the base fixture is ready
// and deleted before the fixture goes. A ScriptedPrompter declared in a test takes the window's
// questions while it lives, so answers have to be queued before the click that asks.
class UpdateTest : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        m_form = new frmUpdate();
    }
    // The step hook belongs to LongRun and not to the window, so a lambda left in it would outlive
    // the test whose window it refers to. It is cleared first, then the window is deleted, and the
    // base fixture goes last. A window that has already gone is no trouble: the pointer is then
    // null and delete does nothing.
    void TearDown() override
    {
        LongRun::stepHook() = nullptr;
        delete m_form.data();
        FindTest::TearDown();
    }
    // Gives a row as "old value|its count|new value|its count". A cell without an item reads the
    // same as one with empty text, so a blank row is "|||" and a pair not yet counted is "A||B|".
    QStringList grid() const
    {
        QStringList rows;
        for (int r = 0; r < m_form->grdInput->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << (m_form->grdInput->item(r, c) ? m_form->grdInput->item(r, c)->text() : QString());
            rows << cells.join('|');
        }
        return rows;
    }
    void add(const QString& oldValue, const QString& newValue)
    {
        m_form->txtOldValue->setText(oldValue);
        m_form->txtNewValue->setText(newValue);
        QTest::mouseClick(m_form->cmdAdd, Qt::LeftButton);
    }
    // The sort is by image number alone, so entries of one document come in no fixed order; the
    // tests that call this store one entry for each document. The cast is there because rows()
    // cannot be called on a const object.
    QStringList heats() const
    {
        QStringList l;
        for (const QVariantList& r : const_cast<UpdateTest*>(this)->rows("SELECT [Heat #] FROM [Info] ORDER BY [Image #]"))
            l << r[0].toString();
        return l;
    }
    // Turns null if the window is destroyed during a test, which is how the cancel test can tell
    // that the window is still open.
    QPointer<frmUpdate> m_form;
};

TEST_P(UpdateTest, ValuePairFileReader)
{
    // Blanks around a value are kept, a doubled quote inside quotes gives one quote, and a date
    // loses its # signs. A last line without a line end, an empty line or an empty file brings the
    // error box: "A,B", CR LF, "C,D" keeps the pair A and B that was read before the fault, with a
    // blank row above it, and drops C and D.
    const struct {
        QByteArray file;
        QStringList grid;
        bool box;
    } cases[] = {
        {"A,B\r\nC,D\r\n", {"A||B|", "C||D|"}, false},
        {"\"x,y\",new\r\n", {"x,y||new|"}, false},
        {" a , b \r\n", {" a || b |"}, false},
        {",N\r\nA,B\r\n", {"||N|", "A||B|"}, false},
        {"\"a\"\"b\",#2014-05-01#\r\n", {"a\"b||2014-05-01|"}, false},
        {"\"q\" x\",y\r\n", {"q x||y|"}, false},
        {"A,B\r\nC,D", {"|||", "A||B|"}, true},
        {"A,B\r\n\r\n", {"|||", "A||B|"}, true},
        {"", {"|||"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        m_form->txtInputFile->setText(m_inst.writeFile("pairs.csv", c.file));
        ScriptedPrompter boxes;
        if (c.box)
            boxes.queue(ui::vbOK);
        QTest::mouseClick(m_form->cmdRetrieve, Qt::LeftButton);
        // The same window serves all the cases, so comparing the whole grid also shows that a new
        // file replaces the rows of the one before instead of adding to them.
        EXPECT_EQ(grid(), c.grid);
        if (c.box) {
            // Stops the test here when no box came, since the next line reads the first one.
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: cmdRetrieve_Click"));
        }
    }
    // No file named: the grid is blank and nothing is said.
    m_form->txtInputFile->setText(QString());
    ScriptedPrompter boxes;
    QTest::mouseClick(m_form->cmdRetrieve, Qt::LeftButton);
    EXPECT_EQ(grid(), QStringList{"|||"});
}

// H1 is counted as 2 because "h1" of document 2 matches too: letter case does not matter. H2
// stands once in document 1 and is counted although it is the new value of its pair. H9 and H7 are
// in no entry and give 0, not an empty cell.
TEST_P(UpdateTest, CheckCountsBothValuesOfEveryPair)
{
    addDocument(1, {"H1|P|O|V|M|2014-05-01 00:00:00", "H2|P|O|V|M|2014-05-03 00:00:00"});
    addDocument(2, {"h1|P|O|V|M|2014-05-02 00:00:00"});
    m_form->cboField->setCurrentIndex(0);
    add("H1", "H9");
    add("H7", "H2");
    ScriptedPrompter boxes;
    QTest::mouseClick(m_form->cmdCheck, Qt::LeftButton);
    EXPECT_EQ(grid(), QStringList({"H1|2|H9|0", "H7|0|H2|1"}));
}

// The pairs run in grid order, and a later pair sees what an earlier one wrote. Document 1 goes
// from O'A to O'B and then, with document 2, on to O'C; X fits no pair and stays. The apostrophes
// would end a text literal early if the values were pasted into the SQL unescaped.
TEST_P(UpdateTest, ChainedPairsWithApostrophesInOneRun)
{
    addDocument(1, {"O'A|P|O|V|M|2014-05-01 00:00:00"});
    addDocument(2, {"O'B|P|O|V|M|2014-05-01 00:00:00"});
    addDocument(3, {"X|P|O|V|M|2014-05-01 00:00:00"});
    m_form->cboField->setCurrentIndex(0);
    add("O'A", "O'B");
    add("O'B", "O'C");
    ScriptedPrompter boxes;
    QTest::mouseClick(m_form->cmdCheck, Qt::LeftButton);
    QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);   // counted: no question
    EXPECT_EQ(heats(), QStringList({"O'C", "O'C", "X"}));
    // The folded column has to change together with the heat, or a comparison against it would
    // still find the old value. It holds the lower-case form, hence "o'c".
    EXPECT_EQ(rows("SELECT count(*) FROM [Info] WHERE [Heat # Folded] = ?", {"o'c"})[0][0].toInt(), 2);
}

// The field box can be typed into, so its text may stop matching the entry picked before. The
// comparison is exact: other letter case or one blank at the end is enough for a refusal. Picking
// and counting first makes sure that neither the earlier choice nor the finished count lets the
// update through.
TEST_P(UpdateTest, FieldTextThatNamesNoEntryIsRefused)
{
    addDocument(1, {"H1|P|O|V|M|2014-05-01 00:00:00"});
    add("H1", "H2");
    for (const QString& text : {QString(), QString("heat number"), QString("Heat Number ")}) {
        SCOPED_TRACE(text.toStdString());
        m_form->cboField->setCurrentIndex(0);   // recognised once ...
        QTest::mouseClick(m_form->cmdCheck, Qt::LeftButton);
        m_form->cboField->setEditText(text);   // ... then changed
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        // Only the first box matters here; whatever else the window may ask gets its default
        // answer.
        boxes.allowDefaults();
        QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);
        ASSERT_GE(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "Select the Field to Change");
        EXPECT_EQ(heats(), QStringList{"H1"});
    }
}

TEST_P(UpdateTest, CheckFirstQuestion)
{
    addDocument(1, {"A|P|O|V|M|2014-05-01 00:00:00"});
    m_form->cboField->setCurrentIndex(0);
    add("A", "B");
    // The order of the cases matters, as both use the same window and pair. Cancel leaves the
    // count empty, so the question comes again for the second case. Yes runs the count and stops
    // there: the count becomes 1 and the heat is still A. The update after the loop relies on that
    // count.
    const struct {
        int answer;
        QString heat;
        QString count;
    } cases[] = {{ui::vbCancel, "A", ""}, {ui::vbYes, "A", "1"}};
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        boxes.queue(c.answer);
        QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Check First?");
        EXPECT_EQ(boxes.seen()[0].text, "Do you want to run the Check first?");
        EXPECT_EQ(heats(), QStringList{c.heat});
        EXPECT_EQ(grid()[0].split('|')[1], c.count);
    }
    // Counted: no question, the values are replaced.
    ScriptedPrompter boxes;
    QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);
    EXPECT_EQ(heats(), QStringList{"B"});
    // Answered No without a count: replaced as well.
    add("B", "C");
    // Takes over from the prompter above although that one is still in scope; both questions below
    // are expected here.
    ScriptedPrompter more;
    more.queue(ui::vbOK);   // remove the counted pair
    more.queue(ui::vbNo);
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself. Row 0 is the pair A and B, as the removal question confirms.
    QTest::mouseClick(m_form->grdInput->viewport(), Qt::LeftButton, {},
                      m_form->grdInput->visualRect(m_form->grdInput->model()->index(0, 0)).center());
    QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);
    ASSERT_EQ(more.seen().size(), 2);
    EXPECT_EQ(more.seen()[0].text, "Do you want to remove old value = \"A\" and new value = \"B\"?");
    EXPECT_EQ(heats(), QStringList{"C"});
}

TEST_P(UpdateTest, CancelOrAFailureUndoesEveryPair)
{
    addDocument(1, {"A|P|O|V|M|2014-05-01 00:00:00", "B|P|O|V|M|2014-05-02 00:00:00"});
    m_form->cboField->setCurrentIndex(0);
    add("A", "A2");
    add("B", "B2");
    {
        ScriptedPrompter boxes;
        QTest::mouseClick(m_form->cmdCheck, Qt::LeftButton);
        // The hook is called from inside the running update. At done == 1 the click on Cancel
        // falls between the first and the second pair, when there is already a change to undo. The
        // update button has to be disabled meanwhile, or a second run could be started within the
        // first.
        LongRun::stepHook() = [&](int done) {
            EXPECT_FALSE(m_form->cmdUpdate->isEnabled());
            if (done == 1)
                QTest::mouseClick(m_form->cmdCancel, Qt::LeftButton);
        };
        QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);
        // Without this the update further down would be cancelled as well, and its error would not
        // be reached.
        LongRun::stepHook() = nullptr;
        EXPECT_FALSE(m_form.isNull());   // Cancel during the run stops it, not the window
        // Gives 2 only if both heats have their old values; had the pair A and A2 been kept, it
        // would give 1.
        EXPECT_EQ(rows("SELECT count(*) FROM [Info] WHERE [Heat #] IN ('A', 'B')")[0][0].toInt(), 2);
    }
    if (!postgres())
        return;   // SQLite keeps texts of any length
    add("A", QString(60, 'x'));   // longer than the column: the second statement fails
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QTest::mouseClick(m_form->cmdUpdate, Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: UpdateFields"));
    EXPECT_EQ(rows("SELECT count(*) FROM [Info] WHERE [Heat #] IN ('A', 'B')")[0][0].toInt(), 2);
}

TEST_P(UpdateTest, LayoutColumnWidthsAndFileName)
{
    // Worked from the first case: the grid is 380 narrower than the window (7305 to 6925) and 2835
    // lower (7650 to 4815). The two value columns share 5377, of which half is 2688.5; the first
    // gets 2688 and the other the remaining 2689, so no unit is lost. At 7306 they share 5378 and
    // come out equal.
    const struct {
        int w, h;
        UpdateLayout l;
    } cases[] = {
        {7305, 7650, {7305, 7650, 6925, 4815, 6850, 1692, 2688, 2689}},   // halves go to the even neighbour
        {1000, 1000, {7305, 7650, 6925, 4815, 6850, 1692, 2688, 2689}},   // the minimum size
        {9000, 9000, {9000, 9000, 8620, 6165, 8200, 2540, 3536, 3536}},
        {7306, 7650, {7306, 7650, 6926, 4815, 6850, 1693, 2689, 2689}},
    };
    for (const auto& c : cases) {
        const UpdateLayout l = ComputeUpdateLayout(c.w, c.h, 180, 600);
        EXPECT_EQ(QList<int>({l.width, l.height, l.gridWidth, l.gridHeight, l.buttonsTop, l.checkLeft, l.column0,
                              l.column2}),
                  QList<int>({c.l.width, c.l.height, c.l.gridWidth, c.l.gridHeight, c.l.buttonsTop, c.l.checkLeft,
                              c.l.column0, c.l.column2}))
            << c.w << "x" << c.h;
    }

    // A width setting that is no width is passed over; the grid has its headings all the same.
    mdlCommon::PutIni(g.IniFile, "Form", "UpdateColWidth1", "99999999");
    // Settings are in units of which 15 make a pixel, so 1200 gives 80 pixels. The refused
    // 99999999 falls back to 600, which is 40 pixels.
    mdlCommon::PutIni(g.IniFile, "Form", "UpdateColWidth3", "1200");
    ScriptedPrompter boxes;
    // A second window is needed: the fixture's was built before the two settings were written.
    frmUpdate w;
    EXPECT_EQ(w.grdInput->columnWidth(1), 600 / 15);
    EXPECT_EQ(w.grdInput->columnWidth(3), 1200 / 15);
    EXPECT_EQ(w.grdInput->horizontalHeaderItem(2)->text(), "New Value");

    // The chosen file keeps its name's letter case.
    boxes.queueText("/srv/Pairs/Heat.CSV");
    QTest::mouseClick(w.cmdInputFile, Qt::LeftButton);
    EXPECT_EQ(w.txtInputFile->text(), "/srv/Pairs/Heat.CSV");
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].filter, "Comma Separated Value Files (*.csv)|*.csv");
}

// Tests written with TEST_P do not run until they are instantiated; this gives them their engines.
QUORVA_BOTH_ENGINES(UpdateTest);

} // namespace
