// The quick preset selector on a real plug-in instance: the main window's selector shows the current
// preset, steps through the factory presets with its arrows (the parameters and the name follow) and
// opens the preset lists; a selector over two stores lists them with a separator, activates their
// presets, steps with wrapping, shows a forced title and saves the current state to files.
#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/RecordTags.h"
#include "Core/CByteBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CDynListPresets.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/HexColor.h"
#include "UI/CUIParam.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/PresetStore.h"
#include "support/CLogCapture.h"
#include "support/PresetStoreBytes.h"
#include "support/TempFolder.h"

#include "UI/Controls/ProductEditorTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tal {
namespace {

using Banks = test::StoreBanks;
using test::storeBytes;

std::string joined(const CStringList& list) {
    std::string out;
    for (int i = 0; i < list.count(); ++i) out += (i ? "|" : "") + std::string(list[i].narrowed().chars8());
    return out;
}

class CQuickPresetSelectorTest : public CProductEditorTree {
protected:
    CAudioParam* param(const char* name) {
        auto* params = dynamic_cast<CAudioParamCollector*>(audioRoot->findObject(CString("plugin.param-collector")));
        return params != nullptr ? params->findParam(CString(name)) : nullptr;
    }
    // A band's parameter in group 0 ("freq", "gain", "mode"; element 0 is band 1).
    double band(const char* name, int element = 0) {
        CAudioParam* p = param((std::string("plugin.modMain.modDelmaro.eq-params.") + name).c_str());
        if (p == nullptr) return -1.0;
        CAudioParamLock lock(p);
        return p->getCurrent().getValue(0, element, 0, -1.0);
    }
    // Band 1's gain in dB (the parameter holds it as a factor).
    double gainDb(int element = 0) { return 20.0 * std::log10(band("gain", element)); }
    CQuickPresetSelector* topBarSelector() { return find<CQuickPresetSelector>("top-bar.preset-selector.name"); }
    // A press and release of a button of the preset selector, then a few frames.
    void click(const char* name) {
        auto* button = find<CButton>(std::string("top-bar.preset-selector.") + name);
        ASSERT_NE(button, nullptr) << name;
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(button->onMousePress(none)), "");
        ASSERT_EQ(test::takeMessage(button->onMouseRelease(none)), "");
        run(4);
    }
    // A selector over the stores "qs-own" and "qs-user" of the local scope, titled by the preset name.
    CQuickPresetSelector* storeSelector(const char* name, std::vector<std::pair<const char*, const char*>> extra = {}) {
        CObject* bar = root->findObject(CString("ui.main-window.top-bar"));
        EXPECT_NE(bar, nullptr);
        CAttrMap attrs;
        std::vector<std::pair<const char*, const char*>> all = {{"interface-client", "ui.interface-client"},
                                                                {"param-registry", "plugin.param-registry"},
                                                                {"store-name", "qs-own"},
                                                                {"store-name-user", "qs-user"},
                                                                {"width", "100"},
                                                                {"height", "20"}};
        all.insert(all.end(), extra.begin(), extra.end());
        for (const auto& [key, value] : all) attrs.findOrAdd(key)->value.setText(CString(value));
        CQuickPresetSelector* made = nullptr;
        EXPECT_EQ(test::takeMessage(bar->createChild(made, CString("ui:quick-preset-selector"), CString(name), false,
                                                     &attrs, nullptr)),
                  "");
        if (made == nullptr) return nullptr;
        CAttrMap paramAttrs;
        paramAttrs.findOrAdd("bridge")->value.setText(CString("ui.bridges.preset-name"));
        CObject* title = nullptr;
        EXPECT_EQ(test::takeMessage(made->createChild(title, CString("ui:ui-param"), CString("ui-param-title"), true,
                                                      &paramAttrs, nullptr)),
                  "");
        run(2);
        return made;
    }
    void writeStores(const Banks& own, const Banks& user) {
        CAppData::localScope().write(CString("qs-own"), storeBytes(own), nullptr, kPresetStoreTag);
        CAppData::localScope().write(CString("qs-user"), storeBytes(user), nullptr, kPresetStoreTag);
    }
    void result(CQuickPresetSelector* selector, const char* list, std::int32_t index) {
        CAttrMap args;
        args.findOrAdd("selected-list")->value.setText(CString(list));
        args.findOrAdd("selected-index")->value.setInt(index);
        ASSERT_EQ(test::takeMessage(selector->runEvent(CString("popup-result"), &args)), "");
        run(4);
    }
    std::string title(CQuickPresetSelector* selector) { return textOf(selector, "title"); }
};

