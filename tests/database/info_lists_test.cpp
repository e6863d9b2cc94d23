// Index entries listed, removed and changed, and searches run with bound values.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/criteria.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QSet>

using namespace mdlDataAccess;
using mdlCommon::Criteria;

// Tests searching, deleting and mass changes on SQLite and PostgreSQL. Rows are put in place
// directly, field turns typed text into Criteria, and found passes them to LoadInfo and reduces
// the result to image numbers, which are enough to tell the rows apart and to check their order.
class InfoLists : public SchemaTest {
protected:
    void prepare() override { g.IniFile = m_inst.path("Quorva.ini"); }

    // Criteria of one search field, as the Find window builds them.
    static Criteria field(const QString& column, const QString& values, bool numeric = false)
    {
        // AddToQry gets named local copies, because the parameters are const.
        Criteria c;
        QString col = column, v = values;
        mdlCommon::AddToQry(c, col, v, numeric);
        return c;
    }

    // The image numbers of the entries LoadInfo finds.
    QList<qint32> found(const Criteria& c, qint32* count = nullptr)
    {
        // LoadInfo leaves the last element unused, so 1001 elements take up to 1000 entries.
        QList<InfoRec> list(1001);
        // A start value that no count can have shows that LoadInfo sets it even when nothing
        // matches.
        qint32 matches = -1;
        // The result is the index of the last element filled, not a count; -1 means none, and the
        // loop below then does not run.
        const qint32 last = LoadInfo(c, list, matches, false);
        QList<qint32> images;
        for (qint32 i = 0; i <= last; ++i)
            images << list[i].ImageNo;
        if (count)
            *count = matches;
        return images;
    }
};
QUORVA_BOTH_ENGINES(InfoLists);

TEST_P(InfoLists, ListedTextsAndDatesComeBackAsStored)
{
    // LoadInfo joins each entry with its document, so without this row the entry would not be
    // listed. The folder in Path comes from here as well.
    exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
         "VALUES (7, '/data/Ä/', ' ', '2021-03-04 05:06:07', ' ', '4')");
    addEntry("Hé1", "P/ø", "PO 12", "Müller € Ω", " ", "2021-03-04 05:06:07", 7);
    QList<InfoRec> list(2);
    qint32 matches = 0;
    ASSERT_EQ(LoadInfo(field("Info.Heat #", "Hé1"), list, matches, false), 0);
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(list[0].Heat, "Hé1");
    EXPECT_EQ(list[0].Part, "P/ø");
    EXPECT_EQ(list[0].PO, "PO 12");
    EXPECT_EQ(list[0].Vend, "Müller € Ω");
    EXPECT_EQ(list[0].Mfg, " ");
    EXPECT_EQ(list[0].Path, "/data/Ä/");
    EXPECT_EQ(list[0].EntryDate, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
}

