/*
 * Tests CParamInterfaceBase through editor clients opened in the interface test tree. A client
 * either calls its own API (listenParam, changeParam, createUndoData, resetParam,
 * setUndoHistoryPos) or sends a hand-built message with request(). The base answers by queueing
 * messages to the client, which the tests inspect with queuedNames, takeBytes and queuedCount
 * before tick() drains them into the recording listener's events. Changes made while an undo
 * record is open begin gestures that end when the record is submitted, removed or replaced, when
 * its client closes or when the audio tree is released, and base->gestures logs them. Changes made
 * inside CPoolRealtimeScope are held and folded until the editor's next fetch, and the last group
 * of tests drives the undo history that editors mirror.
 */
#include "Other/Interface/CParamInterfaceBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "support/InterfaceTestTree.h"
#include "support/LeBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tal {
namespace {

// Fixture with one editor client and one recording listener that its tests share.
class CParamInterfaceBaseTest : public CInterfaceTestTree {
protected:
    void SetUp() override {
        CInterfaceTestTree::SetUp();
        client = openEditor("editor");
        ASSERT_NE(client, nullptr);
        tick();  // the undo history that init asked for
    }
    // Sends the writer's message to the base as this client and returns whether the base accepted
    // it.
    bool request(CParamInterfaceMessageWriter& writer) { return sendAs(client, writer); }
    // Collects the current values, not the audio-side ones, of each element of one group, reading
    // index 0 of each element.
    static std::vector<double> values(const CAudioParam* param, int group) {
        std::vector<double> out;
        for (int e = 0; e < param->getCurrent().getElementCount(group); ++e)
            out.push_back(param->getCurrent().getValue(group, e, 0));
        return out;
    }
    // Takes the handle and then the undo id, as in the message, while changeParam takes the undo
    // id last.
    void change(std::int32_t handle, std::int32_t undoId, const CAudioParamChange& c) {
        client->changeParam(handle, c, undoId);
    }
    // A new parameter that the editor listens to, once its listening replies are in.
    CAudioParam* listened(const char* name, const char* defaults) {
        CAudioParam* param = addParam(name, defaults);
        client->listenParam(CString(name), &listener);
        tick();
        // Drops the info and initial group replies, so a test sees only the events its own changes
        // cause.
        listener.events.clear();
        return param;
    }
    // A change of consecutive elements of group 0 (or of `group`), on this thread.
    static void apply(CAudioParam* param, int first, const std::vector<double>& values, int group = 0) {
        param->applyChange(floatChange(group, first, values), nullptr, CAudioParamContext{});
    }

    // Set by SetUp: the editor that each test works through.
    CParamInterfaceClient* client = nullptr;
    CRecordingParamListener listener;
};

TEST_F(CParamInterfaceBaseTest, ListeningSendsTheInfoThenEveryGroupInOrder) {
    addParam("plugin.eq.gain", "1;2,3;4");
    // Listening queues the info and one "update-param" per group at once, before any tick.
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    EXPECT_EQ(queuedNames(0), (std::vector<std::string>{"update-param-info", "update-param", "update-param",
                                                         "update-param"}));
    tick();
    // The first handle this client hands out is 1.
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"info 1 plugin.eq.gain", "g9999 n1 1", "g0 n1 1",
                                                          "g1 n2 2 3", "g2 n1 4"}));
}

TEST_F(CParamInterfaceBaseTest, ListeningToAParameterWithoutInfoSendsOneEmptyInfo) {
    client->listenParam(CString("plugin.unknown"), &listener);
    // The whole reply is the name, handle 1 and two zero fields, and nothing else is queued after
    // it.
    EXPECT_EQ(takeBytes(0), LeBytes().str("update-param-info").i32(1).i32(0).i32(0).bytes());
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
}

TEST_F(CParamInterfaceBaseTest, UpdateParamCarriesTheHandleAndTheChangeRecord) {
    CAudioParam* param = addParam("plugin.eq.gain", "0.5");
    client->listenParam(CString("plugin.eq.gain"), &listener);
    tick();
    param->setValue(0, nullptr, nullptr, 0.25);  // a change from elsewhere, such as the host
    const std::vector<std::uint8_t> expected = LeBytes()
        .str("update-param").i32(1)
        .i32(0).i32(0).i32(1).i32(1)        // group, first element, count, truncate
        .i32(1).i32(0).i32(0).i32(0)        // element size, float, single-group, single-element
        .f64(0.25).bytes();
    EXPECT_EQ(takeBytes(0), expected);
}

