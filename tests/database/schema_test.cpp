// The layout the program creates, and the upgrade of older layouts, on both engines.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/catalog.h"
#include "database/data_access.h"
#include "common/process_state.h"

#include <QFile>
#include <QGuiApplication>

using namespace mdlDataAccess;

// Describes the live database as a list of text lines and compares such lists before and after
// createSchema, SetUpDatabase and RevUp. The upgrade tests first build an older layout with
// makeOldLayout, add rows where the step under test needs them, run RevUp, then read back both
// layout and rows. Tests that expect a message box queue its answer before the call that shows it.
// Since whole lists are compared, a run that should change nothing is caught by one added, lost or
// resized column or index.
class Schema : public DatabaseTest {
protected:
    // Every table with its columns (name and size) and its indexes (name and column count).
    QStringList layout()
    {
        // A column gives a line such as "Images.Path(255)", an index one such as "Images index
        // Image #/1". Table and index names are sorted so that two readings compare equal whatever
        // order the catalog lists them in.
        QStringList lines;
        Catalog c;
        QStringList tables = c.tables();
        tables.sort();
        for (const QString& t : tables) {
            // Columns are not sorted: they stay in the catalog's order, so a change in column
            // order also shows as a difference.
            for (const ColumnInfo& col : c.columns(t))
                lines << t + "." + col.name + "(" + QString::number(col.size) + ")";
            QStringList indexes = c.indexes(t);
            indexes.sort();
            for (const QString& i : indexes)
                lines << t + " index " + i + "/" + QString::number(c.indexColumnCount(t, i));
        }
        return lines;
    }

    // The layout of an old database: Faxnames without Email, "Volumn ID", a two-column key
    // "Part #/Heat #" (unique or not), no Options and no QuorvaUsers.
    void makeOldLayout(bool uniqueKey, bool withOptions = false)
    {
        Catalog c(true);
        c.ensureCollation();
        c.createTable("Info", InfoColumns());
        // The plain index lets a test store rows that agree in part and heat, which the unique key
        // would refuse.
        if (uniqueKey)
            c.createKey("Info", "Part #/Heat #", {"Part #", "Heat #"});
        else
            c.createIndex("Info", "Part #/Heat #", {"Part #", "Heat #"}, false);
        c.createTable("Images", {IntColumn("Image #"), TextColumn("Path", 255), TextColumn("Volumn ID", 50),
                                 DateColumn("Entry Date"), TextColumn("Size", 1), TextColumn("Type", 1)});
        c.createTable("Faxnames", {TextColumn("Company Name", 50), TextColumn("Fax #", 50),
                                   TextColumn("First Name", 50), TextColumn("Last Name", 50)});
        // Options can be present while QuorvaUsers is still missing, which is the case where just
        // one of the two has to be added.
        if (withOptions) {
            c.createTable("Options", OptionsColumns());
            c.createIndex("Options", "OptionsID", {"OptionsID"}, true);
        }
    }

    void addInfo(const char* heat, const char* part, const QVariant& po, const QVariant& mfg, int image)
    {
        // The blank fourth value and the date are the same for every row, so rows differ only in
        // what the test passes. A null P/O or manufacturer is passed on as null.
        addEntry(heat, part, po, " ", mfg, "2014-05-01 10:00:00", image);
    }
};
QUORVA_BOTH_ENGINES(Schema);

