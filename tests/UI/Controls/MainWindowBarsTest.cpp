// The main window's bars in the product description: the band controls edit the band their panel
// names, every control reaches the audio parameter it is labelled with, and the A/B button finds
// its copy button, its labels and the plug-in control. On a real instance the group drop-down
// follows the channel routing, and a hovered knob fades out its own caption only.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamContext.h"
#include "UI/CControlArray.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSource.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ProductDescriptionTree.h"
#include "UI/Controls/ProductEditorTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tal {
namespace {

class MainWindowBars : public CProductDescriptionTree {
protected:
    // The audio parameter behind a UI parameter ("<none>" without a bridge).
    static std::string paramOf(const CUIParam* param) {
        return param != nullptr && param->bridge() != nullptr ? textOf(param->bridge(), "param") : "<none>";
    }
    // The parameter a drop-down list (a control array) writes.
    static CUIParam* valuesOf(CControlArray* list) {
        auto* param = dynamic_cast<CUIParam*>(list->findObject(CString(".ui-param-values")));
        EXPECT_NE(param, nullptr);
        return param;
    }
};

constexpr const char* kEq = "plugin.modMain.modDelmaro.eq-params.";

struct Control {
    const char* path;     // below "ui.main-window.bottom-bar."
    std::string param;
    bool isBand;          // follows the shown band
};

const Control kControls[] = {
    {"band-controls.type.value", std::string(kEq) + "mode", true},
    {"band-controls.freq.knob", std::string(kEq) + "freq", true},
    {"band-controls.freq.text.value", std::string(kEq) + "freq", true},
    {"band-controls.gain.knob", std::string(kEq) + "gain", true},
    {"band-controls.gain.text.value", std::string(kEq) + "gain", true},
    {"band-controls.bw.knob", std::string(kEq) + "bw", true},
    {"band-controls.bw.text.value", std::string(kEq) + "bw", true},
    {"master-controls.range.value", "plugin.modMain.modDelmaro.eqrange", false},
    {"master-controls.output.knob", "plugin.modMain.modOutGain.gain", false},
    {"master-controls.output.text.value", "plugin.modMain.modOutGain.gain", false},
};

// The UI parameter of a control, and the element of the audio parameter it shows and edits: a knob
// or readout addresses its own element counted from its UI parameter's element, a drop-down list
// its first object's element, which is its UI parameter's own.
struct Bound {
    CUIParam* param = nullptr;
    std::int32_t element = -2;
};

TEST_F(MainWindowBars, EveryControlEditsTheParameterItIsLabelledWith) {
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.path);
        const std::string path = std::string("bottom-bar.") + c.path;
        CUIParam* param = nullptr;
        if (auto* knob = find<CKnob>(path)) param = knob->uiParam();
        else if (auto* readout = find<CReadOut>(path)) param = readout->uiParam();
        else if (auto* list = find<CControlArray>(path)) param = valuesOf(list);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(paramOf(param), c.param);
        // Every band control edits the channel group the editor's group selector holds.
        EXPECT_NE(param->groupSelector(), nullptr);
    }
    auto* bypass = find<CButton>("top-bar.bypass");
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(paramOf(dynamic_cast<CUIParam*>(bypass->findObject(CString(".ui-param-activity")))),
              "plugin.modMain.bypass-enable");
    // The preset selector is titled by the preset name.
    auto* preset = find<CQuickPresetSelector>("top-bar.preset-selector.name");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(paramOf(dynamic_cast<CUIParam*>(preset->findObject(CString(".ui-param-title")))),
              "plugin.modMain.preset-name");
}

TEST_F(MainWindowBars, TheBandControlsFollowTheShownBandAndTheMasterControlsStay) {
    CObject* band = root->findObject(CString("ui.main-window.bottom-bar.band-controls"));
    ASSERT_NE(band, nullptr);
    for (int shown : {3, 7, 0}) {
        SCOPED_TRACE(shown);
        ASSERT_EQ(band->setIntAttr(CString("element"), shown, false), nullptr);
        for (const Control& c : kControls) {
            SCOPED_TRACE(c.path);
            const std::string path = std::string("bottom-bar.") + c.path;
            Bound bound;
            if (auto* knob = find<CKnob>(path))
                bound = {knob->uiParam(), knob->uiParam()->element() + knob->element()};
            else if (auto* readout = find<CReadOut>(path))
                bound = {readout->uiParam(), readout->uiParam()->element() + readout->element()};
            else if (auto* list = find<CControlArray>(path); list != nullptr && valuesOf(list) != nullptr)
                bound = {valuesOf(list), valuesOf(list)->element()};
            ASSERT_NE(bound.param, nullptr);
            EXPECT_EQ(bound.element, c.isBand ? shown : 0);
        }
    }
}

