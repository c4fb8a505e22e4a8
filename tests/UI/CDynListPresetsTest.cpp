// The preset lists: nested lists of the session, factory and user banks, the flat list of two
// stores with a separator, store updates through the bridge, and damaged or absent stores.
#include "UI/CDynListPresets.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/BindingCreators.h"
#include "UI/PresetStore.h"
#include "support/AppDataFolder.h"
#include "support/CEventTestTree.h"
#include "support/ParamTestTree.h"
#include "support/PresetBytes.h"
#include "support/PresetStoreBytes.h"
#include "support/RegistryProtocolTree.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tal {
namespace {

using Banks = test::StoreBanks;
using test::storeBytes;

// Fixture that builds "ui:dynlist-presets" objects in the event tree and seeds their stores in a
// per-test app data folder; it has no parameter registry, so only the stored banks fill the lists.
class CDynListPresetsTest : public CEventTestTree {
protected:
    void SetUp() override {
        CEventTestTree::SetUp();
        CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
    }
    // Writes the bytes into the local app data scope under the preset store tag, which is where
    // the list reads its banks from; a rewrite after the list exists only shows up once the bridge
    // is pumped.
    void writeStore(const char* name, const CByteBuffer& bytes) {
        CAppData::localScope().write(CString(name), bytes, nullptr, kPresetStoreTag);
    }
    // Builds the list with shared-banks as its store; an empty storeUser leaves out the second
    // store, and an empty is-show-banks value gives the flat layout instead of nested lists.
    CDynListPresets* list(const char* name, bool showBanks, const char* storeUser = "") {
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:dynlist-presets", name,
                                                          {{"store-name", "shared-banks"},
                                                           {"store-name-user", storeUser},
                                                           {"is-show-banks", showBanks ? "true" : ""}})),
                  "");
        return dynamic_cast<CDynListPresets*>(object);
    }
    // Joins every item of one list id with "|" so a whole list can be compared as one string; an
    // empty list gives "".
    static std::string items(CDynList* list, std::int32_t id) {
        CStringList out;
        list->getItems(id, out);
        std::string text;
        for (int i = 0; i < out.count(); ++i) text += (i ? "|" : "") + tal::text(out[i]);
        return text;
    }

    // Holds the app data folder for the length of each test, so stores written by one test do not
    // reach another.
    test::AppDataFolder appData;
};

TEST_F(CDynListPresetsTest, NestedListsOpenEachBankAndNameAnInvalidList) {
    writeStore("shared-banks", storeBytes({{"Mine", {"DLMR:Warm", "Plain"}}, {"Live", {"DLMR:a:b"}}, {"Empty", {}}}));
    CDynListPresets* view = list("nested", true);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(items(view, 0), "Session Bank|Factory ROM|Mine|Live|Empty");
    // List -1 is the root and opens list 0; root entry 4 is the third stored bank, "Empty", and
    // opens list 5, since each root entry i opens list i + 1.
    EXPECT_EQ(view->getSubListId(-1, 0), 0);
    EXPECT_EQ(view->getSubListId(0, 4), 5);
    // A bank's own lists hold presets, so their entries open no further list.
    EXPECT_EQ(view->getSubListId(5, 0), -1);
    EXPECT_EQ(items(view, 3), "Warm|Plain");
    EXPECT_EQ(items(view, 4), "a:b");   // only the part after the first colon goes
    EXPECT_EQ(items(view, 5), "");
    // Id 6 is past the last bank list and yields one error text, which is disabled so it cannot be
    // chosen.
    EXPECT_EQ(items(view, 6), "Invalid list identifier 6");
    EXPECT_TRUE(view->isItemDisabled(6, 0));
    EXPECT_FALSE(view->isItemDisabled(3, 0));
    EXPECT_EQ(items(view, -2), "");
    // Without a registry the session and factory lists stay empty, even after an update.
    CStringList names;
    names.add("DLMR:Bright");
    view->onRegistryUpdate(false, CString("DLMR"), names, 0);
    EXPECT_EQ(items(view, 1), "");
    // The session list reports index 0 as selected even though it is empty, while a bank list
    // reports -1.
    EXPECT_EQ(view->getSelectedIndex(1), 0);
    EXPECT_EQ(view->getSelectedIndex(3), -1);
}

