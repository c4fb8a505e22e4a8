// The routing labels of the audio value list: how the inputs feed the internal channels and how
// the internal channels form channel groups.
#include "UI/CValueListAudio.h"

#include "Audio/ChannelGroupNames.h"
#include "Core/CError.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/CUIParam.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace tal {

namespace {

// Joins the names of the inputs with "+", writing "?" for an index past the name list. Inputs
// {0,2} over names [L,R,C] give "L+C".
CString joined(const std::vector<std::int32_t>& inputs, const CStringList& names) {
    CString text;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (i > 0)
            text.append("+");
        text.append(inputs[i] < names.count() ? names[inputs[i]] : CString("?"));
    }
    return text;
}

} // namespace

CError* CValueListAudio::collectRoutingLabels(CStringList& list) {
    // 1. Muted internal channels.
    std::set<std::int32_t> muted;
    // A mute value of 0.5 or more counts as muted; with the mute role inactive no channel is
    // muted.
    if (hasActive(kRoleChannelMute))
        for (std::int32_t k = 0; k < roleCount(kRoleChannelMute); ++k)
            if (roleReal(kRoleChannelMute, k) >= 0.5)
                muted.insert(k);
    // 2. Input names.
    CStringList names;
    // Without an interface client there are no names, so `routed` is 0, no channel has inputs and
    // every `hasInputs` test fails.
    CAudioInterfaceClient* client = mInterfaceClient.owner != nullptr ? mInterfaceClient.resolve() : nullptr;
    const std::int32_t inputCount = client != nullptr ? client->inputChannelCount() : 0;
    for (std::int32_t i = 0; i < inputCount; ++i)
        names.add(roleText(kRoleInNames, i));
    // 3. The inputs of each internal channel, ascending.
    std::map<std::int32_t, std::vector<std::int32_t>> inputsOf;
    // Only inputs that have a name can be routed.
    const std::int32_t routed = std::min(roleCount(kRoleInRouting), std::int32_t(names.count()));
    for (std::int32_t i = 0; i < routed; ++i) {
        const std::int32_t r = roleValue(kRoleInRouting, i);
        // Routing values are 1-based internal channel numbers, and 0 or less leaves the input
        // unrouted. Routing [1,1,2] gives channel 0 the inputs {0,1} and channel 1 the input {2}.
        if (r > 0)
            inputsOf[r - 1].push_back(i);
    }
    auto hasInputs = [&inputsOf](std::int32_t k) {
        auto it = inputsOf.find(k);
        return it != inputsOf.end() && !it->second.empty();
    };
    auto inputsText = [&](std::int32_t k) {
        auto it = inputsOf.find(k);
        return it != inputsOf.end() ? joined(it->second, names) : CString();
    };
    // 4. Mid/side pairs: the first member of a pair of two is its mid channel, the second its side.
    std::map<std::int32_t, std::vector<std::int32_t>> pairs;
    if (hasActive(kRoleMsPairs))
        for (std::int32_t k = 0; k < roleCount(kRoleMsPairs); ++k) {
            const std::int32_t p = roleValue(kRoleMsPairs, k);
            // Pair numbers are 1-based as well, and only channels that have inputs join a pair.
            if (p > 0 && hasInputs(k))
                pairs[p - 1].push_back(k);
        }
    std::map<std::int32_t, std::int32_t> partner;  // internal channel -> pair (mid) or pair + 1000 (side)
    for (const auto& [p, members] : pairs)
        if (members.size() == 2) {
            partner[members[0]] = p;
            // The 1000 offset marks the side member. `channelText` recovers the pair with % 1000
            // and the side with >= 1000, so the side of pair 2 is stored as 1002.
            partner[members[1]] = p + 1000;
        }
    // 5. Side-chain sources.
    std::map<std::int32_t, std::int32_t> sidechainOf;
    if (hasActive(kRoleSidechain))
        for (std::int32_t k = 0; k < roleCount(kRoleSidechain); ++k) {
            const std::int32_t s = roleValue(kRoleSidechain, k);
            // The source must be another channel, and the channel itself needs inputs; a negative
            // value means no side-chain.
            if (s >= 0 && s != k && hasInputs(k))
                sidechainOf[k] = s;
        }
    // 6. The channel text of an internal channel.
    auto channelText = [&](std::int32_t k, bool& isPlain) {
        auto it = partner.find(k);
        isPlain = it == partner.end();
        if (isPlain)
            return inputsText(k);
        const std::int32_t p = it->second % 1000;
        const std::vector<std::int32_t>& members = pairs[p];
        // A mid channel whose pair members carry "L" and "R" reads "m(L & R)", and its side reads
        // "s(L & R)". Both members show the inputs of the whole pair.
        CString text(it->second >= 1000 ? "s(" : "m(");
        text.append(inputsText(members[0])).append(" & ").append(inputsText(members[1])).append(")");
        return text;
    };

    const std::int32_t channels = roleCount(kRoleGrouping);
    // 7. One group number per internal channel.
    if (mRoutingMode == kRoutingActiveGroupPerChannel) {
        // The list gets one entry per grouping channel, aligned by index. It holds "-1" for
        // channels that are muted or have no inputs, and for channels of another group unless all
        // groups are shown.
        for (std::int32_t k = 0; k < channels; ++k) {
            const std::int32_t g = roleValue(kRoleGrouping, k);
            const bool shown = muted.count(k) == 0 && (g == mCurrentGroup || mShowAllGroups) && hasInputs(k);
            list.add(shown ? CString(int(g)) : CString("-1"));
        }
        return nullptr;
    }
    // 8. The internal channels in order.
    const bool groupModes = mRoutingMode == kRoutingActiveGroups || mRoutingMode == kRoutingActiveGroupsWithChannels;
    std::map<std::int32_t, std::int32_t> seen;
    // The labels of each group's routed channels, for names that follow the routing; a group with
    // a mid/side channel keeps its stored name.
    std::map<std::int32_t, CStringList> labelsOf;
    std::set<std::int32_t> hasPairs;
    for (std::int32_t k = 0; k < channels; ++k) {
        if (muted.count(k) != 0)
            continue;
        const std::int32_t g = roleValue(kRoleGrouping, k);
        // In group modes the group of every unmuted channel is recorded with a count of 0, even
        // when the channel has no inputs. In the other modes, channels outside the current group
        // are skipped unless all groups are shown.
        if (groupModes)
            seen.emplace(g, 0);
        else if (g != mCurrentGroup && !mShowAllGroups)
            continue;
        bool isPlain = true;
        CString text = channelText(k, isPlain);
        // Only channels that produce text feed the routed group name; a mid/side channel makes the
        // group keep its stored name.
        if (groupModes && !text.isEmpty()) {
            labelsOf[g].add(text);
            if (!isPlain)
                hasPairs.insert(g);
        }
        switch (mRoutingMode) {
        case kRoutingFull:
            if (!text.isEmpty()) {
                // Plain channels with several inputs are bracketed and get their side-chain and
                // 1-based channel number. Inputs L and R with side-chain C on channel 0 give
                // "(L+R):sc(C)[SUP]1[/SUP]".
                if (isPlain && inputsOf[k].size() >= 2) {
                    CString wrapped("(");
                    text = wrapped.append(text).append(")");
                }
                auto sc = sidechainOf.find(k);
                if (sc != sidechainOf.end() && hasInputs(sc->second))
                    text.append(":sc(").append(inputsText(sc->second)).append(")");
                text.append("[SUP]").append(CString(int(k + 1))).append("[/SUP]");
                list.add(text);
            }
            break;
        case kRoutingActiveChannels:
            if (!text.isEmpty())
                list.add(CString(int(k + 1)));
            break;
        case kRoutingActiveChannelNames:
        case kRoutingActiveInChannelLabels:
            if (hasInputs(k)) {
                // Only the first input that has a name gives the label. In label mode the 1-based
                // channel follows after ";", as in "L;1".
                for (std::int32_t input : inputsOf[k])
                    if (input < names.count()) {
                        CString label(names[input]);
                        if (mRoutingMode == kRoutingActiveInChannelLabels)
                            label.append(";").append(CString(int(k + 1)));
                        list.add(label);
                        break;
                    }
            }
            break;
        case kRoutingActiveGroupsWithChannels:
            // Counts the channels with text per group; step 10 then drops groups whose count
            // stayed 0.
            if (!text.isEmpty())
                ++seen[g];
            break;
        default:
            break;
        }
    }
    if (!groupModes)
        return nullptr;
    // 9. The current group is shown disabled once the selector is bound.
    if (getBoolAttr("routing-label-disable-current") && !mIsSelectorBound)
        bindGroupSelector();
    CStringList colors;
    // A failure to collect the colours ends the whole collection with an error.
    if (CError* error = collectGroupColors(colors))
        return traceError(error, getFullName());
    // 10. One item per seen group.
    for (const auto& [g, count] : seen) {
        if (mRoutingMode == kRoutingActiveGroupsWithChannels && count <= 0)
            continue;
        // A group with a mid/side channel shows its stored name unchanged; other groups get a name
        // built from the stored name and their channel labels.
        CString text = hasPairs.count(g) != 0 ? roleText(kRoleGroupNames, g)
                                              : routedGroupName(roleText(kRoleGroupNames, g), g, labelsOf[g]);
        if (colors.count() > 0) {
            // The group's colour index picks a colour name, which is appended only when the index
            // is within the collected list.
            const std::int32_t m = roleValueInGroup(kRoleGroupColor, 0, g);
            if (m >= 0 && m < colors.count())
                text.append(" ").append(colors[m]);
        }
        // Each item ends with ";" and the 1-based group number. The current group's item is
        // formatted as disabled.
        text.append(";").append(CString(int(g + 1)));
        list.add(g == mCurrentGroup ? formatItemEnabled(text, false) : text);
    }
    return nullptr;
}

} // namespace tal
