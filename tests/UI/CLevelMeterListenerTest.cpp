/*
 * Tests the level meter listener by driving it with hand-made meter frames. SetUp registers a
 * recording owner type and the listener type, then builds a viz exchange, a group source "groups"
 * and a manual channel list "channels" under the ui tree. Each test builds an owner "meter" with
 * one listener child and feeds `CAudioVizDataMeter` frames through `onVizData`. It then checks
 * band and channel state, and the owner's recorded callbacks. Time comes from the tree's manual
 * loop: `clockAt` moves it forward before `onUpdateTimer` is called.
 */
#include "UI/CLevelMeterListener.h"

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CValueList.h"
#include "support/BindingTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// A meter owner ("test:meter-owner") that records the listener callbacks as text.
class CMeterTestOwner : public CObject, public CLevelMeterListenerOwner {
public:
    // The base children come first, and a base error returns before the owner's own init runs.
    // `meter()` calls this only after the listener child exists, so the owner finds its listener
    // here.
    CError* initChilds() override {
        if (CError* error = CObject::initChilds())
            return error;
        return CLevelMeterListenerOwner::init(this);
    }
    // `std::to_string` prints six decimals, so time 1.0 becomes "value 0 0 1.000000". The tests
    // build their expected text with `std::to_string` so the two match.
    void onLevelMeterValue(std::int32_t index, std::int32_t band, double time) override {
        calls.push_back("value " + std::to_string(index) + " " + std::to_string(band) + " " + std::to_string(time));
    }
    void onLevelMeterChannelValue(std::int32_t index, std::int32_t channel, double time) override {
        calls.push_back("channel " + std::to_string(index) + " " + std::to_string(channel) + " " +
                        std::to_string(time));
    }
    void onLevelMeterGroupsChanged() override { calls.push_back("groups"); }
    // Swapping leaves `calls` empty, so each `take()` returns only the callbacks since the
    // previous one.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    // Writes the owner's show-all flag directly as 1 or 0, bypassing attributes, so a case can
    // flip it after the meter is built.
    void setShowAll(bool isShowAll) { mShowAllChannels = isShowAll ? 1 : 0; }
    std::vector<std::string> calls;
};

class CLevelMeterListenerTest : public CRecordingBindingTree {
protected:
    void SetUp() override {
        CRecordingBindingTree::SetUp();
        // The table is static so it outlives registration.
        static const CCreatorTableEntry table[] = {
            {"test:meter-owner", [] { return static_cast<CObject*>(new CMeterTestOwner); }, &CObject::initScheme},
            {"test:level-meter-listener", &CLevelMeterListener::create, &CLevelMeterListener::initScheme},
            {"", nullptr, nullptr},
        };
        // A function-local static makes the registration run once per process, even though SetUp
        // runs for every test. The comma expression only yields `true` for the assert.
        static const bool registered = (CCreatorRegistry::instance().registerTable(table), true);
        ASSERT_TRUE(registered);
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:viz-exchange", "viz-exchange",
                                                    {{"interface-client", "^client"}})),
                  "");
        // The group source named here is what the meters' "group-selector" of "ui.groups" points
        // at; it selects group 0.
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:group-source", "groups", {{"group", "0"}})), "");
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:value-list-manual", "channels", {})), "");
        // This list is the "ui.channels" that the channel-routing test names as
        // "audio-channels-list".
        channels = dynamic_cast<CValueList*>(object);
        // The listener reads the editor's clock: the tree's manual loop, moved to 100 s.
        clockAt(100.0);
    }
    // Moves the editor's clock to `seconds` (not before its time).
    void clockAt(double seconds) { loop.skip(seconds - double(loop.nowNanos()) * 1e-9); }
    // An owner "ui.meter" with one listener child "listener" of the given attributes.
    CLevelMeterListener* meter(AttrList ownerAttrs, AttrList listenerAttrs) {
        // The order matters: attributes are set before `init`, the listener child is built before
        // `initChilds`, and only then does the owner collect its listeners.
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(ui->addChild(object, CString("test:meter-owner"), CString("meter"), false)), "");
        owner = dynamic_cast<CMeterTestOwner*>(object);
        for (const auto& [key, value] : ownerAttrs)
            EXPECT_EQ(takeMessage(object->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->createChilds()), "");
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(child, object, "test:level-meter-listener", "listener",
                                                    listenerAttrs)),
                  "");
        auto* listener = dynamic_cast<CLevelMeterListener*>(child);
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        // Drops the callbacks produced while building, so tests see only the ones their own frames
        // cause.
        owner->take();
        return listener;
    }
    // The owner sums band levels and takes the maximum of peaks. A timeout of "0" is the default
    // for tests that never expire channels.
    CLevelMeterListener* plainMeter(const char* timeout = "0") {
        return meter({{"combo-mode", "sum"}, {"combo-mode-peak", "max"}},
                     {{"viz-name", "meters"}, {"group-selector", "ui.groups"}, {"inactive-timeout", timeout},
                      {"interval-timer-tag", "core:object"}});
    }
    // `band` goes into the frame's position. The defaults of group 0 and time 1.0 are why a first
    // frame reports "value 0 0 1.000000".
    static void send(CLevelMeterListener* listener, int channel, int band, double level, double peak, int group = 0,
                     double time = 1.0) {
        CAudioVizDataMeter frame;
        frame.channel = channel;
        frame.position = band;
        frame.group = group;
        frame.time = time;
        frame.level = level;
        frame.peak = peak;
        // Only frames whose viz name is "meters", the listener's "viz-name", are meant for it.
        listener->onVizData(CString("meters"), frame);
    }
    void setChannels(std::vector<const char*> items) {
        CStringList list;
        for (const char* item : items)
            list.add(item);
        ASSERT_EQ(takeMessage(channels->setItems(list)), "");
    }

    CMeterTestOwner* owner = nullptr;
    CValueList* channels = nullptr;
};

