/*
 * Holds the process-wide variables and returns them to their start values.
 */
#include "common/process_state.h"
#include "common/trace.h"

#include <algorithm>
#include <vector>

ProcessState g;

namespace {
// A local static, so a registration during another file's static initialization finds the list
// already built.
std::vector<void (*)()>& resets()
{
    static std::vector<void (*)()> list;
    return list;
}
} // namespace

void resetProcessState()
{
    mdlCommon::CloseTrace();
    g = ProcessState{};
    for (auto reset : resets())
        reset();
}

void addProcessStateReset(void (*reset)())
{
    auto& list = resets();
    if (std::find(list.begin(), list.end(), reset) == list.end())
        list.push_back(reset);
}