TEST_F(CParamInterfaceBaseTest, ListeningTwiceWithOneHandleAttachesOnceAndRepliesOnce) {
    addParam("plugin.eq.gain", "0.5");
    for (int i = 0; i < 2; ++i) {
        CParamInterfaceMessageWriter writer("listen-param");
        writer.string(CString("plugin.eq.gain"));
        // Both requests use handle 7, so the second finds the listener already attached.
        writer.i32(7);
        EXPECT_TRUE(request(writer));
    }
    // One listener and one set of replies: a repeated listen request with the same handle adds
    // nothing.
    EXPECT_EQ(base->paramListenerCount(), 1);
    EXPECT_EQ(queuedNames(0), (std::vector<std::string>{"update-param-info", "update-param"}));
}

TEST_F(CParamInterfaceBaseTest, EveryListeningClientHearsAChangeIncludingTheSender) {
    CAudioParam* param = addParam("plugin.eq.gain", "0.5");
    CParamInterfaceClient* other = openEditor("other");
    CRecordingParamListener otherListener;
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    // The second editor's first handle is 65537, apart from this client's handle 1.
    EXPECT_EQ(other->listenParam(CString("plugin.eq.gain"), &otherListener), 65537);
    tick();
    listener.events.clear();
    otherListener.events.clear();
    const std::vector<double> v{0.75};
    // Undo id -1 opens no record; the change reaches the current values before any tick.
    change(handle, -1, floatChange(0, 0, v));
    EXPECT_EQ(values(param, 0), v);
    tick();
    EXPECT_EQ(listener.events, std::vector<std::string>{"g0 n1 0.75"});
    EXPECT_EQ(otherListener.events, std::vector<std::string>{"g0 n1 0.75"});
    CAudioParamChangeList toAudio;  // the audio thread's next block takes the change
    collector->takePending(toAudio);
    // Only after takePending and applyPendingChanges does the audio-side copy hold 0.75.
    CAudioParamCollector::applyPendingChanges(toAudio);
    EXPECT_EQ(param->getAudioSide().getValue(0, 0, 0), 0.75);
}

TEST_F(CParamInterfaceBaseTest, AChangeOfAnotherFormatIsDroppedWithoutReply) {
    CAudioParam* param = addParam("plugin.eq.gain", "0.5");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    tick();
    const std::vector<double> v{1, 2};
    change(handle, -1, floatChange(0, 0, v, 2));  // element size 2 against 1
    CAudioParamChange text = floatChange(0, 0, {});
    text.dataType = CAudioParamStorage::kTypeString;
    change(handle, -1, text);
    change(handle + 1, -1, floatChange(0, 0, {3}));  // a handle without listener
    EXPECT_EQ(values(param, 0), std::vector<double>{0.5});
    // None of the three changes touched the value or queued a reply to the sender.
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
}

TEST_F(CParamInterfaceBaseTest, ATruncatedChangeChangesNothing) {
    CAudioParam* param = addParam("plugin.eq.gain", "0.5");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    tick();
    for (int cut : {4, 8, 20, 40}) {   // inside the ids, the header and the values
        SCOPED_TRACE(cut);
        CParamInterfaceMessageWriter writer("change-param");
        writer.i32(handle);
        writer.i32(-1);
        const std::vector<double> v{0.9, 0.8};
        writer.check(CAudioParamStorage::writeChange(floatChange(0, 0, v), writer.stream()));
        CByteBuffer message;
        writer.moveTo(message);
        // The message starts with its name as a 4-byte length plus the 12 bytes of "change-param",
        // so each cut keeps the whole name and counts bytes from the handle on.
        const std::int32_t nameBytes = 4 + 12;
        message.resize(nameBytes + cut);
        // sendToBase reports the failed read, and after every cut the value is still 0.5.
        EXPECT_FALSE(client->clientConnector()->sendToBase(message));
    }
    EXPECT_EQ(values(param, 0), std::vector<double>{0.5});
}

