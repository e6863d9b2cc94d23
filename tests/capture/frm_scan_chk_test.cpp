// The Scan Next Page question: its answers, keys, layout and the "Invert Scan" box.
#include "capture/frm_scan_chk.h"
#include "common/process_state.h"
#include "tests/capture/capture_fixture.h"

#include <QTest>

using namespace mdlViewScan;

namespace {

class Asking : public QWidget, public ScanPageHolder {
public:
    // The control is a child of this widget, which deletes it; the QWidget base is already built
    // when the control is created.
    Asking() : imcMain(new ScanImageControl(this)) { setObjectName("frmAsking"); }
    ScanImageControl& ScanImage() override { return *imcMain; }
    ScanImageControl* const imcMain;
};

class ScanChk : public CaptureTest {
protected:
    Asking asking;
};

} // namespace

TEST_F(ScanChk, TheButtonsTheirKeysAndTheCloseBoxAnswer)
{
    using Action = ScanChkAnswerer::Action;
    const struct {
        const char* what;
        Action act;
        qint16 answer;
    } cases[] = {
        {"Enter", [](frmScanChk* d) { QTest::keyClick(d, Qt::Key_Return); }, 7},
        {"Alt+Y", [](frmScanChk* d) { QTest::keyClick(d, Qt::Key_Y, Qt::AltModifier); }, 6},
        {"Alt+N", [](frmScanChk* d) { QTest::keyClick(d, Qt::Key_N, Qt::AltModifier); }, 7},
        {"Alt+C", [](frmScanChk* d) { QTest::keyClick(d, Qt::Key_C, Qt::AltModifier); }, 2},
        {"Yes", [](frmScanChk* d) { d->cmdYes->click(); }, 6},
        {"Cancel", [](frmScanChk* d) { d->cmdCancel->click(); }, 2},
        {"close box after Yes", [](frmScanChk* d) { d->close(); }, 7},
        {"close box after Cancel", [](frmScanChk* d) { d->close(); }, 7},
        {"Esc, then Yes",
         [](frmScanChk* d) {
             QTest::keyClick(d, Qt::Key_Escape);
             EXPECT_TRUE(d->isVisible()) << "Esc answers nothing";
             d->cmdYes->click();
         },
         6},
    };
    qint16 previous = 0;
    for (const auto& c : cases) {
        // An old answer is left in place on purpose. Closing the window must overwrite it with 7,
        // even where a cancel (2) came before.
        g.ScanAnswer = QString(c.what).endsWith("after Cancel") ? 2 : previous;
        ScanChkAnswerer answerer;
        answerer.queue(c.act);
        EXPECT_EQ(frmScanChk::Ask(&asking), c.answer) << c.what;
        EXPECT_EQ(g.ScanAnswer, c.answer) << c.what;
        EXPECT_EQ(answerer.asked(), 1) << c.what;
        previous = c.answer;
    }
}

TEST_F(ScanChk, WithoutShowInvertTheBoxIsHiddenAndTheWindowShorter)
{
    g.FrameHeightAllowance = 600;
    // Only the exact text "True" shows the box; a missing setting and "true" do not. The heights
    // are twips at 15 to the pixel: 1530 / 15 = 102 without the box and 1725 / 15 = 115 with it.
    const struct {
        const char* showInvert;
        bool shown;
        int height;
    } cases[] = {{nullptr, false, (600 + 930) / 15}, {"true", false, (600 + 930) / 15},
                 {"False", false, (600 + 930) / 15}, {"True", true, 1725 / 15}};
    for (const auto& c : cases) {
        if (c.showInvert)
            setInfo("ShowInvert", c.showInvert);
        frmScanChk d;
        EXPECT_EQ(d.windowTitle(), "Scan Next Page");
        EXPECT_EQ(d.Label1->text(), "Scan Another Page?");
        EXPECT_TRUE(d.cmdNo->isDefault());
        // The dialog is never shown here, so isVisible() would be false in every case; isHidden()
        // tells whether the box itself was hidden.
        EXPECT_EQ(d.chkInvert->isHidden(), !c.shown) << c.showInvert;
        EXPECT_EQ(d.chkInvert->isEnabled(), c.shown) << c.showInvert;
        EXPECT_EQ(d.height(), c.height) << c.showInvert;
        EXPECT_EQ(d.width(), 3645 / 15);
    }
}

TEST_F(ScanChk, InvertScanTwiceLeavesThePageAsDeliveredAndTheNextQuestionStartsUnchecked)
{
    setInfo("ShowInvert", "True");
    // Images of different formats do not compare equal, so both sides are brought to RGB32 first.
    const QImage delivered = monoPage(80, 120, 200).convertToFormat(QImage::Format_RGB32);
    asking.imcMain->doc().setImage(monoPage(80, 120, 200));
    asking.imcMain->Refresh();
    QImage inverted = delivered;
    inverted.invertPixels(QImage::InvertRgb);
    auto shown = [&] { return asking.imcMain->image().convertToFormat(QImage::Format_RGB32); };
    ScanChkAnswerer answerer;
    answerer.queue([&](frmScanChk* d) {
        EXPECT_EQ(d->ParentForm(), &asking);
        d->chkInvert->click();
        EXPECT_TRUE(d->chkInvert->isChecked());
        EXPECT_EQ(shown(), inverted);
        d->chkInvert->click();
        EXPECT_FALSE(d->chkInvert->isChecked());
        EXPECT_EQ(shown(), delivered);
        d->cmdYes->click();
    });
    // The second question inverts once and answers no. The page stays inverted, since the answer
    // does not undo it.
    answerer.queue([&](frmScanChk* d) {
        EXPECT_FALSE(d->chkInvert->isChecked());
        d->chkInvert->click();
        d->cmdNo->click();
    });
    EXPECT_EQ(frmScanChk::Ask(&asking), 6);
    // Checked on the document and not just the display, as the document holds the page itself.
    EXPECT_EQ(asking.imcMain->doc().image().convertToFormat(QImage::Format_RGB32), delivered);
    EXPECT_EQ(frmScanChk::Ask(&asking), 7);
    EXPECT_EQ(asking.imcMain->doc().image().convertToFormat(QImage::Format_RGB32), inverted);
}
