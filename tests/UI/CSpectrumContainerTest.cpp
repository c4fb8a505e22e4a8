#include "UI/CSpectrumContainer.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Core/CTemplateBody.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceReadouts.h"
#include "UI/Controls/SurfaceCreators.h"
#include "support/SpectrumTestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

// The spectrum template as the description gives it: the container's settings by reference, and
// the three value lists of the channel group.
class CSpectrumTemplate : public CTemplateBody {
public:
    const CString& bodyTag() const override { return mTag; }
    CError* buildAttrs(CObject& target) override {
        CObject* container = target.parent();
        for (const char* name : {"viz-name", "color-swatch", "group-selector", "min-max", "min-max-freq"}) {
            CAttrValue* value = container->attrs().findValue(name);
            if (value == nullptr)
                continue;
            if (CError* error = target.setAttr(CString(name), value->asText(), false))
                return error;
        }
        const std::pair<const char*, const char*> fixed[] = {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inactive-timeout", "0"}};
        for (const auto& [name, value] : fixed)
            if (CError* error = target.setAttr(CString(name), CString(value), false))
                return error;
        return nullptr;
    }
    CError* buildChildren(CObject& target) override {
        for (const char* name : {"audio-channel-list", "audio-channel-names", "audio-group-name"}) {
            CObject* list = nullptr;
            if (CError* error = CParamTestTree::build(list, &target, "ui:value-list-manual", name, {}))
                return error;
        }
        CStringList items;
        items.add("1");
        items.add("2");
        return dynamic_cast<CValueList*>(target.findChild(CString("audio-channel-list")))->setItems(items);
    }

private:
    CString mTag{"ui:spectrum"};
};

// A curve editor whose pointer state the tests set.
class CDeltaTestSurface : public CControlSurface {
public:
    using CControlSurface::mIsMouseOutside;
    using CControlSurface::mIsPanning;
};

class CSpectrumContainerTest : public CSpectrumTestTree {
protected:
    // underlaySelector: the container's "group-selector-extra" (empty: no underlay slot).
    CSpectrumContainer* container(const char* underlaySelector = "") {
        CObject* placeholder = nullptr;
        EXPECT_EQ(takeMessage(ui->addChild(placeholder, CString("template"), CString("test:spectrum-t"), false)), "");
        placeholder->setTemplateBody(new CSpectrumTemplate);
        ui->addTemplate(CString("test:spectrum-t"), placeholder);
        window = beginWindow("window", {{"width", "200"}, {"height", "100"}});
        CView* view = begin(window, "switched-view",
                            {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                             {"spectrum-tag", "test:spectrum-t"}, {"viz-name", "plugin.spectrum"},
                             {"viz-name-extra", "plugin.spectrum-sec"}, {"color-swatch", "ui.swatch"},
                             {"group-selector", "ui.groups"}, {"min-max", "ui.levels"}, {"min-max-freq", "ui.freq"},
                             {"static-spectrum-count-max", "5"}, {"import-slot-count", "2"},
                             {"group-selector-extra", underlaySelector}},
                            "ui:spectrum-container");
        finish(view);
        finish(window);
        EXPECT_EQ(takeError(), "");
        return dynamic_cast<CSpectrumContainer*>(view);
    }
    // A curve editor over the container's whole window that compares the container's spectra.
    CDeltaTestSurface* surfaceOver() {
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:delta-surface", [] { return static_cast<CObject*>(new CDeltaTestSurface); },
                 &CControlSurface::initScheme},
                {"", nullptr, nullptr},
            };
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        EXPECT_TRUE(registered);
        CView* view = build(window, "control-surface",
                            {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                             {"spectrum-container", "ui.window.switched-view"}},
                            "test:delta-surface");
        EXPECT_EQ(takeMessage(window->updateLayout()), "");
        return dynamic_cast<CDeltaTestSurface*>(view);
    }
    // Gives a spectrum one frame of the first channel: every bin at `level` (linear), from bin
    // `from` on at `level` × `step`; then lets it build its display curve.
    static void feed(CSpectrum* spectrum, double level, int from = 0, double step = 1.0) {
        auto frame = std::make_unique<CAudioVizDataSpectrum>();
        std::vector<double> bins(1025, level);
        for (std::size_t k = std::size_t(from); k < bins.size(); ++k)
            bins[k] = level * step;
        frame->values.assign(bins.data(), std::int32_t(bins.size()));
        frame->sampleRate = 48000.0;
        frame->fftSize = 2048;
        frame->channel = 0;
        frame->group = 0;
        spectrum->onVizData(spectrum->getTextAttr("viz-name"), *frame);
        EXPECT_TRUE(spectrum->prepareDraw() || spectrum->hasSpectrumData());
    }
};