TEST_F(MainWindowBars, TheABButtonShowsSideAWithItsCopyButtonAndLabels) {
    auto* ab = find<CButtonAB>("top-bar.ab");
    ASSERT_NE(ab, nullptr);
    EXPECT_TRUE(ab->isStateA());
    EXPECT_NE(ab->findObject(CString(".labels.a")), nullptr);
    EXPECT_NE(ab->findObject(CString(".labels.b")), nullptr);
    EXPECT_NE(find<CButton>("top-bar.ab-copy"), nullptr);
    for (const char* name : {"undo", "redo"}) {
        SCOPED_TRACE(name);
        auto* button = find<CButton>(std::string("top-bar.") + name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(textOf(button->findObject(CString(".caption")), "title"),
                  std::string("[IMG=is.button#Glyph") + (name[0] == 'u' ? "Undo]" : "Redo]"));
    }
}

} // namespace
} // namespace tal

namespace tal {
namespace {

// The top bar's controls lie side by side without overlapping at the default and the smallest
// window width, the preset name keeping room for a name; the bottom bar's band and master controls
// too.
TEST_F(MainWindowBars, TheBarsFitFromTheSmallestToTheDefaultWindow) {
    CView* main = find<CView>("");
    ASSERT_NE(main, nullptr);
    const char* const kTop[] = {"title", "preset-selector", "ab", "ab-copy", "undo", "redo", "bypass", "settings"};
    const char* const kBottom[] = {"band-controls", "master-controls"};
    for (const auto& [width, height] : {std::pair{790, 500}, std::pair{658, 230}}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(main->setAttr(CString("width"), CString(std::to_string(width).c_str()), true), nullptr);
        ASSERT_EQ(main->setAttr(CString("height"), CString(std::to_string(height).c_str()), true), nullptr);
        ASSERT_EQ(main->updateLayout(), nullptr);
        run(0.2);
        ASSERT_NE(main->area(), nullptr);
        ASSERT_NEAR(main->area()->totalRect().width, width, 0.5);
        const auto rectOf = [&](const std::string& path) {
            auto* view = find<CView>(path);
            EXPECT_NE(view, nullptr) << path;
            return view != nullptr && view->area() != nullptr ? view->area()->totalRect() : CAreaRect{};
        };
        const auto disjoint = [&](const std::string& bar, const char* const* names, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                const CAreaRect a = rectOf(bar + names[i]);
                EXPECT_GT(a.width, 0.0) << names[i];
                EXPECT_LE(a.x + a.width, width + 0.5) << names[i];
                for (std::size_t j = i + 1; j < count; ++j) {
                    const CAreaRect b = rectOf(bar + names[j]);
                    EXPECT_TRUE(a.x + a.width <= b.x + 0.5 || b.x + b.width <= a.x + 0.5) << names[i] << " " << names[j];
                }
            }
        };
        disjoint("top-bar.", kTop, std::size(kTop));
        disjoint("bottom-bar.", kBottom, std::size(kBottom));
        EXPECT_GE(rectOf("top-bar.preset-selector.name").width, 80.0);
    }
}

// The bars on a real stereo instance: the routing and the group names come from its io parameters.
class MainWindowBarsOnInstance : public CProductEditorTree {
protected:
    void setGrouping(const std::vector<double>& grouping) {
        auto* collector = dynamic_cast<CAudioParamCollector*>(audioRoot->findObject(CString("plugin.param-collector")));
        ASSERT_NE(collector, nullptr);
        CAudioParam* param = collector->acquireParam(CString("plugin.modMain.io-params.grouping"));
        param->applyChange(CAudioParamChange::make(0, 0, int(grouping.size()), false, nullptr, param->getCurrent(),
                                                   grouping.data(), nullptr),
                           nullptr, CAudioParamContext{});
        run(4);
    }
};

// With one channel group the group drop-down leaves nothing to choose: it is disabled, without its
// arrow, and still names the group. Routing the right channel into group 2 gives two choices, named
// after the channels they hold: the name "STEREO" the stereo routing wrote becomes "L".
TEST_F(MainWindowBarsOnInstance, TheGroupDropDownIsInactiveWithOneGroupAndItsNamesFollowTheRouting) {
    const std::string group = "bottom-bar.master-controls.range.group.";
    auto* button = find<CButton>(group + "object0.button");
    auto* arrow = find<CView>(group + "object0.button.arrow");
    auto* values = find<CValueList>(group + "values");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->itemCount(), 1);
    EXPECT_EQ(std::string(values->itemText(0).narrowed().chars8()), "STEREO");
    EXPECT_TRUE(button->isDisabled());
    EXPECT_TRUE(arrow->getBoolAttr("is-hidden"));
    EXPECT_EQ(textOf(button, "title"), "STEREO");

    setGrouping({0, 1, 1, 1, 2, 2, 3, 3});
    ASSERT_EQ(values->itemCount(), 2);
    EXPECT_EQ(std::string(values->itemText(0).narrowed().chars8()), "L");
    EXPECT_EQ(std::string(values->itemText(1).narrowed().chars8()), "G-2");
    EXPECT_FALSE(button->isDisabled());
    EXPECT_FALSE(arrow->getBoolAttr("is-hidden"));
    EXPECT_EQ(textOf(button, "title"), "L");
}