// With is-show-banks empty, list 0 holds only the first bank of each store: "Later" in
// shared-banks never appears.
TEST_F(CDynListPresetsTest, FlatListJoinsBothStoresWithASeparator) {
    writeStore("shared-banks", storeBytes({{"Factory", {"DLMR:One", "DLMR:Two"}}, {"Later", {"DLMR:Hidden"}}}));
    writeStore("user-banks", storeBytes({{"User", {"DLMR:Three"}}}));
    CDynListPresets* view = list("flat", false, "user-banks");
    ASSERT_NE(view, nullptr);
    // The image markup item is the separator between the two stores, so store presets after it sit
    // one index further on.
    EXPECT_EQ(items(view, 0), "One|Two|[IMG=is.button#HR:Action]|Three");
    EXPECT_EQ(items(view, 1), "");
    EXPECT_EQ(view->getSubListId(-1, 0), 0);
    // The flat layout has no sub lists, so list 1 is empty and entry 0 opens nothing.
    EXPECT_EQ(view->getSubListId(0, 0), -1);
    // An empty user bank shows no separator.
    writeStore("user-banks", storeBytes({{"User", {}}}));
    // The rewritten user store only reaches the list through the bridge.
    bridge->pump();
    EXPECT_EQ(items(view, 0), "One|Two");
}

TEST_F(CDynListPresetsTest, AWriteOfTheStoreReachesTheListThroughTheBridge) {
    writeStore("shared-banks", storeBytes({{"Mine", {"A"}}}));
    CDynListPresets* view = list("nested", true);
    ASSERT_NE(view, nullptr);
    writeStore("shared-banks", storeBytes({{"Mine", {"A"}}, {"Yours", {"B", "C"}}}));
    // The write alone changes nothing; the list keeps its earlier banks until the bridge delivers
    // the update.
    EXPECT_EQ(items(view, 0), "Session Bank|Factory ROM|Mine");   // not before the bridge runs
    // pump returns how much it delivered, and at least the one store write must have gone through.
    EXPECT_GE(bridge->pump(), 1);
    EXPECT_EQ(items(view, 0), "Session Bank|Factory ROM|Mine|Yours");
    EXPECT_EQ(items(view, 4), "B|C");
    // A store of no banks empties the list.
    writeStore("shared-banks", storeBytes({}));
    bridge->pump();
    EXPECT_EQ(items(view, 0), "Session Bank|Factory ROM");
}

TEST_F(CDynListPresetsTest, ADamagedStoreKeepsOnlyTheBanksReadWhole) {
    CByteBuffer bytes = storeBytes({{"First", {"A", "B"}}, {"Second", {"C", "D", "E"}}});
    // Cutting the last three bytes leaves the second bank incomplete, so reading stops after the
    // first whole bank.
    bytes.resize(bytes.size() - 3);   // the second bank is cut short
    writeStore("shared-banks", bytes);
    CDynListPresets* view = list("nested", true);
    ASSERT_NE(view, nullptr);
    // The partly read bank is dropped rather than kept with the presets that were read.
    ASSERT_EQ(view->banks().count(), 1);
    EXPECT_EQ(items(view, 0), "Session Bank|Factory ROM|First");
    EXPECT_EQ(items(view, 3), "A|B");
}