// The listener's init fails with this message when "viz-name" is missing.
TEST_F(CLevelMeterListenerTest, ListenerWithoutVizNameFailsToInit) {
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:meter-owner", "meter",
                                                {{"combo-mode", "sum"}, {"combo-mode-peak", "max"}})),
              "");
    CObject* child = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(child, object, "test:level-meter-listener", "listener",
                                                {{"group-selector", "ui.groups"}})),
              "Visual object name is not defined.");
}

TEST_F(CLevelMeterListenerTest, OwnerCollectsItsListenersInChildOrder) {
    CLevelMeterListener* listener = plainMeter();
    ASSERT_EQ(owner->listenerCount(), 1);
    EXPECT_EQ(owner->listener(0), listener);
    EXPECT_EQ(listener->listenerIndex(), 0);
}

// Worked numbers: channel levels 0.5 + 0.25 = 0.75, and the peak is max(0.6, 0.9) = 0.9. With the
// 0.5 s timeout, at 100.7 s channel 0 is 0.3 s old (refreshed at 100.4) and channel 1 is 0.7 s old
// (last sent at 100.0), so only channel 1 expires.
TEST_F(CLevelMeterListenerTest, ChannelsCombineIntoBandsAndExpiredChannelsDropOut) {
    CLevelMeterListener* listener = plainMeter("0.5");
    send(listener, 0, 0, 0.5, 0.6);
    send(listener, 1, 0, 0.25, 0.9);
    ASSERT_EQ(listener->bandCount(), 1);
    EXPECT_DOUBLE_EQ(listener->bandLevel(0), 0.75);   // sum
    EXPECT_DOUBLE_EQ(listener->bandPeak(0), 0.9);     // max
    EXPECT_EQ(owner->take().back(), "value 0 0 " + std::to_string(1.0));
    // Channel 1 stops; after the timeout only channel 0 counts.
    clockAt(100.4);
    send(listener, 0, 0, 0.5, 0.6);
    clockAt(100.7);
    ASSERT_EQ(takeMessage(listener->onUpdateTimer()), "");
    EXPECT_TRUE(listener->isChannelActive(0));
    EXPECT_FALSE(listener->isChannelActive(1));
    send(listener, 0, 0, 0.5, 0.6);
    EXPECT_DOUBLE_EQ(listener->bandLevel(0), 0.5);
    EXPECT_DOUBLE_EQ(listener->bandPeak(0), 0.6);
    double db = 0.0;
    EXPECT_TRUE(listener->getChannelValue(0, false, db));
    // The channel value is reported in decibels: 20·log10(0.5) ≈ −6.02.
    EXPECT_NEAR(db, 20.0 * std::log10(0.5), 1e-9);
}

TEST_F(CLevelMeterListenerTest, FramesOfOtherGroupsCountOnlyWhenAllChannelsAreShown) {
    struct Case {
        bool isShowAll;
        const char* ignore;
        bool isAccepted;
    };
    // A frame of group 1 counts toward band 0 only when the owner shows all channels and the
    // listener does not ignore all-channel meters. A group 0 frame counts in every case.
    for (const Case& c : {Case{false, "", false}, Case{true, "", true}, Case{true, "true", false}}) {
        SCOPED_TRACE(c.isShowAll);
        SCOPED_TRACE(c.ignore);
        CLevelMeterListener* listener =
            meter({{"combo-mode", "sum"}, {"combo-mode-peak", "max"}},
                  {{"viz-name", "meters"}, {"group-selector", "ui.groups"}, {"is-ignore-all-channel-meters", c.ignore}});
        owner->setShowAll(c.isShowAll);
        send(listener, 0, 0, 0.5, 0.5, /*group*/ 1);
        EXPECT_EQ(listener->isBandActive(0), c.isAccepted);
        send(listener, 0, 1, 0.5, 0.5, /*group*/ 0);
        EXPECT_TRUE(listener->isBandActive(1));
        // Released so the next case can add a fresh child named "meter".
        owner->release();
    }
}

