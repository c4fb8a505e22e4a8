/*
 * A gtest fixture adds a "modMain" holding a storable real-valued gain and a string preset name to
 * the interface test tree, writes a factory bank of two presets to a temporary file, and builds a
 * master and a non-master registry under the plugin. SetUp's order matters: the parameters exist
 * before the master claims them, the bank file is written before the master's "file" attribute
 * names it, and binding is finished before the editor client opens. The listener turns each
 * callback into one text line, so tests can compare event sequences as plain strings.
 */
#pragma once
// The interface test tree with the instance's registries and a registry listener that records what
// reaches it; shared by the registry protocol tests and the editor's preset views.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/RegistryCreators.h"
#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/Interface/CParamInterfaceBase.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceRegistryListener.h"
#include "support/InterfaceTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tal {

// Records what reaches it: "listen", "session <current>: names", "factory <current>: names",
// "preset <request> <name>", "bank <request> <count>".
struct CRecordingRegistryListener : CParamInterfaceRegistryListener {
    void onRegistryListen() override { events.push_back("listen"); }
    // For example, a non-factory update with id "X", current 0 and names "a" and "b" records
    // "session X 0: a b"; with no names the line ends at the colon.
    void onRegistryUpdate(bool isFactory, const CString& id, const CStringList& names, std::int32_t current) override {
        std::string line = std::string(isFactory ? "factory " : "session ") + text(id) + " " + std::to_string(current) + ":";
        for (int i = 0; i < names.count(); ++i)
            line += " " + text(names[i]);
        events.push_back(line);
    }
    // Returning nullptr reports every delivery as accepted, so recording never turns into an error
    // for the sender.
    CError* onPresetData(std::int32_t requestId, CAudioPreset& preset) override {
        events.push_back("preset " + std::to_string(requestId) + " " + text(preset.getName()));
        return nullptr;
    }
    CError* onBankData(std::int32_t requestId, CAudioPresetBank& bank) override {
        events.push_back("bank " + std::to_string(requestId) + " " + std::to_string(bank.getCount()));
        return nullptr;
    }
    std::vector<std::string> events;
};

// The interface test tree with the instance's registries: the master "plugin.param-registry" (id
// "DLMR", factory presets Warm and Bright, a storable gain and the preset name) and
// "plugin.param-registry-io" (id "TLIO", not master).
class CParamInterfaceRegistryProtocol : public CInterfaceTestTree {
protected:
    void SetUp() override {
        CInterfaceTestTree::SetUp();
        // The static runs registerTable once per process, although SetUp runs for every test.
        static const bool registered = (CCreatorRegistry::instance().registerTable(registryCreatorTable()), true);
        (void)registered;
        CObject* modMain = CParamTestTree::plain(params->audio(), "modMain");
        CObject* object = nullptr;
        // Inside SetUp a failing ASSERT returns at once, so no registry is built over a missing
        // parameter.
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, modMain, "audio:param", "gain",
                                                    {{"element-size", "1"},
                                                     {"converter", "shared::audio.paramcvt.real"},
                                                     {"min-values", "0"},
                                                     {"max-values", "100"},
                                                     {"is-storable", "true"},
                                                     {"def-values", "1"}})), "");
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, modMain, "audio:param", "preset-name",
                                                    {{"element-size", "1"},
                                                     {"data-type", "string"},
                                                     {"converter", "shared::audio.paramcvt.text"},
                                                     {"is-storable", "true"},
                                                     {"def-values", "Default"}})), "");
        // This must run before registry(), because the master's "file" attribute reads bankFile,
        // which is empty until here.
        writeFactoryBank();
        master = registry("param-registry", "plugin.modMain", "DLMR", true);
        io = registry("param-registry-io", "plugin.io", "TLIO", false);
        // Only the master claims parameters; "plugin.io" gets none.
        for (const char* name : {"gain", "preset-name"}) {
            const CString full = CString("plugin.modMain.") + CString(name);
            master->claimParam(full, collector->acquireParam(full));
        }
        // Called after every claim, so both parameters are bound before the editor opens.
        master->finishBinding();
        client = openEditor("editor");
        ASSERT_NE(client, nullptr);
        tick();
    }

    void writeFactoryBank() {
        CAudioPresetBank bank;
        bank.addPreset()->setName(CString("DLMR:Warm"));
        bank.addPreset()->setName(CString("DLMR:Bright"));
        CWriteSeqBuffer bytes;
        // A failing ASSERT here returns only from this helper; SetUp then goes on with whatever
        // bankFile holds.
        ASSERT_EQ(bank.saveCompressed(bytes), nullptr);
        CByteBuffer block;
        bytes.moveTo(block);
        bankFile = folder.file("Factory.cbf");
        std::ofstream file(bankFile, std::ios::binary);
        file.write(reinterpret_cast<const char*>(block.data()), block.size());
        // Checked after the write, so a short or failed write fails the test.
        ASSERT_TRUE(file.good());
    }

    // build() skips empty values, so for a non-master the empty "is-master", "file" and default
    // preset-name values leave those attributes unset.
    CAudioParamRegistry* registry(const char* name, const char* hierarchy, const char* id, bool isMaster,
                                  const char* presetNameParam = "") {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, plugin, "audio:param-registry", name,
                                                    {{"hierarchy", hierarchy},
                                                     {"id", id},
                                                     {"is-master", isMaster ? "true" : ""},
                                                     {"def-name-remap", "plugin=audio"},
                                                     {"param-collector", "^param-collector"},
                                                     {"param-undo", "^interface-base"},
                                                     {"preset-name-param", isMaster ? "plugin.modMain.preset-name" : presetNameParam},
                                                     {"preset-naming", "Master preset"},
                                                     {"file", isMaster ? bankFile.c_str() : ""}})), "");
        // This is null when the built object is not a registry, and also when build failed before
        // addChild set it.
        return dynamic_cast<CAudioParamRegistry*>(object);
    }

    CAudioParam* gain() { return collector->findParam(CString("plugin.modMain.gain")); }
    double gainValue() {
        CAudioParamLock lock(gain());
        return gain()->getCurrent().getValue(0, 0, 0, -1.0);
    }
    std::string presetName() {
        CAudioParam* name = collector->findParam(CString("plugin.modMain.preset-name"));
        CAudioParamLock lock(name);
        return text(name->getString(0, 0));
    }
    // The result of listenRegistry is not checked; the handle stays 0 unless the call sets it.
    std::int32_t listen(const char* name, CParamInterfaceRegistryListener* l) {
        std::int32_t handle = 0;
        client->listenRegistry(CString(name), l, handle);
        return handle;
    }
    // The message of looking the handle up in the interface base, empty when it resolves to a
    // registry.
    std::string error(std::int32_t handle) {
        CAudioParamRegistry* found = nullptr;
        return takeMessage(interfaceBase->getRegistry(handle, found));
    }

    test::TempFolder folder;
    std::string bankFile;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* io = nullptr;
    CParamInterfaceClient* client = nullptr;
    CRecordingRegistryListener listener;
};

} // namespace tal
