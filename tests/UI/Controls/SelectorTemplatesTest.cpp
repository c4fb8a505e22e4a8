// The product description's selector templates: the frame-rate row and the scale drop-down built
// from them show the stored settings.
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/DescriptionTemplateTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

std::string textOf(CObject* object, const char* name) {
    CAttrValue* value = object->attrs().findValue(name);
    return value != nullptr ? std::string(value->asText().narrowed().chars8()) : std::string("<none>");
}

using SelectorTemplates = CDescriptionTemplateTree;

TEST_F(SelectorTemplates, TheFrameRateRowShowsTheStoredRate) {
    auto* fps = make<CSelectorFPS>("ui:frame-rate-selector", "fps");
    ASSERT_NE(fps, nullptr);
    std::vector<std::string> titles;
    for (std::int32_t i = 0; i < fps->buttonCount(); ++i) titles.push_back(textOf(fps->button(i), "title"));
    EXPECT_EQ(titles, (std::vector<std::string>{"20", "30", "40", "50", "60", "72"}));
    EXPECT_EQ(fps->activeIndex(), 2);
}

TEST_F(SelectorTemplates, TheScaleDropDownShowsTheStoredScale) {
    auto* scale = make<CSelectorScale>("ui:scale-selector", "scale");
    ASSERT_NE(scale, nullptr);
    CObject* dropdown = scale->findObject(CString(".dropdown"));
    ASSERT_NE(dynamic_cast<CButton*>(dropdown), nullptr);
    EXPECT_EQ(textOf(dropdown, "title"), "100%");
    EXPECT_EQ(textOf(dropdown, "selected-item"), "2");
    EXPECT_EQ(textOf(dropdown, "is-item-list-empty"), "0");
}

} // namespace
} // namespace tal
