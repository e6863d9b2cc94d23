// The header lines of the Message tab.

#include "tests/settings/info_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

QStringList column(QTableWidget* grid, int col)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << grid->item(r, col)->text();
    return texts;
}

} // namespace

// Without Message1 the fourteen defaults are written and shown, all in use.
TEST_F(InfoTest, TheDefaultHeaderLinesAreWrittenWhenNoneAreStored)
{
    frmInfo* f = openInfo();
    ASSERT_EQ(f->grdMsg->rowCount(), 14);
    EXPECT_EQ(ini("Custom", "Message1"), "CompanyName|From Company|True|From:");
    EXPECT_EQ(ini("Custom", "Message14"), "Page|Page|True|Page:");
    EXPECT_EQ(f->grdMsg->item(0, 1)->text(), "From Company");
    EXPECT_EQ(f->grdMsg->item(12, 3)->text(), "");
    for (int row = 1; row <= 14; ++row)
        EXPECT_TRUE(f->CheckOn(row)) << row;
    EXPECT_TRUE(f->grdMsg->isColumnHidden(0));
}

// Stored lines load in number order up to the first gap; a save writes back only the rows shown,
// four parts each, and leaves the lines after the gap alone.
TEST_F(InfoTest, HeaderLinesStopAtTheFirstGapAndSaveOnlyWhatTheyShow)
{
    setIni("Custom", "Message1", "Heat|Heat #|True|Heat#:");
    setIni("Custom", "Message2", "Part|Part|true|Part:");
    setIni("Custom", "Message3", "Tag|Tag #|False|Tag:|extra");
    setIni("Custom", "Message4", "Date|Date|True|Date:");
    setIni("Custom", "Message5", "Page|Page|True|Page:");
    setIni("Custom", "Message7", "Order|SO #|True|SO#:");
    frmInfo* f = openInfo();
    EXPECT_EQ(column(f->grdMsg, 0), QStringList({"Heat", "Part", "Tag", "Date", "Page"}));
    EXPECT_TRUE(f->CheckOn(1));
    EXPECT_FALSE(f->CheckOn(2));   // only the exact "True" is on
    ScriptedPrompter boxes;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Custom", "Message2"), "Part|Part|False|Part:");
    EXPECT_EQ(ini("Custom", "Message3"), "Tag|Tag #|False|Tag:");
    EXPECT_EQ(ini("Custom", "Message6"), "");
    EXPECT_EQ(ini("Custom", "Message7"), "Order|SO #|True|SO#:");
}

// Moving lines, switching them, and editing their labels; all of it reaches the file on a save.
TEST_F(InfoTest, HeaderLinesMoveSwitchAndTakeNewLabels)
{
    frmInfo* f = openInfo();
    f->sstMain->setCurrentIndex(6);
    QTableWidget* grid = f->grdMsg;
    const QStringList keys = column(grid, 0);

    grid->setCurrentCell(0, 2);
    f->cmdMoveUp->click();   // the first line stays first
    EXPECT_EQ(column(grid, 0), keys);
    EXPECT_EQ(grid->currentRow(), 0);
    f->cmdMoveDown->click();
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "Date");
    EXPECT_EQ(grid->item(1, 0)->text(), "CompanyName");
    grid->setCurrentCell(13, 2);
    f->cmdMoveDown->click();   // the last line stays last
    EXPECT_EQ(grid->item(13, 0)->text(), "Page");

    // a click on a Use cell, and Space on it, switch the line
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(2, 2)).center());
    EXPECT_FALSE(f->CheckOn(3));
    grid->setCurrentCell(3, 2);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(f->CheckOn(4));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(f->CheckOn(4));

    // the label editor refuses "|" and control characters
    grid->setCurrentCell(0, 3);
    grid->editItem(grid->item(0, 3));
    auto* editor = grid->findChild<QLineEdit*>("txtGridEdit");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Dated|:");
    EXPECT_EQ(editor->text(), "Dated:");
    // a save while the label is still being edited stores it
    ScriptedPrompter boxes;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Custom", "Message1"), "Date|Date|True|Dated:");
    EXPECT_EQ(ini("Custom", "Message2"), "CompanyName|From Company|True|From:");
    EXPECT_EQ(ini("Custom", "Message3").section('|', 2, 2), "False");
    EXPECT_EQ(ini("Custom", "Message4").section('|', 2, 2), "True");
}
