// The drawing tools' settings dialogs and the custom rotation dialog.

#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "viewer/frm_vrotate.h"
#include "viewer/frm_vt_lin.h"
#include "viewer/frm_vt_rec.h"
#include "viewer/frm_vt_stm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// The keys of [Draw] in the order the settings file holds them.
QStringList drawKeys(const QString& iniFile)
{
    // A header line switches inDraw on or off, so keys of other sections are passed over. Only the
    // part before the first "=" is kept, and a key written twice would be listed twice.
    QStringList keys;
    bool inDraw = false;
    for (const QByteArray& raw : Installation::readFile(iniFile).split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith('['))
            inDraw = line == "[Draw]";
        else if (inDraw && line.contains('='))
            keys << line.section('=', 0, 0);
    }
    return keys;
}

// A dialog as the registry builds it, over `over`, shown.
template <class T>
T* open(const char* name, QWidget* over)
{
    // CallingForm has to be set before CreateForm, since the name is all that CreateForm is given
    // and the dialog takes its parent from there. The result is null if the registry yields
    // nothing or another type; the caller deletes the dialog.
    g.CallingForm = over;
    T* d = qobject_cast<T*>(mdlCommon::CreateForm(name));
    if (d)
        d->show();
    return d;
}

} // namespace

// The correction happens on every setText, without the box losing focus, while the setting and the
// file are compared only after close().
TEST_F(ViewerTest, WidthBoxesKeepTheirNumberWithinOneToAHundred)
{
    g.LineWidth = 0;
    auto* d = open<frmVTLin>("frmVTLin", frame());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Line Properties");
    EXPECT_EQ(d->txtLineWidth->text(), "1");   // an unset width shows as 1
    // The leading number is read, rounded and then held within 1 to 100. "abc" has no number and
    // ends at 1, "12abc" gives 12, and halves go to the even neighbour: 2.5 becomes 2 but 3.5
    // becomes 4.
    const std::pair<const char*, const char*> cases[] = {
        {"07", "7"}, {"abc", "1"}, {"150", "100"}, {"99999", "100"}, {"0", "1"}, {"-5", "1"},
        {" 42", "42"}, {"2.5", "2"}, {"3.5", "4"}, {"12abc", "12"}, {"1e308", "100"},
    };
    for (const auto& [typed, shown] : cases) {
        d->txtLineWidth->setText(typed);
        EXPECT_EQ(d->txtLineWidth->text(), shown) << typed;
    }
    d->txtLineWidth->setText("35");
    d->close();
    EXPECT_EQ(g.LineWidth, 35);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Draw", "LineWidth"), "35");
    delete d;
}

