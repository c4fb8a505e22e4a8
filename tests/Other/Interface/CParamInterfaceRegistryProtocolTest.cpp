/*
 * Tests the registry side of the parameter-interface protocol, where an editor client reaches
 * parameter registries through handles. `listen` gives a handle and records "listen" at once,
 * while session and factory name lists, preset and bank replies and undo histories are queued and
 * reach the recording `listener` only when `tick()` runs them. The tests cover program changes,
 * preset requests, preset activation and the master reset as undo steps, the shadow preset, and
 * listeners dropped by unlistening or by a client going away. The last test checks that a host
 * thread changing programs and the editor's listening never block each other.
 */
#include "Other/Interface/CParamInterfaceBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/RegistryCreators.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceRegistryListener.h"
#include "support/CLogCapture.h"
#include "support/InterfaceTestTree.h"
#include "support/RegistryProtocolTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tal {
namespace {

TEST_F(CParamInterfaceRegistryProtocol, ListeningToTheMasterBringsSessionThenFactoryNames) {
    CRecordingParamListener paramListener;
    EXPECT_EQ(client->listenParam(CString("plugin.modMain.gain"), &paramListener), 1);
    EXPECT_EQ(listen("plugin.param-registry", &listener), 1);  // a counter of its own
    // Only the synchronous "listen" event is recorded before the tick; the name lists are queued
    // replies.
    EXPECT_EQ(listener.events, std::vector<std::string>{"listen"});
    // The number after the prefix is the current program for the session list and -1 for the
    // factory list; here program 0 is current, so the line reads "DLMR 0".
    tick();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"listen", "session DLMR 0: DLMR:Default DLMR:Bright",
                                                         "factory DLMR -1: DLMR:Warm DLMR:Bright"}));
}

TEST_F(CParamInterfaceRegistryProtocol, AnotherRegistryBringsOnlyAnEmptySessionList) {
    listen("plugin.param-registry-io", &listener);
    tick();
    // A non-master registry gets one session list carrying -1 and no names, and no factory list
    // follows.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"listen", "session TLIO -1:"}));
}

TEST_F(CParamInterfaceRegistryProtocol, AHandleWithoutRegistryGetsNoReplyAndItsRequestsFail) {
    // These paths give no registry: one names no object, one names the interface base, and one
    // names a parameter.
    for (const char* name : {"plugin.no-such-registry", "plugin.interface-base", "shared::audio.modMain.gain"}) {
        SCOPED_TRACE(name);
        const std::int32_t handle = listen(name, &listener);
        client->requestPreset(handle, 5, false, -1, -1);
        tick();
        EXPECT_EQ(listener.events, std::vector<std::string>{"listen"});
        // A handle that was given but has no registry reports it as NULL, while handle 99 was
        // never given and so is "not found".
        EXPECT_EQ(error(handle), "Param registry object '" + std::to_string(handle) + "' is NULL.");
        listener.events.clear();
    }
    EXPECT_EQ(error(99), "No param registry object '99' found.");
}

TEST_F(CParamInterfaceRegistryProtocol, ProgramChangesReachTheRegistryListenersAndEveryHistory) {
    const std::int32_t handle = listen("plugin.param-registry", &listener);
    CParamInterfaceClient* other = openEditor("other");
    tick();
    listener.events.clear();
    // Program 0 is already current, so no reply is queued.
    client->setCurrentProgram(handle, 0);  // the current one: nothing happens
    EXPECT_EQ(queuedNames(client->clientId()), std::vector<std::string>{});
    client->setCurrentProgram(handle, 1);
    EXPECT_EQ(presetName(), "Bright");
    // The program change reaches every editor's history, not only the editor that asked for it.
    EXPECT_EQ(queuedNames(other->clientId()), std::vector<std::string>{"update-undo-history"});
    tick();
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events.back(), "session DLMR 1: DLMR:Default DLMR:Bright");
    client->setCurrentProgram(handle, 7);  // beyond the bank
    client->renamePreset(handle, 0, CString("Soft"));  // not the current program: the bank only
    tick();
    EXPECT_EQ(listener.events.back(), "session DLMR 1: DLMR:Soft DLMR:Bright");
    EXPECT_EQ(presetName(), "Bright");
    // The history still holds one name, so neither the program change nor the rename added a step.
    EXPECT_EQ(client->undoHistoryNames().count(), 1);  // no step
}

