/*
 * Tests CAudioParamRegistry, which gathers the parameters below one hierarchy and keeps programs
 * and presets for them. The fixture redirects the preferences folder, builds five definitions
 * under plugin.modMain and an undo object, and master() builds the registry and claims each
 * parameter as the collector would. finishBinding must then run before parameter values reflect
 * program 0. Tests carry bank files and application-data items into the program list, store and
 * apply presets, and check refusals, undo history entries, A/B exchange, listeners and a
 * concurrent rename; a derived fixture adds an enumerated registry whose presets a selector
 * parameter picks by index.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamRegistryListener.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"
#include "Core/RecordTags.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/AppDataFolder.h"
#include "support/CLogCapture.h"
#include "support/LeBytes.h"
#include "support/PresetBytes.h"
#include "support/RegistryTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tal;

namespace {

const char* const kReal = "shared::audio.paramcvt.real";

// The master registry over "plugin.modMain" with its parameters: gain and freq (storable), inst
// (persistent only), glob (global only) and the program name (a storable string).
class CAudioParamRegistryFixture : public ::testing::Test {
protected:
    // Saves and clears the bundle folder and sends preferences to the fixture's temporary folder;
    // TearDown restores both, so writes to the application-data scopes stay inside this test.
    void SetUp() override {
        // Application data (the user's default preset) in a folder of the test's own.
        mSavedBundleFolder = CSystem::bundleFolder;
        CSystem::bundleFolder = CString();
        CSystem::setUserPreferencesFolderForTest(CString(mPreferences.path().c_str()));
        test::AppDataFolder::resetScopes();
        CObject* modMain = CParamTestTree::plain(tree.audio(), "modMain");
        def(modMain, "gain", "is-storable", "1");
        def(modMain, "freq", "is-storable", "2");
        def(modMain, "inst", "is-persistent", "3");
        def(modMain, "glob", "is-global", "4");
        CObject* object = nullptr;
        // The program-name parameter: a storable string whose default, Default, becomes the
        // program name after the registry's id, as in DLMR:Default.
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, modMain, "audio:param", "preset-name",
                                                    {{"element-size", "1"},
                                                     {"data-type", "string"},
                                                     {"converter", "shared::audio.paramcvt.text"},
                                                     {"is-storable", "true"},
                                                     {"def-values", "Default"}})),
                  "");
        // The undo object the registry reaches through param-undo; its history shows which
        // registry actions become undo steps.
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, tree.plugin(), "test:param-undo", "interface-base",
                                                    {{"undo-count-max", "32"}})),
                  "");
        undo = dynamic_cast<CAudioParamUndo*>(object);
        ASSERT_NE(undo, nullptr);
        undo->setCollector(&tree.collector());
    }

    void TearDown() override {
        test::AppDataFolder::resetScopes();
        CSystem::setUserPreferencesFolderForTest(CString());
        CSystem::bundleFolder = mSavedBundleFolder;
    }

    // A real-valued definition from 0 to 100 with one flag set and one default value.
    void def(CObject* parent, const char* name, const char* flag, const char* defValue) {
        CObject* object = nullptr;
        // The flag decides how presets treat each parameter: gain and freq are storable, inst
        // persistent and glob global, and their defaults 1, 2, 3 and 4 are the values later checks
        // expect after resets.
        CError* err = CParamTestTree::build(object, parent, "audio:param", name,
                                            {{"element-size", "1"}, {"converter", kReal}, {"min-values", "0"},
                                             {"max-values", "100"}, {flag, "true"}, {"def-values", defValue}});
        ASSERT_EQ(takeMessage(err), "") << name;
    }

    // Builds the master registry and hands it every parameter of its hierarchy, as the collector does.
    CAudioParamRegistry* master(const char* file = "", const char* remap = "plugin=audio") {
        CObject* object = nullptr;
        // The id DLMR prefixes program names, def-name-remap maps the plugin prefix to audio to
        // match the audio.modMain names inside preset entries, and preset-naming supplies undo
        // labels such as Master preset activate.
        CError* err = CParamTestTree::build(object, tree.plugin(), "audio:param-registry", "param-registry",
                                            {{"hierarchy", "plugin.modMain"},
                                             {"id", "DLMR"},
                                             {"is-master", "true"},
                                             {"def-name-remap", remap},
                                             {"param-collector", CRegistryTestTree::kCollectorPath},
                                             {"param-undo", "shared::plugin.interface-base"},
                                             {"preset-name-param", "plugin.modMain.preset-name"},
                                             {"preset-naming", "Master preset"},
                                             {"file", file}});
        EXPECT_EQ(takeMessage(err), "");
        CAudioParamRegistry* registry = dynamic_cast<CAudioParamRegistry*>(object);
        // The preset-name parameter is claimed like the others, so it is captured and applied as a
        // preset entry.
        for (const char* name : {"gain", "freq", "inst", "glob", "preset-name"}) {
            const CString full = CString("plugin.modMain.") + CString(name);
            registry->claimParam(full, tree.collector().acquireParam(full));
        }
        return registry;
    }

    CAudioParam* param(const char* name) {
        return tree.collector().findParam(CString("plugin.modMain.") + CString(name));
    }
    double value(const char* name, int element = 0) { return param(name)->getCurrent().getValue(0, element, 0, -1.0); }
    void set(const char* name, double v) { param(name)->setValue(0, nullptr, nullptr, v); }

    test::TempFolder mPreferences;
    CString mSavedBundleFolder;
    CRegistryTestTree tree;
    CAudioParamUndo* undo = nullptr;
};

// A bank file of presets named as given, each with one "gain" entry of the given value.
void writeBankFile(const std::string& path, const std::vector<std::pair<const char*, double>>& presets) {
    CAudioPresetBank bank;
    for (const auto& [name, gain] : presets) {
        CAudioPreset* preset = bank.addPreset();
        preset->setName(name);
        // Entries are keyed by the short name gain but carry the remapped full name
        // audio.modMain.gain inside.
        const LeBytes entry = test::floatEntry("audio.modMain.gain", {{gain}});
        preset->setEntry("gain", CByteBuffer(entry.data(), entry.size()));
    }
    CWriteSeqBuffer out;
    // The bank is written compressed, the form in which the registry's file attribute reads it in
    // these tests.
    ASSERT_EQ(bank.saveCompressed(out), nullptr);
    CByteBuffer bytes;
    out.moveTo(bytes);
    test::writeWholeFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> presetBytes(const CAudioPreset& preset) {
    CWriteSeqBuffer out;
    EXPECT_EQ(preset.save(out), nullptr);
    std::vector<std::uint8_t> bytes(std::size_t(out.getSize()));
    out.copyTo(bytes.data());
    return bytes;
}

// Feeds raw preset bytes to activatePreset through a memory reader; any returned error is the
// caller's to check and delete.
CError* activate(CAudioParamRegistry& registry, const std::vector<std::uint8_t>& bytes, bool persistent, int group) {
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return registry.activatePreset(in, persistent, group);
}

} // namespace

TEST_F(CAudioParamRegistryFixture, MissingFactoryBankGivesOneDefaultProgram) {
    // With no bank file the registry still has one program, named from its id and the name
    // parameter's default.
    CAudioParamRegistry* registry = master("no-such-bank.cbf");
    EXPECT_EQ(registry->getProgramCount(), 1);
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Default");
    registry->finishBinding();
    EXPECT_EQ(value("gain"), 1.0);   // no entries: every parameter at its default
    EXPECT_EQ(textOf(param("preset-name")->getString(0, 0)), "Default");
    CStringList names;
    int current = 7;
    // The factory list is empty and the current index comes back as -1, overwriting the 7 put
    // there.
    registry->getPresetNames(true, names, current);
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(current, -1);
}

TEST_F(CAudioParamRegistryFixture, InvalidRemapFailsInitWithTheWholeText) {
    CObject* object = nullptr;
    // The remap text holds one valid pair and one word without '='; init fails with the whole text
    // in its message but keeps the valid pair.
    CError* err = CParamTestTree::build(object, tree.plugin(), "audio:param-registry", "r",
                                        {{"hierarchy", "plugin.x"},
                                         {"def-name-remap", "plugin=audio broken"},
                                         {"param-collector", CRegistryTestTree::kCollectorPath}});
    EXPECT_EQ(takeMessage(err), "Invalid remapping string 'plugin=audio broken' defined.");
    CAudioParamRegistry* registry = dynamic_cast<CAudioParamRegistry*>(object);
    ASSERT_NE(registry, nullptr);
    ASSERT_EQ(registry->getRemaps().size(), 1u);
    EXPECT_EQ(textOf(registry->getRemaps()[0].replacement), "audio");
    // A loader that goes on after the failed init: the registry stays out of the collector.
    EXPECT_EQ(takeMessage(registry->initChilds()), "");
    EXPECT_EQ(tree.collector().findRegistry(CString("plugin.r")), nullptr);
}

TEST_F(CAudioParamRegistryFixture, ClaimsOnlyNamesBelowItsHierarchy) {
    CAudioParamRegistry* registry = master();
    CAudioParam* p = tree.collector().acquireParam("plugin.modMainX");
    // Only names below plugin.modMain followed by a dot are claimed: the hierarchy itself and the
    // sibling plugin.modMainX, which merely shares its prefix, are refused.
    EXPECT_FALSE(registry->claimParam("plugin.modMain", p));
    EXPECT_FALSE(registry->claimParam("plugin.modMainX", p));
    EXPECT_TRUE(registry->claimParam("plugin.modMain.extra", p));
    // A claimed parameter is found again by its name relative to the hierarchy.
    EXPECT_EQ(registry->findParam("extra"), p);
}

TEST_F(CAudioParamRegistryFixture, CaptureAndApplyFollowTheDefinitionFlags) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    CAudioPreset captured;
    registry->storePreset(captured, -1);
    // Storable and persistent parameters are captured; the global-only one is not.
    std::vector<std::string> names;
    // Walks the entry map in its own order, which lists the keys alphabetically here.
    for (auto* n = captured.getEntries().first(); n != nullptr; n = CAudioPreset::CEntryMap::next(n))
        names.push_back(textOf(n->key));
    EXPECT_EQ(names, (std::vector<std::string>{"freq", "gain", "inst", "preset-name"}));
    EXPECT_EQ(textOf(captured.getName()), "DLMR:Default");

    set("gain", 50);
    set("inst", 60);
    set("glob", 70);
    // Without persistent parameters: gain comes back, inst and glob keep their values.
    registry->applyPreset(captured.getEntries(), false, false, {}, -1, -1, false);
    EXPECT_EQ(value("gain"), 1.0);
    EXPECT_EQ(value("inst"), 60.0);
    EXPECT_EQ(value("glob"), 70.0);
    // With true as the third argument the persistent-only inst is also set back to its captured 3.
    registry->applyPreset(captured.getEntries(), false, true, {}, -1, -1, false);
    EXPECT_EQ(value("inst"), 3.0);
}

TEST_F(CAudioParamRegistryFixture, ParametersMissingFromAPresetAreResetUnlessInDefaultsMode) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    set("gain", 10);
    set("freq", 20);
    CAudioPreset onlyGain;
    onlyGain.setName("DLMR:G");
    // Captures gain 10 and freq 20, then drops freq so the preset lacks it.
    registry->storePreset(onlyGain, -1);
    onlyGain.getEntries().remove("freq");
    set("gain", 11);
    set("freq", 21);
    // In defaults mode the preset's values become the parameters' defaults rather than their
    // current values; freq, absent from the preset, keeps its default 2.
    registry->applyPreset(onlyGain.getEntries(), true, false, {}, -1, -1, false);
    EXPECT_EQ(value("gain"), 11.0);   // defaults mode: current values untouched
    EXPECT_EQ(value("freq"), 21.0);
    // In normal mode gain takes the captured 10, and freq, absent, returns to the default that the
    // defaults-mode load left at 2.
    registry->applyPreset(onlyGain.getEntries(), false, false, {}, -1, -1, false);
    EXPECT_EQ(value("gain"), 10.0);
    EXPECT_EQ(value("freq"), 2.0);    // not in the preset: back to its default
    // The defaults-mode load made 10 the default of gain.
    set("gain", 12);
    registry->resetToDefaults();
    EXPECT_EQ(value("gain"), 10.0);
}

TEST_F(CAudioParamRegistryFixture, ForeignAndDamagedPresetsChangeNothing) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    set("gain", 10);
    CAudioPreset preset;
    registry->storePreset(preset, -1);
    set("gain", 33);
    // Valid bytes of the preset with gain 10; the refused variants below are this preset renamed
    // or cut short.
    const std::vector<std::uint8_t> good = presetBytes(preset);

    preset.setName("TLIO:Other");
    const std::vector<std::uint8_t> foreign = presetBytes(preset);
    preset.setName("NoColon");
    const std::vector<std::uint8_t> noColon = presetBytes(preset);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // Preset names must start with the registry's id and a colon, so TLIO:Other and NoColon both
    // get the same message; for the cut records only some error is required.
    const Case cases[] = {
        {"another registry's id", foreign, "Incompatible preset."},
        {"a name without id", noColon, "Incompatible preset."},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 3), nullptr},
        {"cut after the count", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CError* err = activate(*registry, c.bytes, true, -1);
        ASSERT_NE(err, nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(textOf(err->message()), c.message);
        }
        delete err;
        // Every refusal leaves the values and program 0's name as they were.
        EXPECT_EQ(value("gain"), 33.0);
        EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Default");
    }
    ASSERT_EQ(activate(*registry, good, true, -1), nullptr);
    EXPECT_EQ(value("gain"), 10.0);
    CStringList history;
    std::int32_t position = 0;
    // The accepted activation becomes the second history entry, labelled with the registry's
    // preset-naming text.
    undo->getHistory(history, position);
    ASSERT_EQ(history.count(), 2);
    EXPECT_EQ(textOf(history[1]), "Master preset activate");
}

TEST_F(CAudioParamRegistryFixture, APresetWithOneDamagedEntryAppliesTheRestAndLogsIt) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    set("gain", 10);
    set("freq", 20);
    CAudioPreset preset;
    registry->storePreset(preset, -1);
    preset.setName("DLMR:Half");
    // A freq entry that ends after its name and two 32-bit fields, too short to be read as a
    // value.
    const LeBytes broken = LeBytes().str("audio.modMain.freq").i32(1).i32(1);
    preset.setEntry("freq", CByteBuffer(broken.data(), broken.size()));
    set("gain", 11);
    set("freq", 21);
    CLogCapture log;
    // The damaged entry is logged and skipped while the activation as a whole succeeds.
    ASSERT_EQ(activate(*registry, presetBytes(preset), false, -1), nullptr);
    EXPECT_EQ(value("gain"), 10.0);   // entries after the damaged one still apply
    EXPECT_EQ(value("freq"), 21.0);   // the damaged entry is skipped
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Half");
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(CAudioParamRegistryFixture, ProgramSwitchStoresTheLeftProgramAndSwapsHistories) {
    test::TempFolder folder;
    CAudioPresetBank bank;
    // Three programs without entries, so activating any of them puts every parameter at its
    // default.
    for (const char* name : {"DLMR:A", "DLMR:B", "DLMR:C"}) bank.addPreset()->setName(name);
    CWriteSeqBuffer out;
    ASSERT_EQ(bank.saveCompressed(out), nullptr);
    CByteBuffer bytes;
    out.moveTo(bytes);
    test::writeWholeFile(folder.file("bank.cbf"), std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    CAudioParamRegistry* registry = master(folder.file("bank.cbf").c_str());
    registry->finishBinding();
    ASSERT_EQ(registry->getProgramCount(), 3);
    // Switching to program 1 writes its name without the DLMR: prefix into the name parameter.
    registry->setCurrentProgram(1, nullptr);
    EXPECT_EQ(textOf(param("preset-name")->getString(0, 0)), "B");

    // An undoable edit in program 1, then away to program 2 and back.
    CAudioPreset edited;
    // The preset is captured, named DLMR:B, captured again with gain 42, and then applied over
    // gain 1 as one undo step.
    registry->storePreset(edited, -1);
    edited.setName("DLMR:B");
    set("gain", 42);
    registry->storePreset(edited, -1);
    set("gain", 1);
    ASSERT_EQ(activate(*registry, presetBytes(edited), false, -1), nullptr);
    EXPECT_EQ(value("gain"), 42.0);
    CStringList history;
    std::int32_t position = 0;
    undo->getHistory(history, position);
    ASSERT_EQ(position, 1);

    // Leaving program 1 stores its current state and each program keeps its own undo history, so
    // program 2 shows position 0 while going back restores gain 42 and position 1.
    registry->setCurrentProgram(2, nullptr);
    EXPECT_EQ(value("gain"), 1.0);   // program 2 has no entries: defaults
    undo->getHistory(history, position);
    EXPECT_EQ(position, 0);          // program 2's own (empty) history

    registry->setCurrentProgram(1, nullptr);
    EXPECT_EQ(value("gain"), 42.0);
    undo->getHistory(history, position);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(registry->getCurrentProgram(), 1);

    // Switching to the current program, to -1 or past the end does nothing.
    set("gain", 43);
    // 1 is already current, and -1 and 3 lie outside the three programs; none of them applies a
    // program, so the unsaved 43 survives.
    for (int index : {1, -1, 3}) registry->setCurrentProgram(index, nullptr);
    EXPECT_EQ(value("gain"), 43.0);
    EXPECT_EQ(registry->getCurrentProgram(), 1);
}

TEST_F(CAudioParamRegistryFixture, ABExchangeSwapsStatesAndTheFirstSwitchChangesNothing) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    set("gain", 10);
    // The first exchange has no B state yet, so values stay at 10. Each later exchange swaps
    // current and shadow: 20 goes to the shadow and 10 returns, then 20 again. updateShadowPreset
    // copies the current 20 into the shadow, so after setting 30 the exchange brings back 20.
    registry->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 10.0);
    set("gain", 20);
    registry->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 10.0);
    registry->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 20.0);
    registry->updateShadowPreset();
    set("gain", 30);
    registry->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 20.0);
}

TEST_F(CAudioParamRegistryFixture, BanksReplaceProgramsAndDamagedOrForeignBanksAreRefused) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    set("gain", 10);
    CAudioPresetBank bank;
    CAudioPreset* first = bank.addPreset();
    registry->storePreset(*first, -1);
    first->setName("DLMR:Loaded");
    CWriteSeqBuffer out;
    // The bank is saved uncompressed for activateBank; the same bank renamed to TLSP:Loaded
    // carries a foreign id.
    ASSERT_EQ(bank.save(out), nullptr);
    std::vector<std::uint8_t> good(std::size_t(out.getSize()));
    out.copyTo(good.data());
    bank.getPreset(0)->setName("TLSP:Loaded");
    CWriteSeqBuffer foreignOut;
    ASSERT_EQ(bank.save(foreignOut), nullptr);
    std::vector<std::uint8_t> foreign(std::size_t(foreignOut.getSize()));
    foreignOut.copyTo(foreign.data());

    set("gain", 5);
    // A foreign bank and one short by a byte are refused as a whole: gain stays 5 and program 0
    // keeps its name.
    for (const std::vector<std::uint8_t>& bad : {foreign, std::vector<std::uint8_t>(good.begin(), good.end() - 1)}) {
        CMemoryReader in(bad.data(), std::int32_t(bad.size()));
        CError* err = registry->activateBank(in, false);
        ASSERT_NE(err, nullptr);
        delete err;
        EXPECT_EQ(value("gain"), 5.0);
        EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Default");
    }
    CMemoryReader in(good.data(), std::int32_t(good.size()));
    // The accepted bank replaces the programs and applies program 0, giving gain 10 and its name.
    ASSERT_EQ(registry->activateBank(in, false), nullptr);
    EXPECT_EQ(value("gain"), 10.0);
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Loaded");

    // Writing the program bank and a program preset; index errors are reported.
    CWriteSeqBuffer written;
    ASSERT_EQ(registry->acquireBank(false, written), nullptr);
    // Index 4 lies past the single program of the loaded bank, so acquirePreset returns an error
    // that names the index.
    CError* err = registry->acquirePreset(false, 4, -1, written);
    EXPECT_EQ(textOf(err->message()), "Invalid preset index 4 specified.");
    delete err;
}

TEST_F(CAudioParamRegistryFixture, RenameAndMasterResetAreUndoSteps) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    // Renaming adds the id prefix to the program name and writes the bare name into the name
    // parameter.
    registry->renamePreset(0, "Bright", nullptr);
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Bright");
    EXPECT_EQ(textOf(param("preset-name")->getString(0, 0)), "Bright");
    set("gain", 9);
    set("inst", 9);
    // The reset puts non-persistent parameters at their defaults, the name parameter included, and
    // that change renames the program back.
    registry->resetToDefaults();
    EXPECT_EQ(value("gain"), 1.0);
    EXPECT_EQ(value("inst"), 9.0);   // persistent-only parameters keep their values
    // The name parameter's reset renames the program ("Default") through the name listener.
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Default");
    CStringList history;
    std::int32_t position = 0;
    undo->getHistory(history, position);
    // Rename and reset each add one history entry after the first one.
    ASSERT_EQ(history.count(), 3);
    EXPECT_EQ(textOf(history[1]), "Program name change");
    EXPECT_EQ(textOf(history[2]), "Master reset");
}

// The editor renames through the registry (preset lock, then the name parameter's lock) while the
// name parameter is edited directly on another thread (its lock, then the registry's reaction). The
// registry reacts after the parameter's update, so the two never wait for each other, and at the
// end the program name and the parameter agree.
TEST_F(CAudioParamRegistryFixture, ConcurrentRenameAndNameParameterEdits) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    CAudioParam* name = param("preset-name");
    std::thread editor([&] {
        for (int i = 0; i < 300; ++i) registry->renamePreset(0, CString("A") + CString(i), nullptr);
    });
    for (int i = 0; i < 300; ++i) name->setString(0, 0, CString("B") + CString(i), nullptr, nullptr, {});
    editor.join();
    CString text;
    {
        // Reads the final text under the parameter's lock, the same lock both writers take.
        CAudioParamLock lock(name);
        text = name->getString(0, 0);
    }
    // The program name must end with whichever write came last, not a mixture of both threads.
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:" + textOf(text));
}

TEST_F(CAudioParamRegistryFixture, TheUsersDefaultPresetReplacesProgramZeroButNotTheFactoryBank) {
    // A factory bank with A at gain 5 and B at gain 6, and a user default preset DLMR:Mine with
    // gain 42 stored as the local item default-preset under the preset tag.
    writeBankFile(mPreferences.file("bank.cbf"), {{"DLMR:A", 5}, {"DLMR:B", 6}});
    LeBytes record;
    record.str("DLMR:Mine").i32(1);
    test::appendEntry(record, "gain", test::floatEntry("audio.modMain.gain", {{42}}));
    CAppData::localScope().write(CString("default-preset"), CByteBuffer(record.data(), record.size()), nullptr,
                                 kTagPreset);

    CAudioParamRegistry* registry = master(mPreferences.file("bank.cbf").c_str());
    // The default preset takes program 0's place, so the list reads Mine then B, while the factory
    // list still starts with A.
    EXPECT_TRUE(registry->isDefaultPresetLoaded());
    EXPECT_EQ(registry->getProgramCount(), 2);
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Mine");
    EXPECT_EQ(textOf(registry->getProgramName(1)), "DLMR:B");
    CStringList factory;
    int current = 0;
    registry->getPresetNames(true, factory, current);
    ASSERT_EQ(factory.count(), 2);
    EXPECT_EQ(textOf(factory[0]), "DLMR:A");

    // Binding applies Mine, so 42 becomes both gain's value and its default, and activating
    // factory preset 0 still gives A's 5.
    registry->finishBinding();
    EXPECT_EQ(value("gain"), 42.0);
    EXPECT_EQ(param("gain")->getDefaults().getValue(0, 0, 0, -1.0), 42.0);   // also the new default
    registry->activateFactoryPreset(0);
    EXPECT_EQ(value("gain"), 5.0);
}

TEST_F(CAudioParamRegistryFixture, AnAbsentOrDamagedDefaultPresetIsIgnored) {
    writeBankFile(mPreferences.file("bank.cbf"), {{"DLMR:A", 5}});
    // The damaged forms: an entry count of 3 with no entries, and a name length of 40 with only
    // two bytes of it.
    const std::vector<std::pair<const char*, LeBytes>> cases = {
        {"absent", LeBytes()},
        {"entry count beyond the bytes", LeBytes().str("DLMR:Mine").i32(3)},
        {"cut inside the name", LeBytes().i32(40).raw({'D', 'L'})},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // Clears the previous case's item so each case starts from an empty store.
        test::AppDataFolder::resetScopes();
        if (bytes.size() > 0)
            CAppData::localScope().write(CString("default-preset"), CByteBuffer(bytes.data(), bytes.size()), nullptr,
                                         kTagPreset);
        CAudioParamRegistry* registry = master(mPreferences.file("bank.cbf").c_str());
        // In every case the default preset stays unloaded and the factory program A remains
        // program 0, applying gain 5.
        EXPECT_FALSE(registry->isDefaultPresetLoaded());
        EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:A");
        registry->finishBinding();
        EXPECT_EQ(value("gain"), 5.0);
        // Releases this case's registry before the next case builds another under the same name.
        registry->release();
    }
}

namespace {

// An enumerated registry "plugin.colors" over "plugin.colors.*" whose bank is the local item
// "color-presets"; each preset sets "hue" (real 0 to 100, default 5). A selector parameter
// "plugin.selector" names it in its definition.
class CAudioParamRegistrySelector : public CAudioParamRegistryFixture {
protected:
    // The colors hierarchy gets a storable hue with default 5, the value expected whenever a
    // selector index falls outside the bank.
    void SetUp() override {
        CAudioParamRegistryFixture::SetUp();
        CObject* colors = CParamTestTree::plain(tree.audio(), "colors");
        def(colors, "hue", "is-storable", "5");
        CAudioPresetBank bank;
        for (double hue : {10.0, 20.0, 30.0, 40.0}) {
            CAudioPreset* preset = bank.addPreset();
            preset->setName("TLCO:p");
            const LeBytes entry = test::floatEntry("audio.colors.hue", {{hue}});
            preset->setEntry("hue", CByteBuffer(entry.data(), entry.size()));
        }
        // The item is a 32-bit 1 followed by a four-preset bank with hues 10, 20, 30 and 40,
        // stored under the application-list tag.
        CWriteSeqBuffer out;
        ASSERT_EQ(out.write32(std::uint32_t(1)), nullptr);
        ASSERT_EQ(bank.save(out), nullptr);
        CByteBuffer bytes;
        out.moveTo(bytes);
        CAppData::localScope().write(CString("color-presets"), bytes, nullptr, kTagAppList);
    }

    CAudioParamRegistry* colors(bool elementEnum) {
        CObject* object = nullptr;
        // is-enumerated makes the registry read its presets from the store-name item, and with
        // is-element-enum set each selector element picks its own preset.
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, tree.plugin(), "audio:param-registry", "colors",
                                                    {{"hierarchy", "plugin.colors"},
                                                     {"id", "TLCO"},
                                                     {"is-enumerated", "true"},
                                                     {"is-element-enum", elementEnum ? "true" : ""},
                                                     {"store-name", "color-presets"},
                                                     {"def-name-remap", "plugin=audio"},
                                                     {"param-collector", CRegistryTestTree::kCollectorPath}})),
                  "");
        auto* registry = dynamic_cast<CAudioParamRegistry*>(object);
        const CString hue("plugin.colors.hue");
        registry->claimParam(hue, tree.collector().acquireParam(hue));
        return registry;
    }
    CAudioParam* selector() {
        // A selector from -10 to 10 whose param-registry attribute links it to the colors
        // registry; binding it already applies its default 0 as an index.
        return tree.boundParam("selector", {{"element-size", "1"},
                                            {"converter", kReal},
                                            {"min-values", "-10"},
                                            {"max-values", "10"},
                                            {"def-values", "0"},
                                            {"param-registry", "shared::plugin.colors"}});
    }
    double hue(int element = 0) {
        return tree.collector().findParam("plugin.colors.hue")->getCurrent().getValue(0, element, 0, -1.0);
    }
};

} // namespace

// The list is a user file: a damaged one leaves the registry working, without enumerated presets.
TEST_F(CAudioParamRegistrySelector, ADamagedPresetListIsIgnored) {
    const std::uint8_t damaged[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    CAppData::localScope().write(CString("color-presets"), CByteBuffer(damaged, sizeof damaged), nullptr,
                                 kTagAppList);
    CAudioParamRegistry* registry = colors(false);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->getEnumeratedCount(), 0);
}

TEST_F(CAudioParamRegistrySelector, ASelectorValuePicksThePresetOfItsRoundedIndex) {
    CAudioParamRegistry* registry = colors(false);
    ASSERT_EQ(registry->getEnumeratedCount(), 4);
    CAudioParam* sel = selector();
    // Binding the selector (value 0) selected preset 0 for group 0; the defaults stay.
    EXPECT_EQ(hue(), 10.0);
    EXPECT_EQ(tree.collector().findParam("plugin.colors.hue")->getCurrent().getDefault(0, 0), 5.0);
    struct Case {
        double value;
        double hue;
    };
    // Rounded half away from zero; an index outside the bank resets the registry's parameters.
    for (const Case& c : {Case{1.0, 20.0}, Case{2.5, 40.0}, Case{-0.5, 5.0}, Case{0.49, 10.0}, Case{4.0, 5.0},
                          Case{1.5, 30.0}}) {
        // For example 2.5 rounds to 3 and picks hue 40, while -0.5 rounds to -1 and 4.0 is past
        // the last index 3, both giving the default 5.
        SCOPED_TRACE(c.value);
        sel->setValue(0, nullptr, nullptr, c.value);
        EXPECT_EQ(hue(), c.hue);
    }
}

TEST_F(CAudioParamRegistrySelector, AnElementSelectorPicksAPresetPerElement) {
    colors(true);
    CAudioParam* sel = selector();
    const std::vector<double> picks = {3.0, 0.0, 9.0};
    // One change carrying three values for elements 0 to 2 with element size 1, applied as a
    // single update of the selector's current table.
    CAudioParamChange change;
    change.group = 0;
    change.firstElement = 0;
    change.count = 3;
    change.elementSize = 1;
    change.values = picks.data();
    change.table = &sel->getCurrent().getData();
    sel->applyChange(change, nullptr, {});
    // Values 3 and 0 pick hues 40 and 10 for their own elements.
    EXPECT_EQ(hue(0), 40.0);
    EXPECT_EQ(hue(1), 10.0);
    EXPECT_EQ(hue(2), 5.0);   // index 9 is outside the bank: the element's default
}

TEST_F(CAudioParamRegistrySelector, NoBankNoReaction) {
    // Replaces the fixture's bank with a list whose count is 0.
    test::AppDataFolder::resetScopes();
    CAppData::localScope().write(CString("color-presets"), CByteBuffer(LeBytes().i32(0).data(), 4), nullptr,
                                 kTagAppList);
    CAudioParamRegistry* registry = colors(false);
    EXPECT_EQ(registry->getEnumeratedCount(), 0);   // a count below 1: no bank
    CAudioParam* sel = selector();
    CAudioParam* huep = tree.collector().findParam("plugin.colors.hue");
    ASSERT_TRUE(huep->bindDefinition(registry->getRemaps(), nullptr, {}));
    huep->setValue(0, nullptr, nullptr, 77.0);
    // The selector change finds no bank and leaves hue at the 77 set directly.
    sel->setValue(0, nullptr, nullptr, 1.0);
    EXPECT_EQ(hue(), 77.0);
}

TEST_F(CAudioParamRegistryFixture, ListenersHearProgramAndNameChangesWithTheirSender) {
    CAudioParamRegistry* registry = master();
    registry->finishBinding();
    // Records each registry and sender it is told about, and detaches itself in its destructor.
    struct Log : CAudioParamRegistryListener {
        ~Log() override { detach(); }
        void onRegistryUpdate(CAudioParamRegistry* r, const void* s) override { calls.emplace_back(r, s); }
        std::vector<std::pair<CAudioParamRegistry*, const void*>> calls;
    } log;
    registry->addListener(&log);
    int sender = 0;
    // The sender given to renamePreset reaches the listener unchanged.
    registry->renamePreset(0, "Bright", &sender);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, registry);
    EXPECT_EQ(log.calls[0].second, &sender);

    // Editing the preset-name parameter renames the program once the change is over.
    log.calls.clear();
    // Editing the name parameter renames the program with the registry itself as sender, one
    // notification for the edit.
    param("preset-name")->setString(0, 0, "Edited", nullptr, nullptr, {});
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].second, registry);
    EXPECT_EQ(textOf(registry->getProgramName(0)), "DLMR:Edited");

    // After removal the rename no longer reaches the listener, so the count stays at 1.
    registry->removeListener(&log);
    registry->renamePreset(0, "Again", &sender);
    EXPECT_EQ(log.calls.size(), 1u);
}
