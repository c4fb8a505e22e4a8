// The curve editor of the product's main window on a real instance, driven by pointer events of the
// window: a drag of one band and of two selected bands is one step of the instance's undo history
// under its own name, and moves the instance's band parameters as far as the pointer went.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/ProductDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::display::columnOf;
using test::display::dBAt;
using test::display::hzAt;
using test::display::rowOf;

class MainWindowCurveEditorTest : public CProductEditorTree {
protected:
    // The instance's band parameter name ("freq", "gain") of band index i in group 0.
    double bandValue(const char* name, int i) {
        auto* collector = dynamic_cast<CAudioParamCollector*>(audioRoot->findObject(CString("plugin.param-collector")));
        CAudioParam* param =
            collector != nullptr
                ? collector->findParam(CString((std::string("plugin.modMain.modDelmaro.eq-params.") + name).c_str()))
                : nullptr;
        if (param == nullptr) {
            ADD_FAILURE() << "no band parameter " << name;
            return 0.0;
        }
        CAudioParamLock lock(param);
        return param->getCurrent().getValue(0, i, 0);
    }
    // The instance's undo history as the editor last heard it, without its start and without the
    // group names after the step names.
    std::vector<std::string> history() {
        auto* client = dynamic_cast<CParamInterfaceClient*>(root->findObject(CString("ui.interface-client")));
        if (client == nullptr) {
            ADD_FAILURE() << "no interface client";
            return {};
        }
        std::vector<std::string> names;
        const CStringList& list = client->undoHistoryNames();
        for (int i = 1; i < list.count(); ++i) {
            const std::string name = list[i].narrowed().chars8();
            names.push_back(name.substr(0, name.find(" (")));
        }
        return names;
    }
    // A press and a release without motion, with the keys of modifiers held.
    void click(double x, double y, std::uint32_t modifiers) {
        mouse(CNativeEvent::Type::MouseMove, x, y, false, modifiers);
        run(2);
        mouse(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton | modifiers);
        run(1);
        mouse(CNativeEvent::Type::MouseButton, x, y, false, modifiers);
        run(2);
    }
    void press(double x, double y) {
        mouse(CNativeEvent::Type::MouseMove, x, y);
        run(2);
        mouse(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
        run(1);
    }
    void dragTo(double x, double y) {
        mouse(CNativeEvent::Type::MouseMove, x, y, false, CNativeEvent::kLeftButton);
        run(1);
    }
    void release(double x, double y) {
        mouse(CNativeEvent::Type::MouseButton, x, y, false, 0);
        run(20);   // the release, the held notifications half a second later, the replies
    }
};

// Band 1 (a peak at 200 Hz, +6 dB) dragged 50 points right and 20 down in five moves, alone or with
// band 2 (3 kHz, -6 dB) selected before: one new step of the instance's history named for one band
// or for a group, and every dragged band moved by the same frequency ratio. At 1x and 2x (the
// pointer moves in points).
TEST_F(MainWindowCurveEditorTest, ADragIsOneNamedStepOfTheInstancesHistory) {
    struct Row {
        double scale;
        bool both;
        const char* step;
    };
    for (const Row& r : {Row{1.0, false, "Control point position change"},
                         Row{1.0, true, "Control points group position change"},
                         Row{2.0, true, "Control points group position change"}}) {
        SCOPED_TRACE(testing::Message() << r.scale << (r.both ? " two bands" : " one band"));
        if (r.scale != visualScale) {
            TearDown();
            visualScale = r.scale;
            SetUp();
        }
        for (const auto& [name, text] : {std::pair{"Type1", "Peaking"}, {"Freq1", "200"}, {"Gain1", "6"},
                                          {"Type2", "Peaking"}, {"Freq2", "3000"}, {"Gain2", "-6"}})
            setHostParameter(name, text);
        run(20);
        const std::vector<std::string> before = history();
        const double x = columnOf(200.0), y = rowOf(6.0);
        if (r.both) {
            // Band 2 clicked, band 1 added to the selection by a shift click.
            click(columnOf(3000.0), rowOf(-6.0), 0);
            click(x, y, CNativeEvent::kShift);
            ASSERT_EQ(history(), before);   // a selection is no edit
        }
        press(x, y);
        for (int i = 1; i <= 5; ++i)
            dragTo(x + 10.0 * i, y + 4.0 * i);
        release(x + 50.0, y + 20.0);

        std::vector<std::string> expected = before;
        expected.push_back(r.step);
        EXPECT_EQ(history(), expected);
        const double ratio = hzAt(x + 50.0) / hzAt(x), lower = dBAt(y) - dBAt(y + 20.0);
        EXPECT_NEAR(bandValue("freq", 0), 200.0 * ratio, 200.0 * ratio * 0.005);
        EXPECT_NEAR(20.0 * std::log10(bandValue("gain", 0)), 6.0 - lower, 0.05);
        if (r.both) {
            // The product scales several bands' gains about 0 dB: band 2, as far below it as band
            // 1 was above, comes as far up as band 1 went down.
            EXPECT_NEAR(bandValue("freq", 1), 3000.0 * ratio, 3000.0 * ratio * 0.005);
            EXPECT_NEAR(20.0 * std::log10(bandValue("gain", 1)), -6.0 + lower, 0.05);
        } else {
            EXPECT_NEAR(bandValue("freq", 1), 3000.0, 1e-9);
            EXPECT_NEAR(20.0 * std::log10(bandValue("gain", 1)), -6.0, 1e-9);
        }
    }
}

// A press acts on what lies under the pointer at the press: the pointer comes onto the flat curve
// with one move that the press follows at once (as a window system reports a press made right
// after the pointer arrived), and dragging from there adds a band at the pressed frequency that
// follows the drag. At 1x and 2x, at places between the handles of the bands that are off.
TEST_F(MainWindowCurveEditorTest, APressAfterOneMoveOntoTheCurveAddsABandThere) {
    for (double scale : {1.0, 2.0}) {
        for (const double hz : {700.0, 3500.0}) {
            SCOPED_TRACE(testing::Message() << scale << "x at " << hz << " Hz");
            if (scale != visualScale) {
                TearDown();
                visualScale = scale;
                SetUp();
            }
            const double bands = bandValue("band-count", 0);
            const double x = columnOf(hz), y = rowOf(0.0);
            mouse(CNativeEvent::Type::MouseMove, x, y);
            mouse(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
            run(1);
            for (int i = 1; i <= 4; ++i)
                dragTo(x, y - 10.0 * i);
            release(x, y - 40.0);
            ASSERT_EQ(bandValue("band-count", 0), bands + 1.0);
            const int added = int(bands);
            EXPECT_NEAR(bandValue("freq", added), hz, hz * 0.01);
            EXPECT_NEAR(20.0 * std::log10(bandValue("gain", added)), dBAt(y - 40.0), 0.1);
            // Away from the display, so that the next row's move comes onto the curve anew.
            mouse(CNativeEvent::Type::MouseMove, 400.0, 480.0);
            run(4);
        }
    }
}

// The selected band outlives the editor: closed and opened again on the same instance, the editor
// shows the band that was selected (the instance's band selection keeps it) with its panel peeking
// up at the display's bottom edge, without the pointer coming near, at 1x and 2x.
TEST_F(MainWindowCurveEditorTest, TheSelectedBandIsSelectedAgainWhenTheEditorReopens) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        if (scale != visualScale) {
            TearDown();
            visualScale = scale;
            SetUp();
        }
        for (const auto& [name, text] : {std::pair{"Type3", "Peaking"}, {"Freq3", "1000"}, {"Gain3", "4"}})
            setHostParameter(name, text);
        run(20);
        click(columnOf(1000.0), rowOf(4.0), 0);
        CView* surface = find<CView>("display.control-surface");
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(textOf(surface, "curpos-band-sel"), "2");
        EXPECT_EQ(bandValue("band-sel", 0), 3.0);
        EXPECT_EQ(textOf(find<CView>("display.hover-layer.layer-editable"), "is-hidden"), "false");
        mouse(CNativeEvent::Type::MouseMove, 400.0, 480.0);   // off the display
        run(4);

        // The editor closes as a host closes it and opens again on the same instance, which
        // meanwhile processes nothing (no signal makes the display redraw).
        isAudioRunning = false;
        bridge.reset();
        root->release();
        root = nullptr;
        openEditor(20);
        ASSERT_FALSE(HasFatalFailure());
        surface = find<CView>("display.control-surface");
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(bandValue("band-sel", 0), 3.0);
        EXPECT_EQ(textOf(surface, "curpos-band-sel"), "2");
        CView* panel = find<CView>("bottom-bar.band-controls");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(textOf(panel, "element"), "2");
        EXPECT_EQ(textOf(find<CView>("display.hover-layer.layer-editable"), "is-hidden"), "false");
        isAudioRunning = true;
    }
}

} // namespace
} // namespace tal
