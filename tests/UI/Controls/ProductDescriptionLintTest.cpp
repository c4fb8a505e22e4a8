// The product's editor description checked against the code that reads it: loaded as the plug-in
// loads it, with its main window painted, its settings popup and the scale drop-down's list open,
// every object path, template tag and palette colour it names resolves. Path lookups, image ranges
// and colour names that do not resolve are logged by the framework, so the log of the whole run must
// hold none of them; full-name paths, template tags and the colours of non-view objects are checked
// one by one.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/CAttrMap.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CSharedAttribute.h"
#include "Other/CColorSwatch.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "UI/CControlSurfaceExtern.h"
#include "UI/CDynList.h"
#include "UI/CDynListColorSwatch.h"
#include "UI/CDynListObject.h"
#include "UI/CDynamicPalette.h"
#include "UI/CFilterResponse.h"
#include "UI/CIntervalTimer.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CUIParamController.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewState.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CRulerArea.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ProductDescriptionTree.h"
#include "UI/Controls/ProductEditorTree.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/CLogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace tal {
namespace {

// Log lines that tell of a name the description gave and nothing answered, or an object of
// another class answered.
constexpr const char* kUnresolved[] = {"not found", "does not exist", "IS NULL", "refers to", "Invalid", "invalid",
                                       "ncompatible"};

template <class T>
bool isA(const CObject* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}

// An attribute the code resolves as a path through a typed reference or lookup, and the class it
// accepts there; an object of another class reads as missing, most often without a word in the log.
struct TypedAttr {
    const char* attr;
    const char* className;
    bool (*accepts)(const CObject*);
};

constexpr TypedAttr kTypedAttrs[] = {
    {"active-audio-groups", "CValueList", isA<CValueList>},
    {"active-groups-list", "CValueList", isA<CValueList>},
    {"audio-routing-labels", "CValueList", isA<CValueList>},
    {"bridge", "CParamBridge", isA<CParamBridge>},
    {"button-title-list", "CValueList", isA<CValueList>},
    {"color-swatch", "CColorSwatch", isA<CColorSwatch>},
    {"control-surface", "CControlSurfaceExtern", isA<CControlSurfaceExtern>},
    {"copy-button-path", "CButton", isA<CButton>},
    {"dropdown-button-path", "CButton", isA<CButton>},
    {"filter-response", "CFilterResponse", isA<CFilterResponse>},
    {"filter-response-alt-current", "CFilterResponse", isA<CFilterResponse>},
    {"filter-response-alt-summary", "CFilterResponse", isA<CFilterResponse>},
    {"font-name", "CFontObject", isA<CFontObject>},
    {"forced-master-controller", "CUIParamController", isA<CUIParamController>},
    {"freq-notify-parent", "CView", isA<CView>},
    {"gen-array", "CAudioFilterGenArray", isA<CAudioFilterGenArray>},
    {"gen-array-points", "CAudioFilterGenArray", isA<CAudioFilterGenArray>},
    {"group-color-swatch", "CDynListColorSwatch", isA<CDynListColorSwatch>},
    {"group-selector", "CParamGroupSelector", isA<CParamGroupSelector>},
    {"group-selector-base", "CParamGroupSelector", isA<CParamGroupSelector>},
    {"image-set", "CImageSetObject", isA<CImageSetObject>},
    {"interface-client", "CAudioInterfaceClient", isA<CAudioInterfaceClient>},
    {"item-list", "CDynListObject or CValueList", [](const CObject* o) { return isA<CDynListObject>(o) || isA<CValueList>(o); }},
    {"knob-path-label-max", "CView", isA<CView>},
    {"knob-path-label-min", "CView", isA<CView>},
    {"knob-path-label-values", "CValueList", isA<CValueList>},
    {"label-area-path", "CRulerArea", isA<CRulerArea>},
    {"min-max", "CMinMax", isA<CMinMax>},
    {"min-max-freq", "CMinMax", isA<CMinMax>},
    {"min-max-gain", "CMinMax", isA<CMinMax>},
    {"multichange-display", "CMultiChangeDisplay", isA<CMultiChangeDisplay>},
    {"object-title-list", "CValueList", isA<CValueList>},
    {"object-value-list", "CDynListObject or CValueList", [](const CObject* o) { return isA<CDynListObject>(o) || isA<CValueList>(o); }},
    {"out-value-list", "CValueList", isA<CValueList>},
    {"owner-path", "CView", isA<CView>},
    {"palette", "CDynamicPalette", isA<CDynamicPalette>},
    {"path-caption", "CView", isA<CView>},
    {"pic-alignment-target", "CView", isA<CView>},
    {"root-view", "CView", isA<CView>},
    {"ruled-view", "CView", isA<CView>},
    {"ruler-freq", "CRuler", isA<CRuler>},
    {"ruler-gain", "CRuler", isA<CRuler>},
    {"sample-rate-monitor", "CSampleRateMonitor", isA<CSampleRateMonitor>},
    {"scroll-timer", "CUpdateTimer", isA<CUpdateTimer>},
    {"shared-attribute", "CSharedAttribute", isA<CSharedAttribute>},
    {"show-all-channels-bridge", "CParamBridge", isA<CParamBridge>},
    {"target-view", "CView", isA<CView>},
    {"text-source", "CDynList or CValueList", [](const CObject* o) { return dynamic_cast<const CDynList*>(o) != nullptr || isA<CValueList>(o); }},
    {"titles", "CValueList", isA<CValueList>},
    {"ui-param-controller-path", "CUIParamController", isA<CUIParamController>},
    {"value-list", "CValueList", isA<CValueList>},
    {"zero-level-ruler", "CRuler", isA<CRuler>},
};

class ProductDescriptionLint : public CProductDescriptionTree {
protected:
    void SetUp() override {
        log = std::make_unique<CLogCapture>();
        CProductDescriptionTree::SetUp();
    }
    void TearDown() override {
        CProductDescriptionTree::TearDown();
        log.reset();
    }

