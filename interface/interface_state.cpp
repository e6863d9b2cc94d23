/*
 * Keeps the command's values in gi, registers their reset at program start and turns image-number
 * texts into numbers; SetCurImageNum keeps gi.CurImageNum and g.CurImageNum in step.
 */
#include "interface/interface_state.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/run_error.h"

#include <cmath>
#include <limits>

namespace mdlInterface {

InterfaceState gi;

namespace {

void resetInterfaceState() { gi = InterfaceState{}; }

const bool registered = [] {
    addProcessStateReset(resetInterfaceState);
    return true;
}();

} // namespace

void SetCurImageNum(const QString& text)
{
    (void)registered;
    gi.CurImageNum = text;
    const double value = mdlCommon::RoundHalfEven(ImageNumberValue(text));
    // Tested before the cast, which is undefined for a double outside qint32: 3000000000 gives 0.
    const bool fits = std::isfinite(value) && value >= std::numeric_limits<qint32>::min()
                      && value <= std::numeric_limits<qint32>::max();
    g.CurImageNum = fits ? qint32(value) : 0;
}

double ImageNumberValue(const QString& text) { return mdlCommon::LeadingNumber(text); }

bool CountsAsZero(const QString& text)
{
    if (text.isEmpty())
        return false;
    // A text that WholeNumber refuses by throwing does not count as 0.
    try {
        return mdlCommon::WholeNumber(text) == 0;
    } catch (const RunError&) {
        return false;
    }
}

bool GreaterThanZero(const QString& text) { return !text.isEmpty() && ImageNumberValue(text) > 0; }

} // namespace mdlInterface