TEST_P(InfoLists, LoadInfoFillsUpToTheArraysCapacityNewestFirst)
{
    // Documents 1 to 250, each with one entry made i hours into 2014.
    const QString numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) ";
    // Date arithmetic differs between the engines. The SQLite form gives text in the same layout
    // as the dates written elsewhere in these tests.
    const QString hours = postgres() ? "TIMESTAMP '2014-01-01 00:00:00' + i * INTERVAL '1 hour'"
                                     : "datetime('2014-01-01 00:00:00', '+' || i || ' hours')";
    exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) " + numbers +
         "SELECT i, '/data/' || i, ' ', '2014-05-01 00:00:00', ' ', '4' FROM n");
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) " +
         numbers + "SELECT 'H1', 'P' || i, ' ', ' ', ' ', " + hours + ", i FROM n");
    addEntry("H1", "P0", " ", " ", " ", "2020-01-01 00:00:00", 999);   // no Images row: never listed

    QList<InfoRec> list(101);
    // Marks the last element, so the check below can show that it is not written.
    list[100].Heat = "kept";
    qint32 matches = 0;
    // Of 250 matches, 100 fit into the 101 elements, so the last index is 99, while the count
    // still tells all 250.
    EXPECT_EQ(LoadInfo(field("Info.Heat #", "H1"), list, matches, false), 99);
    EXPECT_EQ(matches, 250);
    // The entry of 2020 without a document would stand here if it were listed.
    EXPECT_EQ(list[0].ImageNo, 250);
    EXPECT_EQ(list[0].Part, "P250");
    EXPECT_EQ(list[0].Path, "/data/250");
    // 250 hours are 10 days and 10 hours after the start of 2014.
    EXPECT_EQ(list[0].EntryDate, QDateTime(QDate(2014, 1, 11), QTime(10, 0)));
    // Newest first puts document 250 at index 0, so index 99 holds 250 - 99 = 151.
    EXPECT_EQ(list[99].ImageNo, 151);
    EXPECT_EQ(list[100].Heat, "kept");
    EXPECT_FALSE(ConnectionOpen());

    // The statement shown in a box carries the criteria text.
    EXPECT_EQ(LastSql(), "Select Info.[Heat #], Info.[Part #], Info.[P/O #], Info.[Vend Name], Info.[Mfg Name], "
                         "Info.[Entry Date], Info.[Image #], Images.[Path] From Info, Images Where Images.[Image #] = "
                         "Info.[Image #]AND  Info.[Heat #] = 'H1' Order By Info.[Entry Date] Desc");

    // No criteria: every listed entry. No match: -1, the count 0, the array as it was.
    list = QList<InfoRec>(3);
    // Three elements take two entries, so the last index is 1.
    EXPECT_EQ(LoadInfo(Criteria(), list, matches, true), 1);
    EXPECT_EQ(matches, 250);
    EXPECT_TRUE(ConnectionOpen());
    EXPECT_EQ(LoadInfo(field("Info.Heat #", "H2"), list, matches, false), -1);
    EXPECT_EQ(matches, 0);
    // Still the entry from the search before, as a search without a match does not touch the
    // array.
    EXPECT_EQ(list[0].ImageNo, 250);

    // The entries of one document, each with its folder.
    EXPECT_EQ(LoadInfo(Criteria::ForImage(7), list, matches, false), 0);
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(list[0].Path, "/data/7");
    EXPECT_TRUE(LastSql().contains("Info.[Image #]AND Info.[Image #]=7 Order By")) << LastSql().toStdString();
}

TEST_P(InfoLists, ANullInAListedRowFailsThatRow)
{
    addImage(1);
    addImage(2);
    // The later date puts this complete row ahead of the one with the NULL, so it is read before
    // the failure.
    addEntry("H1", "P1", " ", " ", " ", "2014-05-02 00:00:00", 1);
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
         "VALUES ('H1', 'P2', ' ', NULL, ' ', '2014-05-01 00:00:00', 2)");
    QList<InfoRec> list(11);
    qint32 matches = 0;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    // The row that fails is not counted as filled, so the last index stays 0, although the number
    // of matches includes it.
    EXPECT_EQ(LoadInfo(Criteria(), list, matches, false), 0);
    EXPECT_EQ(matches, 2);
    EXPECT_EQ(list[0].Part, "P1");
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: LoadInfo\r\n")) << boxes.onlyText().toStdString();
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 94\r\n")) << boxes.onlyText().toStdString();

    exec("UPDATE [Info] SET [Vend Name] = ' ' WHERE [Vend Name] IS NULL");
    EXPECT_EQ(LoadInfo(Criteria(), list, matches, false), 1);
}

