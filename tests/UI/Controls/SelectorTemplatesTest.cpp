// The product description's selector templates: the frame-rate row and the scale drop-down built
// from them show the stored settings.
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/ProductDescriptionTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

class SelectorTemplates : public CProductDescriptionTree {
protected:
    void SetUp() override {
        CProductDescriptionTree::SetUp();
        bar = root->findObject(CString("ui.main-window.top-bar"));
        ASSERT_NE(bar, nullptr);
    }
    template <class T>
    T* make(const char* tag, const char* name) {
        T* made = nullptr;
        CError* error = bar->createChild(made, CString(tag), CString(name), true, nullptr, nullptr);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message().narrowed().chars8() : "");
        delete error;
        return made;
    }

    CObject* bar = nullptr;
};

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