TEST_F(ViewerTest, ToolDialogsStoreTheirKeysInTheirOrder)
{
    // Starting from a file without these keys makes their order in it the order in which the
    // dialogs write them, which drawKeys then reads back.
    g.IniFile = m_inst.path("fresh.ini");   // no [Draw] keys yet
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));

    // The dialog fills its controls from g when it is built, so the values must be in place before
    // open().
    g.RectangleWidth = 7;
    g.RectangleFill = true;
    g.RectangleBlack = false;
    // QPointer turns null if the dialog is destroyed on closing, which makes the later delete
    // harmless either way.
    QPointer<frmVTRec> rec = open<frmVTRec>("frmVTRec", v);
    EXPECT_EQ(rec->txtRecWidth->text(), "7");
    EXPECT_TRUE(rec->chkFill->isChecked());
    EXPECT_FALSE(rec->chkBlack->isChecked());
    EXPECT_TRUE(rec->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(rec->parentWidget(), v);
    rec->chkFill->setChecked(false);
    rec->chkBlack->setChecked(true);
    rec->txtRecWidth->setText("150");
    rec->close();
    EXPECT_EQ(g.RectangleWidth, 100);
    EXPECT_FALSE(g.RectangleFill);
    EXPECT_TRUE(g.RectangleBlack);
    delete rec.data();

    g.StampType = "image";   // not "Image": a text stamp
    g.StampOvl = true;
    // The setting holds the whole text on one line, with a bar between the lines.
    g.StampTextLines = "PAID|in full";
    g.StampFontName = "Arial";
    g.StampFontSize = 24;
    g.StampFontBold = true;
    g.StampFontItalic = false;
    g.StampCenter = false;
    g.StampImageFile = "/stamps/ok.tif";
    QPointer<frmVTStm> stm = open<frmVTStm>("frmVTStm", v);
    EXPECT_EQ(stm->windowTitle(), "Text Properties");
    EXPECT_TRUE(stm->optText->isChecked());
    // Text mode disables the image name but does not drop it: closing still writes it as
    // StampImage.
    EXPECT_FALSE(stm->txtImageName->isEnabled());
    EXPECT_TRUE(stm->cbStampOvl->isEnabled());
    EXPECT_EQ(stm->txtStampText->toPlainText(), "PAID\nin full");
    // Each style word brings its own trailing space, so the text ends in a space, and without bold
    // or italic it would be "Arial 24point ".
    EXPECT_EQ(stm->txtFont->text(), "Arial 24point Bold ");
    EXPECT_EQ(stm->txtStampText->font().family(), "Arial");
    EXPECT_TRUE(stm->txtStampText->font().bold());
    EXPECT_TRUE(stm->cbStampOvl->isChecked());
    // a bar typed into the text is kept and comes back as a line break
    stm->txtStampText->setPlainText("PAID\nin full\nA|B");
    stm->cbStampCenter->setChecked(true);
    stm->close();
    delete stm.data();

    // The rectangle dialog closed first, so its three keys lead and the nine of the stamp dialog
    // follow.
    EXPECT_EQ(drawKeys(g.IniFile), (QStringList{"RectangleWidth", "RectangleFill", "RectangleBlack", "StampType", "StampOvl",
                                                "StampText", "FontName", "FontSize", "FontBold", "FontItalic",
                                                "StampCenter", "StampImage"}));
    // StampType went in as "image" and comes out as "Text", because closing writes the mode the
    // dialog was showing. The typed "A|B" is stored just like two lines, so the next reading
    // cannot tell them apart.
    const std::pair<const char*, const char*> stored[] = {
        {"RectangleWidth", "100"}, {"RectangleFill", "False"}, {"RectangleBlack", "True"}, {"StampType", "Text"},
        {"StampOvl", "True"}, {"StampText", "PAID|in full|A|B"}, {"FontName", "Arial"}, {"FontSize", "24"},
        {"FontBold", "True"}, {"FontItalic", "False"}, {"StampCenter", "True"}, {"StampImage", "/stamps/ok.tif"},
    };
    for (const auto& [key, value] : stored)
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Draw", key), value) << key;

    // the next opening reads the settings afresh: the bar shows as a line break
    stm = open<frmVTStm>("frmVTStm", v);
    EXPECT_EQ(stm->txtStampText->toPlainText(), "PAID\nin full\nA\nB");
    EXPECT_TRUE(stm->cbStampCenter->isChecked());
    // image mode keeps the text as it was shown
    stm->ShowImage();
    EXPECT_FALSE(stm->txtStampText->isEnabled());
    EXPECT_TRUE(stm->txtImageName->isEnabled());
    stm->close();
    delete stm.data();
    EXPECT_EQ(g.StampType, "Image");
    EXPECT_EQ(g.StampTextLines, "PAID|in full|A|B");
}

TEST_F(ViewerTest, TheStampDialogsChoosersChangeOnlyWhatWasChosen)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.StampType = "Text";
    g.StampTextLines = "PAID";
    g.StampFontName = "Arial";
    g.StampFontSize = 24;
    g.StampFontBold = false;
    g.StampFontItalic = false;
    g.StampImageFile = "/stamps/ok.tif";
    QPointer<frmVTStm> stm = open<frmVTStm>("frmVTStm", v);
    {
        ScriptedPrompter boxes;
        // The answer is queued before the click, because the handler asks and acts on the reply
        // before it returns.
        boxes.queue(ui::vbCancel);
        stm->cmdFont_Click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].kind, ui::BoxKind::Font);
        EXPECT_EQ(stm->txtFont->text(), "Arial 24point ");
        EXPECT_EQ(g.StampFontSize, 24);

        QFont chosen("Liberation Serif");
        chosen.setPointSizeF(10.5);
        chosen.setBold(true);
        chosen.setItalic(true);
        // The chosen font travels as the text of QFont::toString(), which carries the family, the
        // size and the styles together.
        boxes.queueText(chosen.toString());
        stm->cmdFont_Click();
        EXPECT_EQ(stm->txtFont->text(), "Liberation Serif 10.5point Bold Italic ");
        // The label shows the full 10.5, but the setting is a whole number and holds 10. It
        // changes as soon as the font is chosen, before the dialog closes.
        EXPECT_EQ(g.StampFontSize, 10);
        EXPECT_EQ(stm->txtStampText->font().pointSize(), 12);   // the box previews face and style only

        // a name typed and the file dialog cancelled: the stored name comes back
        stm->txtImageName->setText("/typed.tif");
        boxes.queue(ui::vbCancel);
        stm->cmdImageName_Click();
        EXPECT_EQ(boxes.seen().last().kind, ui::BoxKind::OpenFile);
        // The file dialog starts from the stored name, not from the "/typed.tif" standing in the
        // box.
        EXPECT_EQ(boxes.seen().last().defaultText, "/stamps/ok.tif");
        EXPECT_EQ(stm->txtImageName->text(), "/stamps/ok.tif");
        boxes.queueText("/stamps/new.tif");
        stm->cmdImageName_Click();
        EXPECT_EQ(stm->txtImageName->text(), "/stamps/new.tif");
    }
    stm->close();
    delete stm.data();
    EXPECT_EQ(g.StampFontName, "Liberation Serif");
    EXPECT_TRUE(g.StampFontBold);
    EXPECT_TRUE(g.StampFontItalic);
    EXPECT_EQ(g.StampImageFile, "/stamps/new.tif");   // kept in text mode
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Draw", "FontSize"), "10");
}