TEST_F(CParamInterfaceBaseTest, TheFirstChangeOfAnElementInARecordBeginsItsGesture) {
    addParam("plugin.eq.freq", "1,1,1,1,1;1,1,1,1,1");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.freq"), &listener);
    // createUndoData takes a name, a mergeable flag and a key, and returns the new record's id.
    const std::int32_t undo = client->createUndoData(CString("Drag"), true, 3);
    change(handle, undo, floatChange(1, 2, {5, 6, 7}));
    // Element 3 already has an open gesture from the first change, so elements 2, 3 and 4 of group
    // 1 begin one gesture each and no more.
    change(handle, undo, floatChange(1, 3, {8}));
    EXPECT_EQ(base->gestures, (std::vector<std::string>{"+plugin.eq.freq 1 2", "+plugin.eq.freq 1 3",
                                                         "+plugin.eq.freq 1 4"}));
    base->gestures.clear();
    // Submitting ends each gesture the record began and closes the record.
    client->submitUndoData(undo, CString());
    EXPECT_EQ(base->gestures, (std::vector<std::string>{"-plugin.eq.freq 1 2", "-plugin.eq.freq 1 3",
                                                         "-plugin.eq.freq 1 4"}));
    EXPECT_EQ(base->openUndoCount(), 0);
}

TEST_F(CParamInterfaceBaseTest, GesturesEndInParameterNameAndKeyOrderWhenARecordIsRemoved) {
    addParam("plugin.b", "0,0,0");
    addParam("plugin.a", "0;0");
    const std::int32_t b = client->listenParam(CString("plugin.b"), &listener);
    const std::int32_t a = client->listenParam(CString("plugin.a"), &listener);
    const std::int32_t undo = client->createUndoData(CString("Edit"), false, 0);
    change(b, undo, floatChange(0, 2, {1}));
    change(a, undo, floatChange(1, 0, {1}));
    change(b, undo, floatChange(0, 1, {1}));
    base->gestures.clear();
    // Removing the record ends its gestures sorted by parameter name first, so plugin.a comes
    // before plugin.b although it was changed second.
    client->removeUndoData(undo);
    // Key order: (element << 8) | group, so element 1 before element 2.
    EXPECT_EQ(base->gestures, (std::vector<std::string>{"-plugin.a 1 0", "-plugin.b 0 1", "-plugin.b 0 2"}));
}

TEST_F(CParamInterfaceBaseTest, ChangesOutsideAnOpenRecordOrBeyondTheKeyRangeBeginNoGesture) {
    CAudioParam* param = addParam("plugin.eq.gain", "0");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    change(handle, 12345, floatChange(0, 0, {0.5}));   // no record open under that id
    const std::int32_t undo = client->createUndoData(CString("Edit"), false, 0);
    change(handle, undo, floatChange(300, 0, {0.25}));  // group 300 has no gesture key of its own
    EXPECT_TRUE(base->gestures.empty());
    // Both changes still take effect; only the gesture is skipped.
    EXPECT_EQ(values(param, 0), std::vector<double>{0.5});
    EXPECT_EQ(values(param, 300), std::vector<double>{0.25});
}

TEST_F(CParamInterfaceBaseTest, ReopeningAnOpenRecordEndsTheGesturesOfTheOldOne) {
    addParam("plugin.eq.gain", "0");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    const std::int32_t undo = client->createUndoData(CString("First"), false, 0);
    change(handle, undo, floatChange(0, 0, {0.5}));
    // A raw create-undo-data request that reuses the id of the record that is still open.
    CParamInterfaceMessageWriter writer("create-undo-data");
    writer.i32(undo);
    writer.string(CString("Second"));
    writer.i32(0);
    writer.i32(0);
    EXPECT_TRUE(request(writer));
    // The old record's gesture ends as the new record replaces it, so exactly one record stays
    // open.
    EXPECT_EQ(base->gestures, (std::vector<std::string>{"+plugin.eq.gain 0 0", "-plugin.eq.gain 0 0"}));
    EXPECT_EQ(base->openUndoCount(), 1);
    change(handle, undo, floatChange(0, 0, {0.75}));  // the new record begins its own gesture
    EXPECT_EQ(base->gestures.back(), "+plugin.eq.gain 0 0");
}

TEST_F(CParamInterfaceBaseTest, AClientThatGoesAwayLeavesNoOpenGestureBehind) {
    addParam("plugin.eq.gain", "0");
    CParamInterfaceClient* other = openEditor("other");
    CRecordingParamListener otherListener;
    const std::int32_t mine = client->listenParam(CString("plugin.eq.gain"), &listener);
    const std::int32_t theirs = other->listenParam(CString("plugin.eq.gain"), &otherListener);
    const std::int32_t myUndo = client->createUndoData(CString("Mine"), false, 0);
    const std::int32_t theirUndo = other->createUndoData(CString("Theirs"), false, 0);
    change(mine, myUndo, floatChange(0, 0, {0.5}));
    // Each client opens its own record; the other one changes group 1, so its gesture can be told
    // apart.
    other->changeParam(theirs, floatChange(1, 0, {0.5}), theirUndo);
    base->gestures.clear();
    // Closing the other editor ends only its gesture and drops its listener and record, leaving
    // this client's record open.
    closeEditor(other);
    EXPECT_EQ(base->gestures, std::vector<std::string>{"-plugin.eq.gain 1 0"});
    EXPECT_EQ(base->openUndoCount(), 1);
    EXPECT_EQ(base->paramListenerCount(), 1);
}

