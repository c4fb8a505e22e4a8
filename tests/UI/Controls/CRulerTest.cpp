// The ruler's layout pass: hairline anchors on the ruled view's edge, the hairline ends drawn from
// them, label boxes of a maxed ruler, the positions handed to the graph's grid lines and the
// failures of its set-up.
#include "UI/Controls/CRuler.h"

#include "Core/CCreatorRegistry.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImageDraw.h"
#include "UI/BindingCreators.h"
#include "UI/CAreaRect.h"
#include "UI/CGraphLogLines.h"
#include "UI/CSector.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/DisplayCreators.h"
#include "UI/Controls/CRulerArea.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/ResourceCreators.h"
#include "support/FontObjectTree.h"
#include "support/ParamTestTree.h"
#include "support/StreamTestHelpers.h"
#include "support/StubTextFont.h"
#include "support/TempFolder.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tal {
namespace {

// A window whose view "graph" covers (100, 50, 400, 201) (its visible part ends at the window's
// bottom edge), the range "ui.range" and a stub font "ui.stub".
class CRulerTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        static const bool registered = [] {
            CCreatorRegistry& registry = CCreatorRegistry::instance();
            if (registry.find(CString("font")) == nullptr) registry.registerTable(kResourceCreatorTable);
            if (registry.find(CString("ui:min-max")) == nullptr) registry.registerTable(kBindingCreatorTable);
            if (registry.find(CString("ui:graph-log-lines")) == nullptr) registry.registerTable(kDisplayCreatorTable);
            return registry.find(CString("ui:ruler")) != nullptr || registry.registerTable(kControlCreatorTable) == 0;
        }();
        ASSERT_TRUE(registered);
        CFont font;
        fillStubFont(font);
        ASSERT_EQ(test::addFontObject(ui, "stub", font, folder.file("stub.fnt")), "");
    }

    void range(const char* min, const char* max) {
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:min-max", "range",
                                                          {{"min", min}, {"max", max}, {"scale-power", "1"}})),
                  "");
    }

    // The window (windowHeight high) with the graph; then `rulers` are begun by the caller.
    void beginGraph(const char* windowHeight = "400", const char* graphHeight = "201") {
        window = beginWindow("window", {{"width", "600"}, {"height", windowHeight}});
        build(window, "above", {{"placement", "top"}, {"height", "50"}});
        build(window, "before", {{"placement", "left"}, {"width", "100"}});
        graph = build(window, "graph", {{"placement", "left"}, {"width", "400"}, {"height", graphHeight}, {"alignment-v", "top"}});
    }

    CRuler* ruler(const char* name, const char* placement, Attrs extra, const char* backColor = nullptr) {
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"placement", placement}, {"ruled-view", "^graph"}, {"min-max", "ui.range"},
            {"hairline-lengths", "4 5 6 8"}, {"ruler-stepping", "0.5/1/3 1/3/6 3/6/12 6/12/24"},
            {"label-format", "%.0f"}, {"label-size", "13"}, {"ruler-size", "14"}, {"is-show-hairlines", "true"},
            {"is-show-labels", "true"}, {"is-hide-overlapping-labels", "true"}, {"font-name", "ui.stub"},
            {"label-area-path", ".label-area"}};
        for (const auto& [key, value] : extra) {
            bool isReplaced = false;
            for (auto& a : attrs)
                if (std::string(a.first) == key) a.second = value, isReplaced = true;
            if (!isReplaced) attrs.emplace_back(key, value);
        }
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(window->addChild(object, CString("ui:ruler"), CString(name), false)), "");
        auto* view = dynamic_cast<CView*>(object);
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        for (const auto& [key, value] : attrs) EXPECT_EQ(test::takeMessage(view->setAttr(CString(key), CString(value), false)), "") << key;
        EXPECT_EQ(test::takeMessage(view->init()), "");
        EXPECT_EQ(test::takeMessage(view->createChilds()), "");
        if (backColor != nullptr)
            build(view, "label-area", {{"placement", "window-overlay"}, {"text-color", "/Text"}, {"label-back-color", backColor}},
                  "ui:ruler-area");
        else
            build(view, "label-area", {{"placement", "window-overlay"}, {"text-color", "Text"}}, "ui:ruler-area");
        return dynamic_cast<CRuler*>(view);
    }

    // A cleared sector of the window's pixels (x, y, w, h).
    static std::unique_ptr<CSector> sectorAt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        auto sector = std::make_unique<CSector>();
        sector->windowRect = CPixelRect{x, y, w, h};
        sector->clipRect = CPixelRect{0, 0, w, h};
        sector->backBuffer = std::make_unique<CLinearBitmap>();
        delete sector->backBuffer->setSize(w, h, true);
        sector->target = sector->backBuffer.get();
        return sector;
    }

    void layOut() {
        finish(window);
        EXPECT_EQ(takeError(), "");
        EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    }

    test::TempFolder folder;
    CView* window = nullptr;
    CView* graph = nullptr;
};

