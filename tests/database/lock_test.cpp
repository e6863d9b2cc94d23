// The lock-retry rule with a second real connection holding the lock.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/process_state.h"

#include <QSqlQuery>
#include <functional>

using namespace mdlDataAccess;

namespace {

// Answers from its queue, then runs `then` once: the other user signs off while the box is up.
class AnsweringThen : public ScriptedPrompter {
public:
    std::function<void()> then;
    int message(const ui::Box& box) override
    {
        // The answer is taken before the action runs, and the action ends before the caller gets
        // the answer, so a retry already finds the lock gone.
        const int answer = ScriptedPrompter::message(box);
        if (then) {
            // Moved out and cleared before the call, so a second box cannot run the action again.
            auto action = std::move(then);
            then = nullptr;
            action();
        }
        return answer;
    }
};

} // namespace

class LockRetry : public SchemaTest {
protected:
    void prepare() override
    {
        // Set before SetConnection, so the wait is already short when the connection is set up.
        g.ConnectionTimeout = 1;   // how long a statement waits for a lock
        ASSERT_TRUE(SetConnection());
    }
};
QUORVA_BOTH_ENGINES(LockRetry);

TEST_P(LockRetry, ALockedRowAsksRetryOrCancel)
{
    // Each case has its own machine name, so a row left by one cannot affect the other.
    struct Case { int answer; const char* machine; bool added; } cases[] = {
        {ui::vbRetry, "WS-RETRY", true},
        {ui::vbCancel, "WS-CANCEL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // Another workstation is in the middle of adding the same row.
        ASSERT_TRUE(OpenSideConnection("quorva-test-locker", false));
        QSqlDatabase locker = QSqlDatabase::database("quorva-test-locker", false);
        ASSERT_TRUE(locker.transaction());
        {
            // The query lives in its own block, so it is gone before the connection is rolled back
            // and removed.
            QSqlQuery q(locker);
            ASSERT_TRUE(q.prepare(RenderSql("INSERT INTO [QuorvaUsers] ([MachineName]) VALUES (?)")));
            q.addBindValue(c.machine);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }

        AnsweringThen boxes;
        boxes.queue(c.answer);
        // The lock goes on Cancel as well, so the missing row at the end is due to the answer and
        // not to a lock still held.
        boxes.then = [&] { locker.rollback(); };
        dtvUser.MachineName = c.machine;
        dtvUser.UserName = "Pat";
        EXPECT_EQ(AddUser(true, false), c.added);

        ASSERT_EQ(boxes.seen().size(), 1);
        const ui::Box& box = boxes.seen()[0];
        EXPECT_EQ(box.style, ui::vbCritical | ui::vbRetryCancel);
        EXPECT_EQ(box.title, "Quorva");
        EXPECT_TRUE(box.text.endsWith("\rSelect 'Cancel' to abort or sign off the user and hit 'Retry'."))
            << box.text.toStdString();
        // A successful retry clears the error of the first attempt. After Cancel it stays in
        // dtvUser, with the description that opened the box.
        if (c.added) {
            EXPECT_EQ(dtvUser.ErrNumber, 0);
            EXPECT_EQ(dtvUser.ErrDescription, "");
        } else {
            EXPECT_EQ(dtvUser.ErrNumber, dberr::Locked);
            EXPECT_TRUE(box.text.startsWith(dtvUser.ErrDescription + "\r"));
        }
        EXPECT_FALSE(ConnectionOpen());
        // The handle is dropped before the connection is removed, as Qt requires.
        locker = QSqlDatabase();
        CloseSideConnection("quorva-test-locker");
        // The locker's own row was rolled back, so a row found here was added by AddUser.
        EXPECT_EQ(rows("SELECT count(*) FROM [QuorvaUsers] WHERE [MachineName] = ?", {c.machine})[0][0].toInt(),
                  c.added ? 1 : 0);
    }
}

TEST_P(LockRetry, WithoutTheRuleALockGoesToTheDatabaseBox)
{
    ASSERT_TRUE(OpenSideConnection("quorva-test-locker", false));
    QSqlDatabase locker = QSqlDatabase::database("quorva-test-locker", false);
    ASSERT_TRUE(locker.transaction());
    ASSERT_TRUE(QSqlQuery(locker).exec(RenderSql("INSERT INTO [QuorvaUsers] ([MachineName]) VALUES ('WS-X')")));

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    dtvUser.MachineName = "WS-X";
    // A marker value: without the retry rule the failure is told in the box, and dtvUser keeps its
    // old number.
    dtvUser.ErrNumber = 12;
    EXPECT_FALSE(AddUser(false, false));
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: AddUser\r\n")) << boxes.onlyText().toStdString();
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 3260\r\n")) << boxes.onlyText().toStdString();
    EXPECT_EQ(dtvUser.ErrNumber, 12);
    // The lock is held until after the call, so AddUser has to run out its wait.
    locker.rollback();
    locker = QSqlDatabase();
    CloseSideConnection("quorva-test-locker");
}