TEST_F(CSpectrumContainerTest, LiveSlotGetsAPrimaryAndASecondarySpectrum) {
    CSpectrumContainer* c = container();
    ASSERT_NE(c, nullptr);
    CSpectrum* primary = c->liveSlot().primary;
    CSpectrum* secondary = c->liveSlot().secondary;
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(test::utf8Of(primary->getTextAttr("viz-name")), "plugin.spectrum");
    EXPECT_EQ(test::utf8Of(secondary->getTextAttr("viz-name")), "plugin.spectrum-sec");
    EXPECT_TRUE(secondary->getBoolAttr("is-secondary"));
    EXPECT_EQ(test::utf8Of(primary->getTextAttr("z-index")), "100 ^");
    EXPECT_EQ(primary->curve().slotCount(), 2);
    EXPECT_EQ(c->importSlotCount(), 2);
    EXPECT_EQ(c->staticSlotCount(), 5);
    EXPECT_EQ(c->importSlot(0).primary, nullptr);   // import slots start disabled
    EXPECT_EQ(c->underlaySlot().primary, nullptr);
    EXPECT_FALSE(c->hasLiveSpectrumData(0));
}

TEST_F(CSpectrumContainerTest, FreezeReachesTheLiveSpectraOnly) {
    CSpectrumContainer* c = container();
    ASSERT_NE(c, nullptr);
    CObject* button = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(button, ui, "core:object", "freeze-button", {})), "");
    CAttrMap args;
    args.findOrAdd("source")->value.setText(CString("ui.freeze-button"));
    args.findOrAdd("state")->value.setText(CString("false"));
    ASSERT_EQ(takeMessage(c->runEvent(CString("freeze"), &args)), "");
    EXPECT_TRUE(c->liveSlot().primary->isFrozen());
    EXPECT_TRUE(c->liveSlot().secondary->isFrozen());
    args.findOrAdd("state")->value.setText(CString("true"));
    ASSERT_EQ(takeMessage(c->runEvent(CString("freeze"), &args)), "");
    EXPECT_FALSE(c->liveSlot().primary->isFrozen());
}

TEST_F(CSpectrumContainerTest, ImportSlotChildrenFollowTheirExportSlot) {
    CSpectrumContainer* c = container();
    ASSERT_NE(c, nullptr);
    CSpectrumContainer::CSpectrumSlot& slot = c->importSlot(0);
    slot.isEnabled = true;
    slot.isImported = true;
    slot.exportSlot = 3;
    slot.colorIndex = 0;
    ASSERT_EQ(takeMessage(c->updateSlotChildren(slot)), "");
    CSpectrum* first = slot.primary;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getIntAttr("export-slot"), 3);
    EXPECT_EQ(test::utf8Of(first->getTextAttr("z-index")), "1 ^");
    EXPECT_EQ(first->getIntAttr("is-imported"), 1);
    // The same export slot only updates the children.
    slot.isVisible = false;
    ASSERT_EQ(takeMessage(c->updateSlotChildren(slot)), "");
    EXPECT_EQ(slot.primary, first);
    EXPECT_EQ(first->getIntAttr("is-hidden"), 1);
    // Another export slot replaces them; disabling releases them.
    slot.exportSlot = 4;
    ASSERT_EQ(takeMessage(c->updateSlotChildren(slot)), "");
    ASSERT_NE(slot.primary, nullptr);
    EXPECT_NE(slot.primary, first);
    EXPECT_EQ(slot.primary->getIntAttr("export-slot"), 4);
    slot.isEnabled = false;
    ASSERT_EQ(takeMessage(c->updateSlotChildren(slot)), "");
    EXPECT_EQ(slot.primary, nullptr);
    EXPECT_EQ(slot.secondary, nullptr);
}

