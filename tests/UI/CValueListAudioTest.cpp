/*
 * Tests for value lists in the audio modes. These lists build their items from I/O channel counts,
 * from parameters received by bridges, and from group selectors. The fixture opens a recording
 * interface client. Its connector plays the plugin's side: ioCounts sends an
 * "update-io-channel-counts" message, and bridge passes parameter info to a bridge's listen
 * handle. Lists are built the way the description loader builds them, and items reads back their
 * texts for comparison. CRoutingLabelsTest adds default routing bridges and a group selector.
 * CGroupNameLabelsTest runs that setup under several stored group names and groupings.
 */
#include "UI/CValueListAudio.h"

#include "Audio/CAudioParamStorage.h"
#include "Core/CCreatorRegistry.h"
#include "Other/CColorSwatch.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "UI/CParamGroupSelector.h"
#include "support/BindingTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

// The editor's interface client "ui.interface-client" on a recording connector, with bridges made
// on demand, and audio value lists built as the description loader builds them.
class CValueListAudioTest : public CBindingTestTree {
protected:
    void SetUp() override {
        CBindingTestTree::SetUp();
        // openRecordingClient sets connector, which every reply helper below depends on, so the
        // base SetUp must run first.
        client = openRecordingClient("interface-client", connector);
    }

    // A single-group string parameter whose elements are the ","-separated texts.
    std::unique_ptr<CAudioParamInfo> textInfo(const char* texts) {
        // The info describes a single-group string parameter read through the shared text
        // converter.
        auto info = std::make_unique<CAudioParamInfo>();
        info->setLayout(1, CAudioParamStorage::kTypeString, true, false);
        info->setFlags(false, true, true);
        info->setNames(CString("Names"), CString("names"), CString::emptyString);
        info->converterNames().add("shared::audio.paramcvt.text");
        // The converter names are parsed before the default texts, since parseDefValues reads the
        // finished info.
        EXPECT_EQ(takeMessage(info->parseConverterNames()), "");
        info->setRange(0, 0.0, 0.0);
        EXPECT_EQ(takeMessage(info->defaultValues().parseDefValues(CString(texts), *info)), "");
        return info;
    }
    // A bridge "ui.<name>" that received the info.
    CParamBridge* bridge(const char* name, std::unique_ptr<CAudioParamInfo> info) {
        // Each bridge is made under "ui" for "plugin.p" on the fixture's interface client. It has
        // no info until the connector replies to its listen handle.
        CParamBridge* b = addBridge(name, "plugin.p", "^interface-client");
        connector->replyParamInfo(b->listenHandle(), *info);
        // The fixture keeps the info in infos for the rest of the test.
        infos.push_back(std::move(info));
        return b;
    }
    CParamBridge* textBridge(const char* name, const char* texts) { return bridge(name, textInfo(texts)); }
    // A single-group float parameter with the given element values.
    CParamBridge* floatBridge(const char* name, const char* values, double min = -100, double max = 100) {
        return bridge(name, makeInfo("Values", 1, min, max, values, true));
    }
    void ioCounts(int ins, int outs, int sidechains) {
        // The three counts are written in the order inputs, outputs, side chains, and are
        // delivered as one reply.
        CParamInterfaceMessageWriter writer("update-io-channel-counts");
        writer.i32(ins);
        writer.i32(outs);
        writer.i32(sidechains);
        connector->reply(writer);
    }
    CValueListAudio* list(const char* name, AttrList attrs, std::string* error = nullptr) {
        CObject* object = nullptr;
        // When error is given, a failed build is handed to the caller instead of failing the test.
        const std::string message = takeMessage(CParamTestTree::build(object, ui, "ui:value-list", name, attrs));
        if (error != nullptr)
            *error = message;
        else
            EXPECT_EQ(message, "");
        // A build that made no audio value list yields null.
        return dynamic_cast<CValueListAudio*>(object);
    }
    static std::vector<std::string> items(const CValueList* l) {
        std::vector<std::string> out;
        // A null list yields an empty vector, so a failed build compares equal to an empty
        // expectation.
        for (int i = 0; l != nullptr && i < l->itemCount(); ++i)
            out.push_back(text(l->itemText(i)));
        return out;
    }

    CAudioInterfaceClient* client = nullptr;
    CRecordingClientConnector* connector = nullptr;
};