TEST_P(InfoLists, BoundSearchesFindWhatTheCriteriaTextSays)
{
    addImage(1);
    addImage(2);
    addImage(12);
    addImage(120);
    // By date, newest first, the documents run 12, 2, 1, 120, the order in which the expected
    // lists below are written.
    addEntry("A1", "P-1", "PO1", "Acme", "O'Neil", "2014-05-01 10:00:00", 1);
    addEntry("a1", "Q-1", "PO2", "Acme Steel", " ", "2014-05-03 00:00:00", 2);
    addEntry("B2", "P_2", "PO3", "Other", "Mill", "2014-06-01 00:00:00", 12);
    addEntry("C3", "5%", "PO1", "Acme", "Mill", "2014-04-30 23:59:59", 120);
    // Blanks after a comma and empty pieces of a list are dropped, so "A1, B2,,C3" means three
    // values. Image numbers are compared as numbers when typed plainly, so "0012" finds 12, but by
    // their digits with a wildcard: "1?" finds 12 and neither 1 nor 120.
    const struct {
        const char* column;
        const char* values;
        bool numeric;
        bool wild;
        QList<qint32> images;   // newest first
    } cases[] = {
        {"Info.Heat #", "A1", false, false, {2, 1}},          // letter case is ignored
        {"Info.Part #", "P*", false, false, {12, 1}},
        {"Info.Part #", "P?1", false, false, {1}},
        {"Info.Part #", "P_*", false, false, {12, 1}},        // a typed "_" is a wildcard in LIKE
        {"Info.Part #", "5%", false, false, {120}},           // and an ordinary character in "="
        {"Info.Heat #", "A1, B2,,C3", false, false, {12, 2, 1, 120}},
        {"Info.Mfg Name", "O'Neil", false, false, {1}},
        {"Info.Vend Name", "ACME", false, true, {2, 1, 120}},
        {"Info.Image #", "12", true, false, {12}},
        {"Info.Image #", "0012", true, false, {12}},
        {"Info.Image #", "12", true, true, {12, 120}},
        {"Info.Image #", "1?", true, false, {12}},
        {"Info.Image #", "12, 1", true, false, {12, 1}},
        {"Images.Path", "/da*", false, false, {12, 2, 1, 120}},
        {"Info.P/O #", "*", false, false, {12, 2, 1, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <" + c.values + ">");
        // Written before the criteria are built, and for each case, so no case takes over the
        // setting of the one before.
        mdlCommon::PutIni(g.IniFile, "Info", "AssumeWild", c.wild ? "True" : "False");
        const Criteria criteria = field(c.column, c.values, c.numeric);
        qint32 count = 0;
        EXPECT_EQ(found(criteria, &count), c.images);
        EXPECT_EQ(count, c.images.size());
        if (!postgres()) {
            // The criteria text itself, run as SQL where the engine reads it, finds the same.
            QSet<qint32> byText;
            for (const QVariantList& r : rows("SELECT Info.[Image #] FROM Info, Images WHERE Images.[Image #] = "
                                              "Info.[Image #] AND " + criteria.query()))
                byText.insert(r[0].toInt());
            // Compared as sets, because the statement above has no order.
            EXPECT_EQ(byText, QSet<qint32>(c.images.begin(), c.images.end())) << criteria.query().toStdString();
        }
    }
    // Keeps the search below free of assumed wildcards, whichever case stands last in the table.
    mdlCommon::PutIni(g.IniFile, "Info", "AssumeWild", "False");

    // Entry-date bounds compare with midnight of the day, both included.
    Criteria range = field("Info.Vend Name", "Acme*");
    // The entry of April 30, 23:59:59 misses the lower bound by one second. The one of May 3 at
    // 00:00:00 just meets the upper bound; any later time on that day would fall outside.
    range.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 5, 1));
    range.addEntryDate(mdlCommon::DateBound::To, QDate(2014, 5, 3));
    EXPECT_EQ(found(range), (QList<qint32>{2, 1}));
}

