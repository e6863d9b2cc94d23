/*
 * Builds the job window table on first use and returns it.
 */
#include "interface/job_windows.h"

namespace iface {

JobWindows& jobWindows()
{
    static JobWindows windows;
    return windows;
}

} // namespace iface
