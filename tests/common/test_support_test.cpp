// What the tests' own support promises every test program.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

TEST(TestSupport, TextsPrintAsTextInFailedComparisons)
{
    EXPECT_EQ(::testing::PrintToString(QString("Stahl Ü")), "\"Stahl Ü\"");
    EXPECT_EQ(::testing::PrintToString(QStringList{"H1", "P 2"}), "[\"H1\", \"P 2\"]");
    EXPECT_EQ(::testing::PrintToString(QByteArray("MM\0*\"", 5)), "\"MM\\x00*\\x22\"");
}

// A text compared with a literal shows the literal as text, not as its address.
TEST(TestSupport, ALiteralComparedWithATextPrintsAsText)
{
    using ::testing::internal::FormatForComparisonFailureMessage;
    const char* const literal = "Stahl";
    EXPECT_EQ(FormatForComparisonFailureMessage("H1", QString()), "\"H1\"");
    EXPECT_EQ(FormatForComparisonFailureMessage(literal, QString()), "\"Stahl\"");
    EXPECT_EQ(FormatForComparisonFailureMessage("H1", QByteArray()), "\"H1\"");
}
