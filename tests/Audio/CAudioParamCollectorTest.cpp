#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamListener.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioEnv.h"
#include "Audio/GraphCreators.h"
#include "Core/CMemPool.h"
#include "support/CLogCapture.h"
#include "support/ParamChangeHelpers.h"
#include "support/ParamTestTree.h"
#include "support/RegistryTestTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tal;

namespace {

class CAudioParamCollectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        param->applyChange(floatChange(CAudioParamChange::kFormatGroup, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true),
                           nullptr, {});
        handOff();
    }
    int handOff() { return tal::handOff(collector); }
    void set(int group, int first, const std::vector<double>& v) {
        param->applyChange(floatChange(group, first, v), nullptr, {});
    }

    CSpinLock envLock;
    bool processing = false;
    CAudioParamCollector collector;
    CAudioParam* param = collector.acquireParam("plugin.eq.gain");
};

} // namespace

TEST_F(CAudioParamCollectorFixture, AcquireReturnsOneParameterPerName) {
    EXPECT_EQ(collector.acquireParam("plugin.eq.gain"), param);
    EXPECT_NE(collector.acquireParam("plugin.eq.freq"), param);
    EXPECT_EQ(collector.findParam("plugin.eq.none"), nullptr);
}

TEST_F(CAudioParamCollectorFixture, MergeRulesFollowTheProcessingState) {
    struct Case {
        const char* name;
        bool processing;
        std::vector<std::pair<int, std::vector<double>>> changes;  // first element, values (group 0)
        int nodes;
    };
    const std::vector<Case> cases = {
        {"same element, stopped", false, {{0, {1}}, {0, {2}}}, 1},
        {"same element, processing", true, {{0, {1}}, {0, {2}}}, 2},
        {"adjacent range, stopped", false, {{0, {1, 2}}, {2, {3, 4}}}, 1},
        {"gap after the node, stopped", false, {{0, {1, 2}}, {5, {3, 4}}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collector.setProcessingState(&envLock, &processing);
        processing = c.processing;
        CAudioParam* p = collector.acquireParam(CString("plugin.case.") + CString(c.name));
        p->applyChange(floatChange(CAudioParamChange::kFormatGroup, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true), nullptr, {});
        handOff();
        // Reference: the same changes applied straight to a storage.
        CAudioParamStorage expect;
        expect.assign(p->getCurrent());
        for (const auto& ch : c.changes) {
            p->applyChange(floatChange(0, ch.first, ch.second), nullptr, {});
            expect.applyChange(floatChange(0, ch.first, ch.second));
        }
        EXPECT_EQ(collector.pendingCount(), c.nodes);
        EXPECT_EQ(handOff(), c.nodes);
        EXPECT_TRUE(p->getAudioSide().equals(expect));
    }
}

TEST_F(CAudioParamCollectorFixture, QueuedListMergesOnlyWhileStopped) {
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "processing" : "stopped");
        collector.setProcessingState(&envLock, &processing);
        processing = active;
        set(0, 0, {1});
        CAudioParamChangeList list;
        CAudioParamContext ctx;
        ctx.pending = &list;
        param->applyChange(floatChange(0, 0, {5}), nullptr, ctx);
        param->applyChange(floatChange(0, 1, {6}), nullptr, ctx);
        EXPECT_EQ(list.count(), 2);  // the context's list never merges
        collector.queueChanges(list);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(collector.pendingCount(), active ? 3 : 1);
        handOff();
        EXPECT_EQ(param->getAudioSide().getValue(0, 0, 0), 5.0);
        EXPECT_EQ(param->getAudioSide().getValue(0, 1, 0), 6.0);
    }
}

