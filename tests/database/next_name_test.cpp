// The counter set by hand on both engines: written only while it holds what the caller read.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "database/next_name.h"
#include "common/process_state.h"

using namespace mdlDataAccess;

class NextName : public SchemaTest {};
QUORVA_BOTH_ENGINES(NextName);

TEST_P(NextName, IsSetOnlyWhileNobodyMovedItAndAMissingRowIsAFailure)
{
    qint32 current = 0;
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_EQ(SetNextName(10, 20, current, false), CounterChange::Failed);   // no Options row
        EXPECT_TRUE(boxes.onlyText().contains("The Options row is missing."));
    }
    exec("INSERT INTO [Options] ([OptionsID], [Version], [NextName]) VALUES (1, '1.00.0000', 10)");

    EXPECT_EQ(SetNextName(10, 20, current, false), CounterChange::Set);
    EXPECT_EQ(current, 20);
    EXPECT_EQ(dtvOptions.NextName, 20);
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_EQ(rows("SELECT [NextName], [Version] FROM [Options]"), QList<QVariantList>({{20, "1.00.0000"}}));

    // taken meanwhile: nothing written, the counter as found
    exec("UPDATE [Options] SET [NextName] = 23");
    EXPECT_EQ(SetNextName(20, 50, current, true), CounterChange::Moved);
    EXPECT_EQ(current, 23);
    EXPECT_TRUE(ConnectionOpen());
    CloseConnection();
    EXPECT_EQ(rows("SELECT [NextName] FROM [Options]"), QList<QVariantList>({{23}}));
}