// The factory bank of the product, in program order.
const std::vector<std::string> kFactory = {"Default", "Low Cut 80 Hz", "Rumble Filter", "Vocal Presence", "Air",
                                           "De-Mud", "Bass Boost", "Telephone", "Loudness", "Kick Punch",
                                           "Warm Low-pass", "Hum Notch 50 Hz", "Hum Notch 60 Hz", "Master Polish"};

TEST_F(CQuickPresetSelectorTest, TheTopBarArrowsStepThroughTheFactoryPresetsAndTheParametersFollow) {
    CQuickPresetSelector* selector = topBarSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(selector->registryHandle(), -1);
    std::vector<std::string> names;
    for (int i = 0; i < selector->presetNames().count(); ++i) names.push_back(selector->presetNames()[i].narrowed().chars8());
    EXPECT_EQ(names, kFactory);
    EXPECT_EQ(title(selector), "Default");
    EXPECT_EQ(textOf(find<CObject>("top-bar.preset-selector.name.caption"), "title"), "Default");
    // "Low Cut 80 Hz": band 1 a 24 dB high-pass at 80 Hz.
    click("next");
    EXPECT_EQ(title(selector), "Low Cut 80 Hz");
    EXPECT_DOUBLE_EQ(band("freq"), 80.0);
    EXPECT_NEAR(gainDb(), -6.0, 1e-9);
    click("next");
    EXPECT_EQ(title(selector), "Rumble Filter");
    EXPECT_DOUBLE_EQ(band("freq"), 30.0);
    click("prev");
    click("prev");
    EXPECT_EQ(title(selector), "Default");
    EXPECT_NEAR(gainDb(), 0.0, 1e-9);
    // Stepping wraps at both ends.
    click("prev");
    EXPECT_EQ(title(selector), "Master Polish");
    click("next");
    EXPECT_EQ(title(selector), "Default");
    // The extra mouse buttons over the name step too: 1 forward, 2 back.
    for (const auto& [button, shown] : {std::pair{1, "Low Cut 80 Hz"}, std::pair{1, "Rumble Filter"}, std::pair{2, "Low Cut 80 Hz"}}) {
        CAttrMap args;
        args.findOrAdd("xbutton")->value.setInt(button);
        ASSERT_EQ(test::takeMessage(selector->onMouseXbuttonRelease(args)), "");
        run(4);
        EXPECT_EQ(title(selector), shown) << button;
    }
}