TEST_F(CAudioParamCollectorFixture, DeferredCallsRunOnceWhenTheOutermostUpdateEnds) {
    struct Target : CAudioParamDeferred {
        CAudioParamCollector* collector = nullptr;
        std::vector<int> keys;
        void onDeferred(int key, double) override {
            keys.push_back(key);
            if (key == 1)
                collector->deferNotify(this, 2, 0.0);  // runs in the next pass
        }
    } target;
    target.collector = &collector;
    {
        CAudioParamLock outer(param);
        collector.beginUpdate(CAudioParamCollector::kRegistryUpdate);
        {
            CAudioParamLock inner(param, &outer);
            collector.deferNotify(&target, 1, 0.0);
        }
        collector.endUpdate(CAudioParamCollector::kRegistryUpdate);
        EXPECT_TRUE(target.keys.empty());
    }
    EXPECT_EQ(target.keys, (std::vector<int>{1, 2}));
    // The counts are back at zero: a new outermost holder runs its calls at once.
    {
        CAudioParamLock again(collector.acquireParam("plugin.other"));
        collector.deferNotify(&target, 3, 0.0);
    }
    EXPECT_EQ(target.keys, (std::vector<int>{1, 2, 3}));
}

// With a main thread set, another thread only posts: its calls wait for the main thread's next
// drain, one entry per target and key with the latest value, and a full list drops (and the drain
// logs it) instead of growing off the main thread.
TEST_F(CAudioParamCollectorFixture, ConcurrentDeferredCallsPostedOffTheMainThreadRunOnTheMainThread) {
    struct Target : CAudioParamDeferred {
        std::vector<std::pair<int, double>> calls;
        std::vector<std::thread::id> threads;
        void onDeferred(int key, double value) override {
            calls.emplace_back(key, value);
            threads.push_back(std::this_thread::get_id());
        }
    } target;
    collector.setMainThread(std::this_thread::get_id());
    const int capacity = collector.deferredCapacity();
    std::thread audio([&] {
        CAudioParamLock lock(param);   // an update that ends on this thread
        collector.deferNotify(&target, 1, 0.25);
        collector.deferNotify(&target, 2, 0.5);
        collector.deferNotify(&target, 1, 0.75);   // replaces the waiting value of key 1
    });
    audio.join();
    EXPECT_TRUE(target.calls.empty()) << "the posting thread ran the calls";
    EXPECT_EQ(collector.deferredCount(), 2);
    EXPECT_EQ(collector.runDeferredCalls(), 2);
    EXPECT_EQ(target.calls, (std::vector<std::pair<int, double>>{{1, 0.75}, {2, 0.5}}));
    for (std::thread::id id : target.threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    target.calls.clear();
    std::thread flood([&] {
        for (int key = 0; key < capacity + 5; ++key)
            collector.deferNotify(&target, key, double(key));
    });
    flood.join();
    EXPECT_EQ(collector.deferredCapacity(), capacity);
    EXPECT_EQ(collector.deferredCount(), capacity);
    CLogCapture log;
    EXPECT_EQ(collector.runDeferredCalls(), capacity);
    ASSERT_EQ(int(target.calls.size()), capacity);
    EXPECT_EQ(target.calls.back().first, capacity - 1);   // the first ones posted were kept
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("5 deferred calls were dropped") != std::string::npos;
    EXPECT_TRUE(logged);
    // A call the main thread posts while the list is full makes room instead.
    for (int key = 0; key < capacity + 1; ++key)
        collector.deferNotify(&target, key, 0.0);
    EXPECT_GT(collector.deferredCapacity(), capacity);
    collector.cancelDeferred(&target);
    EXPECT_EQ(collector.deferredCount(), 0);
}

TEST_F(CAudioParamCollectorFixture, ConcurrentHandOffDeliversEveryChangeInOrder) {
    collector.setProcessingState(&envLock, &processing);
    processing = true;
    bool changed = false;
    std::uint32_t mask = 0;
    const CAudioParamStorage* storage = nullptr;
    CAudioParamWatch* w = param->addChangeWatch(storage, &changed, &mask, 0, 0);
    constexpr int kChanges = 5000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= kChanges; ++i)
            param->setValue(0, nullptr, nullptr, double(i));
        done.store(true);
    });
    double last = 0.0;
    bool ordered = true;
    while (!done.load() || collector.pendingCount() > 0) {
        CAudioParamChangeList taken;
        collector.takePending(taken);
        for (CAudioParamChangeList::Node* n = taken.head(); n != nullptr; n = n->next) {
            ordered = ordered && n->change.values[0] > last;
            last = n->change.values[0];
        }
        CAudioParamCollector::applyPendingChanges(taken);
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, double(kChanges));
    EXPECT_EQ(storage->getValue(0, 0, 0), double(kChanges));
    EXPECT_TRUE(changed);
    param->removeChangeWatch(w);
}

