#pragma once

#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypassModule.h"
#include "Audio/Processes/CModuleDef.h"

namespace tal {

// The bypass and group-solo terminal ("audio:modBypass"): one CModBypassModule per channel; its
// input port 1 carries the alternate (dry) signal.
class CModBypass final : public CAudioProcessTerminal<CModBypassModule> {
protected:
    // While every module selects the main input, each passes it on.
    bool modulesPassInputs() const noexcept override {
        for (int i = 0; i < runList().count(); ++i)
            if (static_cast<const CModBypassModule*>(runList()[i])->selection() != CModBypassModule::Output::kMain)
                return false;
        return true;
    }
};
using CModBypassDef = CModuleDef<CModBypass>;

} // namespace tal