// Typed text reaches the engine as a bound value, so quotes, comment signs and OR are just
// characters to compare. A text that is no number must also pass through the numeric image column
// without an error.
TEST_P(InfoLists, TypedInjectionsMatchNothingAndRaiseNoError)
{
    addImage(1);
    addEntry("A1", "P1", "PO1", "Acme", "Mill", "2014-05-01 10:00:00", 1);
    const char* const attempts[] = {
        "x' OR '1'='1",   "x') OR ('1'='1", "'; DELETE FROM Info; --", "1 OR 1=1",
        "1) OR (1=1",     "A1' --",         "\\' OR 1=1 --",            "x\" OR \"\"=\"",
    };
    // Taking the columns from SearchColumns brings a newly added search column into this test by
    // itself.
    for (const QString& column : mdlCommon::SearchColumns()) {
        for (const char* typed : attempts) {
            SCOPED_TRACE(column.toStdString() + " <" + typed + ">");
            ScriptedPrompter boxes;   // any box fails the case
            qint32 count = -1;
            EXPECT_TRUE(found(field(column, typed, column == "Info.Image #"), &count).isEmpty());
            EXPECT_EQ(count, 0);
        }
    }
    // The one entry is still there, so the typed DELETE was not run.
    EXPECT_EQ(rows("SELECT count(*) FROM [Info]").value(0).value(0).toInt(), 1);
}

TEST_P(InfoLists, DeleteInfoRemovesExactlyOneEntry)
{
    // The three rows differ only in P/O number or image number, so a deletion that left either out
    // of its condition would remove more than one.
    addEntry("H1", "P1", " ", " ", " ", "2014-05-01 00:00:00", 1);
    addEntry("H1", "P1", "A", " ", " ", "2014-05-01 00:00:00", 1);
    addEntry("H1", "P1", " ", " ", " ", "2014-05-01 00:00:00", 2);
    dtvInfo.Heat = "H1";
    dtvInfo.Part = "P1";
    dtvInfo.PO = "";   // stored as one blank: nothing matches
    dtvInfo.Mfg = " ";
    dtvInfo.ImageNo = 1;
    // Finding nothing to delete counts as success, so only the number of rows shows that nothing
    // was removed.
    EXPECT_TRUE(DeleteInfo(false));
    EXPECT_EQ(rows("SELECT count(*) FROM [Info]").value(0).value(0).toInt(), 3);
    dtvInfo.PO = " ";
    EXPECT_TRUE(DeleteInfo(false));
    EXPECT_EQ(rows("SELECT [P/O #], [Image #] FROM [Info] ORDER BY [Image #]"),
              (QList<QVariantList>{{"A", 1}, {" ", 2}}));
}

TEST_P(InfoLists, MassChangesTakeOnlyTheFiveFieldColumns)
{
    addEntry("O'H1", "P1", " ", "Old Vendor", " ", "2014-05-01 00:00:00", 1);
    addEntry("H2", "P1", " ", "old vendor", "M", "2014-05-01 00:00:00", 2);
    addEntry("H3", "P1", " ", "Other", " ", "2014-05-01 00:00:00", 3);
    EXPECT_EQ(CheckCount("Heat #", "O'H1", false), 1);
    // Letter case is ignored, so "old vendor" counts too, and the change below takes both rows.
    EXPECT_EQ(CheckCount("Vend Name", "Old Vendor", false), 2);
    UpdateField("Vend Name", "Old Vendor", "New Vendor", false);
    EXPECT_EQ(CheckCount("Vend Name", "New Vendor", false), 2);
    EXPECT_EQ(CheckCount("Vend Name", "Other", false), 1);

    // A column name cannot be bound like a value and has to stand in the statement itself, so a
    // name other than the five field columns is refused with a box.
    for (const char* name : {"Image #", "Heat #] = '' OR 1=1 --", "Entry Date", ""}) {
        SCOPED_TRACE(name);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_EQ(CheckCount(name, "1", false), 0);
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: CheckCount\r\n"));
        // Forgets the CheckCount box, so that onlyText below sees the UpdateField box alone.
        boxes.clear();
        boxes.queue(ui::vbOK);
        UpdateField(name, "1", "2", false);
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: UpdateField\r\n"));
    }
    // An accepted change of "Image #" from 1 to 2 would have made two such rows.
    EXPECT_EQ(rows("SELECT count(*) FROM [Info] WHERE [Image #] = 2").value(0).value(0).toInt(), 1);
}