// A listener that needs a lock ordered before parameter locks (a registry's preset lock) defers
// its work to the end of the update; a second thread that holds that lock and changes the
// parameter then cannot deadlock with it.
TEST_F(CAudioParamCollectorFixture, ConcurrentListenerDefersWorkUnderAnOuterLock) {
    struct NameListener : CAudioParamListener, CAudioParamDeferred {
        CAudioParamCollector* collector = nullptr;
        CRecursiveMutex* presetLock = nullptr;
        std::atomic<int> runs{0};
        void onParamChange(const CAudioParamUpdateInfo&) override { collector->deferNotify(this, 0, 0.0); }
        void onDeferred(int, double) override {
            std::lock_guard<CRecursiveMutex> g(*presetLock);
            runs.fetch_add(1);
        }
    };
    CRecursiveMutex presetLock;
    NameListener listener;
    listener.collector = &collector;
    listener.presetLock = &presetLock;
    param->addListener(&listener);
    constexpr int kRounds = 2000;
    std::thread registry([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard<CRecursiveMutex> g(presetLock);  // preset lock, then parameter lock
            param->setValue(0, nullptr, nullptr, double(i));
        }
    });
    for (int i = 0; i < kRounds; ++i)
        param->setValue(0, nullptr, nullptr, -double(i));  // parameter lock, listener defers
    registry.join();
    param->removeListener(&listener);
    EXPECT_GE(listener.runs.load(), 1);
}

namespace {

// What reaches a listener of the fixture's parameter: (first element, value of the first element,
// sender) of every change, in order.
struct CChangeLog : CAudioParamListener {
    struct CEntry {
        int first;
        double value;
        const void* sender;
        bool operator==(const CEntry&) const = default;
    };
    std::vector<CEntry> entries;
    void onParamChange(const CAudioParamUpdateInfo& info) override {
        const CAudioParamChange& c = *info.change;
        entries.push_back({c.firstElement, c.count > 0 ? c.values[0] : 0.0, c.sender});
    }
};

// The audio thread's part of a block: a value set inside the process call.
void setOnAudioThread(CAudioParamCollector& collector, CAudioParamRealtimeSlot& slot, double value) {
    CPoolRealtimeScope realtime;
    collector.setRealtime(slot, value);
}

// The fixture's parameter (eight elements of group 0) with a slot for element 3, a watch on it and
// a listener, as the host's automation of one exported element uses them.
class CAudioParamRealtimeFixture : public CAudioParamCollectorFixture {
protected:
    void SetUp() override {
        CAudioParamCollectorFixture::SetUp();
        slot = collector.addRealtimeSlot(param, 0, 3, false, &sender);
        watch = param->addChangeWatch(audio, &changed, &mask, 0, 3);
        param->addListener(&log);
    }
    void TearDown() override {
        param->removeListener(&log);
        param->removeChangeWatch(watch);
    }
    double current(int element) const { return param->getCurrent().getValue(0, element, 0); }
    double onAudioSide(int element) const { return audio->getValue(0, element, 0); }

    int sender = 0;
    CAudioParamRealtimeSlot* slot = nullptr;
    const CAudioParamStorage* audio = nullptr;
    bool changed = false;
    std::uint32_t mask = 0;
    CAudioParamWatch* watch = nullptr;
    CChangeLog log;
};

} // namespace

// The audio thread's value is on the audio side at once, without a change node or a listener call;
// the model side takes it when another thread applies the slots, with the slot's sender, and its copy
// for the audio side is dropped there because the audio side holds it already.
TEST_F(CAudioParamRealtimeFixture, ValueReachesTheAudioSideAtOnceAndTheModelWhenApplied) {
    setOnAudioThread(collector, *slot, 7.5);
    EXPECT_EQ(onAudioSide(3), 7.5);
    EXPECT_TRUE(changed);
    EXPECT_EQ(current(3), 0.0);
    EXPECT_EQ(collector.pendingCount(), 0);
    EXPECT_TRUE(log.entries.empty());

    EXPECT_EQ(collector.applyRealtimeChanges(), 1);
    EXPECT_EQ(current(3), 7.5);
    EXPECT_EQ(param->getCurrent().getElementCount(0), 8);   // an element's value, no truncation
    EXPECT_EQ(log.entries, (std::vector<CChangeLog::CEntry>{{3, 7.5, &sender}}));
    EXPECT_EQ(collector.pendingCount(), 1);
    changed = false;
    EXPECT_EQ(handOff(), 1);
    EXPECT_FALSE(changed) << "the audio side was raised again for a value it held";
    EXPECT_EQ(collector.applyRealtimeChanges(), 0);
}