// Hovering a knob of the bottom bar shows its labels, which reach over the caption beside it: that
// caption fades out to nothing and the others stay; leaving the knob fades it back in.
TEST_F(MainWindowBarsOnInstance, HoveringAKnobFadesItsOwnCaptionOutAndLeavingBringsItBack) {
    struct Knob { const char* path; const char* title; };
    const Knob knobs[] = {{"band-controls.freq", "FREQ"}, {"band-controls.gain", "GAIN"},
                          {"band-controls.bw", "BW"}, {"master-controls.output", "OUTPUT"}};
    std::vector<CView*> captions;
    for (const Knob& k : knobs) {
        captions.push_back(find<CView>(std::string("bottom-bar.") + k.path + ".text.name"));
        ASSERT_NE(captions.back(), nullptr) << k.path;
        EXPECT_EQ(textOf(captions.back(), "title"), k.title);
    }
    // A point of the bar between the band and the master controls, over no control.
    const auto* band = find<CView>("bottom-bar.band-controls");
    const auto* master = find<CView>("bottom-bar.master-controls");
    ASSERT_NE(band, nullptr);
    ASSERT_NE(master, nullptr);
    const CAreaRect& b = band->area()->totalRect();
    const double gapX = (b.x + b.width + master->area()->totalRect().x) / 2, gapY = b.y + b.height / 2;
    // The fades run on the frame clock, the loop's: frames until the opacities settle, at most ten
    // seconds of it.
    const auto runUntil = [this](const std::function<bool()>& done) {
        for (int frame = 0; frame < 400 && !done(); ++frame)
            run(1);
    };
    const auto opacities = [&captions] {
        std::vector<double> out;
        for (const CView* caption : captions)
            out.push_back(caption->opacity());
        return out;
    };
    const std::vector<double> shown(captions.size(), 1.0);
    ASSERT_EQ(opacities(), shown);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        SCOPED_TRACE(knobs[i].title);
        const auto* knob = find<CView>(std::string("bottom-bar.") + knobs[i].path + ".knob");
        ASSERT_NE(knob, nullptr);
        const CAreaRect& r = knob->area()->totalRect();
        mouse(CNativeEvent::Type::MouseMove, r.x + r.width / 2, r.y + r.height / 2);
        std::vector<double> faded = shown;
        faded[i] = 0.0;
        runUntil([&] { return opacities() == faded; });
        EXPECT_EQ(opacities(), faded);
        mouse(CNativeEvent::Type::MouseMove, gapX, gapY);
        runUntil([&] { return opacities() == shown; });
        EXPECT_EQ(opacities(), shown);
    }
}

// A double click on a band's readout selects its whole text, also when the pointer moves before the
// button comes up (a hand is never still); what is typed then replaces the value, and Return applies
// it as a host setting the same text does.
TEST_F(MainWindowBarsOnInstance, ADoubleClickedReadoutTakesTheTypedValueWhole) {
    auto* readout = find<CReadOut>("bottom-bar.band-controls.freq.text.value");
    ASSERT_NE(readout, nullptr);
    setHostParameter("Type1", "Peaking");
    struct Row { const char* typed; const char* hostText; };
    for (const Row& row : {Row{"2k", "2000"}, Row{"2", "2"}}) {
        SCOPED_TRACE(row.typed);
        setHostParameter("Freq1", row.hostText);
        const std::string expected = hostParameterText("Freq1");
        setHostParameter("Freq1", "1000");
        run(4);
        ASSERT_NE(hostParameterText("Freq1"), expected);
        // Over the start of the text, where a drag from the double click would keep little of it.
        const CAreaRect& r = readout->area()->totalRect();
        const double x = r.x + 6.0, y = r.y + r.height / 2;
        for (const bool twice : {false, true}) {
            CNativeEvent button;
            button.type = CNativeEvent::Type::MouseButton;
            button.x = x, button.y = y;
            button.down = true;
            button.doubleClick = twice;
            button.modifiers = CNativeEvent::kLeftButton;
            inject(button);
            mouse(CNativeEvent::Type::MouseMove, x + 1.0, y, false, CNativeEvent::kLeftButton);
            button.down = false;
            button.doubleClick = false;
            button.modifiers = 0;
            inject(button);
            run(2);
        }
        ASSERT_TRUE(readout->hasKeyFocus());
        CNativeEvent key;
        for (const char* c = row.typed; *c != 0; ++c) {
            key.keycode = *c;
            for (const CNativeEvent::Type type : {CNativeEvent::Type::KeyPress, CNativeEvent::Type::KeyRelease}) {
                key.type = type;
                inject(key);
            }
        }
        run(1);
        EXPECT_EQ(std::string(readout->textWrapper()->paragraph(0).text.narrowed().chars8()), row.typed);
        key.keycode = 0xE006;   // Return
        for (const CNativeEvent::Type type : {CNativeEvent::Type::KeyPress, CNativeEvent::Type::KeyRelease}) {
            key.type = type;
            inject(key);
        }
        run(4);
        EXPECT_FALSE(readout->hasKeyFocus());
        EXPECT_EQ(hostParameterText("Freq1"), expected);
    }
}

} // namespace
} // namespace tal
