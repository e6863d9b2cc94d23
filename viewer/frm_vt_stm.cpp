// The stamp settings dialog. The stamp text is stored on one line, its lines joined by "|"; the
// box shows each "|" as a line break. The box also previews the stamp font's face and style (at
// 12 points); the font the box shows is the one stored when the dialog closes.

#include "viewer/frm_vt_stm.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/ui/prompter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Members are initialised in the order the header declares them, whatever order this list has, so
// each group box must stay declared before the controls that take it as their parent. The two
// radio buttons share frmType, which makes Qt treat them as exclusive: checking one unchecks the
// other.
frmVTStm::frmVTStm(mdlCommon::ChildFrame& frame, QWidget* owner)
    : ToolDialog(frame, owner, "frmVTStm", "Text Properties", 7200, 6120),
      frmType(named<QGroupBox>(this, "frmType")),
      optText(named<QRadioButton>(frmType, "optText")),
      optImage(named<QRadioButton>(frmType, "optImage")),
      cbStampOvl(named<QCheckBox>(frmType, "cbStampOvl")),
      frmText(named<QGroupBox>(this, "frmText")),
      lblText(named<QLabel>(frmText, "lblText")),
      txtStampText(named<QPlainTextEdit>(frmText, "txtStampText")),
      lblFont(named<QLabel>(frmText, "lblFont")),
      txtFont(named<QLineEdit>(frmText, "txtFont")),
      cmdFont(named<QPushButton>(frmText, "cmdFont")),
      cbStampCenter(named<QCheckBox>(frmText, "cbStampCenter")),
      frmImage(named<QGroupBox>(this, "frmImage")),
      lblImageName(named<QLabel>(frmImage, "lblImageName")),
      txtImageName(named<QLineEdit>(frmImage, "txtImageName")),
      cmdImageName(named<QPushButton>(frmImage, "cmdImageName"))
{
    // Positions are twips relative to the control's parent, so the controls inside a group box
    // start again from that box's corner. The caption goes to whichever kind of control w turns
    // out to be; QAbstractButton covers push buttons, radio buttons and check boxes alike. Text
    // boxes match none of the three, so a caption passed for them would be dropped.
    const auto place = [](QWidget* w, int l, int t, int wd, int h, const QString& text, const QString& tip) {
        PlaceTwips(w, l, t, wd, h);
        if (!tip.isEmpty())
            w->setToolTip(tip);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(text);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            box->setTitle(text);
    };
    place(frmType, 120, 120, 6975, 615, "Stamp Type", "Select stamp type.");
    place(optText, 240, 240, 855, 195, "Text", "Check to use text below for stamp");
    place(optImage, 1320, 240, 855, 255, "Image", "Check to use image below for stamp");
    place(cbStampOvl, 2520, 240, 1575, 255, "Overlay Stamp", "Check to add stamp without clearing the image below");
    place(frmText, 120, 840, 6975, 4215, "Text Stamp Information", {});
    place(lblText, 240, 360, 2415, 375, "Stamp Text", {});
    place(txtStampText, 240, 720, 6495, 2655, {}, "Enter text to stamp on image.");
    place(lblFont, 120, 3480, 2055, 375, "Current Font and Max Size:", {});
    place(txtFont, 240, 3720, 4935, 285, {}, "Press Select button to select current font.");
    place(cmdFont, 5160, 3720, 375, 285, "...", "Select Current Font");
    place(cbStampCenter, 5640, 3720, 1215, 255, "Center Text", "Check to senter the text in the stamp area");
    place(frmImage, 120, 5160, 6975, 855, "Stamp Image", {});
    place(lblImageName, 120, 360, 1035, 375, "Image Name:", {});
    place(txtImageName, 1200, 360, 5175, 285, {}, "Enter Image Name or press Browse button.");
    place(cmdImageName, 6360, 360, 375, 285, "...", "Browse for Image Name");
    lblFont->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblImageName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without wrapping, each row in the box is exactly one line of the stamp; a long line scrolls
    // sideways and cannot be mistaken for two.
    txtStampText->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtStampText->setTabChangesFocus(true);   // Tab moves on, as in every box of a form
    txtStampText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtStampText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The description is only rebuilt by fill() and cmdFont_Click(); store() never reads it back,
    // so typing here would have no effect.
    txtFont->setReadOnly(true);

    // clicked comes from the user's action and not from setChecked(), so the setChecked() calls
    // inside ShowText and ShowImage do not set these slots off again.
    connect(optText, &QRadioButton::clicked, this, &frmVTStm::ShowText);
    connect(optImage, &QRadioButton::clicked, this, &frmVTStm::ShowImage);
    connect(cmdFont, &QPushButton::clicked, this, &frmVTStm::cmdFont_Click);
    connect(cmdImageName, &QPushButton::clicked, this, &frmVTStm::cmdImageName_Click);
    // Stays last: it runs fill(), which touches the controls created, placed and connected above.
    Form_Load();
}

QString frmVTStm::FontDescription(const QString& face, double size, bool bold, bool italic)
{
    // With no size chosen the stamp takes the size of its area: no "0point".
    const QString points = size > 0 ? QString::number(size) + "point " : QString();
    // Each part carries its own trailing space, so leaving one out leaves no gap: Arial, 0, bold
    // gives "Arial Bold ", and Arial, 10.5, plain gives "Arial 10.5point ".
    return face + " " + points + (bold ? "Bold " : "") + (italic ? "Italic " : "");
}

