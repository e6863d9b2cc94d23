// The criteria text of a search, as AddToQry builds it.

#include "common/criteria.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

class CriteriaText : public ::testing::Test {
protected:
    void SetUp() override { g.IniFile = m_inst.path("Quorva.ini"); }
    void assumeWild(bool on) { PutIni(g.IniFile, "Info", "AssumeWild", on ? "True" : "False"); }

    // The text one AddToQry call appends to an empty criteria.
    QString appended(const char* column, const char* values, bool numeric)
    {
        Criteria c;
        QString col = column, v = values;
        AddToQry(c, col, v, numeric);
        return c.text();
    }

    Installation m_inst;
};

} // namespace

TEST_F(CriteriaText, WorkedExamplesRenderExactly)
{
    const struct {
        const char* column;
        const char* values;
        bool numeric;
        bool wild;
        const char* text;
    } cases[] = {
        {"Info.Heat #", "A1", false, false, " Info.[Heat #] = 'A1' And"},
        {"Info.Part #", "P*", false, false, " Info.[Part #] LIKE 'P%' And"},
        {"Info.Heat #", "A?1", false, false, " Info.[Heat #] LIKE 'A_1' And"},
        {"Info.Heat #", "A1, B2,C3", false, false,
         " ( Info.[Heat #] = 'A1' Or Info.[Heat #] = 'B2' Or Info.[Heat #] = 'C3' ) And"},
        {"Info.Image #", "1234", true, false, " Info.[Image #] = 1234 And"},
        {"Info.Mfg Name", "O'Neil", false, false, " Info.[Mfg Name] = 'O''Neil' And"},
        {"Info.Vend Name", "ACME", false, true, " Info.[Vend Name] LIKE 'ACME%' And"},
        {"Info.Heat #", "*", false, false, " Info.[Heat #] LIKE '%%' And"},
        {"Info.P/O #", "", false, false, ""},
        // Blanks around items go, blanks inside stay; a field of blanks is one empty item.
        {"Info.Heat #", "A1 ,  B2", false, false, " ( Info.[Heat #] = 'A1' Or Info.[Heat #] = 'B2' ) And"},
        {"Images.Path", "C:\\Data\\Old Docs", false, false, " Images.[Path] = 'C:\\Data\\Old Docs' And"},
        {"Info.Heat #", "   ", false, false, " Info.[Heat #] = '' And"},
        {"Info.Heat #", "   ", false, true, " Info.[Heat #] LIKE '%%' And"},
        // A typed "%" is a wildcard only in a LIKE item.
        {"Info.Part #", "5%", false, false, " Info.[Part #] = '5%' And"},
        {"Info.Part #", "5%*", false, false, " Info.[Part #] LIKE '5%%' And"},
        {"Info.Image #", "12", true, true, " Info.[Image #] LIKE '12%' And"},
        // Empty list items are passed over; no " Or" is left without its condition.
        {"Info.Heat #", "A1,,B2", false, false, " ( Info.[Heat #] = 'A1' Or Info.[Heat #] = 'B2' ) And"},
        {"Info.Heat #", ",A1,", false, false, " ( Info.[Heat #] = 'A1' ) And"},
        {"Info.Heat #", ",,", false, false, ""},
        // A numeric field takes whole numbers; anything else is shown as the text it is.
        {"Info.Image #", "1 Or 1=1", true, false, " Info.[Image #] = '1 Or 1=1' And"},
        {"Info.Image #", "7, x'y", true, false, " ( Info.[Image #] = 7 Or Info.[Image #] = 'x''y' ) And"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <" + c.values + ">");
        assumeWild(c.wild);
        EXPECT_EQ(appended(c.column, c.values, c.numeric), c.text);
    }
}

// The columns hold their values cut to their sizes, so an item typed longer than its column
// compares as the insert stores it: trimmed, then cut, and never trimmed again. A pattern is cut
// the same way while no "*" lies among its first characters ("?" stands for one character).
TEST_F(CriteriaText, AnItemTypedLongerThanItsColumnComparesAsTheInsertStoresIt)
{
    const QString wide = QString(QChar(0xD835)) + QChar(0xDD38);   // one letter of two UTF-16 units
    const struct {
        QString values;
        bool wild;
        QString text;
        QString left;   // what the caller's variable holds afterwards
    } cases[] = {
        {"ABCDEFG", false, " Info.[Heat #] = 'ABCDE' And", "ABCDEFG"},
        {"ABCDE", false, " Info.[Heat #] = 'ABCDE' And", "ABCDE"},
        {" ABCD EFG ", false, " Info.[Heat #] = 'ABCD ' And", "ABCD EFG"},   // the cut on a blank
        {"AB?DEFG", false, " Info.[Heat #] LIKE 'AB_DE' And", "AB?DEFG"},
        {"ABCD?FG", false, " Info.[Heat #] LIKE 'ABCD_' And", "ABCD?FG"},     // "?" the last letter kept
        {"ABCDE?G", false, " Info.[Heat #] = 'ABCDE' And", "ABCDE?G"},        // "?" just past the cut
        {"ABCDE*", false, " Info.[Heat #] = 'ABCDE' And", "ABCDE*"},          // "*" just past the cut
        {"ABCD*FG", false, " Info.[Heat #] LIKE 'ABCD%FG' And", "ABCD*FG"},   // "*" within: whole
        {"*BCDEFG", false, " Info.[Heat #] LIKE '%BCDEFG' And", "*BCDEFG"},
        {"ABC", true, " Info.[Heat #] LIKE 'ABC%' And", "ABC*"},
        {"ABCDE", true, " Info.[Heat #] = 'ABCDE' And", "ABCDE*"},
        {"ABCD EFG", true, " Info.[Heat #] = 'ABCD ' And", "ABCD EFG*"},
        {"ABCDEFG, X?", false, " ( Info.[Heat #] = 'ABCDE' Or Info.[Heat #] LIKE 'X_' ) And", "X?"},
        {"AÉCDÜFG", false, " Info.[Heat #] = 'AÉCDÜ' And", "AÉCDÜFG"},
        {"ABCD" + wide + "FG", false, " Info.[Heat #] = 'ABCD" + wide + "' And", "ABCD" + wide + "FG"},
        {"ABC?" + wide + "G", false, " Info.[Heat #] LIKE 'ABC_" + wide + "' And", "ABC?" + wide + "G"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(("<" + c.values + ">" + (c.wild ? " AssumeWild" : "")).toStdString());
        Criteria criteria;
        QString column = "Info.Heat #", values = c.values;
        AddToQry(criteria, column, values, false, c.wild, 5);
        EXPECT_EQ(criteria.text(), c.text);
        EXPECT_EQ(values, c.left);
    }
    // Without a size nothing is cut.
    Criteria criteria;
    QString column = "Info.Heat #", values = "ABCDEFG";
    AddToQry(criteria, column, values, false, false, 0);
    EXPECT_EQ(criteria.text(), " Info.[Heat #] = 'ABCDEFG' And");
}

TEST_F(CriteriaText, AWholeFindAndTheCallersVariables)
{
    Criteria c;
    QString heatColumn = "Info.Heat #", heats = "A1";
    QString partColumn = "Info.Part #", parts = "P*";
    QString poColumn = "Info.P/O #", pos = "";
    AddToQry(c, heatColumn, heats, false);
    AddToQry(c, partColumn, parts, false);
    AddToQry(c, poColumn, pos, false);
    EXPECT_EQ(heatColumn, "Info.[Heat #]");
    EXPECT_EQ(poColumn, "Info.[P/O #]");
    EXPECT_EQ(pos, "");

    g.DatabaseType = "Access";
    c.addEntryDate(DateBound::From, QDate(2014, 5, 1));
    EXPECT_EQ(c.query(), " Info.[Heat #] = 'A1' And Info.[Part #] LIKE 'P%' And Info.[Entry Date]>=#5/1/2014#");
    g.DatabaseType = "SQL";
    c.addEntryDate(DateBound::To, QDate(2014, 12, 31));
    EXPECT_TRUE(c.query().endsWith(" Info.[Entry Date]>='5/1/2014' And Info.[Entry Date]<='12/31/2014'"));
    EXPECT_EQ(Criteria().query(), "");
    EXPECT_EQ(Criteria::ForImage(42).query(), "Info.[Image #]=42");

    // The values variable holds the last item as it was used.
    assumeWild(true);
    const struct { const char* typed; const char* after; } used[] = {
        {"A1, B2", "B2*"}, {"*", "**"}, {"  x ", "x*"}, {"", ""},
    };
    for (const auto& u : used) {
        QString column = "Info.Heat #", values = u.typed;
        AddToQry(c, column, values, false);
        EXPECT_EQ(values, u.after) << u.typed;
    }
    assumeWild(false);
    QString column = "Info.Heat #", values = "*";
    AddToQry(c, column, values, false);
    EXPECT_EQ(values, "**");
}

TEST_F(CriteriaText, AColumnOutsideTheSearchColumnsIsRefused)
{
    for (const char* name : {"Info.Heat # = '' Or 1=1 --", "Heat #", "Images.Volume ID", "Info.[Heat #]"}) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        Criteria c;
        QString column = name, values = "A1";
        AddToQry(c, column, values, false);
        EXPECT_TRUE(c.isEmpty()) << name;
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: AddToQry\r\n")) << boxes.onlyText().toStdString();
    }
}

TEST(WholeNumbers, OnlySignAndDigitsWithin32Bits)
{
    const struct { const char* text; bool whole; qint32 value; } cases[] = {
        {"0", true, 0}, {"0012", true, 12}, {"+5", true, 5}, {"-7", true, -7}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"", false, 0}, {"-", false, 0}, {"1.0", false, 0}, {"1e3", false, 0},
        {"12 ", false, 0}, {"0x1F", false, 0}, {"١٢", false, 0},
    };
    for (const auto& c : cases) {
        qint32 n = -1;
        EXPECT_EQ(IsWholeNumber(QString::fromUtf8(c.text), &n), c.whole) << c.text;
        if (c.whole) {
            EXPECT_EQ(n, c.value) << c.text;
        }
    }
}
