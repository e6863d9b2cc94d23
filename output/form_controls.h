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

// Puts every named control of `form` at its designed place, shown and enabled.
void PlaceControls(QWidget* form, const Place* places, int count);

} // namespace output