// The selector opens the preset lists below itself: the session bank, the factory bank and the user
// banks; the factory entry opens its presets beside it, and choosing one activates it and closes both.
TEST_F(CQuickPresetSelectorTest, TheDropDownOpensTheFactoryListAndActivatesTheChosenPreset) {
    CAppData::localScope().write(CString("shared-banks"), storeBytes({{"Mine", {"TLDM:Own"}}}), nullptr, kPresetStoreTag);
    run(2);
    CQuickPresetSelector* selector = topBarSelector();
    ASSERT_NE(selector, nullptr);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(selector->onMousePress(none)), "");
    ASSERT_EQ(test::takeMessage(selector->onMouseRelease(none)), "");
    run(2);
    const auto popupList = [](CObject* opener) -> CTextView* {
        for (int i = 0; i < opener->childCount(); ++i)
            if (auto* view = dynamic_cast<CView*>(opener->child(i)); view != nullptr && view->getBoolAttr("is-root-view"))
                return dynamic_cast<CTextView*>(view->findObject(CString(".list")));
        return nullptr;
    };
    const auto shown = [](CTextView* list) {
        CTextWrapper& w = *list->textWrapper();
        w.updateLayout();
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < w.paragraphCount(); ++i) out.push_back(w.paragraph(i).text.narrowed().chars8());
        return out;
    };
    const auto clickEntry = [](CTextView* list, std::int32_t entry) {
        CTextWrapper& w = *list->textWrapper();
        CAttrMap at;
        at.findOrAdd("x")->value.setReal(5.0);
        at.findOrAdd("y")->value.setReal(w.paragraph(entry).top + 3.0);
        for (const char* event : {"mouse-move", "mouse-press", "mouse-release"})
            ASSERT_EQ(test::takeMessage(list->runEvent(CString(event), &at)), "") << event;
    };
    CTextView* banks = popupList(selector);
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(shown(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
    clickEntry(banks, 1);
    run(2);
    CTextView* factory = popupList(banks);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(shown(factory), kFactory);
    // Both lists are borderless popup windows: no window manager frames the one beside the entry.
    for (CTextView* list : {banks, factory}) {
        CWindowRenderer* renderer = list->getWindowRenderer();
        ASSERT_NE(renderer, nullptr);
        const CHeadlessWindowBackend::Window* window = screen.window(renderer->windowId());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->params.popup) << list->getFullName().narrowed().chars8();
    }
    clickEntry(factory, 4);   // "Air": band 8 a high shelf of +4 dB at 12 kHz
    run(4);
    EXPECT_EQ(title(selector), "Air");
    EXPECT_NEAR(gainDb(7), 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(band("freq", 7), 12000.0);
    auto* windows = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows->getPopup(), nullptr);
}

// Three presets in the first store and two in the user store: five entries and a separator; the
// separator activates nothing, the others activate their preset for every group and the title
// follows; a damaged or absent store leaves the names as they were.
TEST_F(CQuickPresetSelectorTest, TwoStoresListWithASeparatorAndActivateTheirPresets) {
    writeStores({{"Own", {"TLDM:One", "TLDM:Two", "Three"}}, {"Later", {"TLDM:Hidden"}}},
                {{"User", {"TLDM:Four", "TLDM:12:Five"}}});
    CQuickPresetSelector* selector = storeSelector("stores");
    ASSERT_NE(selector, nullptr);
    CStringList items;
    selector->getItems(0, items);
    EXPECT_EQ(joined(items), "One|Two|Three|[IMG=is.button#HR:Action]|Four|12:Five");
    CStringList none;
    selector->getItems(1, none);
    EXPECT_EQ(none.count(), 0);
    struct AttrCase { std::int32_t index; const char* list; std::int32_t selected; };
    for (const AttrCase& c : {AttrCase{0, "preset-list", 0}, AttrCase{2, "preset-list", 2},
                              AttrCase{3, "preset-list-user", -1}, AttrCase{5, "preset-list-user", 1}}) {
        CAttrMap attrs;
        ASSERT_EQ(test::takeMessage(selector->getItemAttrs(0, c.index, attrs)), "");
        EXPECT_EQ(std::string(attrs.findValue("selected-list")->asText().narrowed().chars8()), c.list) << c.index;
        EXPECT_EQ(attrs.findValue("selected-index")->asInt(), c.selected) << c.index;
    }
    EXPECT_EQ(title(selector), "Default");
    result(selector, "preset-list-user", -1);   // the separator
    EXPECT_EQ(title(selector), "Default");
    result(selector, "preset-list-user", 1);
    EXPECT_EQ(title(selector), "12:Five");
    result(selector, "preset-list", 1);
    EXPECT_EQ(title(selector), "Two");
    result(selector, "preset-list", 3);         // beyond the first bank
    EXPECT_EQ(title(selector), "Two");
    // A damaged store keeps the names; so does a store item that is gone.
    CByteBuffer damaged = storeBytes({{"Own", {"TLDM:Eins", "TLDM:Zwei"}}});
    damaged.resize(damaged.size() - 2);
    CAppData::localScope().write(CString("qs-own"), damaged, nullptr, kPresetStoreTag);
    run(2);
    EXPECT_EQ(joined(selector->presetNames()), "One|Two|Three");
    // A whole store written by another panel reaches the selector through the bridge.
    CAppData::localScope().write(CString("qs-user"), storeBytes({{"User", {"TLDM:Six"}}}), nullptr, kPresetStoreTag);
    run(2);
    EXPECT_EQ(joined(selector->userPresetNames()), "Six");
}

