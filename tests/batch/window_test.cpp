// The batch window itself: its layout on first opening and as restored, the splitter, the tab
// rules and the question when pages were not stored.
#include "tests/batch/batch_fixture.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QFile>

using mdlCommon::GetIni;
using mdlCommon::PutIni;

TEST_F(BatchTest, FirstOpeningKeepsTheDesignLayoutAndAsksBeforeClosingWithPagesPending)
{
    noScanner = true;
    batch::frmBatch* f = open();
    EXPECT_EQ(frame.loaded, QList<QWidget*>{f});
    EXPECT_EQ(f->tabMain->currentIndex(), 0);
    EXPECT_TRUE(f->picDrag->isHidden());
    EXPECT_FALSE(f->optLetter->isChecked() || f->optLegal->isChecked() || f->optA4->isChecked());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f->grdSave->columnWidth(c) * 15, 900) << c;
    EXPECT_EQ(f->fraSeparator->x() * 15, 4020);
    EXPECT_FALSE(f->tabMain->isTabEnabled(2)) << "no scanner: no Scan tab";
    for (QPushButton* b : {f->cmdPrevious, f->cmdNext, f->cmdAdd})
        EXPECT_FALSE(b->isEnabled());

    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Images Pending");
    EXPECT_EQ(boxes.seen()[0].text, "You have not added the images yet! Is this OK?");
    EXPECT_EQ(boxes.seen()[0].defaultAnswer(), ui::vbCancel);
    boxes.queue(ui::vbOK);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(frame.unloaded, QList<QWidget*>{f});
    EXPECT_EQ(GetIni(g.IniFile, "Form", "BatchSeparator"), "4020");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "BatchColWidth0"), "900");
    EXPECT_EQ(GetIni(g.IniFile, "Form", "BatchPageSize"), "L");
}

// The design places a tab's controls from the top of the tab control, its tabs included: on a
// page that begins below the tabs they keep that place, and the window's design size shows them all.
TEST_F(BatchTest, EveryTabShowsAllItsControlsAtTheDesignSize)
{
    noScanner = true;
    batch::frmBatch* f = open();
    f->show();
    for (int t = 0; t < f->tabMain->count(); ++t) {
        SCOPED_TRACE(f->tabMain->tabText(t).toStdString());
        QWidget* page = f->tabMain->widget(t);
        f->tabMain->setCurrentIndex(t);
        QCoreApplication::processEvents();
        const auto controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* c : controls)
            if (c->isVisibleTo(page))
                EXPECT_TRUE(page->rect().contains(c->geometry())) << c->objectName().toStdString();
    }
    const QWidget* read = f->cmdSelectAll->parentWidget();
    EXPECT_TRUE(read->rect().contains(f->cmdSelectAll->geometry()));
}

TEST_F(BatchTest, TheSavedLayoutComesBackWithinItsLimitsAndTheSplitterIsClamped)
{
    PutIni(g.IniFile, "Form", "BatchSeparator", "3000");
    PutIni(g.IniFile, "Form", "BatchColWidth0", "150");
    PutIni(g.IniFile, "Form", "BatchColWidth1", "1200");
    PutIni(g.IniFile, "Form", "BatchFirstTab", "3");
    PutIni(g.IniFile, "Form", "BatchPageSize", "G");
    batch::frmBatch* f = open();
    EXPECT_EQ(f->fraSeparator->x() * 15, 4020);
    EXPECT_EQ(f->grdSave->columnWidth(0) * 15, 600);
    EXPECT_EQ(f->grdSave->columnWidth(1) * 15, 1200);
    EXPECT_EQ(f->tabMain->currentIndex(), 3);
    EXPECT_TRUE(f->optLegal->isChecked());
    EXPECT_TRUE(f->tabMain->isTabEnabled(2));

    const int W = mdlCommon::OuterTwips(f).width;
    EXPECT_GE(W, 9060);
    const struct {
        int x;
        bool onWindow;
        int expected;
    } drops[] = {{4050, true, 4020}, {4050, false, 4050}, {3000, false, 4020}, {W - 100, false, W - 800}};
    for (const auto& d : drops) {
        f->SplitterDropped(d.x, d.onWindow);
        EXPECT_EQ(f->fraSeparator->x(), d.expected / 15) << d.x << " " << d.onWindow;
        EXPECT_EQ(f->imcMain->x(), (d.expected / 15 * 15 + 60) / 15);
    }

    // The window keeps its minimum size in the normal state.
    f->resize(300, 300);
    EXPECT_GE(mdlCommon::OuterTwips(f).width, 9060);
}

