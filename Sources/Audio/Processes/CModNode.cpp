#include "Audio/Processes/CModNode.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioProcessPort.h"

#include <memory>

namespace tal {

void CModNode::update() {
    if (!inputFormatChanged())
        return;
    const CAudioProcessPort* port = getPort(0);
    setOutputFormat(port->format, port->channelCount, inputSampleRate());
}

void CModNode::process() {
    renderInputs();
    const CAudioProcessPort* port = getPort(0);
    // Only the records handed on are written (default-constructing the whole array every block
    // cost more than handing the blocks on).
    union Records {
        Records() {}
        CAudioChannelDesc at[CAudioProcessPort::kMaxChannels];
    } outputs;
    int n = 0;
    for (int i = 0; i < port->channelCount; ++i) {
        double* block = port->channelTable[i]->block;
        if (block == nullptr)
            continue;
        CAudioBlockPool::addUse(block);   // the links' reference; the input keeps its own
        CAudioChannelDesc* record = std::construct_at(&outputs.at[n], port->format[i]);
        record->block = block;
        ++n;
    }
    distributeOutputs(outputs.at, n, blockLength());
    releaseInputs();
}

bool CModNode::appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept { return appendSettled(processes); }

} // namespace tal
