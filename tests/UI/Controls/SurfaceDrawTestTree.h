#pragma once
// The curve editor drawn in a window: a surface over a 400 x 200 point window with a point layer, a
// colour swatch and a small image set, for the drawing tests and the frame benchmark.
#include "Core/CCreatorRegistry.h"
#include "Other/CImage.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/PanelTestTree.h"
#include "UI/Controls/SurfaceCreators.h"
#include "UI/WindowCreators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tal {

using SurfaceAttrs = std::vector<std::pair<const char*, const char*>>;

// A surface that lets the tests set the gesture state the mouse handling sets.
class CDrawTestSurface : public CControlSurface {
public:
    using CControlSurface::mCrosshairDrawItemH;
    using CControlSurface::mCrosshairDrawItemV;
    using CControlSurface::mCurrentPoint;
    using CControlSurface::mDragPoint;
    using CControlSurface::mHoverPoint;
    using CControlSurface::mIsAreaDragActive;
    using CControlSurface::mIsMouseOutside;
    using CControlSurface::mPointDisplay;
    using CControlSurface::mIsPointDragActive;
    using CControlSurface::mIsSimpleXyParamMode;
    using CControlSurface::markLayoutChanged;
};

// A window of 400 x 200 points holding one curve editor with a point layer built from "ui:cs-point"
// children, a colour swatch (0 "CSPointOff", 1 "CSPoint") and the image set "shared::is.csurface"
// with a 20 x 20 marker (frame 0), 24 x 24 selection rings (10, 20, 310, 320) and slider frames.
class CControlSurfaceDrawTest : public CPanelTestTree {
protected:
    void SetUp() override {
        CPanelTestTree::SetUp();
        registerSurfaceTags();
        addColor("CSPoint", "ff0000");
        addColor("CSPoint_Hover", "ff8080");
        addColor("CSSelectLine", "00ff00");
        addColor("CSPointOff", "808080");
        addColor("CSPointMod", "ffffff");
    }

