/*
 * Provides a fixture for spectrum view tests. SetUp registers the binding, display and test
 * creators once per process, then builds under ui the viz exchange, a group source, the frequency
 * and level ranges, and a colour swatch with its colour. spectrum() builds the window and the view
 * from default attributes overridden by extras, adds three manual value lists and, unless told not
 * to, finishes the view and the window. render paints the view into a fresh black sector, and
 * expectConcurrentSectorsMatch checks that four sectors painted on separate threads agree with one
 * whole-window paint. initError keeps the message when the spectrum's init fails.
 */
#pragma once
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Other/CColorSwatch.h"
#include "UI/BindingCreators.h"
#include "UI/CSector.h"
#include "UI/CSpectrum.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CValueList.h"
#include "UI/DisplayCreators.h"
#include "support/BindingTestTree.h"
#include "support/ParamTestTree.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tal {

// A window of 200 x 100 pixels with one spectrum view over it, its channel list "1", "2", the
// group source "ui.groups" (group 0), the ranges 20 .. 20000 Hz and -90 .. 0 dB and the curve colour
// "SpectrumLine" at swatch index 0.
class CSpectrumTestTree : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        // Runs once per process; only the test table's result decides success, and the results for
        // the binding and display tables are ignored.
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:spectrum-swatch", [] { return static_cast<CObject*>(new CColorSwatch); }, &CObject::initScheme},
                {"test:spectrum-groups", [] { return static_cast<CObject*>(new CTestGroupSource); }, &CObject::initScheme},
                {"", nullptr, nullptr},
            };
            CCreatorRegistry& registry = CCreatorRegistry::instance();
            registry.registerTable(kBindingCreatorTable);
            registry.registerTable(kDisplayCreatorTable);
            return registry.registerTable(table) == 0;
        }();
        ASSERT_TRUE(registered);
        CObject* object = nullptr;
        // The exchange object is not kept; object is reused as the out pointer for each build.
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:viz-exchange", "viz-exchange", {})), "");
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:spectrum-groups", "groups", {{"group", "0"}})), "");
        // Kept so tests can change the selected group; null if the built object is not a
        // CTestGroupSource.
        groups = dynamic_cast<CTestGroupSource*>(object);
        // Logarithmic frequency range of 20 to 20000, named by "min-max-freq" in spectrum().
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:min-max", "freq",
                                                    {{"is-log", "true"}, {"min", "20"}, {"max", "20000"}, {"scale-power", "1"}})),
                  "");
        // Level range from -90 to 0, named by "min-max" in spectrum().
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:min-max", "levels",
                                                    {{"min", "-90"}, {"max", "0"}, {"scale-power", "1"}})),
                  "");
        addSwatch("swatch", "SpectrumLine");
        // Defines the colour 40c0ff under the name the swatch entry refers to.
        addColor("SpectrumLine", "40c0ff", "1");
    }
    static std::string takeMessage(CError* error) { return test::takeMessage(error); }

    // A colour swatch "ui.<name>" that names colorName at index 0.
    void addSwatch(const char* name, const char* colorName) {
        CObject* swatch = nullptr;
        ASSERT_EQ(takeMessage(ui->addChild(swatch, CString("test:spectrum-swatch"), CString(name), false)), "");
        CObject* entry = nullptr;
        // Entry c0 is added before the swatch's init, createChilds and initChilds, so the swatch
        // sees it from the start.
        ASSERT_EQ(takeMessage(CParamTestTree::build(entry, swatch, "core:object", "c0",
                                                    {{"is-color", "true"}, {"index", "0"}, {"color", colorName}})),
                  "");
        ASSERT_EQ(takeMessage(swatch->init()), "");
        ASSERT_EQ(takeMessage(swatch->createChilds()), "");
        ASSERT_EQ(takeMessage(swatch->initChilds()), "");
    }

    // Begins the spectrum with its three lists; extra attributes override the defaults.
    CSpectrum* spectrum(Attrs extra, bool isFinished = true) {
        // The window is stored in the window field and finished at the end of spectrum() when
        // isFinished is set.
        window = beginWindow("window", {{"width", "200"}, {"height", "100"}});
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"viz-name", "plugin.spectrum"},
            {"color-swatch", "ui.swatch"}, {"color-index", "0"}, {"group-selector", "ui.groups"},
            {"min-max", "ui.levels"}, {"min-max-freq", "ui.freq"}, {"inactive-timeout", "0"},
            {"export-slot", "-1"}};
        // An extra with a default's key replaces that value in place, keeping the defaults' order;
        // any other key is appended. For example, {"color-index", "1"} replaces "0".
        for (const auto& [key, value] : extra) {
            bool isReplaced = false;
            for (auto& a : attrs)
                if (std::string(a.first) == key) {
                    a.second = value;
                    isReplaced = true;
                }
            if (!isReplaced)
                attrs.emplace_back(key, value);
        }
        // Null when init failed (the message is then in initError) or when the view is not a
        // CSpectrum; the lists are then not added.
        CView* view = beginList(window, attrs);
        auto* s = dynamic_cast<CSpectrum*>(view);
        if (s == nullptr)
            return nullptr;
        CObject* object = nullptr;
        // The three manual value lists are added as the spectrum's children after its createChilds
        // and before it is finished: two channels "1" and "2" named L and R, and one group
        // "Stereo".
        for (const char* name : {"audio-channel-list", "audio-channel-names", "audio-group-name"})
            EXPECT_EQ(takeMessage(CParamTestTree::build(object, s, "ui:value-list-manual", name, {})), "");
        setItems(s, "audio-channel-list", {"1", "2"});
        setItems(s, "audio-channel-names", {"L", "R"});
        setItems(s, "audio-group-name", {"Stereo"});
        // With isFinished false, a test can change the view before finishing the view and then the
        // window itself.
        if (isFinished) {
            finish(s);
            finish(window);
        }
        return s;
    }
    CView* beginList(CView* parent, const std::vector<std::pair<const char*, const char*>>& attrs) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(parent->addChild(object, CString("ui:spectrum"), CString("spectrum"), false)), "");
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(takeMessage(object->setAttr(CString(key), CString(value), false)), "");
        // On failure the message goes to initError and no createChilds is run.
        if (CError* error = object->init()) {
            initError = takeMessage(error);
            return nullptr;
        }
        EXPECT_EQ(takeMessage(object->createChilds()), "");
        return dynamic_cast<CView*>(object);
    }
    static void setItems(CObject* owner, const char* name, std::vector<const char*> items) {
        CStringList list;
        for (const char* item : items)
            list.add(item);
        // The assertion fails when the child is missing or is not a CValueList.
        auto* values = dynamic_cast<CValueList*>(owner->findChild(CString(name)));
        ASSERT_NE(values, nullptr);
        ASSERT_EQ(takeMessage(values->setItems(list)), "");
    }
    static bool isAnyPresent(const CSpectrum* s) {
        // True when any curve slot holds data.
        for (std::int32_t i = 0; i < s->curve().slotCount(); ++i)
            if (s->curve().isPresent(i))
                return true;
        return false;
    }
    // The window's 200 x 100 pixels as one black sector.
    static std::unique_ptr<CSector> blackSector() {
        auto sector = std::make_unique<CSector>();
        sector->windowRect = CPixelRect{0, 0, 200, 100};
        sector->clipRect = CPixelRect{0, 0, 200, 100};
        sector->backBuffer = std::make_unique<CLinearBitmap>();
        // The error setSize returns, if any, is deleted unread.
        delete sector->backBuffer->setSize(200, 100, true);
        // target points at the bitmap the sector itself owns.
        sector->target = sector->backBuffer.get();
        return sector;
    }
    // Paints a prepared view into four 100 x 50 sectors, each on a thread of its own, and checks that
    // every sector holds the same pixels as the same part of one whole-window paint (each channel
    // within tolerance).
    static void expectConcurrentSectorsMatch(CView* view, int tolerance = 0) {
        // The reference paint runs first, on the test's thread.
        auto whole = blackSector();
        view->paintToSector(*whole);
        std::vector<std::unique_ptr<CSector>> parts;
        for (int i = 0; i < 4; ++i) {
            auto sector = std::make_unique<CSector>();
            // The quadrants: i = 0 at (0, 0), 1 at (100, 0), 2 at (0, 50), 3 at (100, 50); each
            // clip covers its whole sector in sector coordinates.
            sector->windowRect = CPixelRect{100 * (i % 2), 50 * (i / 2), 100, 50};
            sector->clipRect = CPixelRect{0, 0, 100, 50};
            sector->backBuffer = std::make_unique<CLinearBitmap>();
            delete sector->backBuffer->setSize(100, 50, true);
            sector->target = sector->backBuffer.get();
            parts.push_back(std::move(sector));
        }
        std::vector<std::thread> workers;
        for (auto& part : parts)
            workers.emplace_back([view, sector = part.get()] { view->paintToSector(*sector); });
        // Every worker is joined before any pixel is read.
        for (std::thread& worker : workers)
            worker.join();
        int lit = 0;
        for (const auto& part : parts)
            for (std::int32_t y = 0; y < 50; ++y)
                for (std::int32_t x = 0; x < 100; ++x) {
                    const std::uint8_t* a = part->backBuffer->pixel(x, y);
                    // Maps a part pixel into the whole paint: part 3 at (10, 5) is whole pixel
                    // (110, 55).
                    const std::uint8_t* b = whole->backBuffer->pixel(part->windowRect.x + x, part->windowRect.y + y);
                    // The first pixel outside tolerance ends the check; the message gives its
                    // window position and the red values of both paints.
                    ASSERT_TRUE(std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
                                std::abs(a[2] - b[2]) <= tolerance)
                        << part->windowRect.x + x << ", " << part->windowRect.y + y << ": " << int(a[0]) << " " << int(b[0]);
                    // Counts non-black pixels, so two empty black paints, which would match
                    // trivially, fail the check below.
                    lit += a[0] + a[1] + a[2] > 0 ? 1 : 0;
                }
        EXPECT_GT(lit, 100);
    }
    // Paints the window's 200 x 100 pixels from black.
    std::unique_ptr<CSector> render(CSpectrum* s) {
        auto sector = blackSector();
        // Colour states are selected before prepareDraw; when prepareDraw returns false the sector
        // stays black.
        s->selectColorStates();
        if (s->prepareDraw())
            s->paintToSector(*sector);
        return sector;
    }

    CView* window = nullptr;
    CTestGroupSource* groups = nullptr;
    // Set by beginList when the spectrum's init fails.
    std::string initError;
};

} // namespace tal