// The stored font is applied to the box whether or not a stamp text is stored, so that closing
// the dialog keeps it.
void frmVTStm::fill()
{
    // replace() changes the string in place, so it works on a copy and the setting keeps its bars.
    // "Paid|May" shows as two lines.
    QString text = g.StampTextLines;
    txtStampText->setPlainText(text.replace('|', "\r\n"));
    // The 12 points are for display only. The real stamp size lives in g.StampFontSize and shows
    // up in the dialog only through the description in txtFont.
    QFont preview(g.StampFontName, 12);
    preview.setBold(g.StampFontBold);
    preview.setItalic(g.StampFontItalic);
    txtStampText->setFont(preview);
    txtFont->setText(FontDescription(g.StampFontName, g.StampFontSize, g.StampFontBold, g.StampFontItalic));
    txtImageName->setText(g.StampImageFile);
    cbStampCenter->setChecked(g.StampCenter);
    cbStampOvl->setChecked(g.StampOvl);
    // Any stored type other than "Image", an empty one included, opens as text, and closing the
    // dialog then stores "Text".
    if (g.StampType == "Image")
        ShowImage();
    else
        ShowText();
}

void frmVTStm::enableModes(bool text)
{
    // cbStampCenter is not listed but follows frmText, because Qt disables the children of a
    // disabled group box. cbStampOvl sits in frmType and so stays usable in both modes. The
    // controls that are switched off keep their contents, and store() saves them too.
    for (QWidget* w : std::initializer_list<QWidget*>{frmText, lblText, txtStampText, lblFont, txtFont, cmdFont})
        w->setEnabled(text);
    for (QWidget* w : std::initializer_list<QWidget*>{frmImage, txtImageName, lblImageName, cmdImageName})
        w->setEnabled(!text);
}

void frmVTStm::ShowText()
{
    mdlCommon::Procedure p("ShowText", {objectName()});
    p.run([&] {
        // A click has already checked the button; the call matters when fill() comes here to show
        // the stored type.
        optText->setChecked(true);
        enableModes(true);
    });
}

void frmVTStm::ShowImage()
{
    mdlCommon::Procedure p("ShowImage", {objectName()});
    p.run([&] {
        optImage->setChecked(true);
        enableModes(false);
    });
}

void frmVTStm::cmdFont_Click()
{
    mdlCommon::Procedure p("cmdFont_Click", {objectName()});
    p.run([&] {
        QFont initial = txtStampText->font();
        // The box font is at the preview's 12 points, so the picker is given the stored size
        // instead. With no size chosen yet (0) it opens at 12.
        if (g.StampFontSize > 0)
            initial.setPointSizeF(g.StampFontSize);
        ui::Box box;
        box.kind = ui::BoxKind::Font;
        box.title = "Font";
        box.text = "Select Current Font";
        const std::optional<QString> answer = ui::prompter().font(box, initial.toString());
        if (!answer)
            return;   // the values it was opened with: nothing changes
        QFont chosen = initial;
        chosen.fromString(*answer);
        // Only face, bold and italic go to the box, which keeps its preview size. store() reads
        // these three back from the box's font, so this is also how the choice reaches the
        // settings.
        QFont preview = txtStampText->font();
        preview.setFamily(chosen.family());
        preview.setBold(chosen.bold());
        preview.setItalic(chosen.italic());
        txtStampText->setFont(preview);
        const double size = chosen.pointSizeF();
        // The preview cannot carry the size, so it goes straight into the setting here, as a whole
        // number; store() later only writes its key.
        g.StampFontSize = mdlCommon::ToInt32(size);
        txtFont->setText(FontDescription(chosen.family(), size, chosen.bold(), chosen.italic()));
    });
}

void frmVTStm::cmdImageName_Click()
{
    const QString chosen = ui::GetOpenFileName("Open", "", g.StampImageFile);
    // The name only goes into the box; g.StampImageFile changes when store() reads the box at
    // closing.
    txtImageName->setText(chosen.isEmpty() ? g.StampImageFile : chosen);
}

void frmVTStm::store()
{
    // The box's font is the working copy of face and style: fill() set it from the settings and
    // cmdFont_Click() may have changed it since.
    const QFont font = txtStampText->font();
    g.StampFontName = font.family();
    g.StampFontBold = font.bold();
    g.StampFontItalic = font.italic();
    // The pair "\r\n" must go first: replaced one character at a time, "A\r\nB" would become
    // "A||B" and gain an empty line when shown again.
    g.StampTextLines = txtStampText->toPlainText().replace("\r\n", "|").replace('\n', '|').replace('\r', '|');
    g.StampImageFile = txtImageName->text();
    g.StampType = optImage->isChecked() ? "Image" : "Text";
    g.StampOvl = cbStampOvl->isChecked();
    g.StampCenter = cbStampCenter->isChecked();
    // The keys are written from the settings just assigned, so the file gets the same values that
    // the running viewer uses. FontSize was not touched above: it is the size loaded earlier or
    // the one cmdFont_Click() set.
    viewer::PutDraw("StampType", g.StampType);
    viewer::PutDrawFlag("StampOvl", g.StampOvl);
    viewer::PutDraw("StampText", g.StampTextLines);
    viewer::PutDraw("FontName", g.StampFontName);
    viewer::PutDrawNumber("FontSize", g.StampFontSize);
    viewer::PutDrawFlag("FontBold", g.StampFontBold);
    viewer::PutDrawFlag("FontItalic", g.StampFontItalic);
    viewer::PutDrawFlag("StampCenter", g.StampCenter);
    viewer::PutDraw("StampImage", g.StampImageFile);
}
