// The band controls under the display on a real instance, driven as a user drives them: a band is
// selected by a click on its point in the display, then one control of the bottom bar is wheeled,
// dragged, double-clicked or typed into, or the band's type is chosen from its drop-down list. Each
// action moves the selected band's parameter of that control and nothing else, in the host's view
// and in the instance; the readout then shows the value the host shows, and the knob draws it. For
// every band of an instance with twelve (the host sees the first eight), in either channel group.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamContext.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "UI/CControlArray.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CTextParagraph.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/ProductDisplay.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::display::columnOf;
using test::display::rowOf;

constexpr int kBands = 12;        // the instance's bands; the host's parameters name the first eight
constexpr int kHostBands = 8;
const std::string kEqParams = "plugin.modMain.modDelmaro.eq-params.";
// The band parameters, as the instance and the host name them, and the column of the bottom bar that
// edits each.
struct BandParam {
    const char* instance;
    const char* host;
    const char* column;
};
constexpr BandParam kBandParams[] = {
    {"mode", "Type", "type"}, {"freq", "Freq", "freq"}, {"gain", "Gain", "gain"}, {"bw", "BW", "bw"}};

// Band i (from 0) as the test sets it up: a bell three quarters of an octave above the one before,
// up and down by turns, two octaves wide, so that every point lies apart from the others.
double bandHz(int i) { return 40.0 * std::pow(2.0, 0.75 * i); }
double bandDb(int i) { return i % 2 == 0 ? 4.0 : -4.0; }

// What the host and the instance hold: every host parameter's normalised value, and every element
// of the band parameters.
struct BarValues {
    std::vector<double> host;
    std::vector<std::vector<double>> bands;   // in the order of kBandParams
};

// The number a value text starts with, in the unit of its parameter ("3.00 kHz" is 3000).
double valueOfText(const std::string& text) {
    std::istringstream in(text);
    double value = std::nan("");
    in >> value;
    std::string unit;
    in >> unit;
    return unit.rfind('k', 0) == 0 ? value * 1000.0 : value;
}

// Half a unit of the last digit a value text shows, in the unit of valueOfText.
double resolutionOf(const std::string& text) {
    const std::size_t point = text.find('.');
    std::size_t digits = 0;
    while (point != std::string::npos && point + 1 + digits < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[point + 1 + digits])))
        ++digits;
    const double k = text.find(" k") != std::string::npos ? 1000.0 : 1.0;
    return 0.5 * std::pow(10.0, -double(digits)) * k * (1.0 + 1e-9);
}

class MainWindowBandControls : public CProductEditorTree {
protected:
    void SetUp() override {
        CProductEditorTree::SetUp();
        if (!HasFatalFailure())
            setUpBands();
    }
    // Twelve bands as bandHz and bandDb say, the first eight set as a host sets them.
    void setUpBands() {
        setInstanceParameter("band-count", 0, std::to_string(kBands));
        for (int i = 0; i < kBands; ++i) {
            const std::string n = std::to_string(i + 1);
            if (i < kHostBands) {
                setHostParameter(("Type" + n).c_str(), "Peaking");
                setHostParameter(("Freq" + n).c_str(), std::to_string(bandHz(i)).c_str());
                setHostParameter(("Gain" + n).c_str(), std::to_string(bandDb(i)).c_str());
                setHostParameter(("BW" + n).c_str(), "2");
            } else {
                setInstanceParameter("mode", i, "Peaking");
                setInstanceParameter("freq", i, std::to_string(bandHz(i)));
                setInstanceParameter("gain", i, std::to_string(bandDb(i)));
                setInstanceParameter("bw", i, "2");
            }
        }
        run(10);
    }