    static void forEachObject(CObject* object, const std::function<void(CObject*)>& visit) {
        visit(object);
        for (int i = 0; i < object->childCount(); ++i)
            forEachObject(object->child(i), visit);
    }
    // Opens the settings popup from the top bar and the scale drop-down's list inside it, as a user
    // does, and lets the windows open and paint.
    void openThePopups() {
        loop.advance(0.1);
        auto* settings = find<CButton>("top-bar.settings");
        ASSERT_NE(settings, nullptr);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(settings->runCommand(CString("mouse-press"), &none)), "");
        loop.advance(0.1);
        CView* dropdown = nullptr;
        forEachObject(settings, [&](CObject* o) {
            if (o->getShortName() == CString("dropdown"))
                dropdown = dynamic_cast<CView*>(o);
        });
        ASSERT_NE(dropdown, nullptr);
        ASSERT_EQ(test::takeMessage(dropdown->runCommand(CString("mouse-press"), &none)), "");
        loop.advance(0.1);
        auto* windows = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
        ASSERT_NE(windows, nullptr);
        ASSERT_NE(windows->getPopup(), nullptr);
        EXPECT_TRUE(windows->getPopup()->isBelow(dropdown->getFullName()));
    }
    std::vector<std::string> unresolvedLines() const {
        std::vector<std::string> found;
        for (const std::string& line : log->lines())
            for (const char* mark : kUnresolved)
                if (line.find(mark) != std::string::npos) {
                    found.push_back(line);
                    break;
                }
        return found;
    }

    std::unique_ptr<CLogCapture> log;
};

// Every view's colours in every colour state its description or its class selects: the view-state
// children's "color-state", the scroll bar's hover and highlight, the readouts' hover.
TEST_F(ProductDescriptionLint, EveryPathRangeAndViewColourResolves) {
    openThePopups();
    int tables = 0;
    forEachObject(root, [&](CObject* object) {
        auto* view = dynamic_cast<CView*>(object);
        CViewColorTable* table = view != nullptr && !view->sharesColorTable() ? view->colorTable() : nullptr;
        if (table == nullptr)
            return;
        for (int i = 0; i < view->childCount(); ++i)
            if (auto* state = dynamic_cast<CViewState*>(view->child(i)))
                if (!state->getTextAttr("color-state").isEmpty())
                    table->addState(state->getTextAttr("color-state"));
        if (dynamic_cast<CScrollerBar*>(view) != nullptr)
            for (const char* state : {"Hilite", "Hover"})
                table->addState(CString(state));
        if (dynamic_cast<CReadOutAlt*>(view) != nullptr)
            table->addState(CString("Hover"));
        table->refresh();
        ++tables;
    });
    EXPECT_GT(tables, 50);
    for (const std::string& line : unresolvedLines())
        ADD_FAILURE() << line;
}