// Builds its store by hand so presets can carry "ms-pairs" and "sidechain" entries, then shows
// that each list flags the presets whose routing its own is-mid-side and is-sidechain settings do
// not provide.
TEST_F(CDynListPresetsTest, PresetsThatNeedMissingRoutingAreMarkedAndDisabled) {
    // "Wide" uses mid/side pairs, "Keyed" the side chain, "Plain" neither.
    CWriteSeqBuffer out;
    // The stream starts with a 32-bit value of 1 ahead of the one bank that is saved.
    ASSERT_EQ(test::takeMessage(out.write32(1)), "");
    CAudioPresetBank bank;
    bank.setName(CString("Mine"));
    // Copies the little-endian bytes of a test entry into a CByteBuffer, the type setEntry takes.
    const auto entry = [](const LeBytes& state) {
        CByteBuffer bytes;
        bytes.assign(state.bytes().data(), static_cast<std::int32_t>(state.bytes().size()));
        return bytes;
    };
    bank.addPreset()->setName(CString("DLMR:Wide"));
    bank.getPreset(0)->setEntry(CString("ms-pairs"), entry(test::floatEntry("d", {{0, 0, 1}})));
    bank.addPreset()->setName(CString("DLMR:Keyed"));
    bank.getPreset(1)->setEntry(CString("sidechain"), entry(test::floatEntry("d", {{0, 2}})));
    bank.addPreset()->setName(CString("DLMR:Plain"));
    ASSERT_EQ(test::takeMessage(bank.save(out)), "");
    CByteBuffer bytes;
    out.moveTo(bytes);
    writeStore("shared-banks", bytes);
    // Each case gives the routing settings of one list and the text and disabled flags expected
    // for the bank's three presets.
    struct Case {
        const char* midSide;
        const char* sidechain;
        const char* check;
        const char* shown;
        bool disabled[3];
    };
    const Case cases[] = {
        {"", "", "true", "(n/a) Wide|(n/a) Keyed|Plain", {true, true, false}},
        {"true", "", "true", "Wide|(n/a) Keyed|Plain", {false, true, false}},
        {"true", "true", "true", "Wide|Keyed|Plain", {false, false, false}},
        {"", "", "", "Wide|Keyed|Plain", {false, false, false}},   // no check: everything can be chosen
    };
    int n = 0;
    for (const Case& c : cases) {
        CObject* object = nullptr;
        // Every case builds a new list under its own name, so its routing settings do not mix with
        // those of the lists before it.
        const std::string name = "list" + std::to_string(++n);
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:dynlist-presets", name.c_str(),
                                                          {{"store-name", "shared-banks"},
                                                           {"is-show-banks", "true"},
                                                           {"is-check-routing-compatibility", c.check},
                                                           {"is-mid-side", c.midSide},
                                                           {"is-sidechain", c.sidechain}})),
                  "");
        auto* view = dynamic_cast<CDynListPresets*>(object);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(items(view, 3), c.shown) << name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(view->isItemDisabled(3, i), c.disabled[i]) << name << " " << i;
    }
}

// With no store written, the root holds only the two fixed entries, and list 3 does not exist.
TEST_F(CDynListPresetsTest, AnAbsentStoreShowsOnlyTheFixedEntries) {
    CDynListPresets* view = list("nested", true);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(items(view, 0), "Session Bank|Factory ROM");
    // Unlike the nested test above, the session list here reports -1 because no registry update
    // has been received.
    EXPECT_EQ(view->getSelectedIndex(1), -1);
    CAttrMap args;
    args.findOrAdd("list-id")->value.setInt(3);
    args.findOrAdd("index")->value.setInt(0);
    // Activating a preset in a list that does not exist returns no message and does nothing.
    EXPECT_EQ(test::takeMessage(view->runEvent(CString("activate-preset"), &args)), "");   // nothing to activate
}