// Six requests make four events: the index 5 request, the io bank request and nothing else fail,
// and the ids 10 to 15 come back in the events.
TEST_F(CParamInterfaceRegistryProtocol, RequestedPresetsAndBanksReachTheListenerOnceEach) {
    const std::int32_t handle = listen("plugin.param-registry", &listener);
    const std::int32_t ioHandle = listen("plugin.param-registry-io", &listener);
    tick();
    listener.events.clear();
    CLogCapture log;
    client->requestPreset(handle, 10, true, 1, -1);
    client->requestPreset(handle, 11, true, 5, -1);   // beyond the factory bank: no record
    client->requestPreset(handle, 12, false, -1, -1);
    client->requestBank(handle, 13, false);
    client->requestBank(ioHandle, 14, false);          // not master: no record
    client->requestPreset(ioHandle, 15, true, 99, -1);  // not master: the live state, index ignored
    tick();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"preset 10 DLMR:Bright", "preset 12 DLMR:Default", "bank 13 2",
                                                         "preset 15 TLIO:"}));
    // The audio side logged its two failures; the client raised none for the empty replies.
    std::vector<std::string> messages;
    // Messages are told from trace lines by the absence of a '(' character.
    for (const std::string& line : log.lines())
        if (line.find('(') == std::string::npos)  // message lines, not trace lines
            messages.push_back(line);
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid preset index 5 specified.",
                                                  "Acquiring bank in a non-master registry is an error."}));
}

// The master's names use the "DLMR" prefix, so a "TLIO" preset is refused and gain keeps 50.
TEST_F(CParamInterfaceRegistryProtocol, PresetActivationIsOneUndoStepAndAForeignPresetIsRefused) {
    const std::int32_t handle = listen("plugin.param-registry", &listener);
    gain()->setValue(0, nullptr, nullptr, 50.0);
    CAudioPreset foreign;
    foreign.setName(CString("TLIO:Routing"));
    EXPECT_FALSE(client->activatePreset(handle, foreign, -1));
    EXPECT_EQ(gainValue(), 50.0);
    CAudioPreset own;
    own.setName(CString("DLMR:Flat"));  // no entries: every parameter to its default
    EXPECT_TRUE(client->activatePreset(handle, own, -1));
    EXPECT_EQ(gainValue(), 1.0);
    tick();
    // Two names: the starting entry and the activation step.
    ASSERT_EQ(client->undoHistoryNames().count(), 2);
    EXPECT_EQ(text(client->undoHistoryNames()[1]), "Master preset activate");
    // Going back to position 0 undoes the activation and brings gain back from 1.0 to 50.
    client->setUndoHistoryPos(0);
    EXPECT_EQ(gainValue(), 50.0);
}

