#pragma once
// A press that comes while the program is busy, as the window system delivers it: the user's
// first click runs its handler at once; the second press waits in the event queue behind it and
// reaches the widget as soon as anything lets events run - while the first click's handler
// waits, when it waits (a device search, a scan, a print, a send).

class QWidget;

enum class SecondPress {
    DoubleClick,   // the second click of a double click (a double-click event and its release)
    Click,         // a separate click on the same widget
};

// Clicks `w`, with the second press queued behind the click.
void clickWithSecondPress(QWidget* w, SecondPress second);

// The name of a kind of second press, for test output.
const char* describe(SecondPress second);