    // An instance parameter by its name below the band parameters, or by its full name.
    CAudioParam* bandParam(const std::string& name) {
        auto* collector = dynamic_cast<CAudioParamCollector*>(audioRoot->findObject(CString("plugin.param-collector")));
        const std::string full = name.find('.') == std::string::npos ? kEqParams + name : name;
        CAudioParam* param = collector != nullptr ? collector->findParam(CString(full.c_str())) : nullptr;
        EXPECT_NE(param, nullptr) << name;
        return param;
    }
    // Element i (component 0, group 0) of a band parameter as the instance stores it, and the
    // parameter written up to element i from a text, as one change (as a loaded preset writes it).
    double instanceValue(const char* name, int i) {
        CAudioParam* param = bandParam(name);
        if (param == nullptr)
            return std::nan("");
        CAudioParamLock lock(param);
        const CAudioParamStorage& current = param->getCurrent();
        return current.getValue(0, i, 0, current.getDefault(i, 0));
    }
    void setInstanceParameter(const std::string& name, int element, const std::string& text) {
        CAudioParam* param = bandParam(name);
        ASSERT_NE(param, nullptr);
        const CAudioParamInfo& info = *param->getInfo();
        bool ok = false;
        const double value = info.getConverter(0)->parseText(info, 0, CString(text.c_str()), &ok);
        ASSERT_TRUE(ok) << name << " " << text;
        CAudioParamLock lock(param);
        const CAudioParamStorage& current = param->getCurrent();
        std::vector<double> values(std::size_t(element) + 1);
        for (int e = 0; e < element; ++e)
            values[std::size_t(e)] = current.getValue(0, e, 0, current.getDefault(e, 0));
        values.back() = value;
        CAudioParamChange change;
        change.group = 0;
        change.count = element + 1;
        change.elementSize = 1;
        change.dataType = CAudioParamStorage::kTypeFloat;
        change.singleGroup = param->getInfo()->isSingleGroup();
        change.singleElement = param->getInfo()->isSingleElement();
        change.values = values.data();
        change.table = &current.getData();
        param->applyChange(change, &lock, CAudioParamContext{});
    }

    BarValues values() {
        BarValues v;
        for (Steinberg::int32 i = 0; i < effect->getParameterCount(); ++i) {
            Steinberg::Vst::ParameterInfo info{};
            EXPECT_EQ(effect->getParameterInfo(i, info), Steinberg::kResultOk);
            v.host.push_back(effect->getParamNormalized(info.id));
        }
        for (const BandParam& p : kBandParams) {
            v.bands.emplace_back();
            for (int i = 0; i < kBands; ++i)
                v.bands.back().push_back(instanceValue(p.instance, i));
        }
        return v;
    }
    // The title of host parameter i.
    std::string hostTitle(Steinberg::int32 i) {
        Steinberg::Vst::ParameterInfo info{};
        EXPECT_EQ(effect->getParameterInfo(i, info), Steinberg::kResultOk);
        char narrow[128] = {};
        Steinberg::UString(info.title, 128).toAscii(narrow, 128);
        return narrow;
    }

public:
    using CProductEditorTree::run;
    using CProductEditorTree::setHostParameter;

    // The middle of a view of the main window, in points.
    bool middleOf(const std::string& path, double& x, double& y) {
        auto* view = find<CView>(path);
        EXPECT_NE(view, nullptr) << path;
        if (view == nullptr || view->area() == nullptr)
            return false;
        const CAreaRect& r = view->area()->totalRect();
        x = (r.x + r.width / 2) / visualScale;
        y = (r.y + r.height / 2) / visualScale;
        return true;
    }
    void move(double x, double y, std::uint32_t buttons = 0) {
        mouse(CNativeEvent::Type::MouseMove, x, y, false, buttons);
        run(1);
    }
    void button(double x, double y, bool down, bool isDouble = false) {
        CNativeEvent e = pointerEvent(CNativeEvent::Type::MouseButton, x * visualScale, y * visualScale, down,
                                      down ? CNativeEvent::kLeftButton : 0);
        e.doubleClick = isDouble && down;
        inject(e);
        run(1);
    }
    void click(double x, double y, bool isDouble = false) {
        move(x, y);
        button(x, y, true);
        button(x, y, false);
        if (isDouble) {
            button(x, y, true, true);
            button(x, y, false);
        }
        run(4);
    }
    void wheel(double x, double y, int steps) {
        move(x, y);
        for (int i = 0; i < std::abs(steps); ++i) {
            CNativeEvent e = pointerEvent(CNativeEvent::Type::MouseWheel, x * visualScale, y * visualScale, false, 0);
            e.delta = steps > 0 ? 1.0 : -1.0;
            inject(e);
            run(1);
        }
        run(4);
    }
    void drag(double x, double y, double dy) {
        move(x, y);
        button(x, y, true);
        for (int i = 1; i <= 4; ++i)
            move(x, y + dy * i / 4, CNativeEvent::kLeftButton);
        button(x, y + dy, false);
        run(24);   // the release, the held notifications, the replies
    }
    void key(std::int32_t code) {
        CNativeEvent e;
        e.keycode = code;
        for (const CNativeEvent::Type type : {CNativeEvent::Type::KeyPress, CNativeEvent::Type::KeyRelease}) {
            e.type = type;
            inject(e);
        }
        run(1);
    }
    void type(const std::string& text) {
        for (const char c : text)
            key(c);
        key(0xE006);   // Return
        run(6);
    }

