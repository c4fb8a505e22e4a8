#pragma once
#include "pluginterfaces/vst/vsttypes.h"

#include <string>

namespace tal::test {

// The text of a VST 3 string of at most 128 characters (a String128), each character cast to a byte:
// for the ASCII names and titles a plug-in reports.
inline std::string narrowVstText(const Steinberg::Vst::TChar* text) {
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out.push_back(char(text[i]));
    return out;
}

} // namespace tal::test
