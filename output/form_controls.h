#pragma once
// Building the output dialogs: controls made under their own names, and designed places in twips.

#include "common/controls.h"
#include "common/form_routines.h"

#include <QWidget>

#include <vector>

namespace output {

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

// A control whose value the local settings file keeps from one opening of its window to the
// next: a text box's text, or whether a check box is checked ("True" or "False").
struct Remembered {
    const char* section;
    const char* key;
    QWidget* control;
};
// Fills each control from its key; a check box is checked only for the exact text "True".
void LoadRemembered(const std::vector<Remembered>& fields);
// Writes each control's value to its key.
void SaveRemembered(const std::vector<Remembered>& fields);

} // namespace output