TEST_F(CValueListAudioTest, OutputsAreNumberedAndFollowTheCounts) {
    // Two outputs give "OUT1" and "OUT2". A later count of zero outputs empties the list that
    // already exists.
    ioCounts(2, 2, 0);
    CValueListAudio* outs = list("outs", {{"mode", "audio-outs"}});
    EXPECT_EQ(items(outs), (std::vector<std::string>{"OUT1", "OUT2"}));
    ioCounts(2, 0, 0);
    EXPECT_TRUE(items(outs).empty());
}

TEST_F(CValueListAudioTest, SideChainInputsComeLastInParentheses) {
    // Four inputs, of which two are side chains. The names come from the bridge, and the last two
    // inputs are shown in parentheses.
    textBridge("in-channel-names-bridge", "n1,n2,n3,n4");
    ioCounts(4, 2, 2);
    CValueListAudio* ins = list("ins", {{"mode", "audio-ins"}, {"ui-param-tag", "ui:ui-param"}});
    EXPECT_EQ(items(ins), (std::vector<std::string>{"n1", "n2", "(n3)", "(n4)"}));
}

TEST_F(CValueListAudioTest, MinMaxSpreadsTheRangeThroughASafeFormat) {
    // The range 0 to 10 is spread over value-count items: 3 items give 0, 5 and 10, and one item
    // gives the midpoint 5. A format used with the value needs exactly one numeric conversion;
    // "%%" is a literal percent sign. Formats that fail this check, such as "%s", "%f %f" and
    // "%n", fall back to the plain number. A count of zero gives no items.
    const struct { const char* format; const char* count; std::vector<std::string> expected; } cases[] = {
        {"%1.0f", "3", {"0", "5", "10"}},
        {"%1.0f", "1", {"5"}},
        {"%1.1f dB", "2", {"0.0 dB", "10.0 dB"}},
        {"100%% %.0f", "2", {"100% 0", "100% 10"}},
        {"%s", "2", {"0", "10"}},             // not a number conversion: the plain format instead
        {"%f %f", "2", {"0", "10"}},          // two conversions would read a missing argument
        {"%n", "1", {"5"}},
        {"%1.0f", "0", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Each case needs a list name of its own, "mm0", "mm1" and so on.
        const std::string name = "mm" + std::to_string(n++);
        CValueListAudio* l = list(name.c_str(), {{"mode", "audio-min-max"}, {"format", c.format}, {"value-count", c.count},
                                                 {"min-value", "0"}, {"max-value", "10"}});
        EXPECT_EQ(items(l), c.expected);
    }
}

TEST_F(CValueListAudioTest, AValueCountChangeRebuilds) {
    CValueListAudio* l = list("mm", {{"mode", "audio-min-max"}, {"format", "%.0f"}, {"value-count", "2"},
                                     {"min-value", "0"}, {"max-value", "10"}});
    // Changing value-count on a built list rebuilds its items: 3 values over 0 to 10 give 0, 5 and
    // 10.
    ASSERT_EQ(takeMessage(l->setAttr(CString("value-count"), CString("3"), true)), "");
    EXPECT_EQ(items(l), (std::vector<std::string>{"0", "5", "10"}));
}

TEST_F(CValueListAudioTest, EnumValuesStartingWithReserveAreNumbered) {
    CObject* converter = nullptr;
    // The enum converter's first state name is "Reserve". Its presence makes the list show the
    // numbers 0 to 3 in place of the names.
    ASSERT_EQ(takeMessage(CParamTestTree::build(converter, params->converters(), "audio:cvt-enum", "modes",
                                                {{"is-discrete", "true"}, {"state-names", "Reserve;One;Two;Three"}})),
              "");
    auto info = makeInfo("Mode", 1, 0, 3, "0", true);
    info->converterNames().clear();
    info->converterNames().add("shared::audio.paramcvt.modes");
    ASSERT_EQ(takeMessage(info->parseConverterNames()), "");
    bridge("mode-bridge", std::move(info));
    CValueListAudio* plain = list("plain", {{"mode", "audio-enum-value"}, {"bridge", "ui.mode-bridge"},
                                            {"ui-param-tag", "ui:ui-param"}});
    EXPECT_EQ(items(plain), (std::vector<std::string>{"0", "1", "2", "3"}));
    // With add-empty-value the first item is "---". Each other item's value joins the value and
    // the shown text with the separator: "1;1".
    CValueListAudio* paired = list("paired", {{"mode", "audio-enum-value"}, {"bridge", "ui.mode-bridge"},
                                              {"ui-param-tag", "ui:ui-param"}, {"add-empty-value", "true"},
                                              {"separator-char", ";"}});
    EXPECT_EQ(items(paired), (std::vector<std::string>{"---", "1", "2", "3"}));
    std::vector<std::string> values;
    for (int i = 0; i < paired->itemCount(); ++i)
        values.push_back(text(paired->itemValue(i)));
    EXPECT_EQ(values, (std::vector<std::string>{"---", "1;1", "2;2", "3;3"}));
}

TEST_F(CValueListAudioTest, HidingReserveStopsAtTheNextReserve) {
    CObject* converter = nullptr;
    // The third state is "Reserve", so is-hide-reserve lists only Hann and Flat and drops Late as
    // well.
    ASSERT_EQ(takeMessage(CParamTestTree::build(converter, params->converters(), "audio:cvt-enum", "windows",
                                                {{"is-discrete", "true"}, {"state-names", "Hann;Flat;Reserve;Late"}})),
              "");
    auto info = makeInfo("Window", 1, 0, 3, "0", true);
    info->converterNames().clear();
    info->converterNames().add("shared::audio.paramcvt.windows");
    ASSERT_EQ(takeMessage(info->parseConverterNames()), "");
    bridge("window-bridge", std::move(info));
    CValueListAudio* all = list("all", {{"mode", "audio-enum-value"}, {"bridge", "ui.window-bridge"},
                                        {"ui-param-tag", "ui:ui-param"}});
    EXPECT_EQ(items(all), (std::vector<std::string>{"Hann", "Flat", "Reserve", "Late"}));
    CValueListAudio* hidden = list("hidden", {{"mode", "audio-enum-value"}, {"bridge", "ui.window-bridge"},
                                              {"ui-param-tag", "ui:ui-param"}, {"is-hide-reserve", "true"}});
    EXPECT_EQ(items(hidden), (std::vector<std::string>{"Hann", "Flat"}));
}

TEST_F(CValueListAudioTest, AnUnknownModeFailsInit) {
    std::string error;
    // The error text names the unknown mode. An unknown routing-label-mode is rejected in the same
    // way.
    list("bad", {{"mode", "audio-nothing"}}, &error);
    EXPECT_EQ(error, "Invalid value list mode specified: audio-nothing");
    list("bad-routing", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "sideways"}}, &error);
    EXPECT_EQ(error, "Invalid routing label mode specified: sideways");
}

