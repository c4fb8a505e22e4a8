// The interaction preferences object: its creation values, the three exponential precision
// mappings with their fall-backs, and the product description's binding of every field to the
// global shared attributes under "ui.global-data".

#include "UI/CGlobalSettings.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CSharedAttribute.h"
#include "Core/CXMLLoader.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "ProductCreators.h"
#include "support/UserSettingsSandbox.h"

#include "UI/Controls/ProductDescriptionTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tal {
namespace {

class GlobalSettingsTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The creator tables end with a null entry; registering them all lets addChild build
        // "ui:global-settings" by its type name.
        for (const CCreatorTableEntry* const* table = productCreatorTables(); *table != nullptr; ++table)
            CCreatorRegistry::instance().registerTable(*table);
        shared = new CObject;
        shared->initRoot(nullptr);
        // The shared object is made current before any tree exists; TearDown releases it last and
        // only then clears the pointer.
        CObject::setSharedObject(shared);
        // The product description's main window opens on a headless screen with its timers.
        CMainLoopTimers::setCurrent(&loop);
        CWindowBackend::setCurrent(&screen);
        root = new CObject;
        root->initRoot(nullptr);
    }
    void TearDown() override {
        // The root is released while the window backend and timers are still current, the reverse
        // of SetUp.
        root->release();
        CWindowBackend::setCurrent(nullptr);
        CMainLoopTimers::setCurrent(nullptr);
        shared->release();
        CObject::setSharedObject(nullptr);
    }
    CGlobalSettings* make() {
        CObject* made = nullptr;
        // If the registry built some other type, dynamic_cast gives null, which the tests check
        // before using the result.
        EXPECT_EQ(root->addChild(made, CString("ui:global-settings"), CString("global-settings"), false), nullptr);
        return dynamic_cast<CGlobalSettings*>(made);
    }
    static void set(CObject* object, const char* name, const char* text) {
        // The error is checked and then deleted, since the caller owns a returned CError.
        CError* error = object->setAttr(CString(name), CString(text), true);
        EXPECT_EQ(error, nullptr) << name;
        delete error;
    }

    test::UserSettingsSandbox sandbox;   // global preferences in a temporary folder
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CPumpedMainLoopTimers loop;
    CHeadlessWindowBackend screen;
};

TEST_F(GlobalSettingsTree, NewObjectHoldsTheCreationValues) {
    CGlobalSettings* settings = make();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isCurveDragAddsPoints);
    EXPECT_TRUE(settings->showKnobLabels);
    EXPECT_TRUE(settings->showVirtualKeyboard);
    EXPECT_FALSE(settings->isMouseWheelOnLists);
    EXPECT_FALSE(settings->tabletMode);
    // The precision factors stay 0.0 until their attribute is set, so none is derived at creation.
    EXPECT_EQ(settings->dragPrecisionFactor, 0.0);
    EXPECT_EQ(settings->mouseWheelPrecisionFactor, 0.0);
    EXPECT_EQ(settings->shiftKeyPrecisionFactor, 0.0);
    // The four left open start at the description's defaults.
    EXPECT_EQ(settings->framesPerSecond, 40);
    EXPECT_FALSE(settings->isEqAutoClick);
    EXPECT_FALSE(settings->radialKnobMode);
    EXPECT_FALSE(settings->showPresetSelector);
}

struct FactorCase {
    const char* attribute;
    const char* text;
    double expected;   // closed form of the mapping
    // The pointer to member lets one loop read whichever factor a case targets.
    double CGlobalSettings::*field;
};

TEST_F(GlobalSettingsTree, PrecisionSettingsMapExponentiallyWithoutClamping) {
    // Worked: drag maps p to 0.05·0.02^p, so 0 gives 0.05 and 1 gives 0.001, while 1.5 runs past 1
    // unclamped to about 0.000141; the mouse wheel uses 0.2·0.025^p, so 1 gives 0.005; shift uses
    // 2/3·0.15^p, so 1 gives 0.1; text that does not parse, such as "fine" or "", acts as 0 and
    // yields the base.
    const FactorCase cases[] = {
        {"drag-precision", "0", 0.05, &CGlobalSettings::dragPrecisionFactor},
        {"drag-precision", "1", 0.001, &CGlobalSettings::dragPrecisionFactor},
        {"drag-precision", "0.8", 0.05 * std::pow(0.02, 0.8), &CGlobalSettings::dragPrecisionFactor},
        {"drag-precision", "1.5", 0.05 * std::pow(0.02, 1.5), &CGlobalSettings::dragPrecisionFactor},
        {"drag-precision", "fine", 0.05, &CGlobalSettings::dragPrecisionFactor},
        {"mouse-wheel-precision", "0", 0.2, &CGlobalSettings::mouseWheelPrecisionFactor},
        {"mouse-wheel-precision", "0.5", 0.2 * std::sqrt(0.025), &CGlobalSettings::mouseWheelPrecisionFactor},
        {"mouse-wheel-precision", "1", 0.005, &CGlobalSettings::mouseWheelPrecisionFactor},
        {"shift-key-precision", "1", 0.1, &CGlobalSettings::shiftKeyPrecisionFactor},
        {"shift-key-precision", "0.5", 2.0 / 3.0 * std::sqrt(0.15), &CGlobalSettings::shiftKeyPrecisionFactor},
        {"shift-key-precision", "", 2.0 / 3.0, &CGlobalSettings::shiftKeyPrecisionFactor},
    };
    for (const FactorCase& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " = '" + c.text + "'");
        // A fresh object for each case keeps one case's value from affecting the next.
        CGlobalSettings* settings = make();
        set(settings, c.attribute, c.text);
        // The tolerance is relative to the expected value, which spans 0.2 down to about 0.00014.
        EXPECT_NEAR(settings->*c.field, c.expected, c.expected * 1e-12);
        settings->release();
    }
    // The figures the settings window shows.
    EXPECT_NEAR(CGlobalSettings::dragFactorOf(0.8), 0.00218672, 5e-9);
    EXPECT_NEAR(CGlobalSettings::shiftKeyFactorOf(0.5), 0.258199, 5e-7);
    EXPECT_NEAR(CGlobalSettings::mouseWheelFactorOf(0.5), 0.0316228, 5e-8);
}