TEST_F(CSpectrumContainerTest, UnderlaySlotUsesTheExtraGroupSelector) {
    CSpectrumContainer* c = container("ui.groups");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->underlaySlot().primary, nullptr);
    EXPECT_EQ(test::utf8Of(c->underlaySlot().primary->getTextAttr("group-selector")), "ui.groups");
    ASSERT_NE(c->underlaySlot().secondary, nullptr);
}

// The curve editor's level difference under the pointer: the second spectrum (the underlay's when
// it shows one, else the live secondary) less the live one, in dB with one decimal, at the pointer's
// pixel column; its opacity is 1 only while both show a spectrum and the pointer is on the editor,
// and the text keeps its last value otherwise.
TEST_F(CSpectrumContainerTest, TheCurveEditorReadsTheLevelDifferenceUnderThePointer) {
    CSpectrumContainer* c = container("ui.groups");
    ASSERT_NE(c, nullptr);
    CDeltaTestSurface* surface = surfaceOver();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(c->underlaySlot().primary, nullptr);
    renderer->setMouseInside(true);
    surface->mIsMouseOutside = false;
    // 1 kHz is bin 43 of 2048 at 48 kHz; it lies in column 113 of the 200 across 20 Hz .. 20 kHz.
    const int step = 43;
    const double low = 40.0, high = 185.0;   // columns of about 80 Hz and 12 kHz
    auto deltaAt = [&](double column) {
        sharedData->inputState().mouseX = column;
        sharedData->inputState().mouseY = 50.0;
        EXPECT_EQ(takeMessage(surface->readouts().updateSpectrumDelta(*surface)), "");
        return std::make_pair(test::utf8Of(surface->getTextAttr("curpos-db-delta")),
                              surface->getDoubleAttr("curpos-db-delta-opacity"));
    };
    ASSERT_EQ(takeMessage(surface->setAttr(CString("curpos-db-delta"), CString("last"), true)), "");

    // The live spectrum alone: nothing to compare.
    feed(c->liveSlot().primary, 1e-3);
    EXPECT_EQ(deltaAt(high), std::make_pair(std::string("last"), 0.0));

    // The live secondary 20 dB above the live spectrum above 1 kHz, level with it below.
    feed(c->liveSlot().secondary, 1e-3, step, 10.0);
    const auto above = deltaAt(high);
    EXPECT_NEAR(std::atof(above.first.c_str()), 20.0, 0.15) << above.first;
    EXPECT_EQ(above.first.find('.'), above.first.size() - 2) << above.first;   // one decimal
    EXPECT_EQ(above.second, 1.0);
    const auto below = deltaAt(low);
    EXPECT_NEAR(std::atof(below.first.c_str()), 0.0, 0.15) << below.first;
    EXPECT_EQ(below.second, 1.0);

    // The pointer off the editor, or panning: the text stays, the opacity goes to 0.
    for (bool outside : {true, false}) {
        surface->mIsMouseOutside = outside;
        surface->mIsPanning = !outside;
        EXPECT_EQ(deltaAt(high), std::make_pair(below.first, 0.0)) << outside;
    }
    surface->mIsMouseOutside = false;
    surface->mIsPanning = false;

    // An underlay spectrum 20 dB under the live one is compared instead of the live secondary.
    feed(c->underlaySlot().primary, 1e-4);
    for (double column : {low, high}) {
        const auto underlay = deltaAt(column);
        EXPECT_NEAR(std::atof(underlay.first.c_str()), -20.0, 0.15) << column << ": " << underlay.first;
        EXPECT_EQ(underlay.second, 1.0);
    }
}

} // namespace
} // namespace tal