TEST_F(CParamInterfaceRegistryProtocol, AnEditorChangeMarksTheOwningPresetAsUserEdited) {
    // A registry with a preset name of its own owns its parameters: their edits make it read "User".
    CObject* spec = CParamTestTree::plain(params->audio(), "spec");
    // Builds two storable parameters under "spec": a real value "mode" and a string "preset-name".
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, spec, "audio:param", "mode",
                                                {{"element-size", "1"},
                                                 {"converter", "shared::audio.paramcvt.real"},
                                                 {"min-values", "0"},
                                                 {"max-values", "10"},
                                                 {"is-storable", "true"},
                                                 {"def-values", "0"}})), "");
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, spec, "audio:param", "preset-name",
                                                {{"element-size", "1"},
                                                 {"data-type", "string"},
                                                 {"converter", "shared::audio.paramcvt.text"},
                                                 {"is-storable", "true"},
                                                 {"def-values", "Wide"}})), "");
    // A registry for "plugin.spec" with prefix "TLSP", not master, whose preset name lives in
    // "plugin.spec.preset-name".
    CAudioParamRegistry* spectrum = registry("param-registry-spectrum", "plugin.spec", "TLSP", false,
                                             "plugin.spec.preset-name");
    // Each parameter is bound through the registry's remaps and claimed, so the registry owns
    // both.
    for (const char* name : {"mode", "preset-name"}) {
        const CString full = CString("plugin.spec.") + CString(name);
        CAudioParam* param = collector->acquireParam(full);
        ASSERT_TRUE(param->bindDefinition(spectrum->getRemaps(), nullptr, {}));
        spectrum->claimParam(full, param);
    }
    CAudioParam* name = collector->findParam(CString("plugin.spec.preset-name"));
    name->setString(0, 0, CString("Wide"), nullptr, nullptr, {});
    CRecordingParamListener paramListener;
    const std::int32_t handle = client->listenParam(CString("plugin.spec.mode"), &paramListener);
    // The undo record id is passed to `changeParam`, so the change and the name rewrite land in
    // one step when it is submitted.
    const std::int32_t undo = client->createUndoData(CString("Mode"), false, 0);
    EXPECT_EQ(text(name->getString(0, 0)), "Wide");
    client->changeParam(handle, floatChange(0, 0, {7.0}), undo);
    client->submitUndoData(undo, CString());
    EXPECT_EQ(text(name->getString(0, 0)), "User");
    client->setUndoHistoryPos(0);  // the name is part of the step
    EXPECT_EQ(text(name->getString(0, 0)), "Wide");
    // A change outside any record marks the preset as well.
    client->changeParam(handle, floatChange(0, 0, {3.0}), -1);
    EXPECT_EQ(text(name->getString(0, 0)), "User");
}

// `updateShadowPreset` stores the live state (gain 1.0) and each exchange swaps live and shadow:
// gain goes 20 to 1.0 and back to 20.
TEST_F(CParamInterfaceRegistryProtocol, ExchangingTheShadowPresetTwiceRestoresTheLiveState) {
    const std::int32_t handle = listen("plugin.param-registry", &listener);
    client->updateShadowPreset(handle);
    tick();
    EXPECT_EQ(queuedNames(client->clientId()), std::vector<std::string>{});  // updating sends nothing
    gain()->setValue(0, nullptr, nullptr, 20.0);
    client->exchangeShadowPreset(handle);
    EXPECT_EQ(gainValue(), 1.0);
    client->exchangeShadowPreset(handle);
    EXPECT_EQ(gainValue(), 20.0);
}

// Setting gain to 30 and resetting puts it back to its default 1.0, and the last history name
// shows the reset as one step.
TEST_F(CParamInterfaceRegistryProtocol, TheMasterResetIsOneUndoStep) {
    const std::int32_t handle = listen("plugin.param-registry", &listener);
    gain()->setValue(0, nullptr, nullptr, 30.0);
    client->activateDefaultPreset(handle);
    EXPECT_EQ(gainValue(), 1.0);
    tick();
    EXPECT_EQ(text(client->undoHistoryNames()[client->undoHistoryNames().count() - 1]), "Master reset");
}