// Values set again before they are applied reach the model once, with the last value; slots apply in
// the order they first waited; a truncating slot ends its group as setValue does.
TEST_F(CAudioParamRealtimeFixture, WaitingValuesFoldToTheLastAndApplyInTheOrderTheyCame) {
    CAudioParamRealtimeSlot* first = collector.addRealtimeSlot(param, 0, 1, false, &sender);
    setOnAudioThread(collector, *slot, 1.0);
    setOnAudioThread(collector, *first, 2.0);
    setOnAudioThread(collector, *slot, 3.0);
    EXPECT_EQ(collector.applyRealtimeChanges(), 2);
    EXPECT_EQ(log.entries, (std::vector<CChangeLog::CEntry>{{3, 3.0, &sender}, {1, 2.0, &sender}}));

    CAudioParamRealtimeSlot* truncating = collector.addRealtimeSlot(param, 0, 0, true, &sender);
    setOnAudioThread(collector, *truncating, 4.0);
    EXPECT_EQ(audio->getElementCount(0), 1);
    EXPECT_EQ(collector.applyRealtimeChanges(), 1);
    EXPECT_EQ(groupValues(param->getCurrent(), 0), (std::vector<double>{4.0}));
}

// A copy that comes back after the audio thread set a newer value is dropped: the audio side never
// goes back to an older value of the slot.
TEST_F(CAudioParamRealtimeFixture, AnOlderCopyDoesNotReplaceANewerAudioValue) {
    setOnAudioThread(collector, *slot, 1.0);
    EXPECT_EQ(collector.applyRealtimeChanges(), 1);   // its copy waits for the audio thread
    setOnAudioThread(collector, *slot, 2.0);
    changed = false;
    handOff();
    EXPECT_EQ(onAudioSide(3), 2.0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(collector.applyRealtimeChanges(), 1);
    handOff();
    EXPECT_EQ(current(3), 2.0);
    EXPECT_EQ(onAudioSide(3), 2.0);
}

// An edit (a preset, a state, an undo step: changes handed over at its end) made after the audio
// thread's value lands after it: the edit applies the waiting value first, so that the model side
// takes 5 then 9 and the audio side ends on 9, and no value is left to bring 5 back.
TEST_F(CAudioParamRealtimeFixture, AnEditAfterAWaitingValueWinsOnBothSides) {
    setOnAudioThread(collector, *slot, 5.0);
    const bool held = collector.beginEdit();
    set(0, 3, {9.0});
    collector.endEdit(held);
    EXPECT_EQ(collector.applyRealtimeChanges(), 0);   // nothing waits any more
    handOff();
    EXPECT_EQ(log.entries, (std::vector<CChangeLog::CEntry>{{3, 5.0, &sender}, {3, 9.0, nullptr}}));
    EXPECT_EQ(current(3), 9.0);
    EXPECT_EQ(onAudioSide(3), 9.0);
}

// The interleavings of an edit with the audio thread and other threads, driven step by step: the
// value that waited when the edit began never ends on either side; of a value the audio thread sets
// while the edit is open and the edit's own write of the element, the later one ends on both sides;
// while the edit is open no other thread applies values; and another thread's parameter lock held
// meanwhile does not stop the edit from applying the waiting value first.
TEST_F(CAudioParamRealtimeFixture, AnEditLandsAfterEveryValueThatWaitedWhenItBegan) {
    enum class During { kNothing, kBeforeTheWrite, kAfterTheWrite };
    struct Row {
        const char* what;
        During audioSets;        // the audio thread sets 6 while the edit is open
        bool otherThreadLocks;   // the edit runs on a thread of its own while this one holds a lock
        double end;
    };
    CAudioParam* other = collector.acquireParam("plugin.eq.freq");
    const Row rows[] = {{"edit alone", During::kNothing, false, 9.0},
                        {"the audio thread sets a value in the open edit before it writes the element",
                         During::kBeforeTheWrite, false, 9.0},
                        {"the audio thread sets a value in the open edit after it wrote the element",
                         During::kAfterTheWrite, false, 6.0},
                        {"another thread holds a parameter lock", During::kNothing, true, 9.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set(0, 3, {0.0});
        handOff();
        std::optional<CAudioParamLock> lock;   // taken first: taking it applies what waits
        if (row.otherThreadLocks)
            lock.emplace(other);
        setOnAudioThread(collector, *slot, 5.0);
        auto edit = [&] {
            const bool held = collector.beginEdit();
            if (row.audioSets == During::kBeforeTheWrite)
                setOnAudioThread(collector, *slot, 6.0);
            set(0, 3, {9.0});
            if (row.audioSets == During::kAfterTheWrite)
                setOnAudioThread(collector, *slot, 6.0);
            if (row.audioSets != During::kNothing) {
                EXPECT_EQ(collector.applyRealtimeChanges(), 0);   // waits for the edit's hand-over
            }
            collector.endEdit(held);
        };
        if (row.otherThreadLocks)
            std::thread(edit).join();
        else
            edit();
        lock.reset();
        handOff();
        EXPECT_EQ(onAudioSide(3), row.end);   // the edit's value reached the audio side after the slot's
        collector.applyRealtimeChanges();
        handOff();
        EXPECT_EQ(current(3), row.end);
        EXPECT_EQ(onAudioSide(3), row.end);
        EXPECT_TRUE(param->getAudioSide().equals(param->getCurrent()));
    }
}

// The later write of an element wins on both sides whoever applies what when: a waiting value that
// another thread could not apply (an update was open) is dropped once a later edit wrote its element,
// and a change that reaches the audio side after a later value of the audio thread leaves that value
// there. Each row ends with the model and the audio side equal to the later write.
TEST_F(CAudioParamRealtimeFixture, TheLaterWriteOfAnElementWinsWhoeverAppliesIt) {
    struct Row {
        const char* what;
        bool pointFirst;   // the audio thread sets 6 before the edit writes 9, else after
        double end;
    };
    const Row rows[] = {{"a value waits while an update is open, then an edit writes the element", true, 9.0},
                        {"an edit waits for the audio thread, which then sets the element", false, 6.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set(0, 3, {0.0});
        handOff();
        collector.applyRealtimeChanges();
        handOff();
        {
            // Another thread's update stands open: nobody applies the audio thread's values now.
            std::atomic<int> step{0};
            std::thread other([&] {
                CAudioParamLock lock(collector.acquireParam("plugin.eq.freq"));
                step.store(1);
                while (step.load() != 2)
                    std::this_thread::yield();
            });
            while (step.load() != 1)
                std::this_thread::yield();
            if (row.pointFirst)
                setOnAudioThread(collector, *slot, 6.0);
            set(0, 3, {9.0});   // the edit: its copy waits for the audio thread's next hand-over
            if (!row.pointFirst)
                setOnAudioThread(collector, *slot, 6.0);
            step.store(2);
            other.join();
        }
        handOff();
        collector.applyRealtimeChanges();
        handOff();
        EXPECT_EQ(current(3), row.end);
        EXPECT_EQ(onAudioSide(3), row.end);
    }
}

// While an edit is open (a state, a preset on some thread) the changes of every thread wait, and
// reach the audio side in the order their parameter's lock gave them when the edit ends: a change
// made beside the edit after the edit's own change of the element is the one that stays.
TEST_F(CAudioParamRealtimeFixture, ChangesBesideAnOpenEditKeepTheirPlace) {
    std::atomic<int> step{0};
    std::thread edit([&] {
        const bool held = collector.beginEdit();
        set(0, 3, {9.0});
        step.store(1);
        while (step.load() != 2)
            std::this_thread::yield();
        collector.endEdit(held);
    });
    while (step.load() != 1)
        std::this_thread::yield();
    set(0, 3, {4.0});   // beside the edit, after its change
    EXPECT_EQ(collector.pendingCount(), 0) << "nothing reaches the audio side while the edit is open";
    step.store(2);
    edit.join();
    EXPECT_EQ(collector.pendingCount(), 2);
    handOff();
    EXPECT_EQ(current(3), 4.0);
    EXPECT_EQ(onAudioSide(3), 4.0);
}

// The audio thread does not wait for the watch lock (the main thread holds it while it adds and
// removes watches): its value reaches the audio side at once, and the watch it could not raise is
// raised at its next hand-over after the lock is free, every group of it, with the change counted
// again for the quiet pass.
TEST_F(CAudioParamRealtimeFixture, TheAudioThreadRaisesWatchesItFoundLockedAtItsNextHandOver) {
    collector.watchLock().lock();
    const std::uint64_t changes = collector.audioSideChanges();
    setOnAudioThread(collector, *slot, 7.0);   // would wait for the lock forever on this thread
    EXPECT_EQ(onAudioSide(3), 7.0);
    EXPECT_FALSE(changed);
    const auto payOnAudioThread = [&] {
        CPoolRealtimeScope realtime;
        return collector.raiseOwedWatches();
    };
    EXPECT_EQ(payOnAudioThread(), 0);   // still held: the next hand-over tries again
    EXPECT_FALSE(changed);
    collector.watchLock().unlock();
    EXPECT_EQ(payOnAudioThread(), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    EXPECT_GT(collector.audioSideChanges(), changes + 1);
    EXPECT_EQ(payOnAudioThread(), 0);   // paid once
    changed = false;
    setOnAudioThread(collector, *slot, 8.0);   // the lock free: raised at once
    EXPECT_TRUE(changed);
}

// A parameter lock taken off the audio thread applies the waiting values first, so that a change
// made under it follows them on both sides; on a real-time thread nothing is applied.
TEST_F(CAudioParamRealtimeFixture, ALockOffTheAudioThreadAppliesWaitingValuesFirst) {
    setOnAudioThread(collector, *slot, 4.0);
    {
        CPoolRealtimeScope realtime;
        EXPECT_EQ(collector.applyRealtimeChanges(), 0);
    }
    set(0, 3, {6.0});
    EXPECT_EQ(log.entries, (std::vector<CChangeLog::CEntry>{{3, 4.0, &sender}, {3, 6.0, nullptr}}));
    handOff();
    EXPECT_EQ(current(3), 6.0);
    EXPECT_EQ(onAudioSide(3), 6.0);
}

// The audio thread sets values of four elements block after block and takes the handed-over changes
// at each block's start, while the main thread applies the waiting values and edits elements 2 to
// 5: once both stop and the last values are applied and handed over, both sides agree, and the
// elements only the audio thread set hold its last values.
TEST_F(CAudioParamCollectorFixture, ConcurrentRealtimeValuesAndEditsEndOnTheSameValues) {
    collector.setProcessingState(&envLock, &processing);
    processing = true;
    CAudioParamRealtimeSlot* slots[4];
    for (int e = 0; e < 4; ++e)
        slots[e] = collector.addRealtimeSlot(param, 0, e, false, this);
    constexpr int kBlocks = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        CPoolRealtimeScope realtime;
        for (int i = 1; i <= kBlocks; ++i) {
            handOff();
            collector.setRealtime(*slots[i % 4], double(i));
        }
        done.store(true);
    });
    for (int i = 0; !done.load(); ++i) {
        collector.applyRealtimeChanges();
        if (i % 3 == 0)
            set(0, 2 + i % 4, {-double(i)});
    }
    audio.join();
    collector.applyRealtimeChanges();
    handOff();
    EXPECT_TRUE(param->getAudioSide().equals(param->getCurrent()));
    EXPECT_EQ(param->getCurrent().getValue(0, 0, 0), double(kBlocks));
    EXPECT_EQ(param->getCurrent().getValue(0, 1, 0), double(kBlocks - 3));
}

TEST(CAudioParamCollector, RemapChainsAreFollowedAndCyclesRefused) {
    CAudioParamCollector collector;
    CLogCapture capture;
    EXPECT_TRUE(collector.addRemap("plugin.a", "plugin.b"));
    EXPECT_TRUE(collector.addRemap("plugin.b", "plugin.c"));
    EXPECT_EQ(collector.acquireParamRemapped("plugin.a"), collector.acquireParam("plugin.c"));
    EXPECT_TRUE(collector.isParamRemapped("plugin.a"));
    EXPECT_FALSE(collector.isParamRemapped("plugin.c"));
    EXPECT_TRUE(capture.lines().empty());
    // c -> a would close a -> b -> c -> a: refused, logged, and the chain still ends.
    EXPECT_FALSE(collector.addRemap("plugin.c", "plugin.a"));
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(collector.acquireParamRemapped("plugin.a"), collector.acquireParam("plugin.c"));
    // A name mapped to itself is not remapped.
    EXPECT_TRUE(collector.addRemap("plugin.self", "plugin.self"));
    EXPECT_FALSE(collector.isParamRemapped("plugin.self"));
    // Uses are counted: the second removal drops the entry.
    EXPECT_TRUE(collector.addRemap("plugin.a", "plugin.b"));
    collector.removeRemap("plugin.a");
    EXPECT_TRUE(collector.isParamRemapped("plugin.a"));
    collector.removeRemap("plugin.a");
    EXPECT_FALSE(collector.isParamRemapped("plugin.a"));
}

TEST(CAudioParamCollector, InitUsesTheEnvironmentsProcessingState) {
    CParamTestTree tree;
    static const bool registered = (CCreatorRegistry::instance().registerTable(kGraphCreatorTable), true);
    (void)registered;
    CObject* plugin = CParamTestTree::plain(tree.shared(), "plugin");
    CObject* envObject = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(envObject, plugin, "audio:audio-env", "audio-env", {})), "");
    CObject* bad = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(bad, plugin, "audio:param-collector", "bad", {})).empty(), false);
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, plugin, "audio:param-collector", "param-collector",
                                                {{"env", "^audio-env"}})),
              "");
    auto* collector = dynamic_cast<CAudioParamCollector*>(object);
    auto* env = dynamic_cast<CAudioEnv*>(envObject);
    ASSERT_NE(collector, nullptr);
    ASSERT_NE(env, nullptr);
    CAudioParam* p = collector->acquireParam("plugin.x");
    p->applyChange(floatChange(CAudioParamChange::kFormatGroup, 0, {0}, true), nullptr, {});
    handOff(*collector);
    env->processing = true;  // changes are no longer merged
    p->setValue(0, nullptr, nullptr, 1.0);
    p->setValue(0, nullptr, nullptr, 2.0);
    EXPECT_EQ(collector->pendingCount(), 2);
    env->processing = false;
    p->setValue(0, nullptr, nullptr, 3.0);
    EXPECT_EQ(collector->pendingCount(), 2);
}