// Attributes naming palette colours by full name ("/Name") on objects that are no views (the graph's
// curves, the surface's segments, text views' selection), and the colour swatches' entries.
TEST_F(ProductDescriptionLint, EveryColourNamedByFullNameIsInThePalette) {
    openThePopups();
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    int names = 0;
    forEachObject(root, [&](CObject* object) {
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const std::string key = n->key.narrowed().chars8();
            const std::string value = n->value.asText().narrowed().chars8();
            const bool fullName = key.size() >= 5 && key.compare(key.size() - 5, 5, "color") == 0 && value.size() > 1 &&
                                  value[0] == '/';
            const bool swatchEntry = key == "color" && object->getBoolAttr("is-color");
            if (!fullName && !swatchEntry)
                continue;
            ++names;
            // The palette logs a name it does not hold (a colour not built yet is no fault here).
            const std::size_t before = log->lines().size();
            palette->getColor(CString(fullName ? value.substr(1).c_str() : value.c_str()), 0.0);
            EXPECT_EQ(log->lines().size(), before) << object->getFullName().narrowed().chars8() << " " << key << "=" << value;
        }
    });
    EXPECT_GT(names, 20);
    for (const std::string& line : unresolvedLines())
        ADD_FAILURE() << line;
}

// Every attribute naming an object of the editor's tree by its full name ("ui." or "/ui."), or of
// the shared description ("shared::"), names one that exists, whether or not the code has looked it
// up yet.
TEST_F(ProductDescriptionLint, EveryObjectPathResolves) {
    openThePopups();
    int paths = 0;
    forEachObject(root, [&](CObject* object) {
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const std::string value = n->value.asText().narrowed().chars8();
            const bool editor = value.rfind("ui.", 0) == 0 || value.rfind("/ui.", 0) == 0;
            const bool shared = value.rfind("shared::", 0) == 0;
            if ((!editor && !shared) || value.find_first_of("{ ;,") != std::string::npos)
                continue;
            ++paths;
            const CObject* found = shared ? CObject::sharedObject()->findObject(CString(value.substr(8).c_str()))
                                          : root->findObject(CString(value[0] == '/' ? value.substr(1).c_str() : value.c_str()));
            EXPECT_NE(found, nullptr) << object->getFullName().narrowed().chars8() << " "
                                      << n->key.narrowed().chars8() << "=" << value;
        }
    });
    EXPECT_GT(paths, 100);
}

// Every attribute the code resolves through a typed reference names an object of the class that
// reference accepts, relative paths resolved from the object that holds the attribute. Values that
// are references ("{...}") or empty are set later and checked where they land.
TEST_F(ProductDescriptionLint, EveryTypedPathNamesAnObjectOfItsClass) {
    openThePopups();
    int paths = 0;
    forEachObject(root, [&](CObject* object) {
        for (const TypedAttr& typed : kTypedAttrs) {
            CAttrValue* value = object->attrs().findValue(typed.attr);
            if (value == nullptr || value->asText().isEmpty() || value->asText().charAt(0) == '{')
                continue;
            ++paths;
            const CObject* found = object->findObject(value->asText());
            EXPECT_TRUE(found != nullptr && typed.accepts(found))
                << object->getFullName().narrowed().chars8() << " " << typed.attr << "="
                << value->asText().narrowed().chars8() << ": " << (found == nullptr ? "nothing" : "another class")
                << " where " << typed.className << " is expected";
        }
    });
    EXPECT_GT(paths, 300);
}

// Every attribute naming a template ("...-tag", and the "popup-tag" a command passes) names one the
// object reaches, or a class tag its code may create directly.
TEST_F(ProductDescriptionLint, EveryTemplateTagResolves) {
    openThePopups();
    int tags = 0;
    forEachObject(root, [&](CObject* object) {
        std::vector<std::pair<std::string, CString>> named;
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const std::string key = n->key.narrowed().chars8();
            if (key.size() > 4 && key.compare(key.size() - 4, 4, "-tag") == 0)
                named.emplace_back(key, n->value.asText());
        }
        const std::string attr = object->getTextAttr("attr").narrowed().chars8();
        if (attr.size() > 4 && attr.compare(attr.size() - 4, 4, "-tag") == 0)
            named.emplace_back(attr, object->getTextAttr("value"));
        for (const auto& [key, tag] : named) {
            if (tag.isEmpty() || tag.charAt(0) == '{')
                continue;
            ++tags;
            EXPECT_TRUE(object->hasTemplate(tag) || CCreatorRegistry::instance().find(tag) != nullptr)
                << object->getFullName().narrowed().chars8() << " " << key << "=" << tag.narrowed().chars8();
        }
    });
    EXPECT_GT(tags, 30);
}