TEST_F(GlobalSettingsTree, PlainSettingsStoreTheirValueOrZero) {
    CGlobalSettings* settings = make();
    set(settings, "frames-per-second", "60");
    EXPECT_EQ(settings->framesPerSecond, 60);
    EXPECT_TRUE(settings->showKnobLabels);   // nothing else changed
    set(settings, "frames-per-second", "many");
    // Text that is not an integer stores 0 rather than keeping the previous 60.
    EXPECT_EQ(settings->framesPerSecond, 0);
    set(settings, "tablet-mode", "true");
    set(settings, "radial-knob-mode", "1");
    set(settings, "show-knob-labels", "0");
    set(settings, "show-virtual-keyboard", "maybe");
    // "true" and "1" set a flag; "0" and any unrecognised text such as "maybe" clear it.
    EXPECT_TRUE(settings->tabletMode);
    EXPECT_TRUE(settings->radialKnobMode);
    EXPECT_FALSE(settings->showKnobLabels);
    EXPECT_FALSE(settings->showVirtualKeyboard);
}

// The product description: every field follows its global preference.
TEST_F(GlobalSettingsTree, ProductDescriptionBindsEveryFieldToItsGlobalPreference) {
    addSharedStandIns(*shared);
    ASSERT_EQ(attachStandInInstance(*root), nullptr);
    // The whole description is built under root, where the settings object is then found as
    // "ui.global-settings".
    CError* error = CXMLLoader::loadXMLData(*root, CString(TAL_DEFAULT_UI_DESCRIPTION), true);
    ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
    auto* settings = dynamic_cast<CGlobalSettings*>(root->findObject(CString("ui.global-settings")));
    ASSERT_NE(settings, nullptr);
    // The description starts the drag precision at 0.8 and the other two at 0.5, so each factor
    // equals its helper at that value.
    EXPECT_DOUBLE_EQ(settings->dragPrecisionFactor, CGlobalSettings::dragFactorOf(0.8));
    EXPECT_DOUBLE_EQ(settings->mouseWheelPrecisionFactor, CGlobalSettings::mouseWheelFactorOf(0.5));
    EXPECT_DOUBLE_EQ(settings->shiftKeyPrecisionFactor, CGlobalSettings::shiftKeyFactorOf(0.5));
    EXPECT_EQ(settings->framesPerSecond, 40);
    EXPECT_TRUE(settings->isCurveDragAddsPoints);
    EXPECT_TRUE(settings->showKnobLabels);
    EXPECT_FALSE(settings->showVirtualKeyboard);   // the description's default replaces creation's true
    EXPECT_FALSE(settings->tabletMode);

    struct Change { const char* name; const char* text; };
    const Change changes[] = {{"tablet-mode", "true"}, {"shift-key-precision", "1"}, {"frames-per-second", "25"}};
    for (const Change& change : changes) {
        // Each preference is a CSharedAttribute named "ui.global-data." followed by the
        // attribute's own name.
        auto* preference = dynamic_cast<CSharedAttribute*>(
            root->findObject(CString((std::string("ui.global-data.") + change.name).c_str())));
        ASSERT_NE(preference, nullptr) << change.name;
        // storeValue only records the text; onUpdate then passes it to the bound settings, so both
        // must run before the fields are checked.
        EXPECT_EQ(preference->storeValue(CString(change.text)), nullptr);
        EXPECT_EQ(preference->onUpdate(), nullptr);   // what the bridge runs on the UI thread
    }
    EXPECT_TRUE(settings->tabletMode);
    // Shift precision 1 gives 2/3·0.15 = 0.1.
    EXPECT_NEAR(settings->shiftKeyPrecisionFactor, 0.1, 1e-12);
    EXPECT_EQ(settings->framesPerSecond, 25);
}

} // namespace
} // namespace tal
