#pragma once
// The curve editor's gesture fixtures: the bands of the layer fixture drawn on a 1000 x 100 pixel
// plot, driven through the drag engine or by mouse events as the window delivers them.
#include "Core/CAttrMap.h"
#include "UI/CGlobalSettings.h"
#include "UI/CInputState.h"
#include "UI/Controls/CControlSurfaceDrag.h"
#include "UI/Controls/SurfaceLayerTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {

// Bands 0, 1, 2 at 100, 1000, 5000 Hz and 6, -9, 0 dB; band 1 is off (type 0, previous type 4).
// The plot is 1000 x 100 pixels at the surface's origin; the pointer is in the same pixels.
class CControlSurfaceDragTest : public CControlSurfaceEditTest {
protected:
    void SetUp() override {
        CControlSurfaceEditTest::SetUp();
        surface->mWindowSharedData = shared;   // the surface is not set up in a window here
        ASSERT_EQ(test::takeMessage(surface->activateSelection()), "");
        for (int i = 0; i < 3; ++i) {
            const CControlPoint& p = *record().points[static_cast<std::size_t>(i)];
            surface->mPointDisplay.push_back(
                CPointDisplay::at(p.x * 1000, (1 - p.y) * 100, 0, i, p.x * 1000 - 5, (1 - p.y) * 100 - 5, 10, 10));
        }
        connector->take();
    }
    CInputState& input() { return shared->inputState(); }
    void pointerAt(double x, double y) {
        input().mouseX = input().dragMouseX = x;
        input().mouseY = input().dragMouseY = y;
    }
    // Selects the bands, presses on the first and starts the point drag there.
    void pressOn(std::vector<int> bands) {
        for (int band : bands)
            surface->selection()->addPoint({0, band}, true);
        const CControlPoint& p = point(bands.front());
        press(p.x * 1000, (1 - p.y) * 100);
    }
    void press(double x, double y) {
        pointerAt(x, y);
        ASSERT_EQ(test::takeMessage(drag().startPointDrag(nullptr, x, y, x, y)), "");
    }
    void moveBy(double dx, double dy, bool fine = false) {
        pointerAt(input().dragMouseX + dx, input().dragMouseY + dy);
        ASSERT_EQ(test::takeMessage(drag().applyPointDrag(false, fine)), "");
    }
    // What the release does with the drag: the last changes sent, the step committed.
    void release(const char* name) {
        drag().pointDrag.stop();
        ASSERT_EQ(test::takeMessage(surface->flushPointChanges()), "");
        surface->undoCollector().commit(CString(name));
    }
    CControlSurfaceDrag& drag() { return surface->drag(); }
    CGlobalSettings* settings() { return dynamic_cast<CGlobalSettings*>(ui->findObject(CString("ui.global-settings"))); }
    CControlPoint& point(int i) { return *record().points[static_cast<std::size_t>(i)]; }
    std::vector<std::string> changeLines() {
        std::vector<std::string> out;
        for (const std::string& line : connector->take())
            if (line.rfind("change-param", 0) == 0 || line.rfind("set-param", 0) == 0)
                out.push_back(line);
        return out;
    }
};

// The modifier keys and the double-click flag of a mouse event.
struct Keys {
    bool ctrl = false, alt = false, shift = false, doubleClick = false;
};

// The same bands driven by mouse events as the window delivers them.
class CControlSurfaceMouseTest : public CControlSurfaceDragTest {
protected:
    void SetUp() override {
        CControlSurfaceDragTest::SetUp();
        for (const auto& [key, value] : {std::pair{"interval-timer-tag", "core:object"}, {"unhold-time", "0.2"}})
            ASSERT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(value), false)), "");
    }
    static void event(CAttrMap& args, double x, double y, Keys keys) {
        args.findOrAdd("x")->value.setReal(x);
        args.findOrAdd("y")->value.setReal(y);
        args.findOrAdd("is-ctrl")->value.setInt(keys.ctrl);
        args.findOrAdd("is-alt")->value.setInt(keys.alt);
        args.findOrAdd("is-shift")->value.setInt(keys.shift);
        args.findOrAdd("is-double-click")->value.setInt(keys.doubleClick);
        args.findOrAdd("is-button-l")->value.setInt(1);
        args.findOrAdd("button")->value.setInt('L');
    }
    void mousePress(double x, double y, Keys keys = {}) {
        pointerAt(x, y);
        CAttrMap args;
        event(args, x, y, keys);
        ASSERT_EQ(test::takeMessage(surface->onMousePress(args)), "");
    }
    void mouseMoveBy(double dx, double dy, Keys keys = {}) {
        pointerAt(input().dragMouseX + dx, input().dragMouseY + dy);
        CAttrMap args;
        event(args, input().dragMouseX, input().dragMouseY, keys);
        ASSERT_EQ(test::takeMessage(surface->onMouseMove(args)), "");
    }
    void mouseRelease(Keys keys = {}) {
        CAttrMap args;
        event(args, input().dragMouseX, input().dragMouseY, keys);
        ASSERT_EQ(test::takeMessage(surface->onMouseRelease(args)), "");
    }
    // Presses on band i where it is drawn.
    void pressBand(int i, Keys keys = {}) { mousePress(point(i).x * 1000, (1 - point(i).y) * 100, keys); }
};

} // namespace tal
