#pragma once
// Building a window's controls: each control is a member under its own name, with the same
// objectName, placed in twips (15 to a pixel).

#include <QWidget>

namespace mdlCommon {

// A new control of the window, named.
template <class T>
T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A new label, button or check box of the window, named, with its caption.
template <class T>
T* named(QWidget* parent, const char* name, const QString& caption)
{
    T* w = named<T>(parent, name);
    w->setText(caption);
    return w;
}

// Places a control at left, top with width x height, all in twips.
inline void PlaceTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(left / 15, top / 15, width / 15, height / 15);
}

} // namespace mdlCommon
