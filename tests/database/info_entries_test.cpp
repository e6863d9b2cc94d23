// Index entries typed as lists: validation with its questions, and insertion of all rows or none.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QSqlQuery>
#include <functional>
#include <utility>

using namespace mdlDataAccess;

namespace {

// One fixed time for typed entries, a month later than the date addRow writes.
const QDateTime kEntered(QDate(2014, 5, 1), QTime(10, 32, 15));

// Fills the shared record dtvInfo that ValidateInfo, AddInfo and AddInfoRecords work on. The heat,
// part and po texts may each hold several values separated by blanks. ErrNumber is left as it was,
// so a test sets it itself where the old value matters. Call this again before reusing an entry,
// because ValidateInfo can lengthen Part and AddInfo can cut the fields.
void enter(const QString& heat, const QString& part, const QString& po = "", qint32 image = 42)
{
    dtvInfo.Heat = heat;
    dtvInfo.Part = part;
    dtvInfo.PO = po;
    dtvInfo.Vend = "Acme";
    // An empty manufacturer is stored as one blank, so the expected rows below show " " for it.
    dtvInfo.Mfg = "";
    dtvInfo.EntryDate = kEntered;
    dtvInfo.ImageNo = image;
}

} // namespace

// Runs typed entries through validation and insertion on SQLite and PostgreSQL. A test types an
// entry with enter, queues an answer for each box it expects, calls the function and compares the
// table by way of stored.
class InfoEntries : public SchemaTest {
protected:
    void prepare() override
    {
        g.IniFile = m_inst.path("Quorva.ini");
    }

    // Puts a row on file without going through AddInfoRecords. Vendor and date differ from what
    // enter types, so a match found by a test cannot rest on either of them.
    void addRow(const QString& heat, const QString& part, const QString& po, const QString& mfg, qint32 image)
    {
        addEntry(heat, part, po, " ", mfg, "2014-04-01 00:00:00", image);
    }
    // The rows of Info in the order they were inserted.
    QList<QVariantList> stored()
    {
        // No column selected here records the insertion order, so the physical row position stands
        // in for it. In PostgreSQL ctid follows insertion only until space freed by deleted rows
        // is used again; after a DELETE the test below compares just the number of rows.
        return rows(QString("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Image #] FROM [Info] ORDER BY ") +
                    (postgres() ? "ctid" : "rowid"));
    }
};
QUORVA_BOTH_ENGINES(InfoEntries);

TEST_P(InfoEntries, AnEntryThatCannotBeStoredIsTold)
{
    const char* const duplicated = "\rwere duplicated in the entry\rYou must change this before scanning!";
    // A heat of blanks alone is not empty, yet it splits into no values, so it fails the count (0
    // heats for 1 part) and not the first check. In "H1 H2 H1" with "P1 P2 P1" the pairs at
    // positions 1 and 3 are equal, while a P/O number is compared on its own.
    const struct { const char* heat; const char* part; const char* po; QString message; } cases[] = {
        {"", "P1", "", "A Heat # must be entered!"},
        {"H1", "", "", "A Part # must be entered!"},
        {"H1", "P1 P2", "", "# of Heats < # of Parts!"},
        {"   ", "P1", "", "# of Heats < # of Parts!"},
        {"H1 H2 H1", "P1 P2 P1", "", QString("Heat #: H1\rPart #: P1") + duplicated},
        {"H1", "P1", "A B A", "P/O #: A\rwas duplicated in the entry\rYou must change this before scanning!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        enter(c.heat, c.part, c.po);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(ValidateInfo(true));
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, c.message);
        EXPECT_EQ(boxes.seen()[0].title, "Error");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical);
        // ValidateInfo(true) may leave the connection open, so each case closes it before the next
        // one starts.
        CloseConnection();
    }

    // Letter case counts within the entry; an entry with one P/O number per pass is fine.
    enter("H1 h1", "P1 P1", "A B");
    // H1/P1 and h1/P1 count as two different pairs, and A and B as two passes over them, so
    // nothing is repeated.
    EXPECT_TRUE(ValidateInfo(false));
    EXPECT_FALSE(ConnectionOpen());

    // An entry is not limited in its number of pairs.
    QStringList heats, parts;
    // Builds 1001 different pairs, H0 to H1000, all with part P. The pair added after the loop
    // repeats the very first one, so the check must compare across the whole length of the entry
    // to find it.
    for (int i = 0; i < 1001; ++i) {
        heats << "H" + QString::number(i);
        parts << "P";
    }
    heats << "H0";
    parts << "P";
    enter(heats.join(' '), parts.join(' '));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(ValidateInfo(false));
    EXPECT_EQ(boxes.onlyText(), QString("Heat #: H0\rPart #: P") + duplicated);
}