TEST_F(BatchTest, TheIndexTabTakesTheTickedFilesOrSaysThatNothingWasChosen)
{
    batch::frmBatch* f = open();
    writeTiff("three\tpages.tif", 3);   // a name with a tab is one file
    f->tabMain->setCurrentIndex(3);
    {
        ScriptedPrompter boxes;   // an empty list and nothing scanned: no message at all
        f->tabMain->setCurrentIndex(0);
        EXPECT_EQ(f->tabMain->currentIndex(), 0);
    }
    QFile stale(f->TempFile);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    f->tabMain->setCurrentIndex(3);
    f->txtFilesDir->setText(m_inst.path("in"));
    ASSERT_EQ(f->lstFiles->count(), 1);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->tabMain->setCurrentIndex(0);
        EXPECT_EQ(boxes.onlyText(), "Must select or scan files first!");
        EXPECT_EQ(boxes.seen()[0].title, "Nothing Selected");
    }
    EXPECT_EQ(f->tabMain->currentIndex(), 3);
    EXPECT_EQ(f->lstFiles->count(), 0);
    EXPECT_FALSE(QFile::exists(f->TempFile));

    f->txtFilesDir->setText("");
    f->txtFilesDir->setText(m_inst.path("in"));
    f->cmdSelectAll->click();
    f->tabMain->setCurrentIndex(0);
    EXPECT_EQ(f->PageCount, 3);
    EXPECT_TRUE(f->Indexing);
    EXPECT_EQ(f->OriginalFiles, QStringList{m_inst.path("in/three\tpages.tif")});
    EXPECT_EQ(GetIni(g.IniFile, "Form", "BatchFirstTab"), "3");
    EXPECT_EQ(f->lblPage->text(), "Page 1");

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->tabMain->setCurrentIndex(3);
    EXPECT_EQ(boxes.onlyText(), "Hit Cancel to reread or scan");
    EXPECT_EQ(f->tabMain->currentIndex(), 0);
    f->tabMain->setCurrentIndex(1);   // the review is always there
    EXPECT_EQ(f->tabMain->currentIndex(), 1);
}

// The brightness stored and typed is read as the scan windows read it: its leading number, held
// within the scanner's range; a huge stored value does not stop the window's load.
TEST_F(BatchTest, BrightnessIsReadAsTheScanWindowsReadIt)
{
    noScanner = true;
    const struct {
        const char* text;
        int value;
    } cases[] = {{"abc", 0}, {"5000", 1000}, {"-1500", -1000}, {"250xyz", 250}, {"99999999999", 1000}};
    ScriptedPrompter boxes;   // no error box from the load
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PutIni(g.IniFile, "Info", "Brightness", c.text);
        batch::frmBatch* f = open();
        EXPECT_EQ(f->BrightnessValue, c.value);
        EXPECT_EQ(f->txtBright->text(), QString::number(c.value));
        EXPECT_EQ(f->hsbBright->value(), c.value);
        f->txtBright->setText("17");
        Q_EMIT f->txtBright->textEdited("17");
        f->txtBright->setText(c.text);   // pasted
        Q_EMIT f->txtBright->textEdited(c.text);
        EXPECT_EQ(f->BrightnessValue, c.value);
        EXPECT_EQ(f->txtBright->text(), QString::number(c.value));
        EXPECT_EQ(f->hsbBright->value(), c.value);
        f->ImagesAdded = true;
        delete f;
    }
}

namespace {

void activate(QWidget* w)
{
    QApplication::setActiveWindow(w);
    w->activateWindow();
    QCoreApplication::processEvents();
}

QWidget* focus(QWidget* w) { return QApplication::focusWidget() ? QApplication::focusWidget() : w; }

} // namespace