TEST_P(Schema, ANewDatabaseGetsTheWholeLayoutAndTheUpgradeChangesNothing)
{
    // On SQLite the file must not exist yet, or the layout could come from something other than
    // createSchema. PostgreSQL has no such file to look for.
    if (!postgres()) {
        ASSERT_FALSE(QFile::exists(g.DatabasePath));
    }
    createSchema();
    const QStringList made = layout();
    // The order counts as well as the content. Size 0 stands for a column without a length, the
    // folded twins included; the number after an index's slash is its column count.
    EXPECT_EQ(made, (QStringList{
        "Contacts.Company Name(50)", "Contacts.Email(64)", "Contacts.Fax #(50)", "Contacts.First Name(50)",
        "Contacts.Last Name(50)",
        "Images.Image #(0)", "Images.Path(255)", "Images.Volume ID(50)", "Images.Entry Date(0)", "Images.Size(1)",
        "Images.Type(1)", "Images.Path Folded(0)", "Images index Image #/1", "Images index Images Path Folded/1",
        "Info.Heat #(50)", "Info.Part #(50)", "Info.P/O #(50)", "Info.Vend Name(50)", "Info.Mfg Name(50)",
        "Info.Entry Date(0)", "Info.Image #(0)", "Info.Heat # Folded(0)", "Info.Part # Folded(0)",
        "Info.P/O # Folded(0)", "Info.Vend Name Folded(0)", "Info.Mfg Name Folded(0)",
        "Info index Info Heat # Folded/2", "Info index Info Image #/1", "Info index Info Mfg Name Folded/3",
        "Info index Info Newest/1", "Info index Info P/O # Folded/2", "Info index Info Part # Folded/2",
        "Info index Info Vend Name Folded/3", "Info index Part #/Heat #/5",
        "Options.OptionsID(0)", "Options.NextName(0)", "Options.Version(10)", "Options index OptionsID/1",
        "QuorvaUsers.MachineName(64)", "QuorvaUsers.UserName(64)", "QuorvaUsers.Scanner(0)",
        "QuorvaUsers.CreateDate(0)", "QuorvaUsers.LastLogin(0)", "QuorvaUsers.LastInterface(0)",
        "QuorvaUsers index MachineName/1",
        "Set Aside.Token(16)", "Set Aside.Image #(0)", "Set Aside.Path(4096)", "Set Aside.Aside(4096)",
        "Set Aside.Committed(0)", "Set Aside index Set Aside Image #/1", "Set Aside index Set Aside Token/1"}));

    createSchema();
    EXPECT_TRUE(RevUp());
    EXPECT_EQ(layout(), made);
    // A null override cursor means that each one set during the upgrade was restored again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The set-up of a new database (the first run's, and the server settings dialog's for an empty
// server database): the layout and the first Options row; run again, it changes nothing.
TEST_P(Schema, SetUpMakesTheLayoutAndTheFirstOptionsRowOnce)
{
    // Set before the set-up, because the first Options row takes its Version from here.
    g.ProgramVersion = "4.07.0012";
    ASSERT_TRUE(SetUpDatabase());
    EXPECT_FALSE(ConnectionOpen());
    const QStringList made = layout();
    // The layout was read before this call: anything SetUpDatabase had left out would be added
    // now, and the two lists would differ.
    createSchema();
    EXPECT_EQ(made, layout());   // the whole layout
    EXPECT_EQ(rows("SELECT [OptionsID], [NextName], [Version] FROM [Options]"),
              (QList<QVariantList>{{1, 1, "4.07.0012"}}));

    // Moves the counter off its first value, so a second set-up that wrote the row again would
    // show as 1 instead of 42.
    exec("UPDATE [Options] SET [NextName] = 42");
    ASSERT_TRUE(SetUpDatabase());
    const QList<QVariantList> options = rows("SELECT [NextName], [Version] FROM [Options]");
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0][0].toInt(), 42);
    EXPECT_EQ(layout(), made);
}

TEST_P(Schema, AnOldLayoutIsUpgradedOnceAndASecondRunChangesNothing)
{
    makeOldLayout(true);
    // What a run that failed half-way may have left behind.
    exec("CREATE UNIQUE INDEX [Test Index] ON [Info] ([Part #], [Heat #], [P/O #], [Mfg Name], [Image #])");
    // A search index of an earlier layout, on the values themselves.
    exec("CREATE INDEX [Info Heat #] ON [Info] ([Heat #], [Image #])");
    // The typed nulls stand in columns that the wider key takes in; the upgrade has to turn them
    // into " " first. Both rows share part P1, so the heats must differ to satisfy the old
    // two-column key.
    addInfo("H1", "P1", QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QString>()), 1);
    addInfo("HÉ2", "P1", "PO-9", "Mfg", 2);
    exec("INSERT INTO [Images] ([Image #], [Path], [Volumn ID], [Entry Date], [Size], [Type]) "
         "VALUES (1, '/data', 'VOL', '2014-05-01 10:00:00', ' ', '4')");
    exec("INSERT INTO [Faxnames] ([Company Name], [Fax #], [First Name], [Last Name]) VALUES ('Acme', '1', 'Al', 'Smith')");

    ASSERT_TRUE(RevUp());

    const QStringList upgraded = layout();
    for (const char* line : {"Contacts.Email(64)", "Images.Volume ID(50)", "Info index Part #/Heat #/5",
                             "Options index OptionsID/1", "QuorvaUsers index MachineName/1",
                             "QuorvaUsers.LastInterface(0)", "Options.Version(10)", "Info index Info Heat # Folded/2",
                             "Images index Images Path Folded/1", "Info index Info Newest/1"})
        EXPECT_TRUE(upgraded.contains(line)) << line;
    // Entries are compared whole, so "Info index Info Heat # Folded/2" is not mistaken for the old
    // index.
    EXPECT_FALSE(upgraded.contains("Info index Info Heat #/2"));
    // Searches every line, since an old name could survive in a table, a column or an index.
    for (const QString& line : upgraded) {
        EXPECT_FALSE(line.startsWith("Faxnames")) << line.toStdString();
        EXPECT_FALSE(line.contains("Volumn")) << line.toStdString();
        EXPECT_FALSE(line.contains("Test Index")) << line.toStdString();
    }
    // The rows already there have their folded twins, the values the key step filled in too.
    EXPECT_EQ(rows("SELECT [P/O #], [Mfg Name], [Heat # Folded], [P/O # Folded], [Mfg Name Folded] FROM [Info] "
                   "ORDER BY [Image #]"),
              (QList<QVariantList>{{" ", " ", "h1", " ", " "}, {"PO-9", "Mfg", "hé2", "po-9", "mfg"}}));
    EXPECT_EQ(rows("SELECT [Path Folded] FROM [Images]"), (QList<QVariantList>{{"/data"}}));
    // The value was stored under "Volumn ID", so finding it here shows that the rename kept the
    // data.
    EXPECT_EQ(rows("SELECT [Volume ID] FROM [Images]"), (QList<QVariantList>{{"VOL"}}));
    // Email did not exist in Faxnames, so the row carried over has null there, not an empty
    // string.
    EXPECT_EQ(rows("SELECT [Last Name], [Email] FROM [Contacts]"),
              (QList<QVariantList>{{"Smith", QVariant(QMetaType::fromType<QString>())}}));

    // The upgraded database serves the procedures.
    dtvContact.LastName = "Jones";
    EXPECT_TRUE(AddContact(false, false));
    dtvUser.MachineName = "WS1";
    EXPECT_TRUE(AddUser(false, false));

    EXPECT_TRUE(RevUp());
    EXPECT_EQ(layout(), upgraded);
}

