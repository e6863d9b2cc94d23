// The records of killed deletes as a settling reads them: grouped by delete, the deletes in the
// order of their tokens, each delete's records in the order they were written, however the
// table holds them.

#include "tests/database/database_fixture.h"
#include "database/connection.h"
#include "database/recovery/settle.h"
#include "database/sql.h"
#include "common/process_state.h"

#include <QStringList>

#include <utility>
#include <vector>

using namespace mdlDataAccess;
using mdlCommon::settling::Deletions;
using mdlCommon::settling::readRecords;
using mdlCommon::settling::Records;

class SetAsideRecordsTest : public SchemaTest {
protected:
    void prepare() override { ASSERT_TRUE(SetConnection()); }
    void record(const QString& token, const QString& aside, qint32 image = 8)
    {
        exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
             {token, image, "/data/TR000008.TIF", aside, 0});
    }
    // Each delete as its token and the asides of its records.
    static std::vector<std::pair<QString, QStringList>> grouped(const Deletions& deletions)
    {
        std::vector<std::pair<QString, QStringList>> all;
        for (size_t i = 0; i < deletions.size(); ++i) {
            const Records records = deletions[i];
            QStringList asides;
            for (const auto& r : records) {
                EXPECT_EQ(r.token, records.front().token);
                asides << r.aside;
            }
            all.emplace_back(records.front().token, asides);
        }
        return all;
    }
};
QUORVA_BOTH_ENGINES(SetAsideRecordsTest);

// Tokens out of their order, several deletes' records between those of one, one delete written
// last of all: each delete once, whole, in the order of the tokens; the records of a delete in one
// fixed order, however they were written; a token is found as it is written only.
TEST_P(SetAsideRecordsTest, EachDeleteComesOnceWithItsRecordsInTheOrderOfTheTokens)
{
    for (const auto& [token, aside] : std::vector<std::pair<QString, QString>>{
             {"C", "c1"}, {"A", "a3"}, {"D", "d1"}, {"B", "b2"}, {"A", "a1"}, {"E", "e1"}, {"B", "b1"}, {"A", "a2"}, {"b", "x1"}})
        record(token, aside);
    OpenConnection();
    const Deletions deletions = readRecords(QString(), {});
    const std::vector<std::pair<QString, QStringList>> expected{
        {"A", {"a1", "a2", "a3"}}, {"B", {"b1", "b2"}}, {"C", {"c1"}}, {"D", {"d1"}}, {"E", {"e1"}}, {"b", {"x1"}}};
    EXPECT_EQ(grouped(deletions), expected);
    ASSERT_EQ(deletions.of("B").size(), 2u);
    EXPECT_EQ(deletions.of("B")[1].aside, "b2");
    EXPECT_EQ(deletions.of("b").size(), 1u);
    EXPECT_TRUE(deletions.of("F").empty());
    EXPECT_TRUE(deletions.of("0").empty());
    // Those of one delete, read by its token (the column is case-blind): each token apart.
    EXPECT_EQ(grouped(readRecords(" WHERE [Token] = ?", {TextValue("b")})), (std::vector<std::pair<QString, QStringList>>{
                                                                              {"B", {"b1", "b2"}}, {"b", {"x1"}}}));
    EXPECT_TRUE(readRecords(" WHERE [Token] = ?", {TextValue("Z")}).empty());
}
