/*
 * Exercises CAudioInterfaceClient editors opened in the interface test tree. Hand-built messages
 * are queued to a client through the base connector, and tick() delivers them, so the client's
 * state and events can be checked afterwards. The tests cover the defaults before any reply,
 * sequence-checked sample-rate updates, channel-count messages that must read whole, visualisation
 * handles and messages forwarded to a processor, and group names taken from a string parameter.
 */
#include "Other/Interface/CAudioInterfaceClient.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CError.h"
#include "Other/Interface/CAudioInterfaceVizProcessor.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "support/CLogCapture.h"
#include "support/InterfaceTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

// Fixture that adds helpers to queue replies straight to a client and to define a group-names
// parameter.
class CAudioInterfaceClientTest : public CInterfaceTestTree {
protected:
    // Opens an editor of kind "audio:interface-client" and expects the tree to have built this
    // client class for it.
    CAudioInterfaceClient* open(const char* name, const char* groupNames = "") {
        auto* client = dynamic_cast<CAudioInterfaceClient*>(openEditor(name, "audio:interface-client", groupNames));
        EXPECT_NE(client, nullptr);
        return client;
    }
    // Queues a hand-built reply for a client.
    void reply(CParamInterfaceClient* client, CParamInterfaceMessageWriter& writer) {
        CByteBuffer message;
        writer.moveTo(message);
        // The message is queued under the client's id; the tests see its effect only after the
        // next tick().
        baseConnector->sendToClient(client->clientId(), message);
    }
    // Message layout: a 32-bit sequence number, then the rate as a 64-bit float.
    void sampleRate(CParamInterfaceClient* client, std::int32_t sequence, double rate) {
        CParamInterfaceMessageWriter writer("update-sample-rate");
        writer.i32(sequence);
        writer.f64(rate);
        reply(client, writer);
    }
    // A watcher of one event of the client; returns its call count holder.
    CEventTestObject* watch(CParamInterfaceClient* client, const char* event) {
        // The listener object is named after the event, so each watcher added to ui gets its own
        // name.
        CEventTestObject* watcher = addListener(ui, (std::string("watch-") + event).c_str());
        watcher->listenObject(client->getFullName(), CString(event), CString("on"));
        return watcher;
    }
    // A string parameter of group names with the text converter, one group.
    CAudioParam* addGroupNames(const char* name, const char* defaults) {
        // The info goes into infos after setInfo receives its raw pointer, so it stays alive as
        // long as the fixture.
        auto info = std::make_unique<CAudioParamInfo>();
        info->setLayout(1, CAudioParamStorage::kTypeString, true, false);
        info->setFlags(false, true, true);
        info->setNames(CString(name), CString(name), CString::emptyString);
        info->converterNames().add("shared::audio.paramcvt.text");
        // Each parse step must succeed: takeMessage of its result has to be empty.
        EXPECT_EQ(takeMessage(info->parseConverterNames()), "");
        EXPECT_EQ(takeMessage(info->parseMinMaxValues(CString("0"), CString("0"))), "");
        // The defaults string is parsed against the info, so "Low,Mid,High" becomes three elements
        // of the single group.
        EXPECT_EQ(takeMessage(info->defaultValues().parseDefValues(CString(defaults), *info)), "");
        CAudioParam* param = collector->acquireParam(CString(name));
        param->setInfo(info.get(), nullptr, {});
        infos.push_back(std::move(info));
        return param;
    }
};

// Records each processor callback as a string, so a test can compare the order in which messages
// reached it.
struct CClientRecordingVizProcessor : CAudioInterfaceVizProcessor {
    void onStartViz() override { events.push_back("start"); }
    void onStopViz() override { events.push_back("stop"); }
    void onClearClient() override { events.push_back("clear"); }
    // Reads only the leading double of the payload and logs it truncated to an int, as "data 9".
    CError* onVizData(CInputStream& reader) override {
        double time = 0;
        CError* error = reader.readDouble(time);
        events.push_back("data " + std::to_string(int(time)));
        return error;
    }
    CError* onExportSlotNames(CInputStream&) override {
        events.push_back("names");
        return nullptr;
    }
    std::vector<std::string> events;
};

// Before the first tick() no reply has been drained, so the client reports its defaults: two
// internal channels, two groups, two inputs and outputs, no sidechain and 44100 Hz.
TEST_F(CAudioInterfaceClientTest, EditorDefaultsStandUntilTheFirstDrain) {
    CAudioInterfaceClient* client = open("editor");
    EXPECT_EQ(client->internalChannelCount(), 2);
    EXPECT_EQ(client->groupCount(), 2);
    EXPECT_EQ(client->inputChannelCount(), 2);
    EXPECT_EQ(client->outputChannelCount(), 2);
    EXPECT_EQ(client->sidechainChannelCount(), 0);
    EXPECT_EQ(client->sampleRate(), 44100.0);
}