// Every text view of the editor shows its text read-only (keys and presses edit nothing, and no
// text selection is drawn), the lists of the popups and of the preset manager included; only the
// field of a list's in-place edit box ("temp-editbox-owner") is editable. An editable list selects
// its whole text on a double click.
TEST_F(ProductDescriptionLint, EveryTextViewButAnEditBoxFieldIsReadOnly) {
    const auto editable = [&] {
        std::vector<std::string> found;
        int views = 0;
        forEachObject(root, [&](CObject* object) {
            auto* view = dynamic_cast<CTextView*>(object);
            if (view == nullptr || object->tag() != CString("ui:textview") ||
                !object->getTextAttr("temp-editbox-owner").isEmpty())
                return;
            ++views;
            if (!view->textWrapper()->isReadOnly)
                found.push_back(object->getFullName().narrowed().chars8());
        });
        EXPECT_GT(views, 0);
        return found;
    };
    openThePopups();   // the settings popup and its drop-down list
    for (const std::string& name : editable())
        ADD_FAILURE() << name;
    auto* manage = find<CButton>("top-bar.preset-selector.manager");
    ASSERT_NE(manage, nullptr);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(manage->runCommand(CString("mouse-press"), &none)), "");
    loop.advance(0.1);
    int managerLists = 0;   // the preset manager's lists are in the tree now
    forEachObject(manage, [&](CObject* object) {
        const std::string name = object->getFullName().narrowed().chars8();
        managerLists += dynamic_cast<CTextView*>(object) != nullptr && name.size() > 12 &&
                        name.compare(name.size() - 11, 11, ".frame.list") == 0;
    });
    EXPECT_EQ(managerLists, 2);
    for (const std::string& name : editable())
        ADD_FAILURE() << name;
}

// The curve editor's notice of a frequency copy: the surface names the notice's template and the
// view that holds it, the view is in the main window, and the feature is off (no right press
// copies). Switched on here, a right press shows the notice from the template in that view, with
// its text, and its timer, of two seconds, takes it away.
class ProductDescriptionEventsLint : public ProductDescriptionLint {
protected:
    ProductDescriptionEventsLint() { withEvents = true; }
};