bool hasPoint(const CRuler& r, int level, std::int32_t x, std::int32_t y) {
    for (const CRuler::CRulerPoint& p : r.hairlinePoints(level))
        if (p.x == x && p.y == y) return true;
    return false;
}

TEST_F(CRulerTest, LeftRulerAnchorsOnTheEdgeAndDrawsInwardOrAligned) {
    range("-12", "12");
    beginGraph();
    CRuler* inward = ruler("inward", "left", {{"is-hairline-inward", "true"}});
    finish(inward);
    CRuler* aligned = ruler("aligned", "left", {});
    finish(aligned);
    layOut();
    ASSERT_NE(inward, nullptr);
    ASSERT_NE(aligned, nullptr);
    ASSERT_EQ(rectText(graph->area()->totalRect()), "100.00 50.00 400.00 201.00");
    // The ends of the range: value 12 at the top (position 0), -12 at the bottom (position 200).
    EXPECT_TRUE(hasPoint(*inward, 3, 100, 50));
    EXPECT_TRUE(hasPoint(*inward, 3, 100, 250));
    struct Case {
        const CRuler* ruler;
        int level;
        std::int32_t from, to;
    };
    for (const Case& c : {Case{inward, 3, 96, 89}, Case{inward, 0, 96, 93}, Case{aligned, 0, 92, 89},
                          Case{aligned, 3, 96, 89}}) {
        SCOPED_TRACE(c.ruler == inward ? "inward" : "aligned");
        SCOPED_TRACE(c.level);
        std::int32_t e[4];
        c.ruler->hairlineEnds(c.level, CRuler::CRulerPoint{100, 150}, 1.0, e);
        EXPECT_EQ(e[0], c.from);
        EXPECT_EQ(e[2], c.to);
        EXPECT_EQ(e[1], 150);
        EXPECT_EQ(e[3], 150);
    }
}

TEST_F(CRulerTest, TopRulerLeavesAGapOnePixelSmaller) {
    range("0", "10");
    beginGraph();
    CRuler* top = ruler("top", "top", {{"is-hairline-inward", "true"}});
    finish(top);
    layOut();
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->isVertical());
    // A horizontal ruler: value max at the right end, anchored on the ruled view's top edge.
    EXPECT_TRUE(hasPoint(*top, 3, 499, 50));
    EXPECT_TRUE(hasPoint(*top, 3, 100, 50));
    std::int32_t e[4];
    top->hairlineEnds(3, CRuler::CRulerPoint{200, 50}, 1.0, e);
    EXPECT_EQ(e[1], 47);
    EXPECT_EQ(e[3], 40);
    EXPECT_EQ(e[0], 200);
}