    // Band i selected as a user selects it: a click on its point.
    void select(int i) {
        click(columnOf(bandHz(i)), rowOf(bandDb(i)));
        run(6);
    }

    // An entry chosen from a drop-down list of the bottom bar: the list opened by a click on the
    // drop-down, then the entry whose text starts with `name` clicked where the list shows it.
    void choose(const std::string& dropDown, const char* name) {
        double x = 0, y = 0;
        ASSERT_TRUE(middleOf("bottom-bar." + dropDown, x, y));
        click(x, y);
        const std::vector<CWindowBackend::WindowId> ids = screen.windowIds();
        ASSERT_GE(ids.size(), 2u) << "no list opened";
        const CHeadlessWindowBackend::Window* w = screen.window(ids.back());
        ASSERT_NE(w, nullptr);
        auto* list = dynamic_cast<CWindowRenderer*>(w->sink);
        ASSERT_NE(list, nullptr);
        auto* entries = dynamic_cast<CTextView*>(list->rootView()->findObject(CString(".list")));
        ASSERT_NE(entries, nullptr);
        const CTextWrapper& text = *entries->textWrapper();
        for (int p = 0; p < text.paragraphCount(); ++p) {
            const CTextParagraph& paragraph = text.paragraph(p);
            if (std::string(paragraph.sourceText.narrowed().chars8()).rfind(name, 0) != 0)
                continue;
            const CAreaRect& r = entries->area()->totalRect();
            const double k = w->params.scale;
            CNativeEvent e = pointerEvent(CNativeEvent::Type::MouseMove, w->params.x + (r.x + r.width / 2) / k,
                                          w->params.y + (r.y + paragraph.top + paragraph.height / 2) / k, false, 0);
            screen.injectPointerEvent(find<CWindowRenderer>("window-renderer")->windowId(), e);
            run(2);
            for (bool down : {true, false}) {
                e.type = CNativeEvent::Type::MouseButton;
                e.down = down;
                e.modifiers = down ? CNativeEvent::kLeftButton : 0;
                screen.injectPointerEvent(find<CWindowRenderer>("window-renderer")->windowId(), e);
                run(2);
            }
            run(8);
            return;
        }
        std::string shown;
        for (int p = 0; p < text.paragraphCount(); ++p)
            shown += "'" + std::string(text.paragraph(p).sourceText.narrowed().chars8()) + "' ";
        FAIL() << "the list has no entry " << name << ": " << shown;
    }
};

// One action on the bottom bar: the column it acts in, the control it acts on, what it does there,
// and which way it moves the shown value (+1 up, -1 down) or the value it sets (where it sets one).
struct BarAction {
    const char* name;
    const char* column;   // "type", "freq", "gain" or "bw"
    const char* control;  // below the column: "knob", "text.value" or "value"
    std::function<void(MainWindowBandControls&, double x, double y)> act;   // at the control's middle
    int direction = 0;
    double sets = std::nan("");
};

