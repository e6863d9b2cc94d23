#include "common/process_state.h"
#include "common/trace.h"

ProcessState g;

void resetProcessState()
{
    mdlCommon::CloseTrace();
    g = ProcessState{};
}
