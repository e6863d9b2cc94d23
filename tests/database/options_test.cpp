// The Options row on both engines.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/process_state.h"

using namespace mdlDataAccess;

class Options : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped())
            return;
        g.ServerIniFile = m_inst.writeFile("Server.ini", "[Info]\r\nNextName=42.5\r\n");
        createSchema();
    }
};
QUORVA_BOTH_ENGINES(Options);

TEST_P(Options, ReadGivesNoRowThenTheRowAndUpdateWritesItBack)
{
    // No row: the defaults stay, the number from the server settings file.
    EXPECT_FALSE(ReadOptions(false));
    EXPECT_EQ(dtvOptions.ErrNumber, 1);
    EXPECT_EQ(dtvOptions.Version, "1.00.0000");
    EXPECT_EQ(dtvOptions.NextName, 42);   // 42.5 rounds to the even neighbour
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_TRUE(UpdateOptions(false, true));   // no row to update is no failure

    // The settings dialog adds the row from what the failed read left.
    EXPECT_TRUE(AddOptions(false, true));
    EXPECT_TRUE(ConnectionOpen());   // keepOpen
    EXPECT_EQ(dtvOptions.ErrNumber, 0);

    dtvOptions = OptionsRec{};
    EXPECT_TRUE(ReadOptions(true));
    EXPECT_EQ(dtvOptions.ErrNumber, 0);
    EXPECT_EQ(dtvOptions.Version, "1.00.0000");
    EXPECT_EQ(dtvOptions.NextName, 42);
    EXPECT_TRUE(ConnectionOpen());

    dtvOptions.Version = "  ";
    dtvOptions.NextName = 1000000;
    EXPECT_TRUE(UpdateOptions(false, true));
    EXPECT_EQ(rows("SELECT [Version], [NextName] FROM [Options] WHERE [OptionsID] = 1"),
              (QList<QVariantList>{{" ", 1000000}}));
}

TEST_P(Options, ASecondRowIsRefusedByTheKey)
{
    dtvOptions.Version = "4.03.0000";
    dtvOptions.NextName = 7;
    ASSERT_TRUE(AddOptions(false, false));

    {   // without the lock-retry rule: the database box, the error fields untouched
        dtvOptions.ErrNumber = 55;
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(AddOptions(false, false));
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: AddOptions\r\n"));
        EXPECT_EQ(dtvOptions.ErrNumber, 55);
    }
    // with it: no box, the failure in the record, the connection closed
    EXPECT_FALSE(AddOptions(true, false));
    EXPECT_EQ(dtvOptions.ErrNumber, dberr::ErrorsInCommand);
    EXPECT_FALSE(dtvOptions.ErrDescription.isEmpty());
    EXPECT_FALSE(ConnectionOpen());
}

TEST_P(Options, AQueryOrUpdateThatFailsIsReportedWithoutABox)
{
    exec("DROP TABLE [Options]");
    EXPECT_FALSE(ReadOptions(false));
    EXPECT_EQ(dtvOptions.ErrNumber, dberr::ErrorsInCommand);   // never 1: the start-up must not carry on
    EXPECT_FALSE(dtvOptions.ErrDescription.isEmpty());
    EXPECT_TRUE(ConnectionOpen());   // left open after a failed query

    dtvOptions.ErrNumber = 77;
    EXPECT_FALSE(UpdateOptions(false, false));
    EXPECT_EQ(dtvOptions.ErrNumber, 77);
    EXPECT_FALSE(ConnectionOpen());
}

TEST_P(Options, NullColumnsReadAsEmptyValues)
{
    exec("INSERT INTO [Options] ([OptionsID], [NextName], [Version]) VALUES (1, NULL, NULL)");
    EXPECT_TRUE(ReadOptions(false));
    EXPECT_EQ(dtvOptions.Version, "");
    EXPECT_EQ(dtvOptions.NextName, 0);
}

TEST(OptionsUnreachable, ReadGives999AndTheDefaultsAfterOneBox)
{
    Installation inst;
    g.ServerIniFile = inst.path("missing.ini");   // no NextName: the fallback is 0
    g.DatabaseType = "Access";
    g.DatabasePath = inst.path("gone/Quorva.mdb");
    ASSERT_TRUE(SetConnection());
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(ReadOptions(false));
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: OpenConnection\r\n"));
    EXPECT_EQ(dtvOptions.ErrNumber, 999);
    EXPECT_EQ(dtvOptions.Version, "1.00.0000");
    EXPECT_EQ(dtvOptions.NextName, 0);
}