// With the list {"1", "2"}, frame channel 1 lands in slot 1 and slot 0 stays inactive. Frame
// channel 5 is named by neither item, so it neither activates a slot nor adds one.
TEST_F(CLevelMeterListenerTest, ChannelListMapsFrameChannelsToSlots) {
    setChannels({"1", "2"});
    CLevelMeterListener* listener =
        meter({{"combo-mode", "sum"}, {"combo-mode-peak", "max"}, {"use-channel-routing", "true"},
               {"audio-channels-list", "ui.channels"}},
              {{"viz-name", "meters"}, {"group-selector", "ui.groups"}});
    ASSERT_EQ(listener->channelCount(), 2);
    send(listener, 1, 0, 0.5, 0.5);
    EXPECT_FALSE(listener->isChannelActive(0));
    EXPECT_TRUE(listener->isChannelActive(1));
    // A channel the list does not name is dropped.
    send(listener, 5, 0, 0.5, 0.5);
    EXPECT_FALSE(listener->isChannelActive(0));
    EXPECT_EQ(listener->channelCount(), 2);
}

// A negative channel or band makes the frame change no counts and send no callback.
TEST_F(CLevelMeterListenerTest, FramesWithoutChannelOrBandChangeNothing) {
    CLevelMeterListener* listener = plainMeter();
    send(listener, -1, 0, 0.5, 0.5);
    send(listener, 0, -1, 0.5, 0.5);
    EXPECT_EQ(listener->channelCount(), 0);
    EXPECT_EQ(listener->bandCount(), 0);
    EXPECT_TRUE(owner->take().empty());
}

// While frozen, a frame for band 1 adds no band and a viz reset leaves band 0 active. Unfreezing
// then clears band 0 and channel 0 and reports exactly these two callbacks, with channel and band
// −1.
TEST_F(CLevelMeterListenerTest, FrozenListenerIgnoresFramesAndUnfreezingResets) {
    CLevelMeterListener* listener = plainMeter();
    send(listener, 0, 0, 0.5, 0.5);
    owner->take();
    listener->setFrozen(true);
    send(listener, 0, 1, 0.5, 0.5);
    EXPECT_EQ(listener->bandCount(), 1);
    listener->onVizReset();
    EXPECT_TRUE(listener->isBandActive(0));
    listener->setFrozen(false);
    EXPECT_FALSE(listener->isBandActive(0));
    EXPECT_FALSE(listener->isChannelActive(0));
    const std::vector<std::string> calls = owner->take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "channel 0 -1 " + std::to_string(0.0));
    EXPECT_EQ(calls[1], "value 0 -1 " + std::to_string(-1.0));
}

TEST_F(CLevelMeterListenerTest, ShortGroupListLeavesUnlistedChannelsAlone) {
    CLevelMeterListener* listener = plainMeter();
    send(listener, 0, 0, 0.5, 0.5);
    send(listener, 1, 0, 0.5, 0.5);
    send(listener, 2, 0, 0.5, 0.5);
    // The group-per-channel list names two channels: channel 0 in group 0, channel 1 in group 1.
    CObject* object = nullptr;
    // The list's path is resolved relative to the listener, then split at the last dot into a
    // parent path and a child name. If there is no dot, the parent stays null and the assert
    // prints the path.
    const CString path = listener->resolvePath(CString(".group-per-channel-values"));
    const std::string full = test::utf8Of(path);
    const std::size_t dot = full.rfind('.');
    CObject* parent = dot == std::string::npos ? nullptr : ui->findObject(CString(full.substr(0, dot).c_str()));
    ASSERT_NE(parent, nullptr) << full;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, parent, "ui:value-list-manual",
                                                full.substr(dot + 1).c_str(), {})),
              "");
    CStringList groups;
    groups.add("0");
    groups.add("1");
    ASSERT_EQ(takeMessage(dynamic_cast<CValueList*>(object)->setItems(groups)), "");
    ASSERT_EQ(takeMessage(listener->onGroupPerChannelListUpdate()), "");
    // Channel 0 is in the selected group 0 and stays active. Channel 1 is in group 1 and goes
    // inactive. Channel 2 is not listed, so its earlier activity is kept.
    EXPECT_EQ(listener->channelGroups(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(listener->isChannelActive(0));
    EXPECT_FALSE(listener->isChannelActive(1));
    EXPECT_TRUE(listener->isChannelActive(2));
}

} // namespace
} // namespace tal