TEST_P(InfoEntries, MoreHeatsThanPartsAsksToRepeatTheLastPart)
{
    // The order of the answers matters: Cancel leaves Part as typed, and OK, coming last, leaves
    // the lengthened Part that AddInfoRecords stores below.
    for (int answer : {ui::vbCancel, ui::vbOK}) {
        // Two blanks between the parts separate them just as one does. The repair only appends "
        // P1" to the text, so the double blank is still there afterwards.
        enter("H1 H2 H3", "P0  P1");
        ScriptedPrompter boxes;
        boxes.queue(answer);
        EXPECT_EQ(ValidateInfo(true), answer == ui::vbOK);
        ASSERT_EQ(boxes.seen().size(), 1);   // Cancel ends without a further box
        EXPECT_EQ(boxes.seen()[0].text, "There are more Heat #'s than part numbers.\r\nLast Part needs to be duplicated.");
        EXPECT_EQ(boxes.seen()[0].title, "Continue");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbQuestion);
        EXPECT_EQ(dtvInfo.Part, answer == ui::vbOK ? "P0  P1 P1" : "P0  P1");
    }
    CloseConnection();
    // Pairs are formed by position from the Part that ValidateInfo repaired, so H3 gets the
    // appended P1.
    EXPECT_TRUE(AddInfoRecords(false, false));
    EXPECT_EQ(stored(), (QList<QVariantList>{{"H1", "P0", " ", "Acme", " ", 42},
                                             {"H2", "P1", " ", "Acme", " ", 42},
                                             {"H3", "P1", " ", "Acme", " ", 42}}));
}

TEST_P(InfoEntries, AnEntryAlreadyOnFileIsQuestioned)
{
    addRow("H1", "P1", "A", "Other Mfg", 5);   // another manufacturer and document all the same
    addRow("H2", "P2", " ", " ", 6);
    // Heat, part and P/O number decide whether an entry is on file. A POShort that is set replaces
    // the whole label "P/O #:" in the question, colon included. Cancel brings a second box that
    // tells which entry was refused.
    const struct {
        const char* po;
        const char* dupeOK;
        const char* poShort;
        int answer;
        bool valid;
        const char* question;   // the third line
        const char* told;
    } cases[] = {
        {"A", "", "", ui::vbCancel, false, "P/O #:A", "Heat #: H1 and Part #: P1 and : A Already on File!"},
        {"A", "True", "Order No", ui::vbOK, true, "Order NoA", nullptr},
        {"A", "true", "Order No", ui::vbCancel, false, "Order NoA", "Heat #: H1 and Part #: P1 and Order No: A Already on File!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dupeOK) + "/" + c.poShort);
        // Both settings are written before ValidateInfo runs, and again for each case, so none
        // carries over from the case before.
        mdlCommon::PutIni(g.IniFile, "Info", "DupeOK", c.dupeOK);
        g.POShort = c.poShort;
        enter("H1", "P1", c.po);
        ScriptedPrompter boxes;
        boxes.queue(c.answer);
        if (c.told)
            boxes.queue(ui::vbOK);
        EXPECT_EQ(ValidateInfo(false), c.valid);
        EXPECT_FALSE(ConnectionOpen());
        ASSERT_EQ(boxes.seen().size(), c.told ? 2 : 1);
        const ui::Box& question = boxes.seen()[0];
        EXPECT_EQ(question.text, QString("Heat #: H1\rPart #: P1\r") + c.question +
                                     "\r\ris already on file! Select 'OK' to add anyway\ror 'Cancel' to end without saving");
        EXPECT_EQ(question.title, "Duplicate Key");
        // Only the exact text "True" makes OK the default button; "true" is treated like an empty
        // setting and leaves Cancel as the default.
        EXPECT_EQ(question.style, ui::vbOKCancel | ui::vbCritical |
                                      (QString(c.dupeOK) == "True" ? ui::vbDefaultButton1 : ui::vbDefaultButton2));
        if (c.told) {
            EXPECT_EQ(boxes.seen()[1].text, c.told);
        }
    }

    // An empty P/O number is compared as the blank it is stored as; a pair on file in one pass
    // and typed twice is asked about twice, then told.
    g.POShort = "";
    enter("H2 H2", "P2 P2");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(ValidateInfo(false));
    ASSERT_EQ(boxes.seen().size(), 3);
    EXPECT_TRUE(boxes.seen()[0].text.contains("\rP/O #: \r")) << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[2].text.contains("were duplicated in the entry"));
}

