// Workstation users on both engines.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/dates.h"
#include "common/process_state.h"
#include "platform/sys/host.h"

#include <QTableWidget>

using namespace mdlDataAccess;

class Users : public SchemaTest {
protected:
    static QStringList row(const QTableWidget& grid, int r)
    {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << (grid.item(r, c) ? grid.item(r, c)->text() : QString("<none>"));
        return cells;
    }
};
QUORVA_BOTH_ENGINES(Users);

TEST_P(Users, AddReadUpdateDeleteAndList)
{
    const QString here = sys::computerName();
    const QDateTime today = QDate::currentDate().startOfDay();

    // No row yet.
    EXPECT_FALSE(ReadUser("", true));
    // Finding no row is reported twice, by the return value and by ErrNumber 1, and the name
    // looked for is still filled in.
    EXPECT_EQ(dtvUser.ErrNumber, 1);
    EXPECT_EQ(dtvUser.MachineName, here);

    dtvUser.UserName = "Pat O'Neil";
    dtvUser.Scanner = true;
    ASSERT_TRUE(AddUser(false, true));
    // Emptied first, so that the values checked below can only come from the table and not from
    // what was set before AddUser.
    dtvUser = UserRec{};
    ASSERT_TRUE(ReadUser("", false));
    EXPECT_EQ(dtvUser.UserName, "Pat O'Neil");
    EXPECT_TRUE(dtvUser.Scanner);
    EXPECT_EQ(dtvUser.CreateDate, today);
    EXPECT_EQ(dtvUser.LastLogin, today);
    // No interface run was recorded before the add, and the field reads back as the first day of
    // 1900 rather than as an invalid date.
    EXPECT_EQ(dtvUser.LastInterface, QDate(1900, 1, 1).startOfDay());
    EXPECT_EQ(dtvUser.ErrNumber, 0);

    // An interface run records its day and writes back the scanner flag it read.
    dtvUser.LastInterface = QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15));
    // A name of blanks only is not kept as typed: three spaces go in and a single one comes back.
    dtvUser.UserName = "   ";
    ASSERT_TRUE(UpdateUser(true));
    dtvUser = UserRec{};
    ASSERT_TRUE(ReadUser("", false));
    EXPECT_TRUE(dtvUser.Scanner);
    EXPECT_EQ(dtvUser.UserName, " ");
    EXPECT_EQ(dtvUser.LastInterface, QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)));

    // A row with Null in the columns that allow it here, to see how the list shows them. The flag
    // is bound as a boolean for PostgreSQL and as 0 for SQLite.
    exec("INSERT INTO [QuorvaUsers] ([MachineName], [UserName], [Scanner], [CreateDate], [LastLogin], [LastInterface]) "
         "VALUES ('WS-B', NULL, ?, NULL, NULL, NULL)", {postgres() ? QVariant(false) : QVariant(0)});
    QTableWidget grid;
    grid.setObjectName("grdUsers");
    LoadUsers(&grid, "", false);
    ASSERT_EQ(grid.rowCount(), 2);
    QStringList heading;
    for (int c = 0; c < grid.columnCount(); ++c)
        heading << grid.horizontalHeaderItem(c)->text();
    EXPECT_EQ(heading, (QStringList{"Machine", "Name", "Scanner", "Create", "Login", "Interface"}));
    QList<QStringList> listed{row(grid, 0), row(grid, 1)};
    // The test does not depend on the order in which the rows are listed. Sorting compares the
    // machine names first, and the expected pair is put in the same order by comparing this
    // workstation's name with "WS-B".
    std::sort(listed.begin(), listed.end());
    const QStringList mine{here, " ", "True", mdlCommon::DateToText(today), mdlCommon::DateToText(today),
                           mdlCommon::DateToText(QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)))};
    const QStringList other{"WS-B", "", "False", "", "", ""};
    EXPECT_EQ(listed, (here < "WS-B" ? QList<QStringList>{mine, other} : QList<QStringList>{other, mine}));

    // DeleteUser with no name takes this workstation's and says so in the caller's variable.
    QString name;
    EXPECT_TRUE(DeleteUser(false, name));
    EXPECT_EQ(name, here);
    QString unknown = "NOBODY";
    // Deleting or updating a machine that has no row still counts as success. The list read
    // afterwards shows that WS-B was left alone.
    EXPECT_TRUE(DeleteUser(false, unknown));
    dtvUser.MachineName = "NOBODY";
    EXPECT_TRUE(UpdateUser(false));
    LoadUsers(&grid, "", false);
    // One row in a grid that held two: loading again replaces what was listed and does not add to
    // it.
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.item(0, 0)->text(), "WS-B");
}

TEST_P(Users, NamesMatchWithoutRegardToCaseAndNullsReadAsEmpty)
{
    const QString here = sys::computerName();
    exec("INSERT INTO [QuorvaUsers] ([MachineName], [UserName], [Scanner], [CreateDate], [LastLogin], [LastInterface]) "
         "VALUES (?, NULL, NULL, NULL, ?, NULL)", {here.toLower(), "2014-05-01 00:00:00"});
    // Values from before the read, which the Nulls of the row must overwrite: "old" has to become
    // an empty text and true has to become false.
    dtvUser.UserName = "old";
    dtvUser.Scanner = true;
    ASSERT_TRUE(ReadUser("", false));
    // The row is found by the name in the computer's own spelling, but the record takes the
    // spelling stored in the table.
    EXPECT_EQ(dtvUser.MachineName, here.toLower());
    EXPECT_EQ(dtvUser.UserName, "");
    EXPECT_FALSE(dtvUser.Scanner);
    EXPECT_FALSE(dtvUser.CreateDate.isValid());
    EXPECT_EQ(dtvUser.LastLogin, QDate(2014, 5, 1).startOfDay());

    // The unique index ignores case as well: a second row for this workstation is refused, under
    // the lock-retry rule without a box.
    dtvUser.MachineName = here;
    EXPECT_FALSE(AddUser(true, false));
    EXPECT_EQ(dtvUser.ErrNumber, dberr::ErrorsInCommand);
    // A refused insert must not leave the operation's connection open behind it.
    EXPECT_FALSE(ConnectionOpen());
}

TEST_P(Users, AMachineNameIsDataNeverSql)
{
    // The quotes would end a literal if the name were pasted into a statement. It has to be
    // stored, matched and handed back unchanged.
    dtvUser.MachineName = "WS'1\"; DROP TABLE QuorvaUsers; --";
    dtvUser.UserName = "x";
    ASSERT_TRUE(AddUser(false, false));
    QString name = dtvUser.MachineName;
    EXPECT_TRUE(DeleteUser(false, name));
    EXPECT_EQ(name, "WS'1\"; DROP TABLE QuorvaUsers; --");
    // The count proves two things: the table still exists, and the delete matched the odd name
    // exactly.
    EXPECT_EQ(rows("SELECT count(*) FROM [QuorvaUsers]")[0][0].toInt(), 0);
}