TEST_F(CRulerTest, MaxedRightRulerPlacesLabelBoxesInsideTheRuledView) {
    range("-36", "36");
    beginGraph();
    CRuler* right = ruler("right", "right", {{"is-maxed", "true"}, {"label-shift", "5"}});
    finish(right);
    layOut();
    ASSERT_NE(right, nullptr);
    auto* labelArea = dynamic_cast<CRulerArea*>(right->findChild(CString("label-area")));
    ASSERT_NE(labelArea, nullptr);
    ASSERT_GT(labelArea->captions().count(), 2);
    int shown = 0;
    for (std::int32_t i = 0; i < labelArea->captions().count(); ++i) {
        const CCaptionText& c = *labelArea->captions()[i];
        if (c.text.isEmpty()) continue;
        ++shown;
        SCOPED_TRACE(c.text.chars8());
        EXPECT_EQ(c.boxLeft, 481.0);
        EXPECT_EQ(c.boxWidth, 14.0);
        EXPECT_EQ(c.boxHeight, 13.0);
        // Centred on a hairline: the box top is 6 above some anchor of the ruler.
        bool isOnHairline = false;
        for (int level = 0; level < 4; ++level)
            for (const CRuler::CRulerPoint& p : right->hairlinePoints(level))
                isOnHairline = isOnHairline || (p.y - 6 == std::int32_t(c.boxTop) && p.x == 500);
        EXPECT_TRUE(isOnHairline);
    }
    EXPECT_GT(shown, 2);
    // A maxed ruler takes no room of its own.
    EXPECT_EQ(right->area()->totalRect().width, 0.0);
}

TEST_F(CRulerTest, GetHairlinesReturnsOnlyVisibleMajorAndMiddlePositions) {
    // 0 .. 24 over 241 px with only the top 100 px visible: 24 at y 50, 21 at 80, 18 at 110, 15 at
    // 140; the minor marks (23, 22, ...) are drawn but not handed out, 12 and below are hidden.
    range("0", "24");
    beginGraph("150", "241");
    CRuler* left = ruler("left", "left", {});
    finish(left);
    std::vector<double> lines = {1.0};
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->getHairlines(lines), 0);
    EXPECT_TRUE(lines.empty());
    layOut();
    ASSERT_EQ(graph->area()->clipRect().height, 100.0);
    EXPECT_EQ(left->getHairlines(lines), 4);
    EXPECT_EQ(lines, (std::vector<double>{80.0, 140.0, 110.0, 50.0}));
    // Minor hairlines are still anchored for drawing, only inside the visible part.
    EXPECT_TRUE(hasPoint(*left, 0, 100, 60));
    for (int level = 0; level < 4; ++level)
        for (const CRuler::CRulerPoint& p : left->hairlinePoints(level)) EXPECT_LE(p.y, 150) << level;
}

TEST_F(CRulerTest, GridLinesFollowTheRulersHairlines) {
    range("-12", "12");
    beginGraph();
    CRuler* left = ruler("gain", "left", {});
    finish(left);
    CView* grid = begin(graph, "grid",
                        {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"ruler-gain", "^^gain"},
                         {"line-color", "Grid"}},
                        "ui:graph-log-lines");
    finish(grid);
    addColor("Grid", "405060", "1");
    layOut();
    auto* lines = dynamic_cast<CGraphLogLines*>(grid);
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(lines->prepareDraw());
    std::vector<double> hairlines;
    ASSERT_GT(left->getHairlines(hairlines), 3);
    std::vector<std::int32_t> rows;
    for (std::int32_t index : lines->placedItems()) rows.push_back(lines->drawItem(index)->fullRect.y);
    ASSERT_EQ(rows.size(), hairlines.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], std::int32_t(std::round(hairlines[i]))) << i;
}

TEST_F(CRulerTest, CreationFailsWithoutFourHairlineLengths) {
    range("0", "1");
    for (const char* lengths : {"4 5 6", "4 5 6 8 9", ""}) {
        SCOPED_TRACE(lengths);
        beginGraph();
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(window->addChild(object, CString("ui:ruler"), CString("r"), false)), "");
        ASSERT_EQ(test::takeMessage(object->setAttr(CString("hairline-lengths"), CString(lengths), false)), "");
        EXPECT_EQ(test::takeMessage(object->init()), "Invalid 'hairline-lengths' value.");
        window->release();
    }
}

TEST_F(CRulerTest, BadSteppingIsAnErrorAndLeavesOnlyTheMarks) {
    range("0", "24");
    beginGraph();
    CRuler* left = ruler("left", "left", {});
    finish(left);
    layOut();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(test::takeMessage(left->setAttr(CString("ruler-stepping"), CString("1/2/3/4"), true)),
              "Invalid ruler-stepping format.");
    // A failed stepping asks for no pass of its own; the next one has only the marks.
    EXPECT_EQ(test::takeMessage(left->runEvent(CString("update-ruler"))), "");
    EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    for (int level = 0; level < 3; ++level) EXPECT_TRUE(left->hairlinePoints(level).empty()) << level;
    EXPECT_FALSE(left->hairlinePoints(3).empty());
}