namespace {

// A collector object with registries below "shared::plugin", built as the description loader
// builds them (each registers itself with the collector in its initChilds).
class CAudioParamCollectorRegistries : public ::testing::Test {
protected:
    CAudioParamRegistry* registry(const char* name, const char* hierarchy, bool enumerated = false,
                                  bool isMaster = false) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, tree.plugin(), "audio:param-registry", name,
                                                    {{"hierarchy", hierarchy},
                                                     {"id", "TEST"},
                                                     {"def-name-remap", "plugin=audio"},
                                                     {"is-enumerated", enumerated ? "true" : ""},
                                                     {"is-master", isMaster ? "true" : ""},
                                                     {"param-collector", CRegistryTestTree::kCollectorPath}})),
                  "")
            << name;
        return dynamic_cast<CAudioParamRegistry*>(object);
    }
    // "audio.modMain.<name>": a real value from 0 to 100, storable, default def.
    void definition(const char* name, const char* def) {
        CObject* modMain = tree.audio()->findChild(CString("modMain"));
        if (modMain == nullptr) modMain = CParamTestTree::plain(tree.audio(), "modMain");
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, modMain, "audio:param", name,
                                                    {{"element-size", "1"},
                                                     {"converter", "shared::audio.paramcvt.real"},
                                                     {"min-values", "0"},
                                                     {"max-values", "100"},
                                                     {"is-storable", "true"},
                                                     {"def-values", def}})),
                  "");
    }
    static std::vector<std::string> names(const std::vector<CAudioParamRegistry*>& registries) {
        std::vector<std::string> out;
        for (CAudioParamRegistry* r : registries) out.push_back(textOf(r->getFullName()));
        return out;
    }

    CRegistryTestTree tree;
    CAudioParamCollector& collector = tree.collector();
};

} // namespace