    // The image set "shared::is.csurface" (surfaceImages).
    void addSurfaceImages(double scale) {
        CImageSet set;
        surfaceImages(set, scale);
        addImageSet("csurface", set);
    }
public:
    // The surface's tags, the colour swatch's, "test:draw-surface" and "ui:cs-point" (the point
    // records of a layer without parameters); each when not registered yet.
    static void registerSurfaceTags() {
        static const CCreatorTableEntry tags[] = {
            {"test:draw-surface", [] { return static_cast<CObject*>(new CDrawTestSurface); },
             &CControlSurface::initScheme},
            {"ui:cs-point", [] { return new CObject; }, &CObject::initScheme},
            {"", nullptr, nullptr},
        };
        CCreatorRegistry& registry = CCreatorRegistry::instance();
        if (registry.find(CString("ui:control-surface")) == nullptr)
            registry.registerTable(kSurfaceCreatorTable);
        if (registry.find(CString("ui:color-swatch")) == nullptr)
            registry.registerTable(kControlCreatorTable);
        if (registry.find(CString("test:draw-surface")) == nullptr)
            registry.registerTable(tags);
    }
    // The curve editor's images, authored at the window scale as the tests of the other image views
    // do (k = 1 or 2): a marker of 20 logical pixels (frames 0, 300, 400), selection rings of 24 (10,
    // 20, 310, 320, 410, 420) and slider frames of 16 (200 to 205).
    static void surfaceImages(CImageSet& set, double scale) {
        const std::int32_t k = static_cast<std::int32_t>(scale);
        auto disc = [k](std::int32_t size) {
            return [size, k](std::int32_t x, std::int32_t y) -> std::uint8_t {
                const double r = size / 2.0;
                return std::hypot(x + 0.5 - r, y + 0.5 - r) < r - k ? 255 : 0;
            };
        };
        auto ring = [k](std::int32_t x, std::int32_t y) -> std::uint8_t {
            const double d = std::hypot(x + 0.5 - 12.0 * k, y + 0.5 - 12.0 * k);
            return d > 9.0 * k && d < 11.5 * k ? 255 : 0;
        };
        auto add = [&](std::int32_t frame, CImageLayer* layer) {
            auto* image = new CImage;
            image->addLayer(layer);
            set.setImage(frame, image);
        };
        for (std::int32_t frame : {0, 300, 400})
            add(frame, coverageLayer(0, 20 * k, 20 * k, scale, 255, disc(20 * k)));
        for (std::int32_t frame : {10, 20, 310, 320, 410, 420})
            add(frame, coverageLayer(0, 24 * k, 24 * k, scale, 255, ring));
        for (std::int32_t frame : {200, 201, 202, 203, 204, 205})
            add(frame, coverageLayer(0, 16 * k, 16 * k, scale, 255, disc(16 * k)));
        set.setRange(CString(""), 0, 420);
    }
    // The surface "control-surface" under parent (placed left, 100% of it both ways) with the layer
    // "group-main", its points at the (x, y) pairs, and unless told otherwise its colour swatch;
    // set up but for its initChilds.
    static CDrawTestSurface* beginSurface(CObject* parent, const SurfaceAttrs& attrs,
                                          const std::vector<std::pair<double, double>>& points, bool withSwatch) {
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(parent->addChild(object, CString("test:draw-surface"), CString("control-surface"),
                                                     false)),
                  "");
        auto* surface = dynamic_cast<CDrawTestSurface*>(object);
        SurfaceAttrs all = {{"placement", "left"}, {"width", "100%"}, {"height", "100%"},
                     {"image-set", "shared::is.csurface"}, {"color-swatch", ".swatch"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        for (const auto& [key, value] : all)
            EXPECT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(test::takeMessage(surface->init()), "");
        if (withSwatch) {
            CObject* swatch = nullptr;
            EXPECT_EQ(test::takeMessage(surface->addChild(swatch, CString("ui:color-swatch"), CString("swatch"), false)),
                      "");
            const std::pair<const char*, const char*> colours[] = {{"0", "CSPointOff"}, {"1", "CSPoint"}};
            for (const auto& [index, name] : colours) {
                CObject* c = nullptr;
                EXPECT_EQ(test::takeMessage(swatch->addChild(c, CString("core:object"), CString("c"), false)), "");
                for (const auto& [key, value] : {std::pair{"is-color", "true"}, {"index", index}, {"color", name}})
                    EXPECT_EQ(test::takeMessage(c->setAttr(CString(key), CString(value), true)), "");
            }
            EXPECT_EQ(test::takeMessage(swatch->initChilds()), "");
        }
        CObject* layerObject = nullptr;
        EXPECT_EQ(test::takeMessage(surface->addChild(layerObject, CString("ui:control-surface-layer"),
                                                      CString("group-main"), false)),
                  "");
        for (const auto& [key, value] : {std::pair{"is-editable", "true"}, {"color", "1"}})
            EXPECT_EQ(test::takeMessage(layerObject->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(test::takeMessage(layerObject->init()), "");
        for (const auto& [x, y] : points) {
            CObject* p = nullptr;
            EXPECT_EQ(test::takeMessage(layerObject->addChild(p, CString("ui:cs-point"), CString("p"), false)), "");
            EXPECT_EQ(test::takeMessage(p->setDoubleAttr(CString("x"), x, false)), "");
            EXPECT_EQ(test::takeMessage(p->setDoubleAttr(CString("y"), y, false)), "");
            EXPECT_EQ(test::takeMessage(p->setIntAttr(CString("color"), -1, false)), "");   // the layer's
        }
        EXPECT_EQ(test::takeMessage(layerObject->createChilds()), "");
        EXPECT_EQ(test::takeMessage(layerObject->initChilds()), "");
        EXPECT_EQ(test::takeMessage(surface->createChilds()), "");
        return surface;
    }

protected:
    // The surface over the whole window with the layer's points at (x, y) pairs.
    CDrawTestSurface* makeSurface(const SurfaceAttrs& attrs, const std::vector<std::pair<double, double>>& points,
                                  double scale = 1.0, bool withSwatch = true) {
        addSurfaceImages(scale);
        window = beginWindow("window", {{"width", "400"}, {"height", "200"}});
        CDrawTestSurface* surface = beginSurface(window, attrs, points, withSwatch);
        finish(surface);
        finish(window);
        window->area()->setWindowScale(scale, scale);
        layoutError = takeError() + test::takeMessage(window->updateLayout());
        if (withSwatch) {
            EXPECT_EQ(layoutError, "");
        }
        return surface;
    }
    std::string layoutError;
    // The image operations of the display list as (frame, x, y, opacity) in order.
    struct Image {
        std::int32_t frame;
        std::int32_t x;
        std::int32_t y;
        double opacity;
        bool operator==(const Image&) const = default;
    };
    static std::vector<Image> images(CControlSurfaceVisual& surface) {
        std::vector<Image> out;
        for (const auto& op : surface.displayList())
            if (op->kind == CDrawOp::kImage)
                out.push_back({op->frame, op->x, op->y, op->imageOpacity});
        return out;
    }
};

} // namespace tal