// Escape ends the window from every tab, asking first as its closing asks; on the Index tab with
// pages being indexed it is Cancel, which asks before it clears the entries.
TEST_F(BatchTest, EscapeEndsTheWindowFromEveryTab)
{
    batch::frmBatch* f = open();
    activate(f);
    ScriptedPrompter boxes;
    for (int tab = 0; tab < f->tabMain->count(); ++tab) {
        if (!f->tabMain->isTabEnabled(tab))
            continue;
        SCOPED_TRACE(f->tabMain->tabText(tab).toStdString());
        QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(tab).center());
        ASSERT_EQ(f->tabMain->currentIndex(), tab);
        const qsizetype asked = boxes.seen().size();
        boxes.queue(ui::vbCancel);   // the window stays
        QTest::keyClick(focus(f), Qt::Key_Escape);
        ASSERT_EQ(boxes.seen().size(), asked + 1);
        EXPECT_EQ(boxes.seen().back().title, "Images Pending");
        EXPECT_TRUE(f->isVisible());
    }
    // pages being indexed: Cancel asks about the entries; with none left, Escape ends the window
    f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 2)}), false);
    ASSERT_TRUE(f->Indexing);
    ASSERT_EQ(f->tabMain->currentIndex(), 0);
    QTest::mouseClick(f->txtHeat, Qt::LeftButton);
    QTest::keyClicks(f->txtHeat, "H1");
    const qsizetype asked = boxes.seen().size();
    boxes.queue(ui::vbYes);
    QTest::keyClick(focus(f), Qt::Key_Escape);
    ASSERT_EQ(boxes.seen().size(), asked + 1);
    EXPECT_EQ(boxes.seen().back().text, "Do you want to clear you current entries?");
    EXPECT_FALSE(f->Indexing);
    boxes.queue(ui::vbOK);
    QTest::keyClick(focus(f), Qt::Key_Escape);
    EXPECT_EQ(boxes.seen().back().title, "Images Pending");
    QCoreApplication::processEvents();
    EXPECT_FALSE(window && window->isVisible());
}

// Return in the heat, part and P/O boxes presses the default button (Next) as in a one-line box:
// the entry keeps its text, with no line break, and the page keeps its action.
TEST_F(BatchTest, ReturnInAnEntryBoxPressesTheDefaultButton)
{
    batch::frmBatch* f = open();
    activate(f);
    f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 4)}), false);
    ASSERT_EQ(f->PageCount, 4);
    QTest::mouseClick(f->txtHeat, Qt::LeftButton);
    QTest::keyClicks(f->txtHeat, "H1");
    QTest::keyClick(f->txtHeat, Qt::Key_Tab);
    QTest::keyClicks(f->txtPart, "P1");
    QTest::keyClick(f->txtPart, Qt::Key_Tab);
    QTest::keyClicks(f->txtPO, "PO1");
    for (QPlainTextEdit* box : {f->txtHeat, f->txtPart, f->txtPO}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const int page = f->CurPage;
        QTest::mouseClick(box->viewport(), Qt::LeftButton);
        QCoreApplication::processEvents();   // the box selects its text when it takes the focus
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(f->CurPage, page + 1) << "Next was pressed";
        const batch::BatchItem& item = f->Items[size_t(page)];
        EXPECT_EQ((item.Heat + "|" + item.Part + "|" + item.PO).toStdString(), "H1|P1|PO1");
        EXPECT_EQ(item.Append, page > 1) << "the page keeps its action";
        EXPECT_EQ(box->toPlainText().count('\n'), 0);
    }
}

// No key leaves a line break in a heat, part or P/O box: Return with Shift (or Ctrl) is Return too,
// on the main keys and on the keypad.
TEST_F(BatchTest, NoReturnKeyBreaksAnEntry)
{
    batch::frmBatch* f = open();
    activate(f);
    f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 8)}), false);
    ASSERT_EQ(f->PageCount, 8);
    ScriptedPrompter boxes;
    boxes.allowDefaults();   // Next, pressed by Return, asks for the entries still missing
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier},
                {Qt::Key_Return, Qt::ControlModifier}};
    for (const auto& k : keys)
        for (QPlainTextEdit* box : {f->txtHeat, f->txtPart, f->txtPO}) {
            SCOPED_TRACE(box->objectName().toStdString() + " mods " + std::to_string(int(k.mods)));
            QTest::mouseClick(box->viewport(), Qt::LeftButton);
            QCoreApplication::processEvents();
            QTest::keyClicks(box, "X1");
            QTest::keyClick(box, k.key, k.mods);
            EXPECT_EQ(box->toPlainText().count('\n'), 0) << box->toPlainText().toStdString();
        }
}
