#pragma once
// Building the output dialogs: controls made under their own names, and designed places in twips.

#include "common/form_routines.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <type_traits>

namespace output {

// A new control of `parent` under its name, with its caption for labels, buttons and check boxes.
template <typename T>
T* named(QWidget* parent, const char* name, const QString& text = {})
{
    auto* w = new T(parent);
    w->setObjectName(name);
    if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>)
        w->setText(text);
    return w;
}

inline int px(int twips) { return twips / mdlCommon::kTwipsPerPixel; }

// The designed place of a control: left, top, width, height in twips.
struct Place {
    const char* name;
    int left, top, width, height;
};

// The pages, copies and annotate rows of the print windows (the print dialog and Select All),
// one below the other, 360 twips apart, and how they close up when rows are left out.
struct PrintOptionRows {
    QWidget* lblPages;
    QWidget* txtPages;
    QWidget* lblCopies;
    QWidget* txtCopies;
    QWidget* vsbCopies;
    QWidget* lblAnnotate;
    QWidget* chkAnnotate;

    // Puts the rows at `top` (twips) and below: where the header rows began, when those are left out.
    void MoveTo(int top) const;
    // Hides the pages row (its box also disabled) and moves the rows below it up.
    void DropPages() const;
    // Hides the copies row (its box also disabled) and moves the annotate row up.
    void DropCopies() const;
};

// Puts every named control of `form` at its designed place, shown and enabled.
void PlaceControls(QWidget* form, const Place* places, int count);

} // namespace output