// The first handle's name lists were queued before it was unlistened, but at the tick they are
// dropped; only the io registry's session list arrives.
TEST_F(CParamInterfaceRegistryProtocol, UnlistenedHandlesIgnoreLateRepliesAndReleaseUnlistensTheRest) {
    const std::int32_t first = listen("plugin.param-registry", &listener);
    listen("plugin.param-registry-io", &listener);
    EXPECT_EQ(interfaceBase->registryListenerCount(), 2);
    client->unlistenRegistry(first);  // its names are still queued
    client->unlistenRegistry(first);  // already gone: nothing is sent
    client->unlistenRegistry(12345);  // never given: nothing is sent
    EXPECT_EQ(interfaceBase->registryListenerCount(), 1);
    tick();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"listen", "listen", "session TLIO -1:"}));
    // A rename on the master queues nothing, since the unlistened handle no longer hears it.
    master->renamePreset(1, CString("Loud"), nullptr);  // the unlistened handle hears nothing
    EXPECT_EQ(queuedNames(client->clientId()), std::vector<std::string>{});
    // Closing the editor unlistens the handle that was left, so the count falls to 0.
    closeEditor(client);
    client = nullptr;
    EXPECT_EQ(interfaceBase->registryListenerCount(), 0);
}

// `other` listens to one parameter and one registry, and this editor listens to the io registry.
TEST_F(CParamInterfaceRegistryProtocol, AClientThatGoesAwayLeavesNoListenerBehind) {
    CParamInterfaceClient* other = openEditor("other");
    CRecordingParamListener paramListener;
    other->listenParam(CString("plugin.modMain.gain"), &paramListener);
    std::int32_t handle = 0;
    other->listenRegistry(CString("plugin.param-registry"), &listener, handle);
    listen("plugin.param-registry-io", &listener);  // this editor's stays
    EXPECT_EQ(interfaceBase->paramListenerCount(), 1);
    EXPECT_EQ(interfaceBase->registryListenerCount(), 2);
    // Unregistering drops that client's parameter and registry listeners, so later renames and
    // value changes queue nothing for it.
    baseConnector->unregisterClient(other->clientId());  // gone without unlistening
    EXPECT_EQ(interfaceBase->paramListenerCount(), 0);
    EXPECT_EQ(interfaceBase->registryListenerCount(), 1);
    master->renamePreset(1, CString("Loud"), nullptr);
    gain()->setValue(0, nullptr, nullptr, 3.0);
    EXPECT_EQ(baseConnector->queuedCount(other->clientId()), 0);
}

// The host switches programs on its own thread while the editor listens and stops listening: the
// registry's notifications (under its preset lock, taking the undo lock for the history) and the
// editor's requests (undo lock, then the preset lock only outside it) never wait on each other.
TEST_F(CParamInterfaceRegistryProtocol, ConcurrentHostProgramChangesAndRegistryListening) {
    // `stop` ends the host loop, and `budget` allows at most 8 program changes in each round.
    std::atomic<bool> stop{false};
    std::atomic<int> budget{0};  // program changes left in this round: the editor's queue stays short
    std::thread host([&] {
        for (int i = 0; !stop.load(); ++i) {
            int left = budget.load();
            // The weak compare-exchange takes one unit of budget; when it fails the loop yields
            // and tries again.
            if (left > 0 && budget.compare_exchange_weak(left, left - 1))
                master->setCurrentProgram(i % 2, nullptr);
            else
                std::this_thread::yield();
        }
    });
    // Each round listens, requests a preset with the round as id, ticks and unlistens while the
    // host may still be switching programs.
    for (int round = 0; round < 200; ++round) {
        budget.store(8);
        const std::int32_t handle = listen("plugin.param-registry", &listener);
        client->requestPreset(handle, round, false, -1, -1);
        tick();
        client->unlistenRegistry(handle);
    }
    stop.store(true);
    host.join();
    tick();
    EXPECT_EQ(interfaceBase->registryListenerCount(), 0);
    int presets = 0;
    for (const std::string& e : listener.events)
        presets += e.rfind("preset ", 0) == 0 ? 1 : 0;
    // Each of the 200 requests delivers its preset exactly once, so no reply was lost or
    // duplicated under contention.
    EXPECT_EQ(presets, 200);
}

} // namespace
} // namespace tal