TEST_P(Schema, RowsThatAreNotUniqueOverTheWiderKeyKeepTheOldKey)
{
    makeOldLayout(false);
    addInfo("H1", "P1", " ", "M", 5);
    // Part, heat, P/O and image number agree, and "M" and "m" count as equal, so no unique index
    // over the five columns can be built.
    addInfo("H1", "P1", " ", "m", 5);   // the same, letter case aside

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(RevUp());
    ASSERT_EQ(boxes.seen().size(), 1);
    const ui::Box& box = boxes.seen()[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.style, ui::vbCritical);
    EXPECT_TRUE(box.text.startsWith("Can't add/modify Part #/Heat # Index:\r\r")) << box.text.toStdString();
    // The text must be longer than its heading, so that a reason follows it.
    EXPECT_GT(box.text.size(), QString("Can't add/modify Part #/Heat # Index:\r\r").size());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    const QStringList after = layout();
    EXPECT_TRUE(after.contains("Info index Part #/Heat #/2"));
    EXPECT_FALSE(after.contains("Info index Test Index/5"));
    EXPECT_TRUE(after.contains("Contacts.Email(64)"));   // the steps before it stay done
    // Both rows are still there: the upgrade does not delete one to make the key fit.
    EXPECT_EQ(rows("SELECT count(*) FROM [Info]")[0][0].toInt(), 2);
}

TEST_P(Schema, EachMissingTableIsAddedOnItsOwn)
{
    // With Options present, an upgrade that took it as a sign that QuorvaUsers exists too would
    // leave that table out.
    makeOldLayout(true, true);
    ASSERT_TRUE(RevUp());
    EXPECT_TRUE(layout().contains("QuorvaUsers index MachineName/1"));
}

TEST_P(Schema, AMissingTableShowsTheDatabaseBoxWithTheStep)
{
    makeOldLayout(true);
    // The column rename works on Images, so the upgrade stops at that step, and the box has to
    // name it.
    exec("DROP TABLE [Images]");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(RevUp());
    const QString text = boxes.onlyText();
    EXPECT_TRUE(text.startsWith("An error has occured.\r\n\tProcedure: RevUp\r\n\tExtra Info: Change Volumn to Volume\r\n"
                                "\tConnection String: " + g.DisplayConnectionString + "\r\n\tSQL Command: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\tError Number: 3265\r\n")) << text.toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_P(Schema, AKeyThatCannotBeMadeLeavesTheOldOneInPlace)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite keeps the key as a unique index, which admits an empty image number";
    makeOldLayout(true);
    addInfo("H1", "P1", " ", " ", 1);
    // The P/O and manufacturer left out here can be filled with " ", but the image number stays
    // null, and a PostgreSQL primary key admits no null. A unique index does admit it, so the
    // trial index alone would not reveal the problem.
    exec("INSERT INTO [Info] ([Heat #], [Part #]) VALUES ('H2', 'P2')");   // no image number: no primary key

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(RevUp());
    EXPECT_TRUE(boxes.onlyText().startsWith("Can't add/modify Part #/Heat # Index:\r\r"));
    // The trial index and the drop of the old key were undone with the failed step.
    const QStringList after = layout();
    EXPECT_TRUE(after.contains("Info index Part #/Heat #/2"));
    EXPECT_FALSE(after.contains("Info index Test Index/5"));
}
