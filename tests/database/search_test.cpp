// Searches ignore letter case for every letter, on both engines, and run on the search indexes.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "database/criteria_sql.h"
#include "database/sql.h"
#include "common/criteria.h"
#include "common/process_state.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

using namespace mdlDataAccess;
using mdlCommon::Criteria;

class Search : public SchemaTest {
protected:
    void prepare() override
    {
        g.IniFile = m_inst.path("Quorva.ini");
        // Written through the layer, which keeps the folded twins.
        const struct { qint32 image; const char* heat; const char* vend; const char* mfg; const char* path; } docs[] = {
            {1, "MÜLLER-1", "MÜLLER", "Mill", "/data/Élan"},
            {2, "École-2", "müller", "ÉCOLE", "/data/x"},
            {3, "H1", "Acme", "école", "/data/y"},
            {4, "h10", "Acme", "Mill", "/data/z"},
            {5, "H2", "Acme", "Mill", "/data/z"},
        };
        for (const auto& d : docs) {
            dtvImage = ImageRec{};
            dtvImage.ImageNo = d.image;
            dtvImage.Path = d.path;
            dtvImage.EntryDate = QDateTime(QDate(2014, 5, d.image), QTime(9, 0));
            dtvImage.Type = "4";
            ASSERT_TRUE(AddImage(false, false));
            dtvInfo = InfoRec{};
            dtvInfo.Heat = d.heat;
            dtvInfo.Part = "P" + QString::number(d.image);
            dtvInfo.PO = "PO" + QString::number(d.image);
            dtvInfo.Vend = d.vend;
            dtvInfo.Mfg = d.mfg;
            dtvInfo.EntryDate = dtvImage.EntryDate;
            dtvInfo.ImageNo = d.image;
            ASSERT_TRUE(AddInfo(false, false));
        }
    }

    static Criteria field(const QString& column, const QString& values)
    {
        Criteria c;
        QString col = column, v = values;
        mdlCommon::AddToQry(c, col, v, false);
        return c;
    }

    QList<qint32> found(const Criteria& c)
    {
        QList<InfoRec> list(101);
        qint32 matches = 0;
        const qint32 last = LoadInfo(c, list, matches, false);
        QList<qint32> images;
        for (qint32 i = 0; i <= last; ++i)
            images << list[i].ImageNo;
        std::sort(images.begin(), images.end());
        return images;
    }

    // The plan LoadInfo's statement gets. On PostgreSQL it is the generic plan of the prepared
    // statement, as a statement run again and again gets it, with sequential scans priced out so
    // that the tiny table does not hide a missing index.
    QString plan(const Criteria& c)
    {
        QVariantList values;
        const QString sql = LoadInfoStatement(c, 100, values);
        QStringList lines;
        if (!postgres()) {
            for (const QVariantList& row : rows("EXPLAIN QUERY PLAN " + sql, values))
                lines << row[3].toString();
            return lines.join("\n");
        }
        QString numbered, params;
        int n = 0;
        bool quoted = false;
        for (const QChar ch : sql) {
            if (ch == '\'')
                quoted = !quoted;
            numbered += !quoted && ch == '?' ? "$" + QString::number(++n) : QString(ch);
        }
        for (int i = 0; i < n; ++i)
            params += QString(i ? ", ?" : "?");
        const QString execute = "EXPLAIN EXECUTE listing(" + Readable(params, values) + ")";
        EXPECT_TRUE(OpenSideConnection("quorva-test-plan", false));
        {
            QSqlQuery q(QSqlDatabase::database("quorva-test-plan", false));
            for (const QString& s : {QString("SET enable_seqscan = off"), QString("SET plan_cache_mode = force_generic_plan"),
                                     "PREPARE listing AS " + numbered, execute}) {
                EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
                while (q.next())
                    lines << q.value(0).toString();
            }
        }
        CloseSideConnection("quorva-test-plan");
        return lines.join("\n");
    }
};
QUORVA_BOTH_ENGINES(Search);