TEST_F(CRulerTest, EndReadoutsFollowTheEndLabelsAndShowWhileEdited) {
    range("-36", "36");
    beginGraph();
    CView* readoutMax = build(window, "rmax", {{"placement", "window-overlay"}, {"height", "13"}});
    CView* readoutMin = build(window, "rmin", {{"placement", "window-overlay"}, {"height", "13"}});
    CRuler* right = ruler("right", "right",
                          {{"is-maxed", "true"}, {"label-shift", "5"}, {"readout-max", "^rmax"}, {"readout-min", "^rmin"},
                           {"maxed-readout-offset-inside", "3"}, {"maxed-readout-width-incr", "10"}});
    finish(right);
    layOut();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(readoutMax->opacity(), 0.0);
    EXPECT_EQ(readoutMin->opacity(), 0.0);
    ASSERT_EQ(test::takeMessage(right->runEvent(CString("readout-editbox-shown"))), "");
    EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    EXPECT_TRUE(right->isReadoutEditing());
    EXPECT_EQ(readoutMax->opacity(), 1.0);
    EXPECT_EQ(readoutMin->opacity(), 1.0);
    // The maximum's box over the label at the top end, 3 px further in and 10 px wider.
    EXPECT_EQ(readoutMax->area()->totalRect().width, 24.0);
    const double rulerX = right->area()->totalRect().x;
    EXPECT_EQ(readoutMax->area()->value(CViewArea::vOuterLeft), 481.0 - 3.0 - rulerX);
    ASSERT_EQ(test::takeMessage(right->runEvent(CString("readout-editbox-hidden"))), "");
    EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    EXPECT_EQ(readoutMax->opacity(), 0.0);
}

} // namespace
} // namespace tal

