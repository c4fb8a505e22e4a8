#pragma once
#include "Core/CString.h"
#include "Core/CStringList.h"

namespace tal {

// The names of channel groups as the instance's automatic routing writes them into
// "io-params.group-names", and the name an editor shows for a group after the user regrouped
// the channels. Plain functions of their arguments; any thread.

// Whether name is one the automatic routing writes or the description's default gives to group
// number v (1-based): for group 1 "1", "G1", "G-1", "MONO", "STEREO", "ALL CH" or "MULTI"; for
// every group the decimal v, "G" or "G-" followed by it (texts compared exactly).
bool isAutomaticGroupName(const CString& name, int v);

// The name the automatic routing writes for group number v (1 to 8) of a host with mainChannels
// main channels: "MONO", "STEREO" or "MULTI" for group 1 (by the channel count), "G-" followed by v
// for the others.
CString automaticGroupName(int v, int mainChannels);

// The name to show for the group of 0-based index group that holds the routed channels labelled
// channels (in channel order, each its inputs' names, as "L"). Only a layout name the automatic
// routing wrote ("MONO", "STEREO", "MULTI" or "ALL CH") that no longer tells the group's layout is
// replaced: by the channel's label for one channel, "STEREO" for two, "MULTI" for more. Names the
// user gave, numbered names ("1", "G-2") and the names of groups without channels are shown as
// stored.
CString routedGroupName(const CString& stored, int group, const CStringList& channels);

} // namespace tal
