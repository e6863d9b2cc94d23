#pragma once
// Typing a reply into another program's window, found by its title on the X display named by
// DISPLAY. Each step may fail; the caller decides what a failure means.

#include <QString>
#include <memory>

namespace keys {

class ReplyWindow {
public:
    // Finds the visible window whose title is exactly `title` (letter case counts); failing one,
    // the window whose title begins with it, when exactly one such window exists. Activates it
    // (gives it the keyboard focus where no window manager does). nullptr, with the reason in
    // `why`, when there is no X display, no such window, or it cannot be activated.
    static std::unique_ptr<ReplyWindow> activate(const QString& title, QString* why);
    ~ReplyWindow();

    // Checks that the window is still the active one, then types `text` as literal characters
    // (no character is read as a key code) and the Return key. False, with the reason in `why`,
    // when the window is no longer active or the keys cannot be sent.
    bool typeLine(const QString& text, QString* why);

private:
    struct Impl;
    explicit ReplyWindow(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d;
};

} // namespace keys