TEST_F(ProductDescriptionEventsLint, TheFrequencyNoticeHasItsTemplateAndHolderAndIsSwitchedOff) {
    auto* surface = find<CControlSurface>("display.control-surface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(textOf(surface, "freq-notify-tag"), "ui:control-surface-freq-notify");
    EXPECT_EQ(textOf(surface, "freq-notify-parent"), "ui.main-window.c.offline-holder");
    EXPECT_FALSE(surface->getBoolAttr("copy-freq-to-clipboard"));
    EXPECT_FALSE(surface->getBoolAttr("is-zooming-enabled"));
    auto* holder = find<CView>("c.offline-holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->hasTemplate(CString("ui:control-surface-freq-notify")));
    run(0.1);

    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("copy-freq-to-clipboard"), CString("true"), true)), "");
    CAttrMap press;
    press.findOrAdd("x")->value.setReal(100.0);
    press.findOrAdd("y")->value.setReal(100.0);
    ASSERT_EQ(test::takeMessage(surface->onMousePressR(press)), "");
    run(0.1);
    auto* notice = dynamic_cast<CView*>(holder->findChild(CString("freq-notify")));
    ASSERT_NE(notice, nullptr);
    auto* text = dynamic_cast<CTextView*>(notice->findChild(CString("text")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(textOf(text, "title"), "[B]Freq was copied to the clipboard.[/B]");
    auto* timer = dynamic_cast<CIntervalTimer*>(notice->findChild(CString("timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(textOf(timer, "interval"), "2.0");
    ASSERT_EQ(test::takeMessage(timer->fireEvent(CString("tick"), false)), "");
    EXPECT_EQ(surface->zoom().freqNotify(), nullptr);
    loop.runPostedCalls();   // the window's event bridge releases it
    run(0.1);
    EXPECT_EQ(holder->findChild(CString("freq-notify")), nullptr);
}

// A user setting the editor keeps as a shared attribute: where it lies, its scope, the attribute
// that carries its value and its default.
struct PinnedSetting {
    const char* parent;
    const char* name;
    const char* storage;
    const char* attribute;
    const char* defaultText;
};

const PinnedSetting kPinnedSettings[] = {
    {"global-data", "mouse-wheel-precision", "global", "mouse-wheel-precision", "0.5"},
    {"global-data", "shift-key-precision", "global", "shift-key-precision", "0.5"},
    {"global-data", "drag-precision", "global", "drag-precision", "0.8"},
    {"global-data", "ui-textures", "global", "ui-textures", "true"},
    {"global-data", "ui-spotlight", "global", "ui-spotlight", "true"},
    {"global-data", "ui-shadows", "global", "ui-shadows", "true"},
    {"global-data", "ui-flat-meters", "global", "ui-flat-meters", "false"},
    {"global-data", "frames-per-second", "global", "frames-per-second", "40"},
    {"global-data", "high-precision-timer", "global", "high-precision-timer", "true"},
    {"global-data", "show-knob-labels", "global", "show-knob-labels", "true"},
    {"global-data", "show-preset-selector", "global", "show-preset-selector", "false"},
    {"global-data", "import-spectrum-filling", "global", "import-spectrum-filling", "true"},
    {"global-data", "tablet-mode", "global", "tablet-mode", "false"},
    {"global-data", "winpos-store", "global", "winpos-store", "true"},
    {"global-data", "is-curve-drag-adds-points", "global", "is-curve-drag-adds-points", "true"},
    {"global-data", "is-eq-auto-click", "global", "is-eq-auto-click", "false"},
    {"global-data", "is-mouse-wheel-on-lists", "global", "is-mouse-wheel-on-lists", "false"},
    {"global-data", "show-virtual-keyboard", "global", "show-virtual-keyboard", "false"},
    {"global-data", "radial-knob-mode", "global", "radial-knob-mode", "false"},
    {"global-data", "cs-crosshair", "global", "cs-crosshair", "true"},
    {"global-data", "show-all-filter-shapes", "global", "show-all-filter-shapes", "false"},
    {"global-data", "colorized-bands-enable", "global", "colorized-bands-enable", "true"},
    {"group-data", "oversampling-level", "group", "oversampling-level", "1"},
    {"group-data", "dont-show-latency-changes", "group", "dont-show-latency-changes", "true"},
    {"group-data", "force-2ch", "group", "force-2ch", "false"},
    {"group-data", "vst-func-sync", "group", "vst-func-sync", "false"},
    {"local-data", "ui-min-infrastructure", "local", "min-infrastructure", "false"},
    {"local-data", "ui-bottom-group-selector", "local", "bottom-group-selector", "false"},
    {"local-data", "ui-scale", "local", "scale", "1.0"},
    {"local-data", "ui-scale2", "local", "scale2", "1.0"},
    {"local-data", "ui-scale-usesr", "local", "scale-usesr", "true"},
};

// Every user setting is a shared attribute of its scope, under "ui", whose item is its own name and
// whose value, while nothing is stored, is its default, in the attribute of its own name. A default
// "false" is not kept as text (the loader sets no attribute of that value), so the value is then
// none, which reads as false.
TEST_F(ProductDescriptionLint, EveryUserSettingKeepsItsValueInItsOwnAttribute) {
    for (const PinnedSetting& pinned : kPinnedSettings) {
        SCOPED_TRACE(std::string(pinned.parent) + "." + pinned.name);
        auto* setting = dynamic_cast<CSharedAttribute*>(
            root->findObject(CString((std::string("ui.") + pinned.parent + "." + pinned.name).c_str())));
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->getTextAttr("storage-type"), CString(pinned.storage));
        EXPECT_EQ(setting->getTextAttr("attribute"), CString(pinned.attribute));
        EXPECT_EQ(setting->dataName(), CString(pinned.name));
        const bool isFalse = std::string(pinned.defaultText) == "false";
        EXPECT_EQ(setting->getTextAttr("def-value"), CString(isFalse ? "" : pinned.defaultText));
        CAttrValue* value = setting->attrs().findValue(pinned.attribute);
        if (isFalse) {
            EXPECT_TRUE(value == nullptr || !value->asBool());
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->asText(), CString(pinned.defaultText));
        }
    }
}

// Whatever binds a user setting ("{*/ui.global-data.NAME ATTRIBUTE}", in any text of the compiled
// description, templates included) names the attribute that carries its value: a binding to another
// attribute of the setting would never hear a change.
TEST_F(ProductDescriptionLint, EveryBindingOfAUserSettingReadsItsValue) {
    const std::string bytes = tal::test::readWholeFile(TAL_DEFAULT_UI_DESCRIPTION);
    ASSERT_FALSE(bytes.empty());
    const std::regex binding(R"(\{\*/(ui\.(global|group|local)-data\.[a-z0-9-]+) ([a-z0-9-]+)\})");
    int bindings = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), binding); it != std::sregex_iterator(); ++it) {
        const std::string path = (*it)[1], attr = (*it)[3];
        SCOPED_TRACE(it->str());
        ++bindings;
        auto* setting = dynamic_cast<CSharedAttribute*>(root->findObject(CString(path.c_str())));
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(attr, std::string(setting->getTextAttr("attribute").narrowed().chars8()));
    }
    EXPECT_GT(bindings, 15);   // each text once: the compiled description keeps one copy of every string
}