TEST_P(Search, EveryLetterMatchesWhateverItsCase)
{
    const struct { const char* column; const char* typed; QList<qint32> images; } cases[] = {
        {"Info.Vend Name", "müller", {1, 2}},
        {"Info.Vend Name", "MÜLLER", {1, 2}},
        {"Info.Vend Name", "m?ller", {1, 2}},
        {"Info.Vend Name", "*LLER", {1, 2}},
        {"Info.Heat #", "é*", {2}},
        {"Info.Heat #", "ÉCOLE-2", {2}},
        {"Info.Heat #", "müller-1, H2", {1, 5}},
        {"Info.Heat #", "h1*", {3, 4}},   // the prefix's end is exclusive: H2 is not found
        {"Info.Heat #", "H1", {3}},
        {"Info.Mfg Name", "ÉCOLE*", {2, 3}},
        {"Info.Part #", "p4", {4}},
        {"Info.P/O #", "po3", {3}},
        {"Images.Path", "/DATA/É*", {1}},
        {"Images.Path", "/DATA/?", {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        EXPECT_EQ(found(field(c.column, c.typed)), c.images);
    }
}

TEST_P(Search, CountsChangesAndTheOnFileCheckIgnoreCaseToo)
{
    EXPECT_EQ(CheckCount("Vend Name", "MÜLLER", false), 2);
    UpdateField("Vend Name", "müller", "Meier", false);
    EXPECT_EQ(found(field("Info.Vend Name", "MEIER")), (QList<qint32>{1, 2}));
    EXPECT_EQ(rows("SELECT [Vend Name] FROM [Info] WHERE [Image #] = 1"), (QList<QVariantList>{{"Meier"}}));
    EXPECT_EQ(CheckCount("Vend Name", "müller", false), 0);

    dtvInfo = InfoRec{};
    dtvInfo.Heat = "école-2";
    dtvInfo.Part = "p2";
    dtvInfo.PO = "po2";
    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(ValidateInfo(false));
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].title, "Duplicate Key");
}

TEST_P(Search, SearchesRunOnTheirIndexes)
{
    Criteria vendorYear = field("Info.Vend Name", "MÜLLER");
    vendorYear.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 1, 1));
    vendorYear.addEntryDate(mdlCommon::DateBound::To, QDate(2014, 12, 31));
    const struct { const char* what; Criteria criteria; const char* index; } cases[] = {
        {"exact heat", field("Info.Heat #", "H1"), "Info Heat # Folded"},
        {"heat prefix", field("Info.Heat #", "h1*"), "Info Heat # Folded"},
        {"heat pattern", field("Info.Heat #", "é?ole*"), "Info Heat # Folded"},
        {"part", field("Info.Part #", "p4"), "Info Part # Folded"},
        {"P/O list", field("Info.P/O #", "po1, PO2"), "Info P/O # Folded"},
        {"vendor", field("Info.Vend Name", "MÜLLER"), "Info Vend Name Folded"},
        {"vendor and a year", vendorYear, nullptr},   // either index serves it
        {"manufacturer prefix", field("Info.Mfg Name", "é*"), "Info Mfg Name Folded"},
        {"folder prefix", field("Images.Path", "/DATA/É*"), "Images Path Folded"},
        {"newest first", Criteria(), "Info Newest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = plan(c.criteria);
        if (c.index)
            EXPECT_TRUE(p.contains(c.index)) << p.toStdString();
        EXPECT_FALSE(p.contains("Seq Scan") || p.contains(QRegularExpression("^SCAN (Info|Images)$",
                                                                              QRegularExpression::MultilineOption)))
            << p.toStdString();
    }
}