TEST_F(CAudioParamCollectorRegistries, OfferOrderIsLongestHierarchyFirstThenRegistrationOrder) {
    CAudioParamRegistry* main = registry("main", "plugin.modMain");
    CAudioParamRegistry* io = registry("io", "plugin.modMain.io-params");
    registry("same", "plugin.abcdefg");   // as long as "plugin.modMain", registered later
    EXPECT_EQ(names(collector.getRegistries()),
              (std::vector<std::string>{"plugin.io", "plugin.main", "plugin.same"}));

    EXPECT_EQ(collector.findRegistry(CString("plugin.io")), io);
    EXPECT_EQ(collector.findRegistry(CString("io")), nullptr);        // the full name, exactly
    EXPECT_EQ(collector.findRegistry(CString("plugin.mai")), nullptr);

    main->release();   // its releaseLinks unregisters it
    EXPECT_EQ(names(collector.getRegistries()), (std::vector<std::string>{"plugin.io", "plugin.same"}));
    EXPECT_EQ(collector.findRegistry(CString("plugin.main")), nullptr);
}

TEST_F(CAudioParamCollectorRegistries, ParametersAreOfferedAtBindingAndWhenCreatedAfterIt) {
    CAudioParamRegistry* main = registry("main", "plugin.modMain");
    CAudioParamRegistry* io = registry("io", "plugin.modMain.io-params");
    CAudioParam* groupNames = collector.acquireParam(CString("plugin.modMain.io-params.group-names"));
    CAudioParam* early = collector.acquireParam(CString("plugin.modMain.early"));
    EXPECT_EQ(main->findParam(CString("early")), nullptr);   // nothing is offered before binding

    collector.bindAllParams();
    EXPECT_TRUE(collector.isBound());
    // One parameter may belong to several registries.
    EXPECT_EQ(io->findParam(CString("group-names")), groupNames);
    EXPECT_EQ(main->findParam(CString("io-params.group-names")), groupNames);
    EXPECT_EQ(main->findParam(CString("early")), early);
    EXPECT_EQ(io->findParam(CString("early")), nullptr);

    CAudioParam* late = collector.acquireParam(CString("plugin.modMain.late"));
    EXPECT_EQ(main->findParam(CString("late")), late);
    EXPECT_EQ(io->findParam(CString("late")), nullptr);
}