TEST_F(CParamInterfaceBaseTest, ReleasingTheAudioTreeEndsTheGesturesOfOpenRecords) {
    addParam("plugin.eq.gain", "0");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    // A record under the id of a client that never registered, so closing the editor leaves it open.
    const std::int32_t undo = (7 << 16) + 1;
    CParamInterfaceMessageWriter writer("create-undo-data");
    writer.i32(undo);
    writer.string(CString("Stray"));
    writer.i32(0);
    writer.i32(0);
    ASSERT_TRUE(request(writer));
    change(handle, undo, floatChange(0, 0, {0.5}));
    std::vector<std::string> journal;
    base->journal = &journal;
    closeEditor(client);
    // Closing the editor ends nothing, since the stray record does not belong to that client.
    EXPECT_TRUE(journal.empty());
    // Releasing the tree ends the gesture that the stray record still holds.
    audioRoot->release();
    audioRoot = nullptr;
    EXPECT_EQ(journal, std::vector<std::string>{"-plugin.eq.gain 0 0"});
}

// One reset request: group -1 stands for every group, and element -1 for a whole group.
struct ResetCase {
    const char* what;
    std::int32_t group, element;
    bool firstElement;
    std::vector<std::vector<double>> expected;  // the values of groups 0, 1 and 2 afterwards
};

TEST_F(CParamInterfaceBaseTest, ResetsReturnGroupsOrElementsToTheirDefaults) {
    const std::vector<ResetCase> cases = {
        {"every group", -1, -1, false, {{1}, {2, 3}, {4}}},
        {"one whole group", 1, -1, false, {{10}, {2, 3}, {40}}},
        {"one element", 1, 1, false, {{10}, {20, 3}, {40}}},
        {"one element from the first default", 1, 1, true, {{10}, {20, 1}, {40}}},
        {"a group beyond the parameter's", 3, -1, false, {{10}, {20, 30}, {40}}},
        {"an element beyond the reset limit", 1, CParamInterfaceBase::kMaxResetElement + 1, false,
         {{10}, {20, 30}, {40}}},
    };
    // Defaults: 1 in group 0, 2 and 3 in group 1, and 4 in group 2.
    CAudioParam* param = addParam("plugin.eq.gain", "1;2,3;4");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same changed values, 10; 20, 30; 40, so the reset shows
        // against them.
        change(handle, -1, floatChange(0, 0, {10}));
        change(handle, -1, floatChange(1, 0, {20, 30}));
        change(handle, -1, floatChange(2, 0, {40}));
        // With firstElement set, element 1 of group 1 takes 1, the parameter's first default, not
        // its own default of 3.
        client->resetParam(handle, c.group, c.element, -1, c.firstElement);
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(values(param, g), c.expected[std::size_t(g)]) << "group " << g;
    }
    EXPECT_TRUE(base->gestures.empty());  // a reset begins no gesture
}

TEST_F(CParamInterfaceBaseTest, AResetIsReportedToListenersAndRecordedInAnOpenRecord) {
    CAudioParam* param = addParam("plugin.eq.gain", "1;2,3");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    change(handle, -1, floatChange(1, 0, {20, 30}));
    tick();
    listener.events.clear();
    const std::int32_t undo = client->createUndoData(CString("Reset"), false, 0);
    // Resetting group 1 while a record is open makes the reset an undoable step.
    client->resetParam(handle, 1, -1, undo, false);
    client->submitUndoData(undo, CString());
    EXPECT_EQ(values(param, 1), (std::vector<double>{2, 3}));
    tick();
    EXPECT_EQ(listener.events, std::vector<std::string>{"g1 n2 2 3"});
    // The history holds its start entry and the reset step.
    EXPECT_EQ(client->undoHistoryNames().count(), 2);
    // Going back to position 0 undoes the reset and brings back 20 and 30.
    client->setUndoHistoryPos(0);
    EXPECT_EQ(values(param, 1), (std::vector<double>{20, 30}));
}