TEST_F(CQuickPresetSelectorTest, SteppingStartsFromTheTitledEntryAndWraps) {
    writeStores({{"Own", {"TLDM:One", "TLDM:Two", "TLDM:Three"}}}, {{"User", {"TLDM:Four", "TLDM:Five"}}});
    struct Case { std::int32_t step; std::vector<std::string> titles; };
    // "Default" names no entry: stepping starts from the first, so +1 lands on the second and -1
    // on the last; the user entries follow the own ones without a separator.
    const Case cases[] = {
        {+1, {"Two", "Three", "Four", "Five", "One", "Two"}},
        {-1, {"Five", "Four", "Three", "Two", "One", "Five"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        CQuickPresetSelector* selector = storeSelector(("step" + std::to_string(++n)).c_str());
        ASSERT_NE(selector, nullptr);
        // Each case starts from "Default" (the top bar's arrows wrap round to it).
        click("prev");
        click("next");
        ASSERT_EQ(title(selector), "Default");
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            CAttrMap step;
            step.findOrAdd("step")->value.setInt(c.step);
            ASSERT_EQ(test::takeMessage(selector->runEvent(CString("step-preset"), &step)), "");
            run(4);
            titles.push_back(title(selector));
        }
        EXPECT_EQ(titles, c.titles) << c.step;
    }
}

TEST_F(CQuickPresetSelectorTest, AForcedTitleReplacesTitlesTheFilterMatches) {
    writeStores({{"Own", {"TLDM:Off Grid", "TLDM:Offset", "TLDM:On"}}}, {});
    struct Case { const char* forced; std::int32_t preset; const char* shown; };
    const Case cases[] = {{"Forced", 0, "Forced"}, {"Forced", 1, "Forced"}, {"Forced", 2, "On"}, {"", 0, "Off Grid"}};
    int n = 0;
    for (const Case& c : cases) {
        CQuickPresetSelector* selector =
            storeSelector(("forced" + std::to_string(++n)).c_str(), {{"forced-title", c.forced}, {"forced-title-filter", "Off*"}});
        ASSERT_NE(selector, nullptr);
        result(selector, "preset-list", c.preset);
        EXPECT_EQ(title(selector), c.shown) << n;
    }
}

// Two saves in a row take the request ids 1 and 2; each answer writes its file as an 'aprs'
// compressed record of the current state, and an answer nobody asked for is ignored.
TEST_F(CQuickPresetSelectorTest, SavesWriteTheCurrentStateToTheirFilesByRequestId) {
    writeStores({{"Own", {"TLDM:One"}}}, {});
    CQuickPresetSelector* selector = storeSelector("saver");
    ASSERT_NE(selector, nullptr);
    click("next");   // "Low Cut 80 Hz"
    test::TempFolder folder;
    const CString path(std::string(folder.path() + "/").c_str());
    for (const char* file : {"first.ccf", "second.ccf"}) {
        CAttrMap args;
        args.findOrAdd("path")->value.setText(path);
        args.findOrAdd("filename")->value.setText(CString(file));
        ASSERT_EQ(test::takeMessage(selector->runEvent(CString("perform-save-preset"), &args)), "");
    }
    EXPECT_EQ(selector->pendingRequestPath(1), path + CString("first.ccf"));
    EXPECT_EQ(selector->pendingRequestPath(2), path + CString("second.ccf"));
    CAudioPreset stray;
    ASSERT_EQ(test::takeMessage(selector->onPresetData(99, stray)), "");
    EXPECT_EQ(selector->pendingRequestCount(), 2);
    run(4);
    EXPECT_EQ(selector->pendingRequestCount(), 0);
    for (const char* file : {"first.ccf", "second.ccf"}) {
        CAudioPreset saved;
        ASSERT_EQ(test::takeMessage(saved.loadResource(path + CString(file))), "") << file;
        EXPECT_EQ(std::string(getPresetDisplayName(saved.getName()).narrowed().chars8()), "Low Cut 80 Hz");
        EXPECT_GT(saved.getEntryCount(), 0);
    }
    // A saved file loads back as the current state.
    click("next");
    ASSERT_EQ(title(selector), "Rumble Filter");
    CAttrMap load;
    load.findOrAdd("path")->value.setText(path);
    load.findOrAdd("filename")->value.setText(CString("first.ccf"));
    ASSERT_EQ(test::takeMessage(selector->runEvent(CString("perform-load-preset"), &load)), "");
    run(4);
    EXPECT_EQ(title(selector), "Low Cut 80 Hz");
    EXPECT_DOUBLE_EQ(band("freq"), 80.0);
}

// A preset of another registry is refused by the audio side: the log says so in one bounded line and
// nothing changes; an unreadable file is an error of the event.
TEST_F(CQuickPresetSelectorTest, ARefusedOrUnreadablePresetFileChangesNothing) {
    writeStores({{"Own", {"TLDM:One"}}}, {});
    CQuickPresetSelector* selector = storeSelector("loader");
    ASSERT_NE(selector, nullptr);
    test::TempFolder folder;
    CAudioPreset foreign;
    foreign.setName(CString("XXXX:Foreign"));
    CWriteSeqBuffer bytes;
    ASSERT_EQ(test::takeMessage(foreign.save(bytes)), "");
    CByteBuffer block;
    bytes.moveTo(block);
    const CString path(std::string(folder.path() + "/").c_str());
    ASSERT_EQ(test::takeMessage(writeRecordFile(path + CString("foreign.ccf"), block, kTagPreset)), "");
    CLogCapture log;
    CAttrMap args;
    args.findOrAdd("path")->value.setText(path);
    args.findOrAdd("filename")->value.setText(CString("foreign.ccf"));
    ASSERT_EQ(test::takeMessage(selector->runEvent(CString("perform-load-preset"), &args)), "");
    run(2);
    EXPECT_EQ(title(selector), "Default");
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("Error loading preset // ui.main-window.top-bar.loader") == 0;
    EXPECT_TRUE(logged);
    args.findOrAdd("filename")->value.setText(CString("missing.ccf"));
    EXPECT_NE(test::takeMessage(selector->runEvent(CString("perform-load-preset"), &args)), "");
}

// The stores the product ships (embedded 'alst' defaults of the global scope) read as preset stores,
// and a selector over the shipped spectrum presets lists them.
TEST_F(CQuickPresetSelectorTest, TheShippedSpectrumStoreReadsAsAPresetStore) {
    CArray<CAudioPresetBank*> banks;
    bool found = false;
    ASSERT_EQ(test::takeMessage(readPresetStore(CAppData::globalScope(), CString("spectrum-presets"), true, banks, found)), "");
    EXPECT_TRUE(found);
    ASSERT_GE(banks.count(), 1);
    const int shipped = banks[0]->getCount();
    EXPECT_GT(shipped, 0);
    deletePresetBanks(banks);
    CQuickPresetSelector* selector = storeSelector("spectrum", {{"param-registry", "plugin.param-registry-spectrum"},
                                                                {"store-name", "spectrum-presets"},
                                                                {"store-name-user", "spectrum-presets-user"},
                                                                {"is-global-data", "true"}});
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->presetNames().count(), shipped);
    EXPECT_EQ(selector->userPresetNames().count(), 0);
}