// On the server, a search that an index bounds reads Info once, through that index: the count
// of its matches comes from the same reading, and the newest-first index is not walked past
// entries that do not match.
TEST_P(Search, AnIndexedSearchReadsItsMatchesOnceOnTheServer)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite keeps its listing";
    Criteria vendorYear = field("Info.Vend Name", "MÜLLER");
    vendorYear.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 1, 1));
    const struct { const char* what; Criteria criteria; } cases[] = {
        {"exact heat", field("Info.Heat #", "H1")},
        {"heat prefix", field("Info.Heat #", "h1*")},
        {"P/O list", field("Info.P/O #", "po1, PO2*")},
        {"vendor from a date", vendorYear},
        {"image number", Criteria::ForImage(3)},
    };
    const QRegularExpression infoRead(R"(Scan (using "[^"]+" )?on "Info")");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = plan(c.criteria);
        EXPECT_EQ(p.count(infoRead), 1) << p.toStdString();
        EXPECT_FALSE(p.contains("Info Newest")) << p.toStdString();
    }
    // What the count and the rows say is as before: each match once, with its path.
    Criteria prefix = field("Info.Heat #", "h1*");
    QList<InfoRec> list(2);
    qint32 matches = 0;
    EXPECT_EQ(LoadInfo(prefix, list, matches, false), 0);
    EXPECT_EQ(matches, 2);
    EXPECT_EQ(list[0].ImageNo, 4);
    EXPECT_EQ(list[0].Path, "/data/z");
}

TEST_P(Search, AListingKeptOpenHoldsNoReadOnTheDatabase)
{
    // More matches than room: the statement is not read to its end, and stays prepared for the
    // next search of the same form; another workstation can still write at once.
    QList<InfoRec> list(2);
    qint32 matches = 0;
    EXPECT_EQ(LoadInfo(field("Info.Mfg Name", "mill"), list, matches, true), 0);
    EXPECT_EQ(matches, 3);
    QSqlError failure;
    ASSERT_TRUE(OpenSideConnection("quorva-test-writer", false, &failure)) << failure.text().toStdString();
    {
        QSqlDatabase writer = QSqlDatabase::database("quorva-test-writer", false);
        QSqlQuery q(writer);
        if (!postgres())
            q.exec("PRAGMA busy_timeout = 0");
        EXPECT_TRUE(q.exec(RenderSql("DELETE FROM [Info] WHERE [Image #] = 5"))) << q.lastError().text().toStdString();
    }
    CloseSideConnection("quorva-test-writer");
    // The same search again reads what is there now.
    EXPECT_EQ(LoadInfo(field("Info.Mfg Name", "MILL"), list, matches, false), 0);
    EXPECT_EQ(matches, 2);
}

