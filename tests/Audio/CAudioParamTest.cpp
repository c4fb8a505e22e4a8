/*
 * Exercises a parameter's change path end to end: gap filling from the default row, limits that
 * drop a change, hand-off of collected changes to the audio side, change watches and their masks,
 * saving and loading state with undo, resets to defaults, binding a definition, and listeners
 * across threads. Each fixture acquires a parameter from its own collector, then formats it or
 * binds it to a float definition before driving it through applyChange, setValue and the load or
 * reset calls. The current storage updates at once. The audio side sees an edit only after
 * takePending and applyPendingChanges (or the handOff helper) run, unless the change's context
 * marks itself as the audio side.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamListener.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamWatch.h"

#include "Audio/CAudioParamOwner.h"
#include "Audio/CAudioParamRemapPair.h"
#include "Audio/CAudioParamUndoRecord.h"
#include "Core/CByteBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/CLogCapture.h"
#include "support/ParamChangeHelpers.h"
#include "support/ParamTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tal;

namespace {

// Records the sender of every notification it receives, with no filtering, so a test can check
// both that it was called and which sender the change carried.
struct Recorder : CAudioParamListener {
    std::vector<const void*> senders;
    void onParamChange(const CAudioParamUpdateInfo& info) override { senders.push_back(info.sender); }
};

// A parameter acquired from the fixture's own collector; format() applies a truncating change of
// the format group, which sets the default row and, as the tests show, group 0 to the same values.
class CAudioParamFixture : public ::testing::Test {
protected:
    void format(const std::vector<double>& defaults) {
        CAudioParamChange c = floatChange(CAudioParamChange::kFormatGroup, 0, defaults, true);
        param->applyChange(c, nullptr, {});
    }
    CAudioParamCollector collector;
    // Initialised from collector, so collector must stay declared above it: members are
    // constructed in declaration order.
    CAudioParam* param = collector.acquireParam("plugin.eq.freq");
};

} // namespace

// Trace: the row is {10, 20, 30}; elements 0..2 of group 1 copy it, element 3 lies past the row's
// three entries and takes element 0 (10), and element 4 gets the written 99.
TEST_F(CAudioParamFixture, ChangeBeyondTheGroupEndIsGapFilledFromTheDefaultRow) {
    format({10, 20, 30});
    const std::vector<double> v{99};
    param->applyChange(floatChange(1, 4, v), nullptr, {});
    // Elements 0..3 of the new group come from the row (element 0 once the row ends).
    EXPECT_EQ(groupValues(param->getCurrent(), 1), (std::vector<double>{10, 20, 30, 10, 99}));
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{10, 20, 30}));

    // The audio side receives the filled change, not the original one.
    CAudioParamChangeList taken;
    // Moves the collected changes out of the collector; applying them is the only way these edits
    // reach getAudioSide() in this test.
    collector.takePending(taken);
    CAudioParamCollector::applyPendingChanges(taken);
    EXPECT_EQ(groupValues(param->getAudioSide(), 1), (std::vector<double>{10, 20, 30, 10, 99}));
}

// Writing group 3 with one group present grows the storage to four groups; groups 1 and 2 are
// created with no elements rather than being gap filled.
TEST_F(CAudioParamFixture, ChangeToALaterGroupLeavesTheGroupsBetweenEmpty) {
    format({1});
    param->applyChange(floatChange(3, 0, {5}), nullptr, {});
    ASSERT_EQ(param->getCurrent().getGroupCount(), 4);
    EXPECT_EQ(param->getCurrent().getElementCount(1), 0);
    EXPECT_EQ(param->getCurrent().getElementCount(2), 0);
    EXPECT_EQ(groupValues(param->getCurrent(), 3), (std::vector<double>{5}));
}

// String values are ids into a CAudioParamData table; addString returns the id as a double, and a
// change carries the table its ids refer to.
TEST_F(CAudioParamFixture, StringGapFillCopiesTheDefaultItem) {
    CAudioParamData table;
    const double def = table.addString("default");
    CAudioParamChange fmt = floatChange(CAudioParamChange::kFormatGroup, 0, {}, true);
    fmt.dataType = CAudioParamStorage::kTypeString;
    fmt.count = 1;
    fmt.values = &def;
    fmt.table = &table;
    param->applyChange(fmt, nullptr, {});

    CAudioParamData other;
    const double z = other.addString("z");
    // Copying the format change keeps its string type and count of 1; only the group, start
    // element, truncation, value and table are replaced.
    CAudioParamChange c = fmt;
    c.group = 0;
    c.firstElement = 3;
    c.truncate = false;
    c.values = &z;
    c.table = &other;
    // The new value's id belongs to a different table than the defaults, yet getString reads "z"
    // back, so the change's own table is used to resolve it.
    param->applyChange(c, nullptr, {});
    ASSERT_EQ(param->getCurrent().getElementCount(0), 4);
    for (int e = 0; e < 3; ++e)
        EXPECT_EQ(param->getString(0, e), CString("default")) << e;
    EXPECT_EQ(param->getString(0, 3), CString("z"));
    // An element beyond the group reads the default row.
    EXPECT_EQ(param->getString(0, 9), CString("default"));
}

// Eight elements shrink to one: setValue writes a single value and truncates after it.
TEST_F(CAudioParamFixture, SetValueTruncatesTheGroup) {
    format({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(param->getCurrent().getElementCount(0), 8);
    param->setValue(0, nullptr, nullptr, 42.0);
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{42}));
}

// A change whose data type differs from the storage's format leaves the values alone, yet still
// adds one pending change and reaches the listener with its sender.
TEST_F(CAudioParamFixture, ChangeInAnotherFormatIsDroppedByTheStorageButStillPassedOn) {
    format({1, 2});
    Recorder rec;
    param->addListener(&rec);
    const int before = collector.pendingCount();
    const std::vector<double> seven{7};
    CAudioParamChange c = floatChange(0, 0, seven);
    c.dataType = CAudioParamStorage::kTypeString;
    // The sender is set to the recorder so the expectation below can tell this notification apart.
    c.sender = &rec;
    param->applyChange(c, nullptr, {});
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(collector.pendingCount(), before + 1);
    ASSERT_EQ(rec.senders.size(), 1u);
    EXPECT_EQ(rec.senders[0], &rec);
    param->removeListener(&rec);
}

TEST_F(CAudioParamFixture, ChangeBeyondTheStorageLimitsIsDroppedWithoutGapFillOrPassingOn) {
    format({1, 2});
    Recorder rec;
    param->addListener(&rec);
    const int before = collector.pendingCount();
    const std::vector<double> values{7, 8};
    // Each case ends one component past 2^20 or is malformed: 2^20 + 1 = 2^20 + 1; (2^19 + 1) +
    // 2^19 = 2^20 + 1; 0x7FFFFFFF + 2 overflows an int; a negative start; a negative count.
    struct Case { int firstElement, count; };
    // At most 2^20 components: a gap fill up to a far element would allocate gigabytes, and
    // first + count could overflow.
    for (const Case& c : {Case{1 << 20, 1}, Case{(1 << 19) + 1, 1 << 19}, Case{0x7FFFFFFF, 2}, Case{-1, 1},
                          Case{0, -1}}) {
        SCOPED_TRACE(std::to_string(c.firstElement) + " + " + std::to_string(c.count));
        CAudioParamChange change = floatChange(0, 0, values);
        change.firstElement = c.firstElement;
        // The count is set separately from the two values, so it may claim fewer, more or negative
        // entries.
        change.count = c.count;
        param->applyChange(change, nullptr, {});
        EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{1, 2}));
        EXPECT_EQ(collector.pendingCount(), before);
        // A dropped change must neither touch the storage, nor queue a pending change, nor notify.
        EXPECT_TRUE(rec.senders.empty());
    }
    // An element size of 2 halves the reach.
    CAudioParamChange wide = floatChange(0, 0, values);
    wide.elementSize = 2;
    // Trace: (2^19 + 1) elements of size 2 give 2^20 + 2 components, past the limit.
    wide.firstElement = 1 << 19;
    wide.count = 1;
    param->applyChange(wide, nullptr, {});
    EXPECT_EQ(collector.pendingCount(), before);
    param->removeListener(&rec);
}

TEST_F(CAudioParamFixture, ListenerMayReenterTheChangePathOfTheSameParameter) {
    format({0});
    // Doubles a group-0 value into group 1 of the same parameter, passing the holder and context
    // on; the sender and group checks keep it from reacting to its own group-1 write.
    struct Echo : CAudioParamListener {
        void onParamChange(const CAudioParamUpdateInfo& info) override {
            if (info.sender == this || info.change->group != 0)
                return;
            const double v = info.change->values[0] * 2;
            // Copying the change keeps its type, count and element fields; v is a local, so its
            // address is only valid during the nested applyChange call.
            CAudioParamChange c = *info.change;
            c.group = 1;
            c.sender = this;
            c.values = &v;
            info.param->applyChange(c, info.holder, info.context);
        }
    } echo;
    param->addListener(&echo);
    // Trace: setValue writes 3 into group 0, the echo writes 3 * 2 = 6 into group 1 from inside
    // the notification.
    param->setValue(0, nullptr, nullptr, 3.0);
    EXPECT_EQ(groupValues(param->getCurrent(), 1), (std::vector<double>{6}));
    param->removeListener(&echo);
}

// A context with its own pending list receives the change instead of the collector.
TEST_F(CAudioParamFixture, PendingListOfTheContextCollectsTheChange) {
    format({0});
    CAudioParamChangeList list;
    const int before = collector.pendingCount();
    CAudioParamContext ctx;
    ctx.pending = &list;
    param->applyChange(floatChange(0, 0, {4}), nullptr, ctx);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(collector.pendingCount(), before);
}

TEST_F(CAudioParamFixture, WatchMaskStartsFromTheAudioSideGroups) {
    bool changed = false;
    std::uint32_t mask = 7;
    const CAudioParamStorage* storage = nullptr;
    // Adding a watch writes the starting mask from the audio-side groups, replacing the caller's
    // 7, and reports the audio-side storage through the storage pointer.
    CAudioParamWatch* w = param->addChangeWatch(storage, &changed, &mask, -1, -1);
    EXPECT_EQ(mask, 0u);  // no format yet
    EXPECT_EQ(storage, &param->getAudioSide());
    param->removeChangeWatch(w);

    // A context marked as the audio side applies its changes straight to the audio-side storage,
    // with no hand-off.
    CAudioParamContext audio;
    audio.audioSide = true;
    param->applyChange(floatChange(CAudioParamChange::kFormatGroup, 0, {1}, true), nullptr, audio);
    param->applyChange(floatChange(2, 0, {1}), nullptr, audio);
    w = param->addChangeWatch(storage, &changed, &mask, -1, -1);
    // The format gives group 0 and the write to group 2 gives groups 0..2, so all three bits are
    // set.
    EXPECT_EQ(mask, 0b111u);
    param->removeChangeWatch(w);
    // A watch of one group starts with only that group's bit; a watch of group 5, beyond the three
    // groups, starts at 0.
    w = param->addChangeWatch(storage, &changed, &mask, 1, -1);
    EXPECT_EQ(mask, 0b010u);
    param->removeChangeWatch(w);
    w = param->addChangeWatch(storage, &changed, &mask, 5, -1);
    EXPECT_EQ(mask, 0u);
    param->removeChangeWatch(w);
}

// Matching of a watch of group 2, element 1: a change matches when it covers element 1 of group 2,
// formats, or truncates from element 0 or 1; a single-group change matches although it names group
// 0, and a single-element change matches although it names element 0.
TEST(CAudioParamWatch, MatchingRules) {
    struct Case {
        const char* name;
        int group, first, count;
        bool truncate, singleGroup, singleElement;
        bool expect;
    };
    const Case cases[] = {
        {"covering elements 0..3", 2, 0, 4, false, false, false, true},
        {"format change", CAudioParamChange::kFormatGroup, 0, 1, true, false, false, true},
        {"truncating from 0", 2, 0, 0, true, false, false, true},
        {"elements 2..3", 2, 2, 2, false, false, false, false},
        {"other group", 1, 0, 4, false, false, false, false},
        {"single-group change of group 0", 0, 1, 1, false, true, false, true},
        {"single-element change at 0", 2, 0, 1, false, false, true, true},
        {"truncating after the element", 2, 2, 1, true, false, false, false},
    };
    // Only group and element are set; matches() is called directly, with no parameter involved.
    CAudioParamWatch w;
    w.group = 2;
    w.element = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamChange ch;
        ch.group = c.group;
        ch.firstElement = c.first;
        ch.count = c.count;
        ch.truncate = c.truncate;
        ch.singleGroup = c.singleGroup;
        ch.singleElement = c.singleElement;
        EXPECT_EQ(w.matches(ch), c.expect);
    }
}

// The audio side looks only at the watches of the elements a change writes: for every change of the
// table, exactly the watches whose matching rule holds are raised, whichever element or group each
// one watches (removed watches included: they are never raised).
TEST_F(CAudioParamFixture, AudioSideRaisesExactlyTheMatchingWatches) {
    format({0});
    // Hands the format to the audio side before any watch is added.
    handOff(collector);
    struct CWatched {
        int group, element;
        bool changed = false;
        std::uint32_t mask = 0;
        CAudioParamWatch* watch = nullptr;
    };
    std::vector<CWatched> watched;
    // Eighteen watches: groups -1, 0 and 2 crossed with elements -1, 0, 1, 3, 7 and 12; -1 is used
    // as the whole-group or whole-parameter choice.
    for (int group : {-1, 0, 2})
        for (int element : {-1, 0, 1, 3, 7, 12})
            watched.push_back({group, element});
    const CAudioParamStorage* storage = nullptr;
    // The watches keep the addresses of each entry's changed and mask, so watched must not grow or
    // reallocate after this loop.
    for (CWatched& w : watched)
        w.watch = param->addChangeWatch(storage, &w.changed, &w.mask, w.group, w.element);
    // One watch of element 3 and one of every element go again: their neighbours stay in the lists.
    CWatched& gone = watched[3];
    CWatched& goneAll = watched[6];
    param->removeChangeWatch(gone.watch);
    param->removeChangeWatch(goneAll.watch);
    struct CCase {
        const char* name;
        int group, first, count;
        bool truncate, singleGroup, singleElement;
    };
    const CCase cases[] = {
        {"format change", CAudioParamChange::kFormatGroup, 0, 2, true, false, false},
        {"elements 1..3 of group 0", 0, 1, 3, false, false, false},
        {"element 3 of group 2", 2, 3, 1, false, false, false},
        {"truncating group 2 from element 2", 2, 2, 1, true, false, false},
        {"single-element change at element 0", 2, 0, 1, false, false, true},
        {"single-group change of group 0, element 7", 0, 7, 1, false, true, false},
        {"beyond every watched element", 0, 20, 2, false, false, false},
        {"empty change at element 1", 0, 1, 0, false, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // At least one value is created so the helper always gets a non-empty vector; the real
        // count, possibly 0, is set just after.
        std::vector<double> values(std::size_t(std::max(c.count, 1)), 5.0);
        CAudioParamChange change = floatChange(c.group, c.first, values, c.truncate);
        change.count = c.count;
        change.singleGroup = c.singleGroup;
        change.singleElement = c.singleElement;
        for (CWatched& w : watched)
            w.changed = false;
        // Applies the change directly as the audio side would, raising the watches it touches.
        param->applyAudioSide(change);
        for (const CWatched& w : watched) {
            SCOPED_TRACE(testing::Message() << "watch of group " << w.group << ", element " << w.element);
            const bool removed = &w == &gone || &w == &goneAll;
            // The expected flag comes from the watch's own matching rule, so the audio side must
            // agree with matches() for every watch; short-circuiting skips matches() on a removed
            // watch.
            EXPECT_EQ(w.changed, !removed && w.watch->matches(change));
        }
    }
    // The two removed watches are skipped so no watch is removed twice.
    for (CWatched& w : watched)
        if (&w != &gone && &w != &goneAll)
            param->removeChangeWatch(w.watch);
}

TEST_F(CAudioParamFixture, HandOffRaisesTheFlagAndOverwritesTheMask) {
    // The format is formatted and handed off first so the audio side has a group 0 when the watch
    // is added.
    format({0});
    CAudioParamChangeList first;
    collector.takePending(first);
    CAudioParamCollector::applyPendingChanges(first);  // the audio side gets its format
    bool changed = false;
    std::uint32_t mask = 0;
    const CAudioParamStorage* storage = nullptr;
    CAudioParamWatch* w = param->addChangeWatch(storage, &changed, &mask, -1, -1);
    param->applyChange(floatChange(33, 0, {1}), nullptr, {});
    // The write to group 33 is only collected by this point; the audio-side flag stays down until
    // the hand-off.
    EXPECT_FALSE(changed);  // nothing reaches the audio side before the hand-off
    CAudioParamChangeList taken;
    collector.takePending(taken);
    CAudioParamCollector::applyPendingChanges(taken);
    EXPECT_TRUE(changed);
    // The audio side had group 0 when the watch was added, so its starting mask had bit 0;
    // afterwards the mask is exactly bit 1, so the hand-off replaces the mask instead of adding to
    // it.
    EXPECT_EQ(mask, 1u << 1);  // group 33 shares bit 1
    EXPECT_EQ(storage->getValue(33, 0, 0), 1.0);
    param->removeChangeWatch(w);
}

namespace {

// A parameter bound to a float definition whose default storage has the given groups.
class CAudioParamBoundFixture : public ::testing::Test {
protected:
    // Builds the definition, binds the parameter to it and hands the result to the audio side, so
    // each test starts with both sides formatted.
    void bind(const std::vector<std::vector<double>>& defaults) {
        info = makeFloatInfo("audio.eq.gain", defaults);
        param->setInfo(info.get(), nullptr, {});
        handOff(collector);
    }
    // A truncating write from element 0, so the group ends up holding exactly v, or nothing for an
    // empty vector.
    void set(int group, const std::vector<double>& v) { param->applyChange(floatChange(group, 0, v, true), nullptr, {}); }
    std::vector<std::vector<double>> groups() const {
        std::vector<std::vector<double>> out;
        for (int g = 0; g < param->getCurrent().getGroupCount(); ++g)
            out.push_back(groupValues(param->getCurrent(), g));
        return out;
    }
    // Saves one group, or all of them for group -1.
    CByteBuffer save(int group) {
        CByteBuffer block;
        param->saveState(block, nullptr, group);
        return block;
    }
    // Loads a saved block into one group and element, -1 meaning all; returns the error message,
    // empty on success, and passes the optional undo record on.
    std::string load(const CByteBuffer& block, int group, int element, bool truncate = false,
                     CAudioParamUndoRecord* undo = nullptr) {
        return takeMessage(param->loadState(block.data(), block.size(), nullptr, false, {undo, nullptr, false}, group,
                                            element, truncate));
    }

    // Declared above collector, so it is destroyed after it and no parameter outlives the
    // definition it is bound to.
    std::unique_ptr<CAudioParamInfo> info;
    CAudioParamCollector collector;
    CAudioParam* param = collector.acquireParam("plugin.eq.gain");
};

// Copies the group and the count values of every notified change, so an empty change shows up as
// an empty vector.
struct GroupLog : CAudioParamListener {
    std::vector<std::pair<int, std::vector<double>>> seen;
    void onParamChange(const CAudioParamUpdateInfo& info) override {
        std::vector<double> v(info.change->values, info.change->values + info.change->count);
        seen.emplace_back(info.change->group, v);
    }
};

} // namespace

TEST_F(CAudioParamBoundFixture, SavedGroupLoadsIntoAnotherGroup) {
    bind({{0}});
    set(0, {1});
    set(1, {2, 3, 4});
    set(2, {5, 6, 7, 8});
    const CByteBuffer block = save(1);
    // Loading the saved group {2, 3, 4} into group 2 replaces all of {5, 6, 7, 8}, the group
    // becoming shorter.
    EXPECT_EQ(load(block, 2, -1), "");
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{1}, {2, 3, 4}, {2, 3, 4}}));
    // One element of it into element 1 of group 0: the saved group's element 0.
    EXPECT_EQ(load(block, 0, 1, true), "");
    // Trace: element 0 of group 0 stays 1, element 1 receives the saved group's first value 2, and
    // truncation drops anything after it.
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{1, 2}));
}

TEST_F(CAudioParamBoundFixture, WholeLoadNotifiesKeptGroupsWithValuesAndDroppedGroupsEmpty) {
    bind({{0}});
    set(0, {1});
    set(1, {2});
    // Saved while only groups 0 and 1 exist; groups 2 and 3 are added afterwards.
    const CByteBuffer block = save(-1);
    set(2, {3});
    set(3, {4});
    handOff(collector);
    GroupLog log;
    param->addListener(&log);
    EXPECT_EQ(load(block, -1, -1), "");
    param->removeListener(&log);
    // Kept groups are notified with their loaded values and the groups the block lacks with empty
    // changes, after which the storage has two groups.
    EXPECT_EQ(log.seen, (std::vector<std::pair<int, std::vector<double>>>{{0, {1}}, {1, {2}}, {2, {}}, {3, {}}}));
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{1}, {2}}));
    // After the hand-off the audio side has no elements in group 3 either.
    handOff(collector);
    EXPECT_EQ(param->getAudioSide().getElementCount(3), 0);
    EXPECT_EQ(groupValues(param->getAudioSide(), 1), (std::vector<double>{2}));
}

TEST_F(CAudioParamBoundFixture, WholeLoadIsOneUndoStep) {
    bind({{0}});
    set(0, {1});
    const CByteBuffer one = save(-1);
    set(1, {2});
    set(2, {3});
    const CByteBuffer three = save(-1);
    // Loaded without a record, so the undo below returns to this state rather than to the state
    // before it.
    EXPECT_EQ(load(one, -1, -1), "");
    CAudioParamUndoRecord record(CString("load"));
    EXPECT_EQ(load(three, -1, -1, false, &record), "");
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{1}, {2}, {3}}));
    record.applyUndo(collector);
    // Undo leaves groups 1 and 2 present but empty rather than removing them.
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{1}, {}, {}}));
    record.applyRedo(collector);
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{1}, {2}, {3}}));
}

// Defaults {7, 8}; the block holds an empty record, so loading element 3 grows group 0: element 2
// is past the two-entry row and takes its first entry 7, and element 3 takes the first default 7.
TEST_F(CAudioParamBoundFixture, EmptyRecordSetsTheElementToTheFirstDefault) {
    bind({{7, 8}});
    CAudioParamStorage none;
    none.setFormat(1, CAudioParamStorage::kTypeFloat, false, false);
    // The block layout is the parameter's name string followed by the saved storage; moveTo hands
    // the written bytes to block.
    CWriteSeqBuffer out;
    ASSERT_EQ(out.writeString(CString("audio.eq.gain")), nullptr);
    ASSERT_EQ(none.save(out), nullptr);
    CByteBuffer block;
    out.moveTo(block);
    EXPECT_EQ(load(block, 0, 3, false), "");
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{7, 8, 7, 7}));
}

TEST_F(CAudioParamBoundFixture, FailedLoadsChangeNothing) {
    bind({{0}});
    set(0, {1, 2});
    set(1, {3});
    const CByteBuffer good = save(-1);
    // Clears the pending list so the final pending count only reflects the failed loads.
    handOff(collector);

    // Another element size, and the same record cut short at every length.
    CAudioParamStorage pairs;
    pairs.setFormat(2, CAudioParamStorage::kTypeFloat, false, false);
    CWriteSeqBuffer out;
    ASSERT_EQ(out.writeString(CString("audio.eq.gain")), nullptr);
    ASSERT_EQ(pairs.save(out), nullptr);
    CByteBuffer wrongSize;
    out.moveTo(wrongSize);
    EXPECT_EQ(load(wrongSize, -1, -1),
              "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0).");

    GroupLog log;
    param->addListener(&log);
    // Every prefix of the good block, from empty to one byte short, is rejected.
    for (int size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        CAudioParamUndoRecord record(CString("load"));
        const CByteBuffer cut(good.data(), size);
        for (int group : {-1, 0}) {
            EXPECT_NE(load(cut, group, -1, false, &record), "");
        }
        // A failed load adds nothing to the undo record.
        EXPECT_EQ(record.snapshotCount(), 0);
        // The same prefix also fails when loaded as defaults.
        EXPECT_NE(takeMessage(param->loadState(cut.data(), cut.size(), nullptr, true, {}, -1, -1, false)), "");
    }
    param->removeListener(&log);
    // Nothing was notified, queued, written into the values or written into the defaults.
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(collector.pendingCount(), 0);
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{1, 2}, {3}}));
    EXPECT_EQ(groupValues(param->getDefaults(), 0), (std::vector<double>{0}));
}

TEST_F(CAudioParamBoundFixture, LoadAsDefaultsClampsToTheRange) {
    bind({{0}});
    // The range is set after binding; set() below is not clamped by it.
    info->setRange(0, -5, 5);
    set(0, {-9, 3, 9});
    const CByteBuffer block = save(-1);
    // Loading as defaults clamps each value into -5..5, giving {-5, 3, 5}, while the current
    // values keep -9 and 9.
    EXPECT_EQ(takeMessage(param->loadState(block.data(), block.size(), nullptr, true, {}, -1, -1, false)), "");
    EXPECT_EQ(groupValues(param->getDefaults(), 0), (std::vector<double>{-5, 3, 5}));
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{-9, 3, 9}));  // untouched
}

TEST_F(CAudioParamBoundFixture, ResetFillsMissingElementsFromTheRowThenTakesTheDefault) {
    bind({{10, 20, 30, 40, 50, 60}, {11, 21, 31, 41, 51}});
    struct Case {
        const char* name;
        int group, element;
        bool useFirst;
        std::vector<double> expect;
    } cases[] = {
        {"group 1 element 4", 1, 4, false, {1, 2, 30, 40, 51}},
        {"first default", 1, 4, true, {1, 2, 30, 40, 10}},
        {"group 2 beyond the defaults", 2, 3, false, {10, 20, 30, 40}},
        {"whole group 1", 1, -1, false, {11, 21, 31, 41, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(1, {1, 2});
        set(2, {});
        param->resetValues(c.group, c.element, nullptr, {}, c.useFirst);
        EXPECT_EQ(groupValues(param->getCurrent(), c.group), c.expect);
    }
    set(3, {9});
    param->resetValues(-1, -1, nullptr, {}, false);
    // A full reset gives the defined groups their defaults and empties groups 2 and 3 without
    // removing them.
    EXPECT_EQ(groups(), (std::vector<std::vector<double>>{{10, 20, 30, 40, 50, 60}, {11, 21, 31, 41, 51}, {}, {}}));
    param->resetValues(7, -1, nullptr, {}, false);  // beyond the groups: nothing
    EXPECT_EQ(param->getCurrent().getGroupCount(), 4);
}

TEST_F(CAudioParamBoundFixture, SetToDefaultsTable) {
    bind({{10, 20}, {11}});
    struct Case {
        const char* name;
        int group, element;
        bool truncate;
        std::vector<std::vector<double>> expect;
        std::vector<double> row;
    } cases[] = {
        {"all groups", -1, -1, false, {{10, 20}, {}, {}}, {10, 20}},
        {"group 0", 0, -1, false, {{10, 20}, {5, 6}, {7}}, {10, 20}},
        {"group 2 emptied", 2, -1, false, {{1}, {5, 6}, {}}, {10, 20}},
        {"one element", 1, 3, false, {{1}, {5, 6, 10, 10}, {7}}, {10, 20}},
        {"one element, truncating", 1, 0, true, {{1}, {10}, {7}}, {10, 20}},
        {"format from the definition", 9999, -1, false, {{10, 20}}, {10, 20}},
        {"format of one element", 9999, 0, false, {{10}}, {10}},
        {"format grown by one", 9999, 2, false, {{10, 20, 10}}, {10, 20, 10}},
        {"format with an unexpected element", 9999, 5, false, {{1}, {5, 6}, {7}}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the storage to the definition's format before each case, so a row changed by a
        // previous case does not carry over.
        param->setToDefaults(9999, -1, false, nullptr, {});
        set(0, {1});
        set(1, {5, 6});
        set(2, {7});
        // Collects log lines while it lives; they are only checked for the element-5 case.
        CLogCapture capture;
        param->setToDefaults(c.group, c.element, c.truncate, nullptr, {});
        EXPECT_EQ(groups(), c.expect);
        const CAudioParamStorage& cur = param->getCurrent();
        EXPECT_EQ(std::vector<double>(cur.getDefaultRow(), cur.getDefaultRow() + cur.getDefaultCount()), c.row);
        if (c.element == 5) {
            EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                           "Unexpected Element 5 (expected 2), param 'plugin.eq.gain'. // plugin.eq.gain"}));
        }
    }
}

TEST(CAudioParam, RawValuesAreTakenOver) {
    CAudioParamCollector collector;
    auto info = std::make_unique<CAudioParamInfo>();
    info->setLayout(1, CAudioParamStorage::kTypeRaw, false, false);
    info->setNames(CString("audio.blob"), CString("audio.blob"), CString());
    CAudioParamData defs;
    // Raw values are ids into the data table, like strings; the format's single default is an
    // empty raw item.
    const double empty = defs.addEmptyRaw();
    const std::vector<double> ids{empty};
    CAudioParamChange fmt = floatChange(CAudioParamChange::kFormatGroup, 0, ids, true);
    fmt.dataType = CAudioParamStorage::kTypeRaw;
    fmt.table = &defs;
    info->defaultValues().applyChange(fmt);
    CAudioParam* p = collector.acquireParam("plugin.blob");
    p->setInfo(info.get(), nullptr, {});
    const std::uint8_t bytes[] = {1, 2, 3};
    CByteBuffer block(bytes, 3);
    // Writes element 1 of group 0; the block's bytes are taken over, leaving it empty.
    p->setRaw(0, 1, block, nullptr, nullptr, {});
    EXPECT_TRUE(block.isEmpty());
    // The stored value is an id; getRaw resolves it to the bytes now held by the parameter's data
    // table.
    const CByteBuffer& stored = p->getCurrent().getData().getRaw(int(p->getCurrent().getValues(0)[1]));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.data()[2], 3);
}

TEST(CAudioParam, BindDefinitionFollowsTheFirstResolvingPrefix) {
    CParamTestTree tree;
    CObject* modMain = CParamTestTree::plain(tree.audio(), "modMain");
    CObject* def = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(def, modMain, "audio:param", "gain",
                                                {{"element-size", "1"},
                                                 {"converter", "shared::audio.paramcvt.gain"},
                                                 {"min-values", "-30"},
                                                 {"max-values", "30"},
                                                 {"def-values", "0"}})),
              "");
    CAudioParamCollector collector;
    CAudioParam* bound = collector.acquireParam("plugin.modMain.gain");
    CAudioParam* lost = collector.acquireParam("plugin.modMain.none");
    // Prefixes are tried in order: "plugin.x" does not prefix either name, and "plugin.modMain"
    // maps to "nowhere", where no definition resolves, so "plugin" to "audio" decides.
    const std::vector<CAudioParamRemapPair> remaps = {{CString("plugin.x"), CString("audio")},
                                                      {CString("plugin.modMain"), CString("nowhere")},
                                                      {CString("plugin"), CString("audio")}};
    // No prefix leads to a definition named "none", so binding fails and no info is set.
    EXPECT_FALSE(lost->bindDefinition(remaps, nullptr, {}));
    EXPECT_EQ(lost->getInfo(), nullptr);
    EXPECT_TRUE(bound->bindDefinition(remaps, nullptr, {}));
    ASSERT_NE(bound->getInfo(), nullptr);
    EXPECT_EQ(textOf(bound->getInfo()->getName()), "audio.modMain.gain");
    // Binding also formats the current storage from the definition.
    EXPECT_TRUE(bound->getCurrent().isFormatSet());
}

TEST(CAudioParam, EditsMarkTheOwnersPresetNameUser) {
    CAudioParamCollector collector;
    auto nameInfo = makeStringInfo("audio.preset-name", {"Init"}, false);
    CAudioParam* name = collector.acquireParam("plugin.preset-name");
    name->setInfo(nameInfo.get(), nullptr, {});
    // Supplies the preset-name parameter and whether the owner stores global parameters.
    struct Owner : CAudioParamOwner {
        CAudioParam* nameParam = nullptr;
        bool globalStorable = false;
        CAudioParam* getPresetNameParam() override { return nameParam; }
        bool isGlobalParamStorable() const override { return globalStorable; }
    };
    struct Case {
        const char* name;
        bool storable, global, ownerGlobal;
        bool marks;
    } cases[] = {
        {"storable", true, true, false, true},
        {"global only, owner stores global", false, true, true, true},
        {"global only", false, true, false, false},
    };
    std::vector<std::unique_ptr<CAudioParamInfo>> infos;  // live as long as the parameters bound to them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the name first so each case starts from "Init".
        name->setString(0, 0, CString("Init"), nullptr, nullptr, {});
        infos.push_back(makeFloatInfo("audio.v", {{0}}, c.storable));
        infos.back()->setFlags(c.global, c.storable, false);
        CAudioParam* p = collector.acquireParam(CString("plugin.") + CString(c.name));
        p->setInfo(infos.back().get(), nullptr, {});
        Owner owner;
        owner.nameParam = name;
        owner.globalStorable = c.ownerGlobal;
        p->addOwner(&owner);
        CAudioParamUndoRecord record(CString("edit"));
        // Marks the presets of every owner of p as user presets by writing "User" into the owner's
        // preset-name parameter.
        p->markOwnerPresetsUser(nullptr, 0, &record);
        EXPECT_EQ(textOf(name->getString(0, 0)), c.marks ? "User" : "Init");
        // The mark is part of the edit's undo step only when the name parameter is recorded.
        EXPECT_EQ(record.snapshotCount(), 0);
        p->removeOwner(&owner);
    }
    // Already "User": no second change.
    GroupLog log;
    name->addListener(&log);
    // Same name as the first case's parameter; the loop's last case left the name at "Init", so
    // the first call writes "User" and the second finds it already set.
    CAudioParam* p = collector.acquireParam("plugin.storable");
    Owner owner;
    owner.nameParam = name;
    p->addOwner(&owner);
    p->markOwnerPresetsUser(nullptr, 0, nullptr);
    p->markOwnerPresetsUser(nullptr, 0, nullptr);
    EXPECT_EQ(log.seen.size(), 1u);
    name->removeListener(&log);
    p->removeOwner(&owner);
}

// Listeners of two parameters report to one owner under the owner's lock, and one thread changes
// a parameter while holding that lock (as an editor request does). Notifications of different
// parameters share no lock, so the two threads cannot wait for each other.
TEST(CAudioParamListeners, ConcurrentReportsToAnOwnerThatChangesUnderItsLock) {
    CAudioParamCollector collector;
    auto info = makeFloatInfo("audio.x", {{0}});
    CAudioParam* x = collector.acquireParam("plugin.x");
    CAudioParam* y = collector.acquireParam("plugin.y");
    x->setInfo(info.get(), nullptr, {});
    y->setInfo(info.get(), nullptr, {});
    // Recursive, so a listener can lock it again while the main thread already holds it around
    // setValue.
    CRecursiveMutex ownerLock;
    int reports = 0;
    struct Report : CAudioParamListener {
        Report(CRecursiveMutex& lock, int& count) : lock(lock), count(count) {}
        // Detaches from whichever parameter it listens to before it is destroyed.
        ~Report() override { detach(); }
        void onParamChange(const CAudioParamUpdateInfo&) override {
            std::lock_guard guard(lock);
            ++count;
        }
        CRecursiveMutex& lock;
        int& count;
    };
    Report rx(ownerLock, reports), ry(ownerLock, reports);
    x->addListener(&rx);
    y->addListener(&ry);
    constexpr int kRounds = 2000;
    std::thread other([&] {
        // This thread changes y without the owner's lock while the main thread changes x holding
        // it.
        for (int i = 0; i < kRounds; ++i) y->setValue(0, nullptr, nullptr, double(i));
    });
    for (int i = 0; i < kRounds; ++i) {
        std::lock_guard guard(ownerLock);
        x->setValue(0, nullptr, nullptr, double(i));
    }
    other.join();
    std::lock_guard guard(ownerLock);
    // Each of the 2000 rounds on both threads produced exactly one report: 2 * 2000 = 4000.
    EXPECT_EQ(reports, 2 * kRounds);
}

TEST(CAudioParamListeners, AListenerMovesBetweenParametersAndOutlivesThem) {
    // Declared before the collector's scope, so it outlives both parameters.
    struct Count : CAudioParamListener {
        ~Count() override { detach(); }
        void onParamChange(const CAudioParamUpdateInfo& info) override { params.push_back(info.param); }
        std::vector<CAudioParam*> params;
    } count;
    auto info = makeFloatInfo("audio.x", {{0}});
    {
        CAudioParamCollector collector;
        CAudioParam* x = collector.acquireParam("plugin.x");
        CAudioParam* y = collector.acquireParam("plugin.y");
        x->setInfo(info.get(), nullptr, {});
        y->setInfo(info.get(), nullptr, {});
        x->addListener(&count);
        // A listener is on one parameter at a time; adding it to y takes it off x.
        y->addListener(&count);     // leaves x
        x->removeListener(&count);  // not listening there: stays on y
        x->setValue(0, nullptr, nullptr, 1.0);
        y->setValue(0, nullptr, nullptr, 2.0);
        // Only y's change arrived, and notifier() names the parameter it currently listens to.
        EXPECT_EQ(count.params, (std::vector<CAudioParam*>{y}));
        EXPECT_EQ(count.notifier(), y);
    }
    // The parameters died first: the listener was let go and is destroyed safely.
    EXPECT_EQ(count.notifier(), nullptr);
}