// The shipped colour schemes (the colour editor's scheme row): choosing one recolours the editor's
// palette, and the palette item and the scheme's name go to the local application data, from which
// the next editor starts; choosing the default scheme again brings its colours back.
TEST_F(CQuickPresetSelectorTest, AShippedColourSchemeRecoloursThePaletteAndIsStored) {
    CQuickPresetSelector* selector = storeSelector("schemes", {{"param-registry", "plugin.param-registry-uicolor"},
                                                               {"store-name", "uicolor-presets"},
                                                               {"store-name-user", "uicolor-presets-user"},
                                                               {"is-global-data", "true"}});
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(joined(selector->presetNames()), "Dark|Midnight|High contrast");
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    // A colour's tone as 0xrrggbb, and its luma (0 to 255).
    auto tone = [&](const char* name) {
        CDynamicColor* color = palette->findColor(CString(name));
        return color != nullptr ? parseHexColor(color->getTextAttr("tone")) : -1;
    };
    auto luma = [&](const char* name) {
        const std::int32_t rgb = tone(name);
        return 0.299 * ((rgb >> 16) & 255) + 0.587 * ((rgb >> 8) & 255) + 0.114 * (rgb & 255);
    };
    const std::int32_t darkPanel = tone("Panel"), darkBand1 = tone("Band1");
    struct SchemeCase { std::int32_t index; const char* name; };
    for (const SchemeCase& c : {SchemeCase{1, "Midnight"}, SchemeCase{2, "High contrast"}, SchemeCase{0, "Dark"}}) {
        result(selector, "preset-list", c.index);
        // Every scheme keeps the panel's text and the fields' text legible.
        EXPECT_GT(luma("PanelText") - luma("Panel"), 100.0) << c.name;
        EXPECT_GT(luma("PanelText") - luma("Border"), 100.0) << c.name;
        EXPECT_EQ(c.index == 0, tone("Panel") == darkPanel && tone("Band1") == darkBand1) << c.name;
        EXPECT_EQ(std::string(readAppDataString(&CAppData::localScope(), CString("uicolor-name"), CString())
                                  .narrowed().chars8()),
                  c.name);
        // What is stored recolours a palette that starts from the defaults as the choice did.
        const std::int32_t chosen = tone("Panel");
        CByteBuffer stored;
        CAppData::localScope().read(CString("uicolor-palette"), stored, kTagAppData, true);
        ASSERT_GT(stored.size(), 8) << c.name;
        ASSERT_EQ(test::takeMessage(palette->applyDefaults()), "");
        ASSERT_EQ(tone("Panel"), darkPanel);
        ASSERT_EQ(test::takeMessage(palette->applyPaletteItem(stored)), "");
        EXPECT_EQ(tone("Panel"), chosen) << c.name;
    }
}

TEST_F(CQuickPresetSelectorTest, ALongObjectNameIsCutToABoundedLogLine) {
    CObject* ui = root->findObject(CString("ui"));
    ASSERT_NE(ui, nullptr);
    CObject* child = nullptr;
    const std::string longName(5000, 'n');
    ASSERT_EQ(test::takeMessage(ui->createChild(child, CString("core:object"), CString(longName.c_str()), false,
                                                nullptr, nullptr)),
              "");
    ASSERT_NE(child, nullptr);
    CLogCapture log;
    logObjectLine("Error loading preset", child);
    std::string all;
    for (const std::string& line : log.lines()) all += line;
    EXPECT_EQ(all.rfind("Error loading preset // ui.nnn", 0), 0u);
    EXPECT_LE(all.size(), 1281u);   // the cut line and its end of line
    EXPECT_GE(all.size(), 1279u);
}

} // namespace
} // namespace tal