TEST_P(Search, TheStandardSqliteToolReadsChecksAndChangesTheFile)
{
    if (postgres())
        GTEST_SKIP() << "a file of its own on SQLite only";
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    if (tool.isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    QProcess p;
    p.start(tool, {g.DatabasePath, "PRAGMA integrity_check; SELECT [Image #] FROM Info WHERE [Vend Name Folded] = 'müller' "
                                   "ORDER BY 1; DELETE FROM Info WHERE [Image #] = 5; VACUUM; SELECT count(*) FROM Info;"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "ok\n1\n2\n4\n");
}

TEST_P(Search, AStatementTheServerLetGoIsPreparedAfresh)
{
    if (!postgres())
        GTEST_SKIP() << "prepared statements are the server's on PostgreSQL only";
    QList<InfoRec> list(101);
    qint32 matches = 0;
    EXPECT_EQ(LoadInfo(field("Info.Vend Name", "acme"), list, matches, true), 2);
    {
        QSqlQuery q(SharedConnection());
        ASSERT_TRUE(q.exec("DEALLOCATE ALL")) << q.lastError().text().toStdString();
    }
    ScriptedPrompter boxes;   // no box
    EXPECT_EQ(LoadInfo(field("Info.Vend Name", "ACME"), list, matches, false), 2);
    EXPECT_EQ(matches, 3);
}

// A letter of two UTF-16 units counts as one character of the column, on both engines: a value
// whose cut falls on it is stored with the letter whole, and the value typed whole, or as a "?"
// pattern, finds it.
TEST_P(Search, AValueCutAtALetterOfTwoUnitsIsStoredWithTheLetterWholeAndFound)
{
    const QString wide = QString(QChar(0xD835)) + QChar(0xDD38);
    GetInfoFieldLengths();
    const qint16 size = InfoFieldLengths()[0];
    ASSERT_GT(size, 1);
    const QString heat = QString(size - 1, 'A') + wide + "BC";
    dtvInfo = InfoRec{};
    dtvInfo.Heat = heat;
    dtvInfo.Part = "P9";
    dtvInfo.EntryDate = QDateTime(QDate(2014, 5, 9), QTime(9, 0));
    dtvInfo.ImageNo = 5;
    ASSERT_TRUE(AddInfo(false, false));
    ASSERT_EQ(rows("SELECT [Heat #] FROM [Info] WHERE [Part #] = 'P9'").value(0).value(0).toString(),
              QString(size - 1, 'A') + wide);
    for (const QString& typed : {heat, QString(size - 1, 'A') + "?BC", QString(size - 2, 'A') + "?" + wide + "B"}) {
        SCOPED_TRACE(typed.toStdString());
        Criteria c;
        QString col = "Info.Heat #", v = typed;
        mdlCommon::AddToQry(c, col, v, false, false, size);
        EXPECT_EQ(found(c), QList<qint32>{5});
    }
}

// The listing statement is kept by the shape of its criteria: criteria that differ in any choice
// the condition's text depends on get their own statement, and criteria that differ only in
// their values share one, whatever came before.
TEST_P(Search, AListingStatementFitsItsCriteriaWhateverRanBefore)
{
    auto with = [](const QString& column, const QString& values, bool numeric = false) {
        Criteria c;
        QString col = column, v = values;
        mdlCommon::AddToQry(c, col, v, numeric, false);
        return c;
    };
    Criteria dates = with("Info.Heat #", "h1");
    dates.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 5, 1));
    Criteria until = with("Info.Heat #", "h2");
    until.addEntryDate(mdlCommon::DateBound::To, QDate(2014, 5, 3));
    const QList<Criteria> cases{
        Criteria(), with("Info.Heat #", "h1"), with("Info.Heat #", "h2"), with("Info.Part #", "h1"),
        with("Info.Heat #", "h1*"), with("Info.Heat #", "h*1"), with("Info.Heat #", "*1"),
        with("Info.Heat #", "h1?"), with("Info.Heat #", QString(QChar(0xDBFF)) + QChar(0xDFFF) + "*"),
        with("Info.Heat #", "h1, h2"), with("Info.Heat #", "h1, h2*"), with("Info.Heat #", "h1*, h2"),
        with("Info.Image #", "3", true), with("Info.Image #", "x3", true), with("Info.Image #", "3*", true),
        with("Images.Path", "/data/*"), dates, until, Criteria::ForImage(3),
    };
    for (int round = 0; round < 2; ++round)
        for (const Criteria& c : cases) {
            QVariantList values, conditionValues;
            const QString sql = LoadInfoStatement(c, 100, values);
            const QString condition = CriteriaCondition(c, conditionValues);
            SCOPED_TRACE(c.query().toStdString());
            EXPECT_TRUE(sql.contains(RenderSql(condition))) << sql.toStdString();
            // The condition's values once for every place the condition stands, then the limit.
            QVariantList expected;
            for (qsizetype i = condition.isEmpty() ? 0 : sql.count(RenderSql(condition)); i > 0; --i)
                expected << conditionValues;
            EXPECT_EQ(values, expected + QVariantList{100});
            EXPECT_EQ(sql.count('?'), values.size());
        }
    EXPECT_EQ(found(with("Info.Heat #", "h1*")), (QList<qint32>{3, 4}));
    EXPECT_EQ(found(with("Info.Heat #", "m*")), (QList<qint32>{1}));
    EXPECT_EQ(found(with("Info.Heat #", "*1")), (QList<qint32>{1, 3}));
    EXPECT_EQ(found(with("Info.Heat #", "*2")), (QList<qint32>{2, 5}));
}