// A rate is taken when its sequence is not older than the last one taken: 5 is taken, 4 is
// ignored, 5 again is taken, and the watcher fires once per rate taken.
TEST_F(CAudioInterfaceClientTest, AnOlderSampleRateIsIgnoredAndARepeatedOneAccepted) {
    CAudioInterfaceClient* client = open("editor");
    tick();
    CEventTestObject* watcher = watch(client, "update-sample-rate");
    const int before = watcher->calls;
    sampleRate(client, 5, 48000);
    sampleRate(client, 4, 96000);
    tick();
    EXPECT_EQ(client->sampleRate(), 48000.0);
    EXPECT_EQ(watcher->calls - before, 1);
    sampleRate(client, 5, 88200);
    tick();
    EXPECT_EQ(client->sampleRate(), 88200.0);
    EXPECT_EQ(watcher->calls - before, 2);
}

TEST_F(CAudioInterfaceClientTest, ChannelCountsChangeOnlyWhenTheWholeMessageReads) {
    CAudioInterfaceClient* client = open("editor");
    tick();
    const std::int32_t input = client->inputChannelCount();
    CEventTestObject* watcher = watch(client, "update-io-channel-counts");
    // Only two of the three counts: the client must neither apply this partial message nor fire
    // its event.
    CParamInterfaceMessageWriter shortOne("update-io-channel-counts");
    shortOne.i32(6);
    shortOne.i32(6);
    reply(client, shortOne);
    CLogCapture log;
    tick();
    EXPECT_EQ(client->inputChannelCount(), input);
    EXPECT_EQ(watcher->calls, 0);
    CParamInterfaceMessageWriter whole("update-io-channel-counts");
    for (int v : {6, 4, 2})
        whole.i32(v);
    reply(client, whole);
    tick();
    EXPECT_EQ(client->inputChannelCount(), 6);
    EXPECT_EQ(client->outputChannelCount(), 4);
    EXPECT_EQ(client->sidechainChannelCount(), 2);
    EXPECT_EQ(watcher->calls, 1);
}

TEST_F(CAudioInterfaceClientTest, VizHandlesCountFromTheClientIdAndUnknownOnesSendNothing) {
    open("first");
    CAudioInterfaceClient* client = open("second");
    // With a second editor opened, its handles begin at 65537 and rise by one per call, whatever
    // the index and the name.
    EXPECT_EQ(client->listenViz(-1, CString("spectrum")), 65537);
    EXPECT_EQ(client->listenViz(3, CString("meter")), 65538);
    base->payloads.clear();
    // 70000 was never handed out, so unlistening it must queue no payload to the base.
    client->unlistenViz(70000);
    EXPECT_TRUE(base->payloads.empty());
}

TEST_F(CAudioInterfaceClientTest, VisualisationMessagesReachTheProcessorOrAreIgnored) {
    CAudioInterfaceClient* client = open("editor");
    tick();
    CParamInterfaceMessageWriter data("viz-data");
    data.f64(7.0);
    data.i32(0);
    reply(client, data);
    CLogCapture log;
    tick();  // no processor: ignored without error
    EXPECT_TRUE(log.lines().empty());
    CClientRecordingVizProcessor processor;
    client->setVizProcessor(&processor);
    // These four messages carry no payload; together with the data message they must reach the
    // processor in the order they were queued.
    for (const char* name : {"start-viz", "clear-client", "stop-viz", "export-slot-names"}) {
        CParamInterfaceMessageWriter writer(name);
        reply(client, writer);
    }
    CParamInterfaceMessageWriter more("viz-data");
    more.f64(9.0);
    more.i32(0);
    reply(client, more);
    tick();
    EXPECT_EQ(processor.events, (std::vector<std::string>{"start", "clear", "stop", "names", "data 9"}));
    // Detaches the processor before the local object goes out of scope at the end of the test.
    client->setVizProcessor(nullptr);
}

TEST_F(CAudioInterfaceClientTest, GroupNamesComeFromTheGroupNamesParameterOrAreNumbers) {
    CAudioParam* names = addGroupNames("plugin.io.group-names", "Low,Mid,High");
    CAudioInterfaceClient* client = open("editor", "plugin.io.group-names");
    EXPECT_EQ(text(client->getGroupName(2)), "3");  // nothing arrived yet
    tick();
    // Replaces element 1 of group 0, so after the next tick "Vocals" stands in place of "Mid".
    names->setString(0, 1, CString("Vocals"), nullptr, nullptr, {});
    tick();
    // Index 7 still yields a name, while -1 falls back to numbering, which gives "0".
    const struct { int n; const char* name; } cases[] = {
        {0, "Low"}, {1, "Vocals"}, {2, "High"}, {7, "Low"}, {-1, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(text(client->getGroupName(c.n)), c.name);
    }
}

// When the named parameter has no definition, the client keeps numbering groups from 1.
TEST_F(CAudioInterfaceClientTest, WithoutGroupNamesInfoGroupsAreNumbered) {
    CAudioInterfaceClient* client = open("editor", "plugin.io.none");
    tick();  // the parameter has no definition: "update-param-info" with has-info 0
    EXPECT_EQ(text(client->getGroupName(0)), "1");
    EXPECT_EQ(text(client->getGroupName(2)), "3");
}

} // namespace
} // namespace tal
