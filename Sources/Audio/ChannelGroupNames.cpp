/*
 * Tests and choices of channel-group names, made by exact text comparison against fixed words and
 * against decimal numbers built with std::to_string; none of the three functions keeps state.
 */
#include "Audio/ChannelGroupNames.h"

#include <string>

namespace tal {

bool isAutomaticGroupName(const CString& name, int v) {
    // Only group 1 also accepts the layout words. For example, v = 1 with "STEREO" returns true
    // here, while v = 2 with "STEREO" falls through to the numbered forms and fails.
    if (v == 1)
        for (const char* text : {"1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI"})
            if (name == CString(text))
                return true;
    const CString number = CString(std::to_string(v).c_str());
    return name == number || name == CString("G") + number || name == CString("G-") + number;
}

CString automaticGroupName(int v, int mainChannels) {
    if (v == 1)
        return CString(mainChannels == 2 ? "STEREO" : mainChannels == 1 ? "MONO" : "MULTI");
    return CString("G-") + CString(std::to_string(v).c_str());
}

CString routedGroupName(const CString& stored, int group, const CStringList& channels) {
    const int n = channels.count();
    // The routing writes layout names into the first group only.
    const bool isLayoutName = stored == CString("MONO") || stored == CString("STEREO") || stored == CString("MULTI") ||
                              stored == CString("ALL CH");
    if (n == 0 || group != 0 || !isLayoutName)
        return stored;
    // With one channel, a stored "MONO" stays and any other layout name becomes the channel's
    // label: "STEREO" over a channel labelled "L" shows "L".
    if (n == 1)
        return stored == CString("MONO") ? stored : channels[0];
    if (n == 2)
        return CString("STEREO");
    // With three or more channels, "ALL CH" stays and "MONO" or "STEREO" becomes "MULTI".
    return stored == CString("ALL CH") ? stored : CString("MULTI");
}

} // namespace tal