TEST_F(CValueListAudioTest, TheCurrentGroupsNameFollowsTheSelector) {
    textBridge("group-names-bridge", "Left,Right,Mid");
    // The selector "ui.sel" does not exist yet, so the list shows "?".
    CValueListAudio* before = list("before", {{"mode", "audio-curgroup"}, {"ui-param-tag", "ui:ui-param"},
                                              {"group-selector", "ui.sel"}});
    EXPECT_EQ(items(before), (std::vector<std::string>{"?"}));
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:param-group-selector", "sel",
                                                {{"interface-client", "^interface-client"}, {"group-index", "1"}})),
              "");
    auto* selector = dynamic_cast<CParamGroupSelector*>(object);
    // With group-index 1 the second stored name, "Right", is shown. setGroupIndex(2) switches the
    // shown name to "Mid" without rebuilding the list by hand.
    CValueListAudio* current = list("current", {{"mode", "audio-curgroup"}, {"ui-param-tag", "ui:ui-param"},
                                                {"group-selector", "ui.sel"}});
    EXPECT_EQ(items(current), (std::vector<std::string>{"Right"}));
    ASSERT_EQ(takeMessage(selector->setGroupIndex(2)), "");
    EXPECT_EQ(items(current), (std::vector<std::string>{"Mid"}));
}