TEST_F(CParamInterfaceBaseTest, AResetOfAParameterWithoutInfoOrOfAnUnknownHandleDoesNothing) {
    const std::int32_t handle = client->listenParam(CString("plugin.unknown"), &listener);
    tick();
    client->resetParam(handle, -1, -1, -1, false);
    // A handle 100 past the one given is unknown; neither it nor the handle without info queues
    // anything or creates groups.
    client->resetParam(handle + 100, -1, -1, -1, false);
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    EXPECT_EQ(collector->acquireParam(CString("plugin.unknown"))->getCurrent().getGroupCount(), 0);
}

TEST_F(CParamInterfaceBaseTest, UnlistenedHandlesReportNothingAndUnknownOnesAreIgnored) {
    CAudioParam* param = addParam("plugin.eq.gain", "0");
    const std::int32_t handle = client->listenParam(CString("plugin.eq.gain"), &listener);
    tick();
    CParamInterfaceMessageWriter unknown("unlisten-param");
    unknown.i32(999);
    // An unknown handle is accepted without effect, and the one real listener stays.
    EXPECT_TRUE(request(unknown));
    EXPECT_EQ(base->paramListenerCount(), 1);
    client->unlistenParam(handle);
    EXPECT_EQ(base->paramListenerCount(), 0);
    // After unlistening, a change from outside queues nothing to this client.
    param->setValue(0, nullptr, nullptr, 0.5);
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
}

// The audio thread's changes (a real-time section) build no message: each waits in its listener,
// folded to the latest value of every element, and the editor's next fetch sends one
// "update-param" per run of changed elements.
TEST_F(CParamInterfaceBaseTest, AudioThreadChangesWaitFoldedToTheLatestValuePerElement) {
    CAudioParam* param = listened("plugin.eq.freq", "10,20,30,40");
    {
        CPoolRealtimeScope realtime;
        // Each round sets element 1 to i and element 2 to -i, 2000 changes in all, and none of
        // them may queue a message.
        for (int i = 1; i <= 1000; ++i) {
            apply(param, 1, {double(i)});
            apply(param, 2, {double(-i)});
        }
    }
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    tick();
    // The adjacent elements 1 and 2 fold into one run that holds only their last values.
    EXPECT_EQ(listener.events, std::vector<std::string>{"g0 n2 1000 -1000"});
    {
        CPoolRealtimeScope realtime;
        apply(param, 0, {5});
        apply(param, 3, {7});
    }
    listener.events.clear();
    tick();
    // Elements 0 and 3 are not adjacent, so they go as two runs.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"g0 n1 5", "g0 n1 7"}));
    tick();   // nothing waits any more
    EXPECT_EQ(listener.events.size(), 2u);
}

// Values the audio thread sets through its slots (the host's automation) take no lock and build no
// message there: the editor's next fetch applies them to the parameter, folded to the last value,
// and sends them as the parameter's change.
TEST_F(CParamInterfaceBaseTest, ValuesTheAudioThreadSetReachTheEditorAtItsNextFetch) {
    CAudioParam* param = listened("plugin.eq.freq", "10,20,30,40");
    // A slot on element 2 of group 0, as the result below shows.
    CAudioParamRealtimeSlot* slot = collector->addRealtimeSlot(param, 0, 2, false, nullptr);
    {
        CPoolRealtimeScope realtime;
        for (int i = 1; i <= 1000; ++i)
            collector->setRealtime(*slot, double(i));
    }
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    // The held slot values have not reached the parameter yet.
    EXPECT_EQ(values(param, 0), (std::vector<double>{10, 20, 30, 40}));
    tick();
    EXPECT_EQ(listener.events, std::vector<std::string>{"g0 n1 1000"});
    // The fetch applies only the last of the 1000 values, to element 2.
    EXPECT_EQ(values(param, 0), (std::vector<double>{10, 20, 1000, 40}));
}

// A change on another thread while audio-thread changes wait goes behind them: the editor ends on
// the parameter's final value, and with nothing waiting a change is sent at once again.
TEST_F(CParamInterfaceBaseTest, OtherThreadsChangesFollowTheHeldOnesInOrder) {
    CAudioParam* param = listened("plugin.eq.gain", "0,0");
    {
        CPoolRealtimeScope realtime;
        // A held change of element 0 made on the audio thread.
        apply(param, 0, {5});
    }
    apply(param, 0, {7});
    apply(param, 1, {8});
    // These ordinary changes queue nothing while an element is held; they go behind it.
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    tick();
    // One run carries 7 for element 0, the later value overriding the held 5, and 8 for element 1.
    EXPECT_EQ(listener.events, std::vector<std::string>{"g0 n2 7 8"});
    apply(param, 0, {9});
    // With nothing held any more, the next change is queued at once.
    EXPECT_EQ(baseConnector->queuedCount(0), 1);
    tick();
    EXPECT_EQ(listener.events.back(), "g0 n1 9");
}

