#pragma once

#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModGainModule.h"
#include "Audio/Processes/CModuleDef.h"

namespace tal {

// The gain terminal ("audio:modGain"): one CModGainModule per channel.
class CModGain final : public CAudioProcessTerminal<CModGainModule> {
protected:
    // At unity gain every module passes its input on.
    bool modulesPassInputs() const noexcept override {
        for (int i = 0; i < runList().count(); ++i)
            if (!static_cast<const CModGainModule*>(runList()[i])->isUnity())
                return false;
        return true;
    }
};
using CModGainDef = CModuleDef<CModGain>;

} // namespace tal
