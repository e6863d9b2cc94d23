#pragma once
// Between keys::ReplyWindow and the keystroke module (quorva-xdo.so, the only code that sees
// libxdo and Xlib). Internal.

#include <QString>

namespace keys {

// A window found and activated by the module.
class KeyWindow {
public:
    virtual ~KeyWindow() = default;
    virtual bool typeLine(const QString& text, QString* why) = 0;
};

struct KeysModule {
    // ReplyWindow::activate as the module does it, once an X display is named.
    KeyWindow* (*activate)(const QString& title, QString* why);
};

} // namespace keys