TEST_F(CValueListAudioTest, AnInactiveRequiredParameterEmptiesTheList) {
    // The bridge exists but has no info yet, so the group names have not arrived.
    CParamBridge* names = addBridge("group-names-bridge", "plugin.p", "^interface-client");
    CValueListAudio* groups = list("groups", {{"mode", "audio-groups"}, {"ui-param-tag", "ui:ui-param"},
                                              {"add-empty-value", "true"}});
    EXPECT_TRUE(items(groups).empty());  // the names have not arrived: not even the empty item
    const auto info = textInfo("A,B");
    connector->replyParamInfo(names->listenHandle(), *info);
    EXPECT_EQ(items(groups), (std::vector<std::string>{"---", "A", "B"}));  // two groups by default
}

// The routing of the description's defaults: inputs "L" and "R" into internal channels 1 and 2,
// eight internal channels grouped 0, 0, 1, 1, 2, 2, 3, 3, group names "1" to "8".
class CRoutingLabelsTest : public CValueListAudioTest {
protected:
    void SetUp() override {
        CValueListAudioTest::SetUp();
        // Input names "L" and "R" go first; S1 and S2 are named for side-chain inputs that later
        // tests turn on with ioCounts.
        textBridge("in-channel-names-bridge", "L,R,S1,S2");
        // groupNames and grouping are members, so the parameterized subclass can change them
        // before this SetUp makes the bridges.
        textBridge("group-names-bridge", groupNames);
        floatBridge("grouping-bridge", grouping);
        // Two inputs, two outputs and no side chains. The selector starts at group 0.
        ioCounts(2, 2, 0);
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:param-group-selector", "sel",
                                                    {{"interface-client", "^interface-client"}, {"group-index", "0"}})),
                  "");
        selector = dynamic_cast<CParamGroupSelector*>(object);
    }
    CValueListAudio* labels(const char* name, const char* mode, AttrList extra = {}, const char* colorBridge = nullptr) {
        CObject* object = nullptr;
        // The list is built step by step, not through build, so an extra UI parameter child can be
        // added after createChilds and before initChilds.
        EXPECT_EQ(takeMessage(ui->addChild(object, CString("ui:value-list"), CString(name), false)), "");
        const std::pair<const char*, const char*> base[] = {{"mode", "audio-routing-labels"},
                                                            {"routing-label-mode", mode},
                                                            {"ui-param-tag", "ui:ui-param"},
                                                            {"group-selector", "ui.sel"}};
        for (const auto& [key, value] : base)
            EXPECT_EQ(takeMessage(object->setAttr(CString(key), CString(value), false)), "");
        for (const auto& [key, value] : extra)
            EXPECT_EQ(takeMessage(object->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->createChilds()), "");
        if (colorBridge != nullptr)
            addUIParam(object, "ui-param-group-color", {{"bridge", colorBridge}});
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        return dynamic_cast<CValueListAudio*>(object);
    }

    CParamGroupSelector* selector = nullptr;
    const char* groupNames = "1,2,3,4,5,6,7,8";
    const char* grouping = "0,0,1,1,2,2,3,3";
};

