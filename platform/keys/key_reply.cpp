// Keystroke replies through the keystroke module (quorva-xdo.so), loaded at the first reply.
#include "platform/keys/key_reply.h"
#include "platform/keys/key_module.h"
#include "platform/sys/modules.h"

namespace keys {

// The window is never null once activate() has returned a ReplyWindow, so typeLine() uses it
// unchecked.
struct ReplyWindow::Impl {
    std::unique_ptr<KeyWindow> window;
};

ReplyWindow::ReplyWindow(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
ReplyWindow::~ReplyWindow() = default;

std::unique_ptr<ReplyWindow> ReplyWindow::activate(const QString& title, QString* why)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *why = "no X display";
        return nullptr;
    }
    // Loaded once for the process, after the display check, so a program without a display never
    // loads it here. A failed load is remembered too and not tried again.
    static const sys::LoadedModule module = sys::loadModule("quorva-xdo.so");
    const auto* xdo = static_cast<const KeysModule*>(module.entries);
    if (!xdo) {
        *why = module.error;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Takes over the bare pointer. On null the module has already put the reason in why.
    impl->window.reset(xdo->activate(title, why));
    if (!impl->window)
        return nullptr;
    return std::unique_ptr<ReplyWindow>(new ReplyWindow(std::move(impl)));
}

bool ReplyWindow::typeLine(const QString& text, QString* why) { return d->window->typeLine(text, why); }

} // namespace keys