// An entry whose values were longer than their columns is on file as stored, cut: typed again
// whole, it is asked about all the same.
TEST_P(InfoEntries, AnEntryTypedLongerThanItsColumnsIsFoundOnFile)
{
    // The heat has 5 + 50 + 2 = 57 characters and its column holds 50, so the stored value is
    // "HEAT-" with 45 sevens.
    const QString heat = "HEAT-" + QString(50, '7') + "-B", part = "PART-" + QString(50, '8') + "-C";
    // AddInfo cuts by these sizes, so they must be loaded before the row is added.
    GetInfoFieldLengths();
    enter(heat, part, "PO1", 5);
    ASSERT_TRUE(AddInfo(false, false));
    InfoFieldLengths() = {};   // the check reads the sizes itself
    // The lookup on file ignores letter case, unlike the comparison of pairs within one entry, so
    // the lower-case heat is found too. The question shows the heat as typed, neither cut nor
    // changed in case.
    for (const QString& typed : {heat, heat.toLower()}) {
        enter(typed, part, "PO1");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(ValidateInfo(false));
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_EQ(boxes.seen()[0].title, "Duplicate Key");
        EXPECT_TRUE(boxes.seen()[0].text.startsWith("Heat #: " + typed + "\rPart #: " + part + "\r"));
    }
    // A heat that differs within the column is not on file.
    enter("HEAT-" + QString(44, '7') + "8-B", part, "PO1");
    // No answer is queued because no question may come: 5 + 44 characters are equal, and the 50th,
    // the last one stored, is 8 instead of 7.
    ScriptedPrompter boxes;
    EXPECT_TRUE(ValidateInfo(false));
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// The P/O numbers form the outer loop and the pairs the inner one, so 2 numbers and 2 pairs give 4
// rows, both pairs for A before those for B.
TEST_P(InfoEntries, EveryPONumberGoesWithEveryPairAllRowsOrNone)
{
    enter("H1 H2", "P1 P2", "A B");
    dtvInfo.Mfg = "O'Neil";
    // A leftover error number shows that a successful insertion resets it to 0.
    dtvInfo.ErrNumber = 5;
    EXPECT_TRUE(AddInfoRecords(false, true));
    EXPECT_TRUE(ConnectionOpen());
    EXPECT_EQ(dtvInfo.ErrNumber, 0);
    EXPECT_EQ(stored(), (QList<QVariantList>{{"H1", "P1", "A", "Acme", "O'Neil", 42},
                                             {"H2", "P2", "A", "Acme", "O'Neil", 42},
                                             {"H1", "P1", "B", "Acme", "O'Neil", 42},
                                             {"H2", "P2", "B", "Acme", "O'Neil", 42}}));
    EXPECT_EQ(rows("SELECT DISTINCT [Entry Date] FROM [Info]").size(), 1);
    CloseConnection();

    // The third row of the next entry is on file already: nothing of the entry is stored.
    exec("DELETE FROM [Info]");
    // Manufacturer and image number equal those of the new entry, as they must for the rows to
    // collide. Insertion runs H1/A, H2/A, H1/B, so two rows have already gone in when the third
    // fails, and they have to be taken back.
    addRow("H1", "P1", "B", " ", 43);
    enter("H1 H2", "P1 P2", "A B", 43);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(AddInfoRecords(false, false));
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: AddInfoRecords\r\n")) << boxes.onlyText().toStdString();
    }
    EXPECT_EQ(stored().size(), 1);
    CloseConnection();
    // Cleared first, so the number checked below can only come from this call.
    dtvInfo.ErrNumber = 0;
    EXPECT_FALSE(AddInfoRecords(true, false));   // under the lock-retry rule: no box
    EXPECT_EQ(dtvInfo.ErrNumber, dberr::ErrorsInCommand);
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_EQ(stored().size(), 1);
}