// Audio-thread changes that cannot wait element by element (another group while elements of one
// wait, an element beyond the held range, a change that ends its group) send the whole current
// group instead.
TEST_F(CParamInterfaceBaseTest, AudioThreadChangesThatDoNotFitSendTheirWholeGroup) {
    std::string many;
    for (int e = 0; e < 70; ++e)
        many += (e ? "," : "") + std::to_string(e);
    // Group 2 holds 70 elements, 0 to 69.
    CAudioParam* param = listened("plugin.eq.bw", ("1;2,3;" + many).c_str());
    {
        CPoolRealtimeScope realtime;
        apply(param, 0, {4});
        // A change of group 1 while an element of group 0 is held.
        apply(param, 1, {5}, 1);   // another group
        const std::vector<double> six{6};
        CAudioParamChange cut = floatChange(1, 0, six);
        cut.truncate = true;   // group 1 now ends after element 0
        param->applyChange(cut, nullptr, CAudioParamContext{});
        apply(param, 69, {-1}, 2);   // beyond the held range
    }
    tick();
    std::string group2 = "g2 n70";
    for (int e = 0; e < 69; ++e)
        group2 += " " + std::to_string(e);
    group2 += " -1";
    // Group 0 keeps its one-element report, while groups 1 and 2 arrive whole: group 1 cut to one
    // element and group 2 with all 70 values.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"g0 n1 4", "g1 n1 6", group2}));
}

} // namespace
} // namespace tal

namespace tal {
namespace {

// The host's thread changes one parameter while the editor's thread sends changes of another and
// drains its replies: no report is lost or reordered, and neither side waits for the other's locks.
TEST_F(CParamInterfaceBaseTest, ConcurrentHostChangesAndEditorRequests) {
    constexpr int kHostChanges = 5000;
    CAudioParam* automated = addParam("plugin.eq.gain", "0");
    CAudioParam* edited = addParam("plugin.eq.freq", "0");
    CRecordingParamListener editedListener;
    client->listenParam(CString("plugin.eq.gain"), &listener);
    const std::int32_t editHandle = client->listenParam(CString("plugin.eq.freq"), &editedListener);
    tick();
    listener.events.clear();
    std::atomic<bool> done{false};
    // The host thread changes plugin.eq.gain 5000 times with setValue while this thread keeps
    // making undoable edits of plugin.eq.freq.
    std::thread host([&] {
        for (int i = 1; i <= kHostChanges; ++i)
            automated->setValue(0, nullptr, nullptr, double(i));
        done.store(true);
    });
    int edits = 0;
    while (!done.load()) {
        ++edits;
        const std::int32_t undo = client->createUndoData(CString("Edit"), true, 1);
        client->changeParam(editHandle, floatChange(0, 0, {double(edits)}), undo);
        client->submitUndoData(undo, CString());
        // Each pass drains replies, so host reports are fetched while the host is still writing.
        tick();
    }
    host.join();
    tick();
    // Each host change arrives as its own report, in the order it was made.
    ASSERT_EQ(int(listener.events.size()), kHostChanges);
    for (int i = 0; i < kHostChanges; ++i)
        ASSERT_EQ(listener.events[std::size_t(i)], "g0 n1 " + std::to_string(i + 1));
    EXPECT_EQ(edited->getCurrent().getValue(0, 0, 0), double(edits));
    EXPECT_EQ(editedListener.events.back(), "g0 n1 " + std::to_string(edits));
}

// The audio thread automates two elements as fast as it can while the editor's thread fetches its
// replies: each fetch brings at most one message (the run of both elements), values only grow, and
// the editor ends on the final values.
TEST_F(CParamInterfaceBaseTest, ConcurrentAudioThreadChangesReachTheEditorFolded) {
    constexpr int kChanges = 20000;
    CAudioParam* param = listened("plugin.eq.freq", "0,0");
    std::atomic<bool> done{false};
    std::thread audio([&] {
        CPoolRealtimeScope realtime;
        // Each change sets both elements to i in one run.
        for (int i = 1; i <= kChanges; ++i)
            apply(param, 0, {double(i), double(i)});
        done.store(true);
    });
    int ticks = 0;
    while (!done.load()) {
        tick();
        ++ticks;
    }
    audio.join();
    tick();
    ++ticks;
    ASSERT_FALSE(listener.events.empty());
    // Each fetch brings at most one message, so the events cannot outnumber the ticks.
    EXPECT_LE(int(listener.events.size()), ticks);
    double last = 0.0;
    for (const std::string& event : listener.events) {
        double a = 0.0, b = 0.0;
        ASSERT_EQ(std::sscanf(event.c_str(), "g0 n2 %lf %lf", &a, &b), 2) << event;
        // Values must not fall and both elements must match, which shows that no fetch split a
        // run.
        EXPECT_GE(a, last);
        EXPECT_EQ(a, b);
        last = a;
    }
    EXPECT_EQ(listener.events.back(), "g0 n2 " + std::to_string(kChanges) + " " + std::to_string(kChanges));
}

} // namespace
} // namespace tal

