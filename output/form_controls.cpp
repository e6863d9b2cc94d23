/*
 * Lays out the output dialogs from twip coordinates and carries control values to and from the
 * local settings file. The row code reads a widget's pixel position back as twips, does its
 * arithmetic there and converts again when moving it. MoveTo sets absolute positions while the
 * Drop methods shift rows from where they stand, so MoveTo must come first or it reopens the
 * closed gaps.
 */
#include "output/form_controls.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCheckBox>
#include <QLineEdit>

namespace output {

void PlaceControls(QWidget* form, const Place* places, int count)
{
    for (int i = 0; i < count; ++i) {
        const Place& place = places[i];
        auto* w = form->findChild<QWidget*>(place.name);
        // Each place must name a child widget of the form, at any depth.
        Q_ASSERT(w);
        w->setGeometry(px(place.left), px(place.top), px(place.width), px(place.height));
        w->setVisible(true);
        w->setEnabled(true);
    }
}

void LoadRemembered(const std::vector<Remembered>& fields)
{
    for (const Remembered& f : fields) {
        const QString value = mdlCommon::GetIni(g.IniFile, f.section, f.key);
        // The control's real class picks the conversion; other widget kinds are skipped.
        if (auto* box = qobject_cast<QLineEdit*>(f.control))
            box->setText(value);
        else if (auto* check = qobject_cast<QCheckBox*>(f.control))
            check->setChecked(value == "True");
    }
}

void SaveRemembered(const std::vector<Remembered>& fields)
{
    for (const Remembered& f : fields) {
        if (auto* box = qobject_cast<QLineEdit*>(f.control))
            mdlCommon::PutIni(g.IniFile, f.section, f.key, box->text());
        else if (auto* check = qobject_cast<QCheckBox*>(f.control))
            mdlCommon::PutIni(g.IniFile, f.section, f.key, check->isChecked() ? "True" : "False");
    }
}

namespace {

int topOf(const QWidget* w) { return w->y() * mdlCommon::kTwipsPerPixel; }
void setTop(QWidget* w, int twips) { w->move(w->x(), px(twips)); }
void hideBox(QWidget* w)
{
    w->setVisible(false);
    w->setEnabled(false);
}

constexpr int kRow = 360;

} // namespace

// With top 600 the rows land at 600, 960 and 1320 twips.
void PrintOptionRows::MoveTo(int top) const
{
    for (QWidget* w : {lblPages, txtPages})
        setTop(w, top);
    for (QWidget* w : {lblCopies, txtCopies, vsbCopies})
        setTop(w, top + kRow);
    for (QWidget* w : {lblAnnotate, chkAnnotate})
        setTop(w, top + 2 * kRow);
}

void PrintOptionRows::DropPages() const
{
    lblPages->setVisible(false);
    hideBox(txtPages);
    setTop(lblCopies, topOf(lblCopies) - kRow);
    // Read after the label has moved, so box and scroll bar line up with its new top.
    setTop(txtCopies, topOf(lblCopies));
    setTop(vsbCopies, topOf(lblCopies));
    setTop(lblAnnotate, topOf(lblAnnotate) - kRow);
    setTop(chkAnnotate, topOf(lblAnnotate));
}

void PrintOptionRows::DropCopies() const
{
    lblCopies->setVisible(false);
    hideBox(txtCopies);
    vsbCopies->setVisible(false);
    // Relative, so a second call would shift the row again; after DropPages too, it stands where
    // the pages row began.
    setTop(lblAnnotate, topOf(lblAnnotate) - kRow);
    setTop(chkAnnotate, topOf(lblAnnotate));
}

} // namespace output
