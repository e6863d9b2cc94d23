// The keystroke module (quorva-xdo.so): finding, activating and typing into a window through libxdo.
#include "platform/keys/key_module.h"

#include <QByteArray>
#include <QList>

#include <X11/Xlib.h>
extern "C" {
#include <xdo.h>
}
#include <cstdlib>
#include <memory>

namespace keys {

namespace {

constexpr useconds_t kKeyDelay = 12000;   // between two keystrokes, in microseconds

struct XdoFree {
    void operator()(xdo_t* x) const noexcept { xdo_free(x); }
};
using XdoHandle = std::unique_ptr<xdo_t, XdoFree>;

// X errors (a window that went away while it was looked at) are answered here instead of ending
// the process, for as long as one of our calls runs.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib has one error handler for the whole process, so the previous one is put back when the scope
// ends. Nested guards must end in reverse order.
class XErrorsIgnored {
public:
    XErrorsIgnored() : m_old(XSetErrorHandler(ignoreXError)) {}
    ~XErrorsIgnored() { XSetErrorHandler(m_old); }

private:
    int (*m_old)(Display*, XErrorEvent*);
};

// Empty when the window has no name or its name cannot be read. Xlib allocated the name, hence
// XFree.
QString windowName(const xdo_t* x, Window w)
{
    unsigned char* name = nullptr;
    int length = 0, type = 0;
    if (xdo_get_window_name(x, w, &name, &length, &type) != 0 || !name)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(name), length);
    XFree(name);
    return text;
}

// The visible windows whose title matches the pattern (a regular expression, any letter case).
QList<Window> windowsNamed(const xdo_t* x, const QByteArray& pattern)
{
    xdo_search_t q{};
    q.winname = pattern.constData();
    q.searchmask = SEARCH_NAME | SEARCH_ONLYVISIBLE;
    q.only_visible = 1;
    // No limit on depth: windows nested inside a window manager's frames are found too.
    q.max_depth = -1;
    q.require = xdo_search_t::SEARCH_ANY;
    Window* found = nullptr;
    unsigned int count = 0;
    QList<Window> out;
    if (xdo_search_windows(x, &q, &found, &count) == 0 && found)
        for (unsigned int i = 0; i < count; ++i)
            out.append(found[i]);
    // libxdo allocates the list with malloc; freeing null is harmless when nothing was found.
    std::free(found);
    return out;
}

// Makes a title match literally: "Fax (1)" becomes "Fax \(1\)", where the bare brackets would form
// a group and match "Fax 1". Going byte by byte is sound, as no byte of a multi-byte UTF-8
// character is in the ASCII range.
QByteArray regexEscaped(const QString& text)
{
    QByteArray out;
    for (char c : text.toUtf8()) {
        if (QByteArray("\\^$.|?*+()[]{}").contains(c))
            out += '\\';
        out += c;
    }
    return out;
}

class XdoWindow final : public KeyWindow {
public:
    XdoHandle xdo;
    Window window = 0;

    bool typeLine(const QString& text, QString* why) override;
};

// The search only narrows the choice, since it ignores letter case; the comparisons below decide.
// The connection is freed on each early return and moves into the result only on success.
KeyWindow* activate(const QString& title, QString* why)
{
    XdoHandle x(xdo_new(nullptr));
    if (!x) {
        *why = "the X display " + qEnvironmentVariable("DISPLAY") + " cannot be opened";
        return nullptr;
    }
    x->quiet = 1;
    XErrorsIgnored guard;
    QList<Window> exact, starting;
    for (Window w : windowsNamed(x.get(), "^" + regexEscaped(title))) {
        const QString name = windowName(x.get(), w);
        if (name == title)
            exact.append(w);
        else if (name.startsWith(title) && !starting.contains(w))
            starting.append(w);
    }
    // Several exact matches give the first one found. Titles that merely begin alike are
    // ambiguous: for "Reply", the windows "Reply A" and "Reply B" end in an error.
    Window target = 0;
    if (!exact.isEmpty())
        target = exact.front();
    else if (starting.size() == 1)
        target = starting.front();
    if (target == 0) {
        *why = starting.isEmpty() ? "no window titled \"" + title + "\"" : "several windows titled \"" + title + "...\"";
        return nullptr;
    }
    // Without a window manager there is nobody to activate a window: it is given the focus.
    if (xdo_activate_window(x.get(), target) != 0 || xdo_wait_for_window_active(x.get(), target, 1) != 0) {
        // The wait matters because typeLine() types into whichever window has the keyboard; a
        // request alone does not show that the target has it yet.
        if (xdo_focus_window(x.get(), target) != 0 || xdo_wait_for_window_focus(x.get(), target, 1) != 0) {
            *why = "the window \"" + title + "\" cannot be activated";
            return nullptr;
        }
    }
    auto found = std::make_unique<XdoWindow>();
    found->xdo = std::move(x);
    found->window = target;
    // Ownership passes to the caller as a bare pointer; ReplyWindow puts it into a unique_ptr.
    return found.release();
}

bool XdoWindow::typeLine(const QString& text, QString* why)
{
    xdo_t* x = xdo.get();
    XErrorsIgnored guard;
    Window active = 0;
    // Without a window manager no active window may be stated, so the focus is asked instead. If
    // neither answers, active stays 0, which never equals the target, and nothing is typed.
    if (xdo_get_active_window(x, &active) != 0 || active == 0)
        xdo_get_focused_window_sane(x, &active);
    if (active != window) {
        *why = "the reply window is no longer active";
        return false;
    }
    const QByteArray utf8 = text.toUtf8();
    // CURRENTWINDOW makes libxdo send the keys as real input to the focused window, rather than as
    // synthetic events that many programs ignore; hence the check above. An empty text still sends
    // Return.
    if (!utf8.isEmpty() && xdo_enter_text_window(x, CURRENTWINDOW, utf8.constData(), kKeyDelay) != 0) {
        *why = "the keys could not be sent";
        return false;
    }
    // A failure here leaves the text already typed in the window, so false does not mean that
    // nothing was sent.
    if (xdo_send_keysequence_window(x, CURRENTWINDOW, "Return", kKeyDelay) != 0) {
        *why = "the Return key could not be sent";
        return false;
    }
    return true;
}

} // namespace

} // namespace keys

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    // Static, because the caller keeps the pointer after this returns. ReplyWindow casts it back
    // to KeysModule, so both sides must be built with the same layout.
    static const keys::KeysModule entries{&keys::activate};
    return &entries;
}
