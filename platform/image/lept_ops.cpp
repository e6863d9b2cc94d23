// The page operations through the Leptonica module (quorva-lept.so), loaded at the first one.
#include "platform/image/lept_ops.h"
#include "platform/image/lept_module.h"
#include "platform/sys/modules.h"

namespace img::detail {
namespace {

const sys::LoadedModule& leptModule()
{
    // A local static is initialised once, even when several threads make the first call. A failed
    // load is kept as well: later calls see the same error and do not try again.
    static const sys::LoadedModule module = sys::loadModule("quorva-lept.so");
    return module;
}

// Null entries mean there is no module; each operation below tests for that and returns a null
// QImage.
const LeptModule* lept() { return static_cast<const LeptModule*>(leptModule().entries); }

} // namespace

// Asking for the reason loads the module if no operation has done so yet.
QString leptUnavailable() { return leptModule().error; }

QImage leptToBiLevel(const QImage& page) { return lept() ? lept()->toBiLevel(page) : QImage(); }

QImage leptRotateOrth(const QImage& page, int quartersClockwise)
{
    return lept() ? lept()->rotateOrth(page, quartersClockwise) : QImage();
}

QImage leptRotate(const QImage& page, double degreesClockwise, bool whiteFill)
{
    return lept() ? lept()->rotate(page, degreesClockwise, whiteFill) : QImage();
}

QImage leptDeskew(const QImage& page, double* degreesFound)
{
    return lept() ? lept()->deskew(page, degreesFound) : QImage();
}

QImage leptScale(const QImage& page, int width, int height) { return lept() ? lept()->scale(page, width, height) : QImage(); }

} // namespace img::detail