namespace tal {
namespace {

// The undo protocol on a parameter "plugin.gain" (default 0) that one editor listens to.
class CParamInterfaceBaseUndo : public CParamInterfaceBaseTest {
protected:
    // Adds plugin.gain with default 0 and listens to it, so every undo test starts with that one
    // listened parameter and its replies drained.
    void SetUp() override {
        CParamInterfaceBaseTest::SetUp();
        gain = addParam("plugin.gain", "0");
        handle = client->listenParam(CString("plugin.gain"), &listener);
        tick();
    }
    // One step: a record named name that sets the gain to value.
    void step(const char* name, double value, bool mergeable = false, std::int32_t key = 0,
              const char* submitName = "") {
        const std::int32_t undo = client->createUndoData(CString(name), mergeable, key);
        change(handle, undo, floatChange(0, 0, {value}));
        client->submitUndoData(undo, CString(submitName));
    }
    // The client's copy of the history after the next tick, as "position: name,name,...".
    std::string history() {
        // Ticks first, so the client's copy of the history has caught up with the base.
        tick();
        std::string out = std::to_string(client->undoHistoryPosition()) + ":";
        for (int i = 0; i < client->undoHistoryNames().count(); ++i)
            out += (i ? "," : " ") + text(client->undoHistoryNames()[i]);
        return out;
    }
    // The current value of the gain's only element.
    double value() const { return gain->getCurrent().getValue(0, 0, 0); }