TEST_F(CAudioParamCollectorRegistries, AnEnumeratedRegistryThatClaimsKeepsTheParameterToItself) {
    CAudioParamRegistry* main = registry("main", "plugin.modMain");
    CAudioParamRegistry* colors = registry("colors", "plugin.modMain.colors", true);
    CAudioParamRegistry* spectrum = registry("spectrum", "plugin.modMain.spectrum", true);
    collector.bindAllParams();

    CAudioParam* color = collector.acquireParam(CString("plugin.modMain.colors.palette"));
    EXPECT_EQ(colors->findParam(CString("palette")), color);
    EXPECT_EQ(main->findParam(CString("colors.palette")), nullptr);
    EXPECT_EQ(spectrum->findParam(CString("palette")), nullptr);

    // No enumerated registry claims it: every other registry is asked.
    CAudioParam* gain = collector.acquireParam(CString("plugin.modMain.gain"));
    EXPECT_EQ(main->findParam(CString("gain")), gain);
}

TEST_F(CAudioParamCollectorRegistries, BindingHappensOnceAndFinishesTheMasterRegistry) {
    definition("gain", "7");
    registry("master", "plugin.modMain", false, true);
    CAudioParam* gain = collector.acquireParam(CString("plugin.modMain.gain"));
    EXPECT_EQ(gain->getInfo(), nullptr);

    collector.bindAllParams();
    // The master's first program (empty: no factory bank) reset the parameter to its definition.
    ASSERT_NE(gain->getInfo(), nullptr);
    EXPECT_EQ(gain->getCurrent().getValue(0, 0, 0, -1.0), 7.0);

    gain->setValue(0, nullptr, nullptr, 50.0);
    collector.bindAllParams();
    EXPECT_EQ(gain->getCurrent().getValue(0, 0, 0, -1.0), 50.0);
}