// The result counts counterclockwise, in hundredths of a degree. A clockwise angle is taken from
// 360, so 90 gives (360 - 90) * 100 = 27000 and 0.5 gives 35950. A full turn folds to 0, and so
// does 400, which is first cut to 360. The angle is rounded to tenths, so 12.34 gives 1230.
TEST_F(ViewerTest, CustomRotationTurnsTheAngleAndDirectionIntoHundredths)
{
    struct Case {
        const char* typed;
        bool clockwise;
        const char* how;   // "ok", "cancel" or "close"
        qint32 rotation;
    };
    const Case cases[] = {
        {"0.0", true, "ok", 0},         {"90.0", true, "ok", 27000},  {"90.0", false, "ok", 9000},
        {"0.5", true, "ok", 35950},     {"360", true, "ok", 0},       {"360", false, "ok", 0},
        {"400", false, "ok", 0},        {"12.34", false, "ok", 1230}, {"90", true, "cancel", 0},
        {"90", false, "close", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.how);
        // No case expects 12345, so a result of 0 proves that the dialog wrote it. Cancelling and
        // closing must also reset the rotation instead of leaving the old one.
        g.CustomRotation = 12345;
        QPointer<frmVRotate> d = new frmVRotate;
        // With this attribute, closing only schedules the deletion. settle() carries it out, after
        // which the QPointer must be null.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        EXPECT_EQ(d->txtAngle->text(), "0.0");
        EXPECT_TRUE(d->optClockwise->isChecked());
        d->txtAngle->setText(c.typed);
        (c.clockwise ? d->optClockwise : d->optCounterClockwise)->setChecked(true);
        if (QString(c.how) == "ok")
            d->cmdOK_Click();
        else if (QString(c.how) == "cancel")
            d->cmdCancel_Click();
        else
            d->close();
        EXPECT_EQ(g.CustomRotation, c.rotation);
        settle();
        EXPECT_TRUE(d.isNull());
    }

    // leaving the text box puts the angle within 0 to 360 and moves the scroll bar
    frmVRotate d;
    // The scroll bar counts tenths of a degree, so 360.0 stands at 3600 and 12.34 at 123. For 0.05
    // the box rounds up to 0.1 while the bar stays at 0, so the bar does not follow the rounded
    // text.
    const std::tuple<const char*, const char*, int> validated[] = {
        {"400", "360.0", 3600}, {"12.34", "12.3", 123}, {"-15", "0.0", 0}, {"abc", "0.0", 0}, {"0.05", "0.1", 0},
    };
    for (const auto& [typed, shown, scroll] : validated) {
        d.txtAngle->setText(typed);
        d.txtAngle_Validate();
        EXPECT_EQ(d.txtAngle->text(), shown) << typed;
        EXPECT_EQ(d.hsbAngle->value(), scroll) << typed;
    }
    // A single step is 10 tenths and a page step 50, so the bar goes 0, 10, 60. The text is worked
    // out from the bar: the "0.1" left by the last case does not add to the 1.0.
    d.hsbAngle->setValue(0);
    d.hsbAngle->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d.txtAngle->text(), "1.0");
    d.hsbAngle->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(d.txtAngle->text(), "6.0");
}

TEST_F(ViewerTest, TheToolbarArrowsOpenTheToolDialogsOverTheViewer)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.LineWidth = 3;
    g.RectangleWidth = 4;
    QStringList opened;
    for (const char* key : {"Rectangle", "Stamp", "Line"}) {
        // The dialog is modal and holds up the mouse call that opens it. The timer must therefore
        // be set before the click, so that it fires inside the dialog's own event loop and closes
        // it; otherwise the test would hang.
        QTimer::singleShot(0, [&opened, v] {
            QWidget* d = QApplication::activeModalWidget();
            ASSERT_TRUE(d);
            opened << d->windowTitle() + (d->parentWidget() == v ? " over the viewer" : " elsewhere");
            d->close();
        });
        QWidget* tool = frame()->tlbMain->widgetForAction(frame()->Button(key));
        // widgetForAction returns null for an action that is not on the toolbar, and the size of
        // the tool is needed next.
        ASSERT_TRUE(tool && tool->isVisible()) << key;
        // Three pixels from the right edge, at half height, lies on the arrow and not on the face
        // of the button, which would choose the tool.
        const QPoint arrow(tool->width() - 3, tool->height() / 2);
        QTest::mousePress(tool, Qt::LeftButton, {}, arrow);
        QTest::mouseRelease(tool, Qt::LeftButton, {}, arrow);
    }
    EXPECT_EQ(opened, (QStringList{"Rectangle Properties over the viewer", "Text Properties over the viewer",
                                   "Line Properties over the viewer"}));
    EXPECT_EQ(v->DrawMode, "");   // the arrow chooses no tool
    // Closing the dialog stored the width although nothing was edited in it.
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Draw", "LineWidth"), "3");
}