TEST_F(CRoutingLabelsTest, TheDefaultRoutingLabelsChannelOneWithASuperscript) {
    // Inputs L and R feed internal channels 1 and 2, which both lie in group 0. "full" shows each
    // input name with its channel as a superscript. "active-group-per-channel" gives one entry per
    // internal channel: 0 where a routed channel lies in group 0, and -1 elsewhere.
    // "active-groups" lists the four groups as "name;number". "active-groups-with-channels" keeps
    // only group 1, and routing-label-disable-current prefixes the current group with "[N/A]".
    floatBridge("in-routing-bridge", "1,2");
    EXPECT_EQ(items(labels("full", "full")), (std::vector<std::string>{"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}));
    EXPECT_EQ(items(labels("channels", "active-channels")), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(items(labels("names", "active-channel-names")), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(items(labels("in-labels", "active-in-channel-labels")), (std::vector<std::string>{"L;1", "R;2"}));
    EXPECT_EQ(items(labels("per-channel", "active-group-per-channel")),
              (std::vector<std::string>{"0", "0", "-1", "-1", "-1", "-1", "-1", "-1"}));
    EXPECT_EQ(items(labels("groups", "active-groups")), (std::vector<std::string>{"1;1", "2;2", "3;3", "4;4"}));
    EXPECT_EQ(items(labels("with-channels", "active-groups-with-channels")), (std::vector<std::string>{"1;1"}));
    EXPECT_EQ(items(labels("disabled", "active-groups-with-channels", {{"routing-label-disable-current", "true"}})),
              (std::vector<std::string>{"[N/A]1;1"}));
}

TEST_F(CRoutingLabelsTest, JoinedInputsAndMidSidePairsAreMarked) {
    // Both inputs feed channel 1, so its label joins them as "(L+R)".
    floatBridge("in-routing-bridge", "1,1");
    EXPECT_EQ(items(labels("joined", "full")), (std::vector<std::string>{"(L+R)[SUP]1[/SUP]"}));
}

TEST_F(CRoutingLabelsTest, MidSidePairsAndSideChainsAreMarked) {
    ioCounts(4, 2, 2);
    // Inputs 1, 2 and 3 feed channels 1, 2 and 3, and the fourth input feeds nothing. The first
    // two mid/side entries mark channels 1 and 2 as a pair, labelled m(...) and s(...).
    // show-all-groups also lists channel 3 from group 1.
    floatBridge("in-routing-bridge", "1,2,3,0");
    floatBridge("ms-pairs-bridge", "1,1,0,0,0,0,0,0");
    floatBridge("sidechain-bridge", "2,-1,-1,-1,-1,-1,-1,-1");
    // The side chain of channel 1 is internal channel 3, fed by the third input.
    EXPECT_EQ(items(labels("ms", "full", {{"routing-label-show-all-groups", "true"}})),
              (std::vector<std::string>{"m(L & R):sc(S1)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]", "S1[SUP]3[/SUP]"}));
}

TEST_F(CRoutingLabelsTest, AMutedChannelHasNoLabelAndMakesNoGroupSeen) {
    // L feeds channel 1 and R feeds channel 3. The mute entry at index 2 mutes channel 3, so R
    // gets no label and group 2, which holds channel 3, is not listed.
    floatBridge("in-routing-bridge", "1,3");
    floatBridge("sidechain-mute-bridge", "0,0,1,0,0,0,0,0");
    EXPECT_EQ(items(labels("groups", "active-groups-with-channels")), (std::vector<std::string>{"1;1"}));
    EXPECT_EQ(items(labels("all", "full", {{"routing-label-show-all-groups", "true"}})),
              (std::vector<std::string>{"L[SUP]1[/SUP]"}));
}

TEST_F(CRoutingLabelsTest, TheCurrentGroupDecidesWhichChannelsAreListed) {
    // L's channel 1 lies in group 0 and R's channel 3 in group 1. Moving the selector to group 1
    // therefore switches the listed name from L to R.
    floatBridge("in-routing-bridge", "1,3");
    CValueListAudio* l = labels("names", "active-channel-names");
    EXPECT_EQ(items(l), (std::vector<std::string>{"L"}));
    ASSERT_EQ(takeMessage(selector->setGroupIndex(1)), "");
    EXPECT_EQ(items(l), (std::vector<std::string>{"R"}));
}

TEST_F(CRoutingLabelsTest, GroupItemsCarryTheirColours) {
    // The empty entry ends the table.
    static const CCreatorTableEntry table[] = {
        {"test:color-swatch", [] { return static_cast<CObject*>(new CColorSwatch); }, &CObject::initScheme},
        {"", nullptr, nullptr},
    };
    CCreatorRegistry::instance().registerTable(table);  // may be registered already
    CObject* swatch = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(swatch, CString("test:color-swatch"), CString("swatch"), false)), "");
    // Swatch children C0 to C3 carry colour indexes 0 to 3, with the colour names C0 to C3.
    for (int i = 0; i < 4; ++i) {
        CObject* c = nullptr;
        const std::string name = "C" + std::to_string(i);
        ASSERT_EQ(takeMessage(swatch->addChild(c, CString("core:object"), CString(name.c_str()), false)), "");
        ASSERT_EQ(takeMessage(c->setAttr(CString("is-color"), CString("true"), true)), "");
        ASSERT_EQ(takeMessage(c->setIntAttr(CString("index"), i, true)), "");
        ASSERT_EQ(takeMessage(c->setAttr(CString("color"), CString(name.c_str()), true)), "");
    }
    ASSERT_EQ(takeMessage(swatch->initChilds()), "");
    CObject* colours = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(colours, ui, "ui:dynlist-color-swatch", "colours",
                                                {{"color-swatch", "ui.swatch"}})),
              "");
    CParamBridge* colourBridge = bridge("group-color-bridge", makeInfo("Colour", 1, 0, 15, "0;0;0;0"));
    // Groups 0 to 3 receive colour indexes 3, 1, 9 and 2, each sent as an update of one value.
    const double colourOf[] = {3, 1, 9, 2};
    for (int g = 0; g < 4; ++g) {
        const std::vector<double> values = {colourOf[g]};
        connector->replyParamUpdate(colourBridge->listenHandle(), floatChange(g, 0, values));
    }
    floatBridge("in-routing-bridge", "1,3");
    // The colour bridge is added as a UI parameter of the list, and the colour list "ui.colours"
    // turns indexes into swatch entries.
    CValueListAudio* groups = labels("groups", "active-groups-with-channels",
                                     {{"group-color-swatch", "ui.colours"}}, "ui.group-color-bridge");
    // Group 0 has colour 3; group 1 has colour 1.
    EXPECT_EQ(items(groups), (std::vector<std::string>{"1 [IMG=is.button#Color:C3];1", "2 [IMG=is.button#Color:C1];2"}));
    // A colour list that cannot be found fails the build, which keeps the items it had.
    ASSERT_EQ(takeMessage(groups->setAttr(CString("group-color-swatch"), CString("ui.nowhere"), true)), "");
    // The "update-values" event runs the rebuild. Its error names the path that could not be
    // found.
    const std::string failure = takeMessage(groups->runEvent(CString("update-values")));
    EXPECT_NE(failure.find("ui.nowhere"), std::string::npos) << failure;
    EXPECT_EQ(items(groups).size(), 2u);
}

// The group items of a stereo input (L and R into internal channels 1 and 2) under stored group
// names and a grouping of the channels.
struct GroupNameCase {
    // Comma-separated group names, in the text form the group-name bridge's defaults take.
    const char* names;
    // The group of each of the eight internal channels, counted from 0.
    const char* grouping;
    // The expected "name;number" items for "active-groups-with-channels".
    std::vector<std::string> items;
};

class CGroupNameLabelsTest : public CRoutingLabelsTest, public ::testing::WithParamInterface<GroupNameCase> {
protected:
    void SetUp() override {
        // The members are set before the base SetUp so that the bridges are made with this case's
        // names and grouping.
        groupNames = GetParam().names;
        grouping = GetParam().grouping;
        CRoutingLabelsTest::SetUp();
    }
};

// A layout name that the automatic routing wrote into group 1 follows the channels the group
// holds after a regrouping; numbered names and the user's own names are shown as stored.
TEST_P(CGroupNameLabelsTest, AStaleLayoutNameFollowsTheGroupsChannels) {
    floatBridge("in-routing-bridge", "1,2");
    EXPECT_EQ(items(labels("groups", "active-groups-with-channels")), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Routing, CGroupNameLabelsTest,
    ::testing::Values(
        // The automatic routing of a stereo host: the name still tells the layout.
        GroupNameCase{"STEREO,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "0,0,1,1,2,2,3,3", {"STEREO;1"}},
        // Left and right in groups of their own, either way round.
        GroupNameCase{"STEREO,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "0,1,1,1,2,2,3,3", {"L;1", "G-2;2"}},
        GroupNameCase{"STEREO,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "1,0,1,1,2,2,3,3", {"R;1", "G-2;2"}},
        // Both channels moved to group 2: group 1 is not listed, group 2 keeps its number.
        GroupNameCase{"STEREO,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "1,1,1,1,2,2,3,3", {"G-2;2"}},
        // A name written for a larger or a mono layout.
        GroupNameCase{"MULTI,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "0,0,1,1,2,2,3,3", {"STEREO;1"}},
        GroupNameCase{"MONO,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "0,1,1,1,2,2,3,3", {"MONO;1", "G-2;2"}},
        // Names the user gave, and the description's numbered defaults.
        GroupNameCase{"Drums,G-2,G-3,G-4,G-5,G-6,G-7,G-8", "0,1,1,1,2,2,3,3", {"Drums;1", "G-2;2"}},
        GroupNameCase{"1,STEREO,3,4,5,6,7,8", "1,0,1,1,2,2,3,3", {"1;1", "STEREO;2"}}));

} // namespace
} // namespace tal