TEST_F(MainWindowBandControls, EveryActionEditsOnlyTheSelectedBandAndTheReadoutShowsWhatTheHostSees) {
    using T = MainWindowBandControls;
    const auto wheel = [](int steps) { return [steps](T& t, double x, double y) { t.wheel(x, y, steps); }; };
    const auto drag = [](double dy) { return [dy](T& t, double x, double y) { t.drag(x, y, dy); }; };
    const auto doubleClick = [](T& t, double x, double y) { t.click(x, y, true); };
    const auto typed = [](const char* text) {
        return [text](T& t, double x, double y) {
            t.click(x, y, true);
            t.type(text);
        };
    };
    const BarAction actions[] = {
        {"knob wheel", "gain", "knob", wheel(3), +1},
        {"knob drag", "gain", "knob", drag(-24), +1},
        {"knob double click", "gain", "knob", doubleClick, 0, 0.0},   // back to its default
        {"knob wheel", "freq", "knob", wheel(-2), -1},
        {"knob drag", "freq", "knob", drag(-16), +1},
        {"knob double click", "freq", "knob", doubleClick},
        {"knob wheel", "bw", "knob", wheel(2), +1},
        {"knob drag", "bw", "knob", drag(20), -1},
        {"knob double click", "bw", "knob", doubleClick, 0, 1.0},
        {"readout typed", "gain", "text.value", typed("-7.5"), 0, -7.5},
        {"readout wheel", "gain", "text.value", wheel(-2), -1},
        {"readout typed", "freq", "text.value", typed("777"), 0, 777.0},
        {"readout wheel", "freq", "text.value", wheel(1), +1},
        {"readout typed", "bw", "text.value", typed("0.7"), 0, 0.7},
        {"readout drag", "bw", "text.value", drag(-12), +1},
        {"type chosen", "type", "value", [](T& t, double, double) { t.choose("band-controls.type.value", "Notch"); }},
    };
    for (const int group : {0, 1}) {
        for (int band = 0; band < kBands; ++band) {
            SCOPED_TRACE("band " + std::to_string(band + 1) + ", group " + std::to_string(group + 1));
            select(band);
            ASSERT_EQ(instanceValue("band-sel", 0), band + 1) << "the click did not select the band";
            for (const BarAction& a : actions) {
                SCOPED_TRACE(std::string(a.name) + " on " + a.column);
                const std::string path = std::string("bottom-bar.band-controls.") + a.column + "." + a.control;
                double x = 0, y = 0;
                ASSERT_TRUE(middleOf(path, x, y));
                const BarValues before = values();
                const std::string readoutPath = std::string("bottom-bar.band-controls.") + a.column + ".text.value";
                auto* readout = find<CReadOut>(readoutPath);
                const std::string shownBefore = readout != nullptr ? textOf(readout, "title") : "";
                a.act(*this, x, y);
                const BarValues after = values();

                // The instance: only element `band` of the column's parameter moved.
                for (std::size_t p = 0; p < std::size(kBandParams); ++p)
                    for (int i = 0; i < kBands; ++i) {
                        const bool edited = kBandParams[p].column == std::string(a.column) && i == band;
                        EXPECT_EQ(after.bands[p][std::size_t(i)] != before.bands[p][std::size_t(i)], edited)
                            << kBandParams[p].instance << " of band " << i + 1 << ": "
                            << before.bands[p][std::size_t(i)] << " -> " << after.bands[p][std::size_t(i)];
                    }
                // The host: only that band's parameter, when the host has one.
                std::string moved;
                for (std::size_t i = 0; i < after.host.size(); ++i)
                    if (after.host[i] != before.host[i])
                        moved += hostTitle(Steinberg::int32(i)) + " ";
                std::string expected;
                for (const BandParam& p : kBandParams)
                    if (p.column == std::string(a.column) && band < kHostBands)
                        expected = std::string(p.host) + std::to_string(band + 1) + " ";
                EXPECT_EQ(moved, expected);

                // The readout (or the drop-down's title) shows the value the host shows, moved the
                // way the action moves it, and the knob draws it.
                const std::string host =
                    band < kHostBands ? hostParameterText(expected.substr(0, expected.size() - 1).c_str()) : "";
                if (std::string(a.column) == "type") {
                    auto* list = find<CControlArray>("bottom-bar.band-controls.type.value");
                    ASSERT_NE(list, nullptr);
                    const std::string shown = textOf(list->object(0)->findObject(CString(".button")), "title");
                    EXPECT_EQ(shown, "Notch");
                    if (band < kHostBands) {
                        EXPECT_EQ(shown, host);
                    }
                    continue;
                }
                ASSERT_NE(readout, nullptr);
                const std::string shown = textOf(readout, "title");
                if (band < kHostBands) {
                    EXPECT_NEAR(valueOfText(shown), valueOfText(host), 1e-9) << shown << " against " << host;
                }
                if (a.direction != 0) {
                    EXPECT_EQ(valueOfText(shown) > valueOfText(shownBefore), a.direction > 0)
                        << shownBefore << " -> " << shown;
                }
                if (!std::isnan(a.sets)) {
                    EXPECT_NEAR(valueOfText(shown), a.sets, resolutionOf(shown)) << shown;
                }
                auto* knob = find<CKnob>(std::string("bottom-bar.band-controls.") + a.column + ".knob");
                ASSERT_NE(knob, nullptr);
                const double drawn = knob->uiParam()->toDisplay(0, knob->value());
                EXPECT_NEAR(drawn, valueOfText(shown), resolutionOf(shown)) << "the knob draws " << drawn;
            }
        }
        // The same again with the editor showing channel group 2 of the stereo instance, its right
        // channel routed there.
        if (group == 0) {
            setInstanceParameter("plugin.modMain.io-params.grouping", 1, "1");
            setUpBands();
            run(10);
            // A click on the GROUP drop-down of two groups steps to the other.
            double x = 0, y = 0;
            ASSERT_TRUE(middleOf("bottom-bar.master-controls.range.group", x, y));
            click(x, y);
            auto* groups = dynamic_cast<CParamGroupSelector*>(root->findObject(CString("ui.groupsel")));
            ASSERT_NE(groups, nullptr);
            ASSERT_EQ(groups->getCurrentGroup(), 1);
        }
    }
}