// AddInfoRecords cuts copies of the values and leaves dtvInfo as typed, whereas AddInfo cuts the
// fields of dtvInfo itself.
TEST_P(InfoEntries, TextsAreCutToTheirColumnsWhereTheyAreStored)
{
    GetInfoFieldLengths();
    const QString longHeat = QString(60, 'H');
    enter(longHeat, "P1");
    EXPECT_TRUE(AddInfoRecords(true, false));
    EXPECT_EQ(dtvInfo.Heat, longHeat);   // working copies only

    enter("H1 H2", "P1");
    dtvInfo.Heat = "H1 H2";
    // AddInfo does not split its fields, so "H1 H2" with its blank is stored as one heat.
    EXPECT_TRUE(AddInfo(true, false));   // one row, the fields whole
    // These 61 characters are cut to the same 50 as the first row's heat; the part P9 keeps the
    // two keys apart.
    enter(longHeat + "X", "P9");
    EXPECT_TRUE(AddInfo(true, false));
    EXPECT_EQ(dtvInfo.Heat, QString(50, 'H'));   // the record itself is cut
    EXPECT_EQ(stored(), (QList<QVariantList>{{QString(50, 'H'), "P1", " ", "Acme", " ", 42},
                                             {"H1 H2", "P1", " ", "Acme", " ", 42},
                                             {QString(50, 'H'), "P9", " ", "Acme", " ", 42}}));

    dtvInfo.ErrNumber = 0;
    EXPECT_FALSE(AddInfo(true, false));   // the same key again
    EXPECT_EQ(dtvInfo.ErrNumber, dberr::ErrorsInCommand);
}

TEST_P(InfoEntries, ALockedEntryIsWrittenWholeAfterRetry)
{
    // Keeps the wait for the lock short, so that the blocked insertion soon leads to the box.
    g.ConnectionTimeout = 1;
    ASSERT_TRUE(SetConnection());
    ASSERT_TRUE(OpenSideConnection("quorva-test-locker", false));
    QSqlDatabase locker = QSqlDatabase::database("quorva-test-locker", false);
    ASSERT_TRUE(locker.transaction());
    {   // another workstation is adding the entry's second row
        QSqlQuery q(locker);
        // The uncommitted row has the same key as the entry's second row. PostgreSQL makes an
        // insertion of an equal key wait for the other transaction, while SQLite lets just one
        // connection write at a time, so both engines block.
        ASSERT_TRUE(q.prepare(RenderSql("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Mfg Name], [Image #]) "
                                        "VALUES ('H2', 'P2', ' ', ' ', 42)")));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // Gives up the lock while the box is up: the answer is taken first, then release runs, so the
    // lock is gone before the caller tries again. Emptying release as it is called keeps a later
    // box from running it twice.
    class ReleasingPrompter : public ScriptedPrompter {
    public:
        std::function<void()> release;
        int message(const ui::Box& box) override
        {
            const int answer = ScriptedPrompter::message(box);
            if (release)
                std::exchange(release, nullptr)();
            return answer;
        }
    } boxes;
    boxes.queue(ui::vbRetry);
    boxes.release = [&] { locker.rollback(); };
    enter("H1 H2", "P1 P2");
    EXPECT_TRUE(AddInfoRecords(true, false));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.endsWith("\rSelect 'Cancel' to abort or sign off the user and hit 'Retry'."));
    EXPECT_EQ(dtvInfo.ErrNumber, 0);
    // Qt wants no handle left on a connection when it is removed, so this one is dropped first.
    locker = QSqlDatabase();
    CloseSideConnection("quorva-test-locker");
    // The locker's H2 row was rolled back, so both rows come from the entry itself.
    EXPECT_EQ(stored().size(), 2);
}
