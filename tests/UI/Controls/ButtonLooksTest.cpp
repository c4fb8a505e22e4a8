// The product's button template in each of its looks, on a panel of the product's frame art: at
// rest, hovered, pressed, on (active), disabled, and an active checkbox-style button that keeps its
// drop shadow; the shadow follows the button's "is-shadow-hidden". Reference pictures at 1x and 2x,
// and in the high-contrast scheme the faces' contrast against the panel.
// After an intended change of the looks, look at the new pictures and regenerate the references with
//   TAL_UPDATE_REFERENCES=1 build/release/tal_ui_tests --gtest_filter='ButtonLooks*'
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CDynamicPalette.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/ProductDescriptionTree.h"
#include "ViewSheet.h"
#include "support/Contrast.h"
#include "support/ReferenceImage.h"
#include "support/ShippedSchemes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tal {
namespace {

class ButtonLooks : public CProductDescriptionTree {
protected:
    using Attrs = std::vector<std::pair<const char*, const char*>>;

    CObject* add(CObject* parent, const char* tag, const char* name, const Attrs& attrs, bool isTemplate) {
        CAttrMap map;
        for (const auto& [key, value] : attrs) map.findOrAdd(key)->value.setText(CString(value));
        CObject* made = nullptr;
        CError* error = parent->createChild(made, CString(tag), CString(name), isTemplate, &map, nullptr);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message().narrowed().chars8() : "");
        delete error;
        return made;
    }

    // A root view of 6 buttons in a row on a panel, each in one look.
    CView* sheet() {
        readyPalette();
        CObject* ui = root->findObject(CString("ui"));
        EXPECT_NE(ui, nullptr);
        auto* view = dynamic_cast<CView*>(add(ui, "ui:view", "button-sheet",
                                              {{"is-root-view", "true"}, {"width", "436"}, {"height", "44"}}, false));
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        add(view, "ui:frame-base", "panel",
            {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"has-borders", "true"},
             {"has-center", "true"}, {"color", "Panel"}, {"image-set", "shared::is.frame"}},
            false);
        add(view, "ui:view", "gap", {{"placement", "top"}, {"width", "100%"}, {"height", "12"}}, false);
        for (const char* title : {"Normal", "Hover", "Pressed", "Active", "Disabled", "Check"}) {
            Attrs attrs = {{"placement", "left"}, {"width", "60"}, {"height", "20"}, {"outer-border", "L10"}, {"title", title}};
            if (std::string(title) == "Check") attrs.emplace_back("is-checkbox", "true");
            buttons.push_back(dynamic_cast<CButton*>(add(view, "ui:button", title, attrs, true)));
            EXPECT_NE(buttons.back(), nullptr);
        }
        return view;
    }

    // Puts the sheet's buttons in the looks of their titles: hovered, pressed, on, disabled, an
    // on checkbox.
    void putInTheirStates() {
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(buttons[1]->onMouseEnterTop()), "");
        ASSERT_EQ(test::takeMessage(buttons[2]->onMouseEnterTop()), "");
        ASSERT_EQ(test::takeMessage(buttons[2]->onMousePress(none)), "");
        ASSERT_EQ(test::takeMessage(buttons[3]->setAttr(CString("is-active"), CString("1"), true)), "");
        ASSERT_EQ(test::takeMessage(buttons[4]->setAttr(CString("is-disabled"), CString("true"), true)), "");
        ASSERT_EQ(test::takeMessage(buttons[5]->setAttr(CString("is-active"), CString("1"), true)), "");
    }

    static std::string shadowHidden(CButton* b) { return textOf(b, "is-shadow-hidden"); }
    static bool shadowShown(CButton* b) {
        auto* shadow = dynamic_cast<CView*>(b->findObject(CString(".shadow")));
        return shadow != nullptr && !shadow->getBoolAttr("is-hidden");
    }

    std::vector<CButton*> buttons;
};

TEST_F(ButtonLooks, EachStateAndItsShadowMatchTheReferences) {
    CView* view = sheet();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(buttons.size(), 6u);
    for (CButton* b : buttons) ASSERT_NE(b, nullptr);
    putInTheirStates();
    // The shadow: under the resting, hovered and disabled buttons and the active checkbox; gone
    // under the pressed and the active push button.
    const std::vector<bool> shadows = {true, true, false, false, true, true};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shadowShown(buttons[i]), shadows[i]);
        EXPECT_EQ(shadowHidden(buttons[i]), shadows[i] ? "0" : "1");
    }
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        CLinearBitmap picture;
        ASSERT_EQ(test::takeMessage(delmaro_tool::renderViewSheet(*view, scale, picture)), "");
        EXPECT_TRUE(matchesReference(picture, std::string("buttons/states-") + (scale == 1.0 ? "1x" : "2x"), 2, 0));
    }
}

// In the "High contrast" scheme, which is for low vision, the face of a button in every state a
// user acts on (at rest, hovered, pressed, on, and an on checkbox) stands out at least 3:1 from
// the panel it lies on, measured on the drawn pixels at 1x and 2x: a point of the face left of the
// title against the panel between two buttons. A disabled button is exempt.
TEST_F(ButtonLooks, InHighContrastEveryButtonFaceStandsOutFromThePanel) {
    CView* view = sheet();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(buttons.size(), 6u);
    for (CButton* b : buttons) ASSERT_NE(b, nullptr);
    const test::CShippedScheme scheme = test::shippedScheme("High contrast");
    ASSERT_FALSE(scheme.item.empty());
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    const CByteBuffer item(scheme.item.data(), std::int32_t(scheme.item.size()));
    ASSERT_EQ(test::takeMessage(palette->applyPaletteItem(item)), "");
    putInTheirStates();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        CLinearBitmap picture;
        ASSERT_EQ(test::takeMessage(delmaro_tool::renderViewSheet(*view, scale, picture)), "");
        for (std::size_t i : {0u, 1u, 2u, 3u, 5u}) {
            SCOPED_TRACE(textOf(buttons[i], "title"));
            const CAreaRect& r = buttons[i]->area()->totalRect();
            const int midY = int(r.y + r.height / 2);
            const std::uint8_t* face = picture.pixel(int(r.x + 5 * scale), midY);
            const std::uint8_t* panel = picture.pixel(int(r.x - 5 * scale), midY);
            EXPECT_GE(test::contrastRatio(test::relativeLuminance(face), test::relativeLuminance(panel)), 3.0)
                << "face " << int(face[0]) << "," << int(face[1]) << "," << int(face[2]) << " on panel " << int(panel[0])
                << "," << int(panel[1]) << "," << int(panel[2]);
        }
    }
}

} // namespace
} // namespace tal
