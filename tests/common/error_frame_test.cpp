#include "common/error_frame.h"
#include "common/process_state.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

// A procedure without a boundary of its own: its failures belong to its caller.
int Unguarded() { throw RunError(rt::SubscriptOutOfRange); }

QString PartlyBuilt()
{
    QString result;
    Procedure p("PartlyBuilt", {"x"});
    p.run([&] {
        result = "first half";
        p.step("Filename = a.tif");
        Unguarded();
        result += " and the rest";
    });
    return result;
}

} // namespace

TEST(ErrorBox, TextWithAndWithoutDatabaseLines)
{
    EXPECT_EQ(ErrorBoxText("CheckPages", "", 9, "Subscript out of range"),
              "An error has occured.\r\n\tProcedure: CheckPages\r\n\tExtra Info: \r\n\tError Number: 9\r\n"
              "\tError Description: Subscript out of range");
    EXPECT_EQ(ErrorBoxText("AddInfo", "step", -2147217900, "Syntax error",
                           {{"Connection String: ", "Provider=SQLite;Data Source=/q/Quorva.mdb"},
                            {"SQL Command: ", "INSERT INTO Info ..."}}),
              "An error has occured.\r\n\tProcedure: AddInfo\r\n\tExtra Info: step\r\n"
              "\tConnection String: Provider=SQLite;Data Source=/q/Quorva.mdb\r\n\tSQL Command: INSERT INTO Info ...\r\n"
              "\tError Number: -2147217900\r\n\tError Description: Syntax error");
}

TEST(ErrorBox, FailureShowsOneCriticalBoxAndReturnsThePartBuilt)
{
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    g.App.EXEName = "quorva";
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);

    EXPECT_EQ(PartlyBuilt(), "first half");

    ASSERT_EQ(boxes.seen().size(), 1);
    const ui::Box& box = boxes.seen()[0];
    EXPECT_EQ(box.title, "quorva");
    EXPECT_EQ(box.style, ui::vbCritical | ui::vbOKOnly);
    // the failure of the unguarded callee is shown under the caller's name and step
    EXPECT_EQ(box.text, "An error has occured.\r\n\tProcedure: PartlyBuilt\r\n\tExtra Info: Filename = a.tif\r\n"
                        "\tError Number: 9\r\n\tError Description: Subscript out of range");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ErrorBox, DatabaseLinesAreAddedOnlyWhenABoxIsShown)
{
    ScriptedPrompter boxes;
    int asked = 0;
    Procedure ok("Quiet");
    ok.setExtraLines([&] { ++asked; return ExtraLines{{"SQL Command: ", "x"}}; });
    EXPECT_TRUE(ok.run([] {}));
    EXPECT_EQ(asked, 0);

    boxes.queue(ui::vbOK);
    Procedure bad("Loud");
    bad.setExtraLines([&] { ++asked; return ExtraLines{{"Connection String: ", "c"}}; });
    EXPECT_FALSE(bad.run([] { throw RunError(-2147467259, "Unspecified error"); }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.onlyText().contains("\tConnection String: c\r\n\tError Number: -2147467259\r\n"));
}

TEST(ErrorBox, MessageBoxesWithoutTitleCarryTheProgramTitle)
{
    ScriptedPrompter boxes;
    boxes.queue(ui::vbNo);
    g.App.Title = "Rorizu";
    EXPECT_EQ(MsgBox("Scan Another Page?", ui::vbYesNoCancel | ui::vbQuestion), ui::vbNo);
    EXPECT_EQ(boxes.seen()[0].title, "Rorizu");
}
