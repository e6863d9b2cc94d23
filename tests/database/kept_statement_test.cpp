// A statement kept prepared between its runs: it holds no read of the database while it waits,
// however its last run's rows were left, and runs again with the values bound anew.

#include "tests/database/database_fixture.h"
#include "database/connection.h"
#include "database/kept_statement.h"
#include "database/sql.h"
#include "common/process_state.h"

#include <vector>

using namespace mdlDataAccess;

class KeptStatementTest : public SchemaTest {
protected:
    void prepare() override
    {
        g.ConnectionTimeout = 1;   // how long another workstation's write waits for a lock
        ASSERT_TRUE(SetConnection());
        for (const qint32 image : {11, 12, 13})
            addImage(image);
    }
    // What another workstation writes while the statement is kept.
    void addElsewhere(qint32 image)
    {
        exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
             "VALUES (?, '/data', ' ', '2014-05-01 00:00:00', ' ', '4')", {image});
    }
};
QUORVA_BOTH_ENGINES(KeptStatementTest);

TEST_P(KeptStatementTest, AnotherWorkstationWritesWhileItWaitsAndItsNextRunSeesIt)
{
    OpenConnection();
    detail::KeptStatement kept("SELECT [Image #] FROM [Images] WHERE [Image #] >= ? AND [Image #] <= ? ORDER BY [Image #]");
    const auto select = [&](qint32 from, qint32 to, bool stopAtFirst) {
        kept.bind(0, from);
        kept.bind(1, to);
        std::vector<qint32> found;
        try {
            kept.select([&](const QSqlQuery& q) {
                found.push_back(IntOf(q.value(0)));
                if (stopAtFirst)
                    throw RunError(6, "Overflow");   // as a column read that fails would
            });
        } catch (const RunError&) {
        }
        return found;
    };
    // Rows read to their end, then a reading that stops at the first of several: neither run
    // keeps the file from another workstation's write.
    EXPECT_EQ(select(11, 13, false), (std::vector<qint32>{11, 12, 13}));
    addElsewhere(14);
    EXPECT_EQ(select(12, 20, true), (std::vector<qint32>{12}));
    addElsewhere(15);
    EXPECT_EQ(select(13, 20, false), (std::vector<qint32>{13, 14, 15}));
    EXPECT_EQ(rows("SELECT count(*) FROM [Images]")[0][0].toInt(), 5);
    CloseConnection();
}