// The lists on a real instance: "plugin.param-registry" (id "DLMR", session Default and Bright,
// factory Warm and Bright) through the editor's client "ui.editor".
class CDynListPresetsActivation : public CParamInterfaceRegistryProtocol {
protected:
    // Both stores are written before any list is built, so each list reads them as it is created.
    void SetUp() override {
        CParamInterfaceRegistryProtocol::SetUp();
        CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
        // Own presets of no entries set every parameter to its default.
        CAppData::localScope().write(CString("shared-banks"), storeBytes({{"Mine", {"DLMR:Flat", "DLMR:Zero"}}}), nullptr,
                                     kPresetStoreTag);
        CAppData::localScope().write(CString("user-banks"), storeBytes({{"User", {"DLMR:Own"}}}), nullptr,
                                     kPresetStoreTag);
    }
    CDynListPresets* list(const char* name, bool showBanks) {
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:dynlist-presets", name,
                                                          {{"interface-client", "ui.editor"},
                                                           {"param-registry", "plugin.param-registry"},
                                                           {"store-name", "shared-banks"},
                                                           {"store-name-user", "user-banks"},
                                                           {"is-show-banks", showBanks ? "true" : ""}})),
                  "");
        // The registry sends its session and factory names asynchronously, so one tick is needed
        // before the lists hold them.
        tick();   // the registry's names
        return dynamic_cast<CDynListPresets*>(object);
    }
    // Runs "activate-preset" on the list and ticks so the resulting registry request takes effect;
    // a negative listId leaves "list-id" out of the arguments.
    void choose(CDynListPresets* view, std::int32_t listId, std::int32_t index) {
        CAttrMap args;
        if (listId >= 0) args.findOrAdd("list-id")->value.setInt(listId);
        args.findOrAdd("index")->value.setInt(index);
        EXPECT_EQ(test::takeMessage(view->runEvent(CString("activate-preset"), &args)), "");
        tick();
    }
    static std::string items(CDynList* list, std::int32_t id) {
        CStringList out;
        list->getItems(id, out);
        std::string joined;
        for (int i = 0; i < out.count(); ++i) joined += (i ? "|" : "") + text(out[i]);
        return joined;
    }
    // Number of undo steps past the first history entry, so each preset that is applied adds one.
    std::int32_t steps() { return client->undoHistoryNames().count() - 1; }

    test::AppDataFolder appData;
};

TEST_F(CDynListPresetsActivation, NestedEntriesReachTheirRegistryRequests) {
    CDynListPresets* view = list("nested", true);
    ASSERT_NE(view, nullptr);
    // A valid registry handle is never -1, so this shows the list found "plugin.param-registry".
    EXPECT_NE(view->registryHandle(), -1);
    EXPECT_EQ(items(view, 1), "Default|Bright");
    EXPECT_EQ(items(view, 2), "Warm|Bright");
    // The first session program is selected until another is chosen.
    EXPECT_EQ(view->getSelectedIndex(1), 0);
    choose(view, 1, 1);   // a session program
    EXPECT_EQ(presetName(), "Bright");
    EXPECT_EQ(view->getSelectedIndex(1), 1);
    // Moving gain off its default makes any unwanted preset activation visible in gainValue and
    // steps.
    gain()->setValue(0, nullptr, nullptr, 50.0);
    const std::int32_t before = steps();
    // These three choices name no preset, so neither gain nor the undo history may change.
    choose(view, 0, 2);   // a bank entry itself
    choose(view, -1, 0);  // no list
    choose(view, 3, 2);   // beyond the bank
    EXPECT_EQ(gainValue(), 50.0);
    EXPECT_EQ(steps(), before);
    // List 3 is the first stored bank, and its first preset, "Flat", has no entries, so gain goes
    // back to its default of 1.0 in one undo step.
    choose(view, 3, 0);   // the user bank's first preset
    EXPECT_EQ(gainValue(), 1.0);
    EXPECT_EQ(steps(), before + 1);
}

// In the flat layout, index 2 is the separator and 3 is "Own", so activation has to skip the
// separator and map later indexes back onto the second store.
TEST_F(CDynListPresetsActivation, FlatIndexesSkipTheSeparator) {
    CDynListPresets* view = list("flat", false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(items(view, 0), "Flat|Zero|[IMG=is.button#HR:Action]|Own");
    struct Case {
        std::int32_t index;
        bool activates;
    };
    // Index 4 is past the end and the negative or extreme values are out of range; 0, 1 and 3 are
    // the three real presets.
    const Case cases[] = {{2, false}, {4, false}, {-1, false}, {INT32_MIN, false}, {INT32_MAX, false}, {3, true}, {1, true}, {0, true}};
    for (const Case& c : cases) {
        // Gain is set back to 50 before each case so that an activation in an earlier case cannot
        // hide a failure in a later one.
        gain()->setValue(0, nullptr, nullptr, 50.0);
        choose(view, -1, c.index);
        EXPECT_EQ(gainValue(), c.activates ? 1.0 : 50.0) << c.index;
    }
}

} // namespace
} // namespace tal