namespace tal {
namespace {

TEST_F(CRulerTest, PaintDrawsEachLevelAtItsLength) {
    range("-12", "12");
    addColor("RulerLines", "ffffff", "1");
    beginGraph();
    CRuler* left = ruler("left", "left", {{"color", "RulerLines"}});
    finish(left);
    layOut();
    ASSERT_NE(left, nullptr);
    left->selectColorStates();
    ASSERT_TRUE(left->prepareDraw());
    auto painted = sectorAt(80, 40, 20, 220);
    CSector& sector = *painted;
    left->paint(sector);
    auto isLit = [&](std::int32_t x, std::int32_t y) {
        return sector.backBuffer->pixels()[(y - 40) * sector.backBuffer->stride() + 4 * (x - 80)] > 128;
    };
    // Every level ends on the outer line x 89 and reaches in to 96 - (8 - length); where marks of
    // several levels share a row the longest shows.
    const std::int32_t lengths[4] = {4, 5, 6, 8};
    std::map<std::int32_t, int> longest;
    for (int level = 0; level < 4; ++level)
        for (const CRuler::CRulerPoint& p : left->hairlinePoints(level)) longest[p.y] = level;
    int checked = 0;
    for (const auto& [y, level] : longest) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(isLit(89, y));
        EXPECT_TRUE(isLit(88 + lengths[level], y));
        EXPECT_FALSE(isLit(89 + lengths[level], y));
        EXPECT_FALSE(isLit(88, y));
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // Between the marks of 12 (y 50) and 11.5 (y 54) nothing is drawn.
    for (std::int32_t x = 80; x < 100; ++x) EXPECT_FALSE(isLit(x, 52)) << x;
}

TEST_F(CRulerTest, MissingLabelAreaSkipsTheCaptionsButKeepsTheHairlines) {
    range("-12", "12");
    beginGraph();
    CRuler* left = ruler("left", "left", {{"label-area-path", ".no-such-area"}});
    finish(left);
    layOut();
    ASSERT_NE(left, nullptr);
    std::vector<double> lines;
    EXPECT_GT(left->getHairlines(lines), 3);
    EXPECT_FALSE(left->hairlinePoints(3).empty());
    // The labels were generated; only their captions have nowhere to go.
    EXPECT_GT(left->scale().labels.size(), 2u);
    auto* unused = dynamic_cast<CRulerArea*>(left->findChild(CString("label-area")));
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->captions().count(), 0);
}

TEST_F(CRulerTest, HintNamesTheRoutedChannels) {
    range("0", "1");
    CObject* object = nullptr;
    ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:value-list-manual", "routing", {})), "");
    auto* list = dynamic_cast<CValueList*>(object);
    ASSERT_NE(list, nullptr);
    beginGraph();
    CRuler* left = ruler("left", "left",
                         {{"is-export-channels-to-hint", "true"}, {"audio-routing-labels", "ui.routing"},
                          {"hint", "Channels: %s (%s)"}});
    finish(left);
    layOut();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(std::string(left->getTextAttr("hint").chars8()), "Channels: N/A (N/A)");
    CStringList items;
    items.add("L");
    items.add("R");
    ASSERT_EQ(test::takeMessage(list->setItems(items)), "");
    EXPECT_EQ(std::string(left->getTextAttr("hint").chars8()), "Channels: L, R (L, R)");
}

// With a backdrop colour every shown label stands on a box of it: the text's own rectangle widened
// by 2 pixels either side, across the label's hairline, so a grid line along the hairline stops
// short of the characters. Without one nothing is filled.
TEST_F(CRulerTest, LabelBackdropsCoverEachShownTextAcrossItsHairline) {
    range("-12", "12");
    addColor("Text", "ffffff", "1");
    addColor("Backdrop", "102030", "1");
    beginGraph();
    CRuler* left = ruler("left", "left", {{"is-maxed", "true"}, {"label-shift", "2"}, {"label-text-align", "right"},
                                          {"ruler-size", "20"}}, "/Backdrop");
    finish(left);
    CRuler* plain = ruler("plain", "right", {{"is-maxed", "true"}});
    finish(plain);
    layOut();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(plain, nullptr);
    auto* area = dynamic_cast<CRulerArea*>(left->findChild(CString("label-area")));
    auto* plainArea = dynamic_cast<CRulerArea*>(plain->findChild(CString("label-area")));
    ASSERT_NE(area, nullptr);
    ASSERT_NE(plainArea, nullptr);
    area->selectColorStates();
    plainArea->selectColorStates();
    ASSERT_TRUE(area->prepareDraw());
    ASSERT_TRUE(plainArea->prepareDraw());
    EXPECT_TRUE(plainArea->backdrops().empty());
    std::vector<const CCaptionText*> shown;
    for (std::int32_t i = 0; i < area->captions().count(); ++i)
        if (!area->captions()[i]->text.isEmpty()) shown.push_back(area->captions()[i]);
    ASSERT_GT(shown.size(), 3u);
    ASSERT_EQ(area->backdrops().size(), shown.size());
    // A white sector over the graph's left strip: lines everywhere the backdrops do not cover.
    auto painted = sectorAt(100, 50, 30, 201);
    CSector& sector = *painted;
    sector.target->fillRect(CPixelRect{0, 0, 30, 201}, *area->colorTable()->getColor(0), 255, 1.0);
    area->paint(sector);
    const auto pixel = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = sector.backBuffer->pixels() + (y - 50) * sector.backBuffer->stride() + 4 * (x - 100);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    const CColor* backColor = area->colorTable()->getColor(1);
    ASSERT_NE(backColor, nullptr);
    const std::uint8_t* tone = backColor->tone(255);
    const std::string backdrop = std::to_string(tone[0]) + "," + std::to_string(tone[1]) + "," + std::to_string(tone[2]);
    EXPECT_NE(backdrop, pixel(101, 51));
    int padsChecked = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const CCaptionText& c = *shown[i];
        const CPixelRect& back = area->backdrops()[i];
        SCOPED_TRACE(c.text.chars8());
        // Every glyph lies inside the backdrop, which reaches 2 px beyond the text at either end.
        ASSERT_GT(c.glyphs.count(), 0);
        std::int32_t left = 1 << 30, right = -(1 << 30);
        for (std::int32_t g = 0; g < c.glyphs.count(); ++g) {
            const CImageDraw& d = *c.glyphs[g].draw;
            const std::int32_t x = c.glyphs[g].x + d.offsetX, y = c.glyphs[g].y + d.offsetY;
            left = std::min(left, x);
            right = std::max(right, x + d.width);
            EXPECT_GE(y, back.y);
            EXPECT_LE(y + d.height, back.y + back.height);
        }
        EXPECT_GE(left - back.x, 2);
        EXPECT_GE(back.x + back.width - right, 2);
        EXPECT_LE(back.width, std::int32_t(std::ceil(c.textWidth)) + 5);
        const std::int32_t hairline = std::int32_t(c.boxTop) + 6;   // the box is centred on it
        EXPECT_LE(back.y, hairline);
        EXPECT_GT(back.y + back.height, hairline);
        // Inside the label area (the union of the boxes, which clips): the padding beside the text on
        // the hairline's row is the backdrop's colour, and the line goes on just outside it.
        const CAreaRect& u = area->area()->totalRect();
        if (back.y >= 50 && back.y + back.height <= 251 && back.x > u.x && back.x + back.width <= u.x + u.width) {
            EXPECT_EQ(pixel(back.x, hairline), backdrop);
            EXPECT_EQ(pixel(back.x + back.width - 1, hairline), backdrop);
            EXPECT_EQ(pixel(back.x - 1, hairline), "255,255,255");
            ++padsChecked;
        }
    }
    EXPECT_GT(padsChecked, 2);
}