    CAudioParam* gain = nullptr;
    std::int32_t handle = 0;
};

TEST_F(CParamInterfaceBaseUndo, StepsEnterTheHistoryAndMovingThePositionUndoesThem) {
    CParamInterfaceClient* other = openEditor("other");
    step("S1", 1);
    step("S2", 2);
    step("S3", 3);
    // Position 3 after three steps; entry 0 is the history start.
    EXPECT_EQ(history(), "3: Undo history start,S1,S2,S3");
    client->setUndoHistoryPos(1);
    // Moving the position undoes on the base side at once, before any tick.
    EXPECT_EQ(value(), 1);
    EXPECT_EQ(history(), "1: Undo history start,S1,S2,S3");
    EXPECT_EQ(other->undoHistoryPosition(), 1);  // every editor hears of it
    EXPECT_EQ(listener.events.back(), "g0 n1 1");
    client->setUndoHistoryPos(3);
    EXPECT_EQ(value(), 3);
    client->setUndoHistoryPos(0);
    EXPECT_EQ(value(), 0);
    step("S4", 4);  // a new step cuts the redo tail
    EXPECT_EQ(history(), "1: Undo history start,S4");
}

// Steps of two parameters, each drag a few changes in its own record (a gain drag, then a bandwidth
// drag): going back to the start in one move restores both, as stepping back one at a time does, and
// the editor hears the restored value of each.
TEST_F(CParamInterfaceBaseUndo, GoingBackSeveralStepsAtOnceRestoresEveryParameter) {
    CAudioParam* bw = addParam("plugin.bw", "1");
    CRecordingParamListener bwListener;
    const std::int32_t bwHandle = client->listenParam(CString("plugin.bw"), &bwListener);
    tick();
    const auto drag = [&](std::int32_t h, std::initializer_list<double> values) {
        // Each drag opens one non-mergeable record with key -1 and changes element 0 several times
        // inside it.
        const std::int32_t undo = client->createUndoData(CString("Drag"), false, -1);
        for (double v : values)
            change(h, undo, floatChange(0, 0, {v}));
        client->submitUndoData(undo, CString());
    };
    struct Row { const char* how; std::vector<std::int32_t> targets; };
    // The second row runs on top of the first row's history; base is worked out again from the
    // current position.
    for (const Row& r : {Row{"at once", {0}}, Row{"one by one", {1, 0}}}) {
        SCOPED_TRACE(r.how);
        drag(handle, {2, 4, 6});
        drag(bwHandle, {1.5, 2.5});
        ASSERT_EQ(value(), 6);
        ASSERT_EQ(bw->getCurrent().getValue(0, 0, 0), 2.5);
        tick();
        // The position before this row's two drags.
        const std::int32_t base = client->undoHistoryPosition() - 2;
        for (std::int32_t t : r.targets) {
            client->setUndoHistoryPos(base + t);
            tick();
        }
        EXPECT_EQ(value(), 0);
        EXPECT_EQ(bw->getCurrent().getValue(0, 0, 0), 1);
        EXPECT_EQ(listener.events.back(), "g0 n1 0");
        EXPECT_EQ(bwListener.events.back(), "g0 n1 1");
    }
}

TEST_F(CParamInterfaceBaseUndo, OutOfRangeOrCurrentPositionsChangeNothingAndSendNothing) {
    step("S1", 1);
    tick();
    // With one step the positions are 0 and 1: -1 and 2 are out of range, and 1 is the current
    // one.
    for (int target : {-1, 2, 1}) {
        SCOPED_TRACE(target);
        client->setUndoHistoryPos(target);
        EXPECT_EQ(baseConnector->queuedCount(0), 0);
        EXPECT_EQ(value(), 1);
    }
}

TEST_F(CParamInterfaceBaseUndo, TheOldestStepGoesAtTheLimit) {
    for (int i = 1; i <= 33; ++i)
        step(("S" + std::to_string(i)).c_str(), i);
    const std::string h = history();
    // 33 steps give position 32 and 33 names: the start entry plus S2 to S33, since S1 has gone.
    EXPECT_EQ(h.substr(0, h.find(',')), "32: Undo history start");
    EXPECT_EQ(client->undoHistoryNames().count(), 33);
    EXPECT_EQ(text(client->undoHistoryNames()[1]), "S2");
}

TEST_F(CParamInterfaceBaseUndo, MergeableStepsOfOneKeyFoldIntoTheFirst) {
    step("Drag", 1, true, 5);
    step("Drag more", 2, true, 5);
    // The second step shares mergeable key 5 and folds into the first, leaving one entry with the
    // first step's name.
    EXPECT_EQ(history(), "1: Undo history start,Drag");
    client->setUndoHistoryPos(0);
    EXPECT_EQ(value(), 0);
    client->setUndoHistoryPos(1);
    // Redo yields 2, the folded step's final value.
    EXPECT_EQ(value(), 2);
    // A step that also touches another parameter does not fold.
    CAudioParam* other = addParam("plugin.freq", "0");
    const std::int32_t otherHandle = client->listenParam(CString("plugin.freq"), &listener);
    const std::int32_t undo = client->createUndoData(CString("Both"), true, 5);
    change(handle, undo, floatChange(0, 0, {3}));
    change(otherHandle, undo, floatChange(0, 0, {3}));
    client->submitUndoData(undo, CString());
    EXPECT_EQ(history(), "2: Undo history start,Drag,Both");
    EXPECT_EQ(other->getCurrent().getValue(0, 0, 0), 3);
}

TEST_F(CParamInterfaceBaseUndo, TheSubmitNameReplacesTheCreationNameUnlessEmpty) {
    step("Created", 1, false, 0, "");
    step("Created", 2, false, 0, "Submitted");
    // The first step keeps "Created" because its submit name is empty; the second takes
    // "Submitted".
    EXPECT_EQ(history(), "2: Undo history start,Created,Submitted");
}

TEST_F(CParamInterfaceBaseUndo, ARecordWithoutUndoDataMakesNoStepButEndsItsGestures) {
    addParam("plugin.meter", "0", 1, false);  // neither storable nor persistent
    const std::int32_t meter = client->listenParam(CString("plugin.meter"), &listener);
    tick();
    const std::int32_t undo = client->createUndoData(CString("Nothing"), false, 0);
    change(meter, undo, floatChange(0, 0, {1}));
    base->gestures.clear();
    client->submitUndoData(undo, CString());
    // The meter keeps no undo data, so submitting makes no history step but still ends the meter's
    // gesture.
    EXPECT_EQ(base->gestures, std::vector<std::string>{"-plugin.meter 0 0"});
    EXPECT_EQ(baseConnector->queuedCount(0), 1);  // the meter's own "update-param" only
    EXPECT_EQ(history(), "0: Undo history start");
}

} // namespace
} // namespace tal
