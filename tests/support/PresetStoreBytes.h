#pragma once
// Preset stores written and described by hand: banks of named presets (without entries) as the
// bytes of a store item, and banks as "Bank: preset preset | Bank: ...".
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CByteBuffer.h"
#include "UI/PresetStore.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tal::test {

using StoreBanks = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The bytes of a store: the bank count, then each bank record.
inline CByteBuffer storeBytes(const StoreBanks& banks) {
    CArray<CAudioPresetBank*> made;
    for (const auto& [name, presets] : banks) {
        auto* bank = new CAudioPresetBank;
        bank->setName(CString(name.c_str()));
        for (const std::string& preset : presets) bank->addPreset()->setName(CString(preset.c_str()));
        made.add(bank);
    }
    CByteBuffer bytes;
    EXPECT_EQ(takeMessage(serialisePresetStore(made, bytes)), "");
    deletePresetBanks(made);
    return bytes;
}

inline std::string describeBanks(const CArray<CAudioPresetBank*>& banks) {
    std::string out;
    for (int i = 0; i < banks.count(); ++i) {
        out += (i ? " | " : "") + std::string(banks[i]->getName().narrowed().chars8()) + ":";
        for (int p = 0; p < banks[i]->getCount(); ++p)
            out += " " + std::string(banks[i]->getPreset(p)->getName().narrowed().chars8());
    }
    return out;
}

} // namespace tal::test