// Hover: a maxed ruler is hovered while its timer finds the pointer within the threshold of one of
// its end readouts (scaled by the window scale), and does not change while a button is held; a
// plain ruler follows enter and exit instead, and a maxed one ignores them. (Without labels the
// ruler leaves the readouts where they stand, which keeps their rectangles fixed here.)
TEST_F(CRulerTest, HoverFollowsThePointerNearAnEndReadout) {
    range("-36", "36");
    beginGraph();
    CView* readoutMax = build(window, "rmax", {{"placement", "window-overlay"}, {"width", "20"}, {"height", "13"},
                                              {"outer-border", "L300 T100"}});
    CView* readoutMin = build(window, "rmin", {{"placement", "window-overlay"}, {"width", "20"}, {"height", "13"},
                                              {"outer-border", "L300 T200"}});
    CRuler* right = ruler("right", "right",
                          {{"is-maxed", "true"}, {"is-show-labels", "false"}, {"readout-max", "^rmax"},
                           {"readout-min", "^rmin"}, {"maxed-readout-hover-threshold", "4"}});
    finish(right);
    CRuler* plain = ruler("plain", "left", {});
    finish(plain);
    layOut();
    ASSERT_NE(right, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(rectText(readoutMax->area()->clipRect()), "300.00 100.00 20.00 13.00");
    ASSERT_EQ(rectText(readoutMin->area()->clipRect()), "300.00 200.00 20.00 13.00");
    CInputState& input = sharedData->inputState();
    const auto tick = [&](double x, double y, bool held) {
        input.mouseX = x;
        input.mouseY = y;
        input.buttonL = held;
        EXPECT_EQ(test::takeMessage(right->runEvent(CString("hover-update-timer"))), "");
        input.buttonL = false;
        return right->isHovered();
    };
    struct Case {
        double x, y;
        bool near;
    };
    for (const Case& c : {Case{301, 101, true}, Case{296, 96, true}, Case{295.5, 100, false}, Case{323.9, 100, true},
                          Case{324, 100, false}, Case{310, 216.9, true}, Case{310, 217, false}, Case{310, 150, false},
                          Case{300, 204, true}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        tick(c.near ? 0.0 : 301.0, c.near ? 0.0 : 101.0, false);   // from the other state
        EXPECT_EQ(tick(c.x, c.y, false), c.near);
    }
    // A held button changes nothing, either way.
    tick(301, 101, false);
    EXPECT_TRUE(tick(0, 0, true));
    tick(0, 0, false);
    EXPECT_FALSE(tick(301, 101, true));
    // At 2x the threshold is 8 pixels (the pointer is in points, the rectangles in pixels).
    window->area()->setWindowScale(2.0, 2.0);
    EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    const CAreaRect top = readoutMax->area()->clipRect();
    EXPECT_TRUE(tick((top.x - 7.5) / 2.0, (top.y + 1.0) / 2.0, false));
    EXPECT_FALSE(tick((top.x - 8.5) / 2.0, (top.y + 1.0) / 2.0, false));
    // Enter and exit: the plain ruler follows them, the maxed one does not.
    ASSERT_EQ(test::takeMessage(plain->onMouseEnter()), "");
    EXPECT_TRUE(plain->isHovered());
    tick((top.x + 1.0) / 2.0, (top.y + 1.0) / 2.0, false);
    ASSERT_EQ(test::takeMessage(right->onMouseExit()), "");
    EXPECT_TRUE(right->isHovered());
    ASSERT_EQ(test::takeMessage(plain->onMouseExit()), "");
    EXPECT_FALSE(plain->isHovered());
}

// Label readouts: one readout view per label, made from the tag, named "label" with its index as
// "element"; each shows its label as "title" in the label's box (centred on its hairline) and the
// surplus ones are hidden, never deleted, when the range shows fewer labels.
TEST_F(CRulerTest, LabelReadoutsTakeTheLabelsAndBoxes) {
    range("-36", "36");
    beginGraph();
    CRuler* right = ruler("right", "right",
                          {{"is-maxed", "true"}, {"label-shift", "5"}, {"is-label-readout", "true"},
                           {"label-readout-tag", "ui:view"}, {"virtual-keyboard-tag", "ui:digit-pad"}});
    finish(right);
    layOut();
    ASSERT_NE(right, nullptr);
    const std::size_t labels = right->scale().labels.size();
    ASSERT_GT(labels, 4u);
    ASSERT_EQ(std::size_t(right->labelReadouts().count()), labels);
    int shown = 0;
    for (std::int32_t i = 0; i < right->labelReadouts().count(); ++i) {
        CView* readout = right->labelReadouts()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(text(readout->getShortName()).rfind("label", 0), 0u);
        EXPECT_EQ(readout->getIntAttr("element"), i);
        EXPECT_EQ(text(readout->getTextAttr("virtual-keyboard-tag")), "ui:digit-pad");
        EXPECT_EQ(text(readout->getTextAttr("text-alignment-v")), "center");
        if (readout->opacity() == 0.0) continue;
        ++shown;
        EXPECT_EQ(text(readout->getTextAttr("title")), text(right->scale().labels[std::size_t(i)].text));
        // The box's window position in the outer borders (a "window-overlay" readout stands there).
        const CViewArea& box = *readout->area();
        EXPECT_EQ(box.value(CViewArea::vOuterLeft), 481.0);
        bool isOnHairline = false;
        for (int level = 0; level < 4; ++level)
            for (const CRuler::CRulerPoint& p : right->hairlinePoints(level))
                isOnHairline = isOnHairline || (p.y - 6 == std::int32_t(box.value(CViewArea::vOuterTop)) && p.x == 500);
        EXPECT_TRUE(isOnHairline);
    }
    EXPECT_GT(shown, 4);
    // A narrower range has fewer labels: the readouts stay, the surplus ones hidden.
    const std::int32_t before = right->labelReadouts().count();
    CObject* narrow = ui->findChild(CString("range"));
    ASSERT_EQ(test::takeMessage(narrow->setAttr(CString("min"), CString("-3"), true)), "");
    ASSERT_EQ(test::takeMessage(narrow->setAttr(CString("max"), CString("3"), true)), "");
    EXPECT_EQ(test::takeMessage(right->updateLayout()), "");
    const std::size_t fewer = right->scale().labels.size();
    EXPECT_EQ(right->labelReadouts().count(), before);
    for (std::int32_t i = std::int32_t(fewer); i < right->labelReadouts().count(); ++i)
        EXPECT_EQ(right->labelReadouts()[i]->opacity(), 0.0) << i;
}

} // namespace
} // namespace tal