// The two group selectors: "groupsel" follows the instance's current group, "groupsel-alt" (no
// parameter) always gives no group, for the views that show every group alike.
TEST_F(ProductDescriptionLint, TheSecondGroupSelectorGivesNoGroup) {
    auto* alternate = dynamic_cast<CParamGroupSelector*>(root->findObject(CString("ui.groupsel-alt")));
    ASSERT_NE(alternate, nullptr);
    EXPECT_EQ(alternate->getCurrentGroup(), -1);
    auto* main = dynamic_cast<CParamGroupSelector*>(root->findObject(CString("ui.groupsel")));
    ASSERT_NE(main, nullptr);
    EXPECT_GE(main->getCurrentGroup(), 0);
}

// The editor on a real instance: the audio-side paths its description binds ("plugin.") are looked
// up on the instance the way the audio side answers the editor.
class ProductDescriptionPluginLint : public CProductEditorTree {};

// An audio-side path the editor binds, and what the instance must hold at it.
struct PluginAttr {
    const char* attr;
    const char* expected;
    bool (*holds)(CObject& instance, const CString& path);
};

// A parameter the instance's collector hands out for the name, bound to a definition.
bool isDefinedParam(CObject& instance, const CString& path) {
    auto* collector = dynamic_cast<CAudioParamCollector*>(instance.findObject(CString("plugin.param-collector")));
    CAudioParam* param = collector != nullptr ? collector->acquireParam(path) : nullptr;
    return param != nullptr && param->getInfo() != nullptr;
}

// A registry of the instance named by its full name, as the interface base finds it.
bool isRegistry(CObject& instance, const CString& path) {
    auto* registry = dynamic_cast<CAudioParamRegistry*>(instance.findObject(path));
    return registry != nullptr && registry->getFullName() == path;
}

const PluginAttr kPluginAttrs[] = {
    {"param", "parameter with a definition", isDefinedParam},
    {"group-names-param", "parameter with a definition", isDefinedParam},
    {"param-registry", "CAudioParamRegistry of that full name", isRegistry},
    {"base-connector", "CParamInterfaceBaseConnectorUni",
     [](CObject& instance, const CString& path) { return isA<CParamInterfaceBaseConnectorUni>(instance.findObject(path)); }},
};

// Names of visualisation items: keys the analysers publish under in the instance's viz collector,
// not objects of its tree.
constexpr const char* kVizNameAttrs[] = {"viz-name", "viz-name-extra"};

TEST_F(ProductDescriptionPluginLint, EveryPluginPathResolvesOnTheInstance) {
    ASSERT_NE(audioRoot, nullptr);
    int paths = 0;
    std::vector<std::string> unknown;
    std::function<void(CObject*)> visit = [&](CObject* object) {
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const CString& value = n->value.asText();
            if (std::string(value.narrowed().chars8()).rfind("plugin.", 0) != 0)
                continue;
            const std::string key = n->key.narrowed().chars8();
            if (std::find(std::begin(kVizNameAttrs), std::end(kVizNameAttrs), key) != std::end(kVizNameAttrs))
                continue;
            const auto known = std::find_if(std::begin(kPluginAttrs), std::end(kPluginAttrs),
                                            [&](const PluginAttr& a) { return key == a.attr; });
            if (known == std::end(kPluginAttrs)) {
                unknown.push_back(std::string(object->getFullName().narrowed().chars8()) + " " + key);
                continue;
            }
            ++paths;
            EXPECT_TRUE(known->holds(*audioRoot, value))
                << object->getFullName().narrowed().chars8() << " " << key << "=" << value.narrowed().chars8()
                << ": the instance holds there no " << known->expected;
        }
        for (int i = 0; i < object->childCount(); ++i)
            visit(object->child(i));
    };
    visit(root);
    EXPECT_GT(paths, 30);
    // An attribute of another name would need its own check here.
    EXPECT_TRUE(unknown.empty()) << unknown.front();
}

} // namespace
} // namespace tal
