/*
 * Writes the graph input's latency to the audio environment when the input format changes;
 * otherwise the process does nothing but report quietness.
 */
#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioGraphContext.h"

namespace tal {

void CModOutput::update() {
    if (inputFormatChanged() && context() != nullptr && context()->env != nullptr)
        context()->env->latency = inputLatency();
}

bool CModOutput::appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept { return appendSettled(processes); }

} // namespace tal