// A readout that has the key focus (a press gives it) but was not typed into applies nothing when
// it loses the focus, so a value that moved meanwhile stays: moved by a drag on the readout itself
// (which ends at the release although the pointer left the readout upwards) or by the host. Later
// moves over the readout change nothing.
TEST_F(MainWindowBandControls, AReadoutLeftUntypedKeepsTheValueThatMovedWhileItHadTheFocus) {
    using T = MainWindowBandControls;
    struct Row {
        const char* name;
        std::function<void(T&, double x, double y)> move;
    };
    const Row rows[] = {
        {"its own drag", [](T& t, double x, double y) { t.drag(x, y, -30); }},
        {"the host", [](T& t, double, double) { t.setHostParameter("BW2", "3.5"); t.run(4); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        select(1);
        ASSERT_EQ(instanceValue("band-sel", 0), 2);
        double x = 0, y = 0;
        ASSERT_TRUE(middleOf("bottom-bar.band-controls.bw.text.value", x, y));
        click(x, y);
        auto* readout = find<CReadOut>("bottom-bar.band-controls.bw.text.value");
        ASSERT_NE(readout, nullptr);
        ASSERT_TRUE(readout->hasKeyFocus());
        const double before = instanceValue("bw", 1);
        r.move(*this, x, y);
        const double moved = instanceValue("bw", 1);
        ASSERT_NE(moved, before);
        // Untyped, the focused readout shows the value as it moves.
        EXPECT_NEAR(valueOfText(std::string(readout->textWrapper()->paragraph(0).text.narrowed().chars8())),
                    moved, 0.006);
        click(columnOf(25.0), rowOf(-10.0));   // empty space of the display takes the focus away
        EXPECT_FALSE(readout->hasKeyFocus());
        EXPECT_EQ(instanceValue("bw", 1), moved);
        move(x, y);
        move(x, y - 20);
        EXPECT_EQ(instanceValue("bw", 1), moved);
        EXPECT_EQ(instanceValue("bw", 0), 2.0) << "another band moved";
    }
}

} // namespace
} // namespace tal
