// The preset manager on a real plug-in instance, opened from the top bar's "Manage" button: bank rows
// and their insertion, renaming and deletion rules; live-state captures into user banks, also when
// the bank changed before the answer came; bank and preset files with registry-id checks; the
// remembered selection; a damaged store kept beside its first rewrite; the store shared by two
// panels; whole stores under concurrent writers.
#include "UI/CPresetManager.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CFileDialogProcess.h"
#include "UI/CInputState.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/PresetStore.h"
#include "support/PresetStoreBytes.h"
#include "support/TempFolder.h"
#include "support/TestText.h"

#include "UI/Controls/ProductEditorTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tal {
namespace {

using Banks = test::StoreBanks;
using test::storeBytes;

// The store "shared-banks" as the local scope holds it, read fresh from its file.
std::string storedBanks(const char* name = "shared-banks", CAppData& scope = CAppData::localScope()) {
    CArray<CAudioPresetBank*> banks;
    bool found = false;
    CError* error = readPresetStore(scope, CString(name), true, banks, found);
    std::string out = error != nullptr ? "<damaged> " + test::takeMessage(error) : test::describeBanks(banks);
    deletePresetBanks(banks);
    return found ? out : "<absent>";
}

class CPresetManagerTest : public CProductEditorTree {
protected:
    // Opens the manager window from the top bar and returns its panel.
    CPresetManager* open() {
        auto* button = find<CButton>("top-bar.preset-selector.manager");
        EXPECT_NE(button, nullptr);
        if (button == nullptr) return nullptr;
        CAttrMap none;
        EXPECT_EQ(test::takeMessage(button->onMousePress(none)), "");
        EXPECT_EQ(test::takeMessage(button->onMouseRelease(none)), "");
        run(4);
        for (int i = 0; i < button->childCount(); ++i)
            if (auto* view = dynamic_cast<CView*>(button->child(i)); view != nullptr && view->getBoolAttr("is-popup-window"))
                return dynamic_cast<CPresetManager*>(view->findObject(CString(".manager")));
        return nullptr;
    }
    void writeStore(const Banks& banks) {
        CAppData::localScope().write(CString("shared-banks"), storeBytes(banks), nullptr, kPresetStoreTag);
        run(2);
    }
    static void select(CTextView* list, std::int32_t row) {
        list->textWrapper()->updateLayout();
        list->textWrapper()->setSelectedParagraph(row);
        ASSERT_EQ(test::takeMessage(list->fireEvent(CString("selected-paragraph-changed"), false)), "");
    }
    static std::vector<std::string> rows(CTextView* list) {
        CTextWrapper& w = *list->textWrapper();
        w.updateLayout();
        std::vector<std::string> out;
        if (list->showsNoItems()) return out;
        for (std::int32_t i = 0; i < w.paragraphCount(); ++i) out.push_back(str(w.paragraph(i).text));
        return out;
    }
    void event(CPresetManager* panel, const char* name, std::vector<std::pair<const char*, const char*>> args = {}) {
        CAttrMap map;
        for (const auto& [key, value] : args) map.findOrAdd(key)->value.setText(CString(value));
        ASSERT_EQ(test::takeMessage(panel->runEvent(CString(name), args.empty() ? nullptr : &map)), "") << name;
    }
    std::string title() { return textOf(find<CObject>("top-bar.preset-selector.name"), "title"); }
    void step() {
        CAttrMap args;
        args.findOrAdd("step")->value.setInt(1);
        ASSERT_EQ(test::takeMessage(find<CObject>("top-bar.preset-selector.name")->runEvent(CString("step-preset"), &args)), "");
        run(4);
    }
};

TEST_F(CPresetManagerTest, OpensFromTheSelectorWithTheSessionFactoryAndUserBanks) {
    writeStore({{"Mine", {"TLDM:Warm", "TLDM:Cold"}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->registryHandle(), -1);
    EXPECT_EQ(str(panel->registryId()), "TLDM");
    // Saved files are suggested under the product's name.
    EXPECT_EQ(textOf(panel, "filename-prefix"), "Delmaro_");
    EXPECT_EQ(rows(panel->bankList()), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
    // The session bank: the host's programs, the current one marked.
    EXPECT_EQ(panel->bankRow(), 0);
    EXPECT_EQ(rows(panel->presetList()).size(), 14u);
    EXPECT_EQ(panel->presetList()->textWrapper()->activeParagraph, 0);
    select(panel->bankList(), 2);
    EXPECT_EQ(rows(panel->presetList()), (std::vector<std::string>{"Warm", "Cold"}));
    EXPECT_EQ(panel->presetList()->textWrapper()->activeParagraph, -1);
    // Activating a program from the session bank changes the instance's program.
    select(panel->bankList(), 0);
    select(panel->presetList(), 3);
    event(panel, "preset-activate");
    run(4);
    EXPECT_EQ(title(), "Vocal Presence");
}

// Bank rows: an inserted bank lands at row 2 from row 0 and at row 4 from row 4 (the old row 4 moves
// down); a new bank is always named "Bank" and opens for renaming; the session and factory rows can
// be neither renamed nor deleted.
TEST_F(CPresetManagerTest, InsertedBanksLandAboveTheSelectionAndOpenForRenaming) {
    writeStore({{"A", {}}, {"B", {}}, {"C", {}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    // The session and factory rows can be neither renamed nor deleted; a user bank can be renamed.
    for (std::int32_t fixed : {0, 1}) {
        SCOPED_TRACE(fixed);
        select(panel->bankList(), fixed);
        event(panel, "bank-can-rename");
        EXPECT_FALSE(panel->bankList()->editBoxPending());
        event(panel, "bank-delete");
        run(2);
        EXPECT_EQ(storedBanks(), "A: | B: | C:");
        EXPECT_EQ(rows(panel->bankList()).size(), 5u);
    }
    struct Case { std::int32_t from; std::int32_t lands; const char* stored; };
    const Case cases[] = {
        {0, 2, "Bank: | A: | B: | C:"},
        {4, 4, "Bank: | A: | Bank: | B: | C:"},
        {1, 2, "Bank: | Bank: | A: | Bank: | B: | C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        select(panel->bankList(), c.from);
        event(panel, "bank-add", {{"is-insert", "true"}});
        run(2);
        EXPECT_EQ(panel->bankRow(), c.lands);
        EXPECT_EQ(storedBanks(), c.stored);
        // The new row opens for renaming at the next layout.
        EXPECT_FALSE(panel->bankList()->editBoxPending());
        EXPECT_EQ(panel->bankList()->editedParagraph(), c.lands);
        EXPECT_FALSE(panel->bankList()->editBoxPath().isEmpty());
        panel->bankList()->closeEditBox();
    }
    // Appending puts the bank last.
    event(panel, "bank-add");
    run(2);
    EXPECT_EQ(panel->bankRow(), 8);
    // A user bank can be deleted.
    select(panel->bankList(), 3);
    event(panel, "bank-delete");
    run(2);
    EXPECT_EQ(storedBanks(), "Bank: | A: | Bank: | B: | C: | Bank:");
}

// A live-state capture goes into the user bank: "+" appends it under its name, a right-click insert
// goes above the selected preset, "Update" keeps the name and renews the state.
TEST_F(CPresetManagerTest, CapturesOfTheLiveStateGoIntoTheUserBank) {
    writeStore({{"Mine", {"TLDM:Warm", "TLDM:Cold"}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    step();   // "Low Cut 80 Hz"
    select(panel->bankList(), 2);
    event(panel, "preset-add");
    run(4);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Cold TLDM:Low Cut 80 Hz");
    EXPECT_EQ(panel->presetRow(), 2);
    EXPECT_EQ(panel->pendingRequestCount(), 0);
    select(panel->presetList(), 1);
    step();   // "Rumble Filter"
    event(panel, "preset-add", {{"is-insert", "true"}});
    run(4);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Rumble Filter TLDM:Cold TLDM:Low Cut 80 Hz");
    EXPECT_EQ(panel->presetRow(), 1);
    select(panel->presetList(), 0);
    event(panel, "preset-replace");
    run(4);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Rumble Filter TLDM:Cold TLDM:Low Cut 80 Hz");
    // "Warm" now holds the state of "Rumble Filter": activating it from the list brings that back.
    step();
    ASSERT_EQ(title(), "Vocal Presence");
    select(panel->presetList(), 0);
    event(panel, "preset-activate");
    run(4);
    EXPECT_EQ(title(), "Warm");
    EXPECT_EQ(rows(panel->presetList()), (std::vector<std::string>{"Warm", "Rumble Filter", "Cold", "Low Cut 80 Hz"}));
    // Nothing is captured while the session or factory bank is shown.
    select(panel->bankList(), 1);
    event(panel, "preset-add");
    event(panel, "preset-replace");
    EXPECT_EQ(panel->pendingRequestCount(), 0);
}

// An answer that comes after the bank changed: a replace or insert whose bank grew or shrank in the
// meantime is appended (nothing is written over another preset); an answer whose bank is gone or
// renamed is dropped.
TEST_F(CPresetManagerTest, ACaptureWhoseBankChangedMeanwhileIsAppendedOrDropped) {
    struct Case { const char* event; bool insert; Banks meanwhile; const char* stored; };
    const Case cases[] = {
        {"preset-replace", false, {{"Mine", {"TLDM:New", "TLDM:Warm", "TLDM:Cold"}}},
         "Mine: TLDM:New TLDM:Warm TLDM:Cold TLDM:Low Cut 80 Hz"},
        {"preset-add", true, {{"Mine", {"TLDM:Cold"}}}, "Mine: TLDM:Cold TLDM:Low Cut 80 Hz"},
        {"preset-replace", false, {{"Yours", {"TLDM:Warm", "TLDM:Cold"}}}, "Yours: TLDM:Warm TLDM:Cold"},
        {"preset-replace", false, {}, ""},
        // Unchanged: the replace lands on the selected row and keeps its name.
        {"preset-replace", false, {{"Mine", {"TLDM:Warm", "TLDM:Cold"}}}, "Mine: TLDM:Warm TLDM:Cold"},
    };
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    step();   // "Low Cut 80 Hz"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeStore({{"Mine", {"TLDM:Warm", "TLDM:Cold"}}});
        select(panel->bankList(), 2);
        select(panel->presetList(), 1);
        event(panel, c.event, {{"is-insert", c.insert ? "true" : "false"}});
        // Another instance's write reaches this panel before the answer does.
        CAppData::localScope().write(CString("shared-banks"), storeBytes(c.meanwhile), nullptr, kPresetStoreTag);
        ASSERT_EQ(test::takeMessage(panel->onSharedBanksUpdate()), "");
        run(4);
        EXPECT_EQ(storedBanks(), c.stored);
        EXPECT_EQ(panel->pendingRequestCount(), 0);
    }
}

// A bank file whose presets carry the compatible id is taken under the own id, below the selected
// bank; one preset of a foreign id rejects the file whole (its error commands run, nothing added).
TEST_F(CPresetManagerTest, BankFilesAreTakenUnderTheOwnIdAndForeignOnesRejectedWhole) {
    writeStore({{"A", {}}, {"B", {}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(test::takeMessage(panel->setAttr(CString("preset-id-compat"), CString("OLDX"), true)), "");
    // The error commands show what ran.
    CAttrMap commandAttrs;
    commandAttrs.findOrAdd("on-event")->value.setText(CString("error-bank-load"));
    commandAttrs.findOrAdd("set-attr")->value.setText(CString("last-error"));
    commandAttrs.findOrAdd("set-attr-target")->value.setText(CString("."));
    commandAttrs.findOrAdd("set-attr-value")->value.setText(CString("bank-load"));
    CObject* command = nullptr;
    ASSERT_EQ(test::takeMessage(panel->createChild(command, CString("ui:view-command"), CString("error-test"), false,
                                                   &commandAttrs, nullptr)),
              "");
    test::TempFolder folder;
    const CString path(std::string(folder.path() + "/").c_str());
    const auto bankFile = [&](const char* file, const char* name, std::vector<const char*> presets) {
        CAudioPresetBank bank;
        bank.setName(CString(name));
        for (const char* preset : presets) bank.addPreset()->setName(CString(preset));
        CWriteSeqBuffer out;
        ASSERT_EQ(test::takeMessage(bank.save(out)), "");
        CByteBuffer bytes;
        out.moveTo(bytes);
        ASSERT_EQ(test::takeMessage(writeRecordFile(path + CString(file), bytes, kTagBank)), "");
    };
    bankFile("compat.cbf", "Old", {"OLDX:One", "TLDM:Two"});
    bankFile("foreign.cbf", "Bad", {"OLDX:One", "ZZZZ:Three"});
    bankFile("empty.cbf", "Nothing", {});
    const auto load = [&](const char* file) {
        event(panel, "perform-bank-load", {{"path", str(path).c_str()}, {"filename", file}});
        run(2);
    };
    select(panel->bankList(), 0);
    load("compat.cbf");   // at the top of the user banks
    EXPECT_EQ(storedBanks(), "Old: TLDM:One TLDM:Two | A: | B:");
    EXPECT_EQ(panel->bankRow(), 2);
    load("foreign.cbf");
    EXPECT_EQ(storedBanks(), "Old: TLDM:One TLDM:Two | A: | B:");
    EXPECT_EQ(textOf(panel, "last-error"), "bank-load");
    ASSERT_EQ(test::takeMessage(panel->setAttr(CString("last-error"), CString(""), true)), "");
    select(panel->bankList(), 3);
    load("empty.cbf");    // below the selected bank
    EXPECT_EQ(storedBanks(), "Old: TLDM:One TLDM:Two | A: | Nothing: | B:");
    EXPECT_EQ(panel->bankRow(), 4);
    load("missing.cbf");
    EXPECT_EQ(textOf(panel, "last-error"), "bank-load");
    // A user bank saved to a file reads back whole.
    select(panel->bankList(), 2);
    event(panel, "perform-bank-save", {{"path", str(path).c_str()}, {"filename", "saved.cbf"}});
    CAudioPresetBank saved;
    ASSERT_EQ(test::takeMessage(saved.loadResource(path + CString("saved.cbf"))), "");
    EXPECT_EQ(str(saved.getName()), "Old");
    EXPECT_EQ(saved.getCount(), 2);
    // The factory bank is saved when the audio side's answer arrives.
    select(panel->bankList(), 1);
    event(panel, "perform-bank-save", {{"path", str(path).c_str()}, {"filename", "factory.cbf"}});
    EXPECT_EQ(panel->pendingRequestCount(), 1);
    run(4);
    EXPECT_EQ(panel->pendingRequestCount(), 0);
    CAudioPresetBank factory;
    ASSERT_EQ(test::takeMessage(factory.loadResource(path + CString("factory.cbf"))), "");
    EXPECT_EQ(factory.getCount(), 14);
}

// A preset file: into a user bank below the selected preset (at the top without one); into the
// session bank it becomes the live state; a foreign id is refused.
TEST_F(CPresetManagerTest, PresetFilesGoBelowTheSelectionOrBecomeTheLiveState) {
    writeStore({{"Mine", {"TLDM:Warm", "TLDM:Cold"}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    test::TempFolder folder;
    const CString path(std::string(folder.path() + "/").c_str());
    step();   // "Low Cut 80 Hz"
    select(panel->bankList(), 0);
    select(panel->presetList(), 1);
    event(panel, "perform-preset-save", {{"path", str(path).c_str()}, {"filename", "program.cpf"}});
    run(4);
    CAudioPreset saved;
    ASSERT_EQ(test::takeMessage(saved.loadResource(path + CString("program.cpf"))), "");
    EXPECT_EQ(str(getPresetDisplayName(saved.getName())), "Low Cut 80 Hz");
    select(panel->bankList(), 2);
    select(panel->presetList(), 0);
    event(panel, "perform-preset-load", {{"path", str(path).c_str()}, {"filename", "program.cpf"}});
    run(2);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Low Cut 80 Hz TLDM:Cold");
    EXPECT_EQ(panel->presetRow(), 1);
    step();
    select(panel->bankList(), 0);
    event(panel, "perform-preset-load", {{"path", str(path).c_str()}, {"filename", "program.cpf"}});
    run(4);
    EXPECT_EQ(title(), "Low Cut 80 Hz");
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Low Cut 80 Hz TLDM:Cold");
}

// The selection item "3 7" selects bank row 3 and, once its rows are built, preset row 7; other
// items select nothing (the first rows stay selected), and pieces that are no numbers read as 0.
// Closing the panel remembers the selection.
TEST_F(CPresetManagerTest, TheRememberedSelectionIsRestoredWhenItFits) {
    writeStore({{"A", {"TLDM:a"}}, {"B", {"TLDM:0", "TLDM:1", "TLDM:2", "TLDM:3", "TLDM:4", "TLDM:5", "TLDM:6", "TLDM:7"}}});
    struct Case { const char* item; std::int32_t bank; std::int32_t preset; };
    const Case cases[] = {{"3 7", 3, 7}, {"3 9", 3, 0}, {"-1 2", 0, 0}, {"5 1", 0, 0}, {"2", 0, 0}, {"", 0, 0},
                          {"x y", 0, 0}, {"2 0", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        writeAppDataString(&CAppData::localScope(), CString("preset-manager-selection"), CString(c.item), nullptr);
        CPresetManager* panel = open();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->bankRow(), c.bank);
        EXPECT_EQ(panel->presetRow(), c.preset);
        // Closing the window remembers the selection it shows.
        select(panel->bankList(), 3);
        select(panel->presetList(), 5);
        open();   // the toggle closes it
        EXPECT_EQ(str(readAppDataString(&CAppData::localScope(), CString("preset-manager-selection"), CString())), "3 5");
    }
}

// A store damaged behind its first bank: the panel shows what was read whole; the first rewrite keeps
// the damaged item beside the store under "<store>.damaged", so the rest is not lost for good.
TEST_F(CPresetManagerTest, TheFirstRewriteOfADamagedStoreKeepsItBeside) {
    CByteBuffer bytes = storeBytes({{"Whole", {"TLDM:a"}}, {"Cut", {"TLDM:b", "TLDM:c"}}});
    const std::int32_t full = bytes.size();
    bytes.resize(full - 3);
    CAppData::localScope().write(CString("shared-banks"), bytes, nullptr, kPresetStoreTag);
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(rows(panel->bankList()), (std::vector<std::string>{"Session Bank", "Factory ROM", "Whole"}));
    EXPECT_EQ(storedBanks("shared-banks.damaged"), "<absent>");
    event(panel, "bank-add");
    run(2);
    EXPECT_EQ(storedBanks(), "Whole: TLDM:a | Bank:");
    CByteBuffer kept;
    CAppData::localScope().read(CString("shared-banks.damaged"), kept, kPresetStoreTag, true);
    ASSERT_EQ(kept.size(), full - 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.data()), std::size_t(kept.size())),
              std::string(reinterpret_cast<const char*>(bytes.data()), std::size_t(bytes.size())));
    // Later rewrites leave the kept item alone.
    event(panel, "bank-add");
    run(2);
    CByteBuffer again;
    CAppData::localScope().read(CString("shared-banks.damaged"), again, kPresetStoreTag, true);
    EXPECT_EQ(again.size(), kept.size());
}

// Renaming and deleting presets, sorting a bank, and the button states that go with the rows.
TEST_F(CPresetManagerTest, PresetsAreRenamedDeletedAndSortedInUserBanksOnly) {
    writeStore({{"Mine", {"TLDM:Warm", "TLDM:cold", "TLDM:Bright"}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    const auto disabled = [&](CPresetManager::Button b) { return panel->button(b)->isDisabled(); };
    struct State { std::int32_t bank; std::int32_t preset; bool add, del, replace, activate; const char* sortHidden; };
    for (const State& s : {State{0, 2, true, true, true, false, "1"}, State{1, 3, true, true, true, false, "1"},
                           State{2, 1, false, false, false, false, "0"}}) {
        SCOPED_TRACE(s.bank);
        select(panel->bankList(), s.bank);
        select(panel->presetList(), s.preset);
        EXPECT_EQ(disabled(CPresetManager::kPresetAdd), s.add);
        EXPECT_EQ(disabled(CPresetManager::kPresetDelete), s.del);
        EXPECT_EQ(disabled(CPresetManager::kPresetReplace), s.replace);
        EXPECT_EQ(disabled(CPresetManager::kPresetActivate), s.activate);
        EXPECT_EQ(textOf(panel, "is-sort-button-hidden"), s.sortHidden);
    }
    // The edited row's text becomes the name part; the id part stays.
    select(panel->presetList(), 1);
    CValueList* values = dynamic_cast<CValueList*>(panel->presetList()->findObject(CString("^value-list")));
    ASSERT_NE(values, nullptr);
    CStringList renamed;
    renamed.add(CString("Warm"));
    renamed.add(CString("Cool"));
    renamed.add(CString("Bright"));
    ASSERT_EQ(test::takeMessage(values->setItems(renamed)), "");
    event(panel, "preset-rename", {{"paragraph-index", "1"}});
    run(2);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Cool TLDM:Bright");
    event(panel, "bank-sort");
    run(2);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Bright TLDM:Cool TLDM:Warm");
    select(panel->presetList(), 0);
    event(panel, "preset-delete");
    run(2);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Cool TLDM:Warm");
    // Factory names cannot be edited.
    select(panel->bankList(), 1);
    select(panel->presetList(), 0);
    event(panel, "preset-can-rename");
    EXPECT_FALSE(panel->presetList()->editBoxPending());
}

// A user preset made the default is written as the local "default-preset" item, which a new
// instance starts from.
TEST_F(CPresetManagerTest, TheDefaultPresetIsWhatANewInstanceStartsFrom) {
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    step();   // "Low Cut 80 Hz"
    select(panel->bankList(), 0);
    select(panel->presetList(), 1);
    event(panel, "preset-set-default");
    run(4);
    CByteBuffer item;
    CAppData::localScope().read(CString("default-preset"), item, kTagPreset, true);
    ASSERT_GT(item.size(), 0);
    CMemoryReader in(item.data(), item.size());
    CAudioPreset preset;
    ASSERT_EQ(test::takeMessage(preset.load(in)), "");
    EXPECT_EQ(str(getPresetDisplayName(preset.getName())), "Low Cut 80 Hz");
}

// Two panels on one store: a bank added in one shows in the other once the store's news arrives.
TEST_F(CPresetManagerTest, ABankAddedInOnePanelShowsInASecondOnTheSameStore) {
    writeStore({{"A", {}}});
    CPresetManager* first = open();
    ASSERT_NE(first, nullptr);
    CObject* bar = root->findObject(CString("ui.main-window.top-bar"));
    CObject* window = nullptr;
    ASSERT_EQ(test::takeMessage(bar->createChild(window, CString("ui:preset-manager-window"), CString("second"), true,
                                                 nullptr, nullptr)),
              "");
    run(2);
    auto* second = dynamic_cast<CPresetManager*>(window->findObject(CString(".manager")));
    ASSERT_NE(second, nullptr);
    event(first, "bank-add");
    EXPECT_EQ(rows(second->bankList()).size(), 3u);   // not before the news arrives
    run(2);
    EXPECT_EQ(rows(second->bankList()), (std::vector<std::string>{"Session Bank", "Factory ROM", "A", "Bank"}));
}

// The popup a view opened (a root view among its children), or null.
CView* popupOf(CObject* opener) {
    for (int i = 0; i < opener->childCount(); ++i)
        if (auto* view = dynamic_cast<CView*>(opener->child(i)); view != nullptr && view->getBoolAttr("is-root-view"))
            return view;
    return nullptr;
}

void clickButton(CObject* object) {
    auto* button = dynamic_cast<CButton*>(object);
    ASSERT_NE(button, nullptr);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(button->onMousePress(none)), "");
    ASSERT_EQ(test::takeMessage(button->onMouseRelease(none)), "");
}

// A row opens its in-place editor over itself; the typed name replaces the bank's name on Return,
// and Escape keeps it.
TEST_F(CPresetManagerTest, ABankIsRenamedInPlace) {
    writeStore({{"A", {}}, {"B", {}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    CTextView* list = panel->bankList();
    struct Case { std::int32_t key; const char* stored; };
    for (const Case& c : {Case{CTextWrapper::kKeyEscape, "A: | B:"}, Case{CTextWrapper::kKeyReturn, "A: | Mixing:"}}) {
        SCOPED_TRACE(c.key);
        select(list, 3);
        event(panel, "bank-can-rename");
        ASSERT_TRUE(list->editBoxPending());
        ASSERT_EQ(test::takeMessage(list->handleViewAreaUpdate(list->lastTotalRect(), list->lastClipRect())), "");
        CObject* field = list->findObject(list->editBoxPath() + CString(".readout"));
        ASSERT_NE(field, nullptr);
        const auto key = [&](std::int32_t code) {
            CAttrMap args;
            args.findOrAdd("keycode")->value.setInt(code);
            ASSERT_EQ(test::takeMessage(field->runEvent(CString("key-press"), &args)), "");
        };
        key(CTextWrapper::kKeyBackspace);   // the selected name
        for (const char* p = "Mixing"; *p != 0; ++p) key(*p);
        EXPECT_TRUE(dynamic_cast<CTextView*>(field)->hasKeyFocus());
        key(c.key);
        EXPECT_TRUE(list->editBoxPath().isEmpty());
        run(2);
        EXPECT_EQ(storedBanks(), c.stored);
    }
}

// The delete button asks first: Cancel deletes nothing, the confirming button deletes the bank.
TEST_F(CPresetManagerTest, DeletingABankAsksFirst) {
    writeStore({{"A", {}}, {"B", {}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    select(panel->bankList(), 2);
    for (const char* answer : {"cancel", "confirm"}) {
        SCOPED_TRACE(answer);
        clickButton(panel->button(CPresetManager::kBankDelete));
        run(2);
        CView* question = popupOf(panel->button(CPresetManager::kBankDelete));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(textOf(question->findObject(CString(".title")), "title"), "Delete bank?");
        EXPECT_EQ(textOf(question->findObject(CString(".buttons.confirm")), "title"), "Delete");
        EXPECT_EQ(storedBanks(), "A: | B:");
        clickButton(question->findObject(CString(".buttons.") + CString(answer)));
        run(2);
        EXPECT_EQ(popupOf(panel->button(CPresetManager::kBankDelete)), nullptr);
    }
    EXPECT_EQ(storedBanks(), "B:");
}

// A file that cannot be read or written is told in a message below the panel; a failed save
// leaves no file behind.
TEST_F(CPresetManagerTest, FilesThatCannotBeUsedAreToldInAMessage) {
    writeStore({{"Mine", {"TLDM:Warm"}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    select(panel->bankList(), 2);
    select(panel->presetList(), 0);
    test::TempFolder folder;
    const std::string there = folder.path() + "/";
    const std::string nowhere = folder.path() + "/no-such-folder/";
    struct Case { const char* event; std::string path; const char* file; const char* title; const char* text; };
    const Case cases[] = {
        {"perform-bank-load", there, "missing.cbf", "Bank file load", "Unsupported file or file read error."},
        {"perform-preset-load", there, "missing.cpf", "Preset file load", "Unsupported file or file read error."},
        {"perform-bank-save", nowhere, "mine.cbf", "Bank file save", "File write error."},
        {"perform-preset-save", nowhere, "warm.cpf", "Preset file save", "File write error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        event(panel, c.event, {{"path", c.path.c_str()}, {"filename", c.file}});
        run(2);
        CView* message = popupOf(panel);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(textOf(message->findObject(CString(".title")), "title"), c.title);
        EXPECT_EQ(textOf(message->findObject(CString(".message")), "title"), c.text);
        clickButton(message->findObject(CString(".buttons.ok")));
        run(2);
        EXPECT_EQ(popupOf(panel), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm");
}

// The manager's window follows the pointer by its offset on the screen from the press (points, so
// also at twice the scale), from wherever the window was when the drag began.
class CPresetManagerDragTest : public CPresetManagerTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        visualScale = GetParam();
        CPresetManagerTest::SetUp();
    }
};

TEST_P(CPresetManagerDragTest, TheWindowMovesByThePointersOffsetFromThePress) {
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    CObject* window = panel->rootView()->findObject(CString(".window-renderer"));
    ASSERT_NE(window, nullptr);
    CInputState* input = panel->getInputState();
    ASSERT_NE(input, nullptr);
    const double x0 = window->getDoubleAttr("x"), y0 = window->getDoubleAttr("y");
    input->mouseX = 300.0;
    input->mouseY = 100.0;
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(panel->onMousePress(none)), "");
    ASSERT_TRUE(panel->isDragging());
    struct Move { double x, y; };
    for (const Move& m : {Move{320.0, 110.0}, Move{250.0, 90.0}, Move{300.0, 100.0}, Move{301.5, 140.0}}) {
        input->mouseX = m.x;
        input->mouseY = m.y;
        ASSERT_EQ(test::takeMessage(panel->onMouseMove(none)), "");
        EXPECT_DOUBLE_EQ(window->getDoubleAttr("x"), x0 + m.x - 300.0) << m.x;
        EXPECT_DOUBLE_EQ(window->getDoubleAttr("y"), y0 + m.y - 100.0) << m.y;
    }
    ASSERT_EQ(test::takeMessage(panel->onMouseRelease(none)), "");
    EXPECT_FALSE(panel->isDragging());
    // A move after the release moves nothing.
    const double x1 = window->getDoubleAttr("x");
    input->mouseX = 500.0;
    ASSERT_EQ(test::takeMessage(panel->onMouseMove(none)), "");
    EXPECT_EQ(window->getDoubleAttr("x"), x1);
}

INSTANTIATE_TEST_SUITE_P(Scales, CPresetManagerDragTest, ::testing::Values(1.0, 2.0));

// The manager's Save and Load buttons go through the file dialog: the preset is suggested under the
// product's name as a "cpf" file, and the chosen file is written, then loaded back into the bank.
TEST_F(CPresetManagerTest, SaveAndLoadButtonsGoThroughTheFileDialog) {
    struct Script {
        std::string answer;
        std::vector<CFileDialogProcess::Request> asked;
        static bool run(const CFileDialogProcess::Request& request, std::vector<std::string>& paths, void* user) {
            auto* self = static_cast<Script*>(user);
            self->asked.push_back(request);
            paths = {self->answer};
            return true;
        }
    } script;
    CFileDialogProcess::setScript(&Script::run, &script);
    struct Unscript {
        ~Unscript() { CFileDialogProcess::setScript(nullptr, nullptr); }
    } unscript;
    writeStore({{"Mine", {"TLDM:Warm", "TLDM:Cold"}}});
    CPresetManager* panel = open();
    ASSERT_NE(panel, nullptr);
    select(panel->bankList(), 2);
    select(panel->presetList(), 0);
    test::TempFolder folder;
    script.answer = folder.file("chosen.cpf");
    clickButton(panel->button(CPresetManager::kPresetSave));
    run(8);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].mode, 1);
    EXPECT_EQ(script.asked[0].suggestedName, "Delmaro_Warm");
    ASSERT_EQ(script.asked[0].filters.size(), 1u);
    EXPECT_EQ(script.asked[0].filters[0].first, "cpf");
    CAudioPreset saved;
    ASSERT_EQ(test::takeMessage(saved.loadResource(CString(script.answer.c_str()))), "");
    EXPECT_EQ(str(saved.getName()), "TLDM:Warm");
    select(panel->presetList(), 1);
    clickButton(panel->button(CPresetManager::kPresetLoad));
    run(8);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[1].mode, 0);
    EXPECT_EQ(storedBanks(), "Mine: TLDM:Warm TLDM:Cold TLDM:Warm");
}

// The pop-up form of the manager (no bank list) opened by an editor's selector: it works on user
// bank 0 of the opener's user store in the global scope, creates that bank with its first capture,
// has no banks to add or delete and neither restores nor remembers the selection.
TEST_F(CPresetManagerTest, APopUpManagerWorksOnUserBankZeroOfItsOpenersStore) {
    writeAppDataString(&CAppData::localScope(), CString("preset-manager-selection"), CString("1 3"), nullptr);
    CObject* bar = root->findObject(CString("ui.main-window.top-bar"));
    CAttrMap attrs;
    for (const auto& [key, value] : {std::pair{"interface-client", "ui.interface-client"},
                                     std::pair{"param-registry", "plugin.param-registry-spectrum"},
                                     std::pair{"store-name-user", "qs-spectrum-user"}, std::pair{"is-global-data", "true"},
                                     std::pair{"width", "80"}, std::pair{"height", "20"}})
        attrs.findOrAdd(key)->value.setText(CString(value));
    CQuickPresetSelector* opener = nullptr;
    ASSERT_EQ(test::takeMessage(bar->createChild(opener, CString("ui:quick-preset-selector"), CString("spectrum"), false,
                                                 &attrs, nullptr)),
              "");
    ASSERT_NE(opener, nullptr);
    run(2);
    CAttrMap popup;
    popup.findOrAdd("popup-tag")->value.setText(CString("ui:presets"));
    popup.findOrAdd("presets-title")->value.setText(CString("Spectrum Mode Presets"));
    popup.findOrAdd("presets-group-selector")->value.setText(CString("ui.groupsel"));
    ASSERT_EQ(test::takeMessage(opener->runEvent(CString("popup-toggle"), &popup)), "");
    run(4);
    CView* window = popupOf(opener);
    ASSERT_NE(window, nullptr);
    auto* panel = dynamic_cast<CPresetManager*>(window->findObject(CString(".manager")));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(textOf(window->findObject(CString(".manager.title")), "title"), "Spectrum Mode Presets");
    EXPECT_EQ(panel->bankList(), nullptr);
    EXPECT_EQ(str(panel->registryId()), "TLSP");
    EXPECT_TRUE(rows(panel->presetList()).empty());
    EXPECT_TRUE(panel->button(CPresetManager::kPresetActivate)->isDisabled());
    EXPECT_FALSE(panel->button(CPresetManager::kPresetAdd)->isDisabled());
    EXPECT_EQ(panel->button(CPresetManager::kBankAdd), nullptr);
    event(panel, "bank-add");
    event(panel, "preset-add");
    run(4);
    const std::string stored = storedBanks("qs-spectrum-user", CAppData::globalScope());
    EXPECT_EQ(stored.rfind("Bank: TLSP:", 0), 0u) << stored;
    EXPECT_EQ(storedBanks("qs-spectrum-user"), "<absent>");   // nothing in the local scope
    EXPECT_EQ(rows(panel->presetList()).size(), 1u);
    event(panel, "bank-delete");
    run(2);
    EXPECT_EQ(storedBanks("qs-spectrum-user", CAppData::globalScope()), stored);
    // Closing remembers nothing.
    ASSERT_EQ(test::takeMessage(opener->runEvent(CString("popup-toggle"), &popup)), "");
    run(2);
    EXPECT_EQ(popupOf(opener), nullptr);
    EXPECT_EQ(str(readAppDataString(&CAppData::localScope(), CString("preset-manager-selection"), CString())), "1 3");
}

TEST(PresetStoreRoundTrip, BanksPresetsAndEntriesComeBackAsWritten) {
    CArray<CAudioPresetBank*> banks;
    for (int b = 0; b < 3; ++b) {
        auto* bank = new CAudioPresetBank;
        bank->setName(CString(("Bank " + std::to_string(b)).c_str()));
        for (int p = 0; p < b; ++p) {
            CAudioPreset* preset = bank->addPreset();
            preset->setName(CString(("TLDM:P" + std::to_string(p)).c_str()));
            CByteBuffer entry;
            const std::uint8_t data[3] = {std::uint8_t(b), std::uint8_t(p), 7};
            entry.assign(data, 3);
            preset->setEntry(CString("gain"), entry);
        }
        banks.add(bank);
    }
    CByteBuffer bytes;
    ASSERT_EQ(test::takeMessage(serialisePresetStore(banks, bytes)), "");
    test::TempFolder folder;
    const CString file(folder.file("store.alst").c_str());
    ASSERT_EQ(test::takeMessage(writeRecordFile(file, bytes, kPresetStoreTag)), "");
    CAudioPresetBank probe;   // a store is no bank record
    EXPECT_NE(test::takeMessage(probe.loadResource(file)), "");
    CArray<CAudioPresetBank*> back;
    CMemoryReader in(bytes.data(), bytes.size());
    std::int32_t count = 0;
    ASSERT_EQ(test::takeMessage(in.read32(count)), "");
    ASSERT_EQ(count, 3);
    for (int b = 0; b < count; ++b) {
        auto* bank = new CAudioPresetBank;
        ASSERT_EQ(test::takeMessage(bank->load(in)), "");
        back.add(bank);
    }
    EXPECT_EQ(test::describeBanks(back), test::describeBanks(banks));
    EXPECT_EQ(back[2]->getPreset(1)->findEntry(CString("gain"))->data()[1], 1);
    deletePresetBanks(banks);
    deletePresetBanks(back);
}

// Writers on several threads rewrite the store while a reader reloads it from its file: every read
// is one whole store of one writer, never a torn or mixed one.
TEST(ConcurrentPresetStoreWrites, WritersLeaveOneWholeStore) {
    test::TempFolder prefs;
    CSystem::setUserPreferencesFolderForTest(CString(prefs.path().c_str()));
    CAppData::localScope().resetForTest();
    const CByteBuffer stores[2] = {storeBytes({{"One", {"TLDM:a", "TLDM:b"}}}),
                                   storeBytes({{"Two", {"TLDM:c"}}, {"Three", {"TLDM:d", "TLDM:e", "TLDM:f"}}})};
    CAppData::localScope().write(CString("shared-banks"), stores[0], nullptr, kPresetStoreTag);
    std::atomic<int> running{2};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) CAppData::localScope().write(CString("shared-banks"), stores[w], nullptr, kPresetStoreTag);
            --running;
        });
    int reads = 0;
    std::vector<std::string> seen;
    while (running.load() > 0 || reads < 5) {
        const std::string banks = storedBanks();
        if (banks != "One: TLDM:a TLDM:b" && banks != "Two: TLDM:c | Three: TLDM:d TLDM:e TLDM:f") seen.push_back(banks);
        ++reads;
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(seen, std::vector<std::string>{});
    const std::string last = storedBanks();
    EXPECT_TRUE(last == "One: TLDM:a TLDM:b" || last == "Two: TLDM:c | Three: TLDM:d TLDM:e TLDM:f") << last;
    CAppData::localScope().resetForTest();
    CSystem::setUserPreferencesFolderForTest(CString());
}

} // namespace
} // namespace tal
