// The main window's text at the window scales the settings offer below, at and above 100 %: on a
// real instance, as the editor opens, each shown (not hidden, not transparent) caption's text
// lies inside its own box and inside its parent's, and no two captions' texts overlap.
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"

#include "UI/Controls/ProductEditorTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tal {
namespace {

class MainWindowScaleText : public CProductEditorTree, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        visualScale = GetParam();
        CProductEditorTree::SetUp();
    }
};

// A caption's drawn text in window pixels, with the box it is laid out in.
struct ShownText {
    std::string path, text;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    CAreaRect box, parent;
};

// Hidden, or fully transparent until something shows it (the rulers' range readouts on hover).
bool isHidden(CObject* object) {
    for (; object != nullptr; object = object->parent()) {
        if (dynamic_cast<CView*>(object) == nullptr)
            continue;
        CAttrValue* opacity = object->attrs().findValue("opacity");
        if (object->getBoolAttr("is-hidden") || (opacity != nullptr && opacity->asReal() == 0.0))
            return true;
    }
    return false;
}

void collectTexts(CObject* object, std::vector<ShownText>& out) {
    if (isHidden(object))
        return;
    auto* caption = dynamic_cast<CCaption*>(object);
    auto* parent = caption != nullptr ? dynamic_cast<CView*>(caption->parent()) : nullptr;
    if (caption != nullptr && caption->area() != nullptr && parent != nullptr && parent->area() != nullptr) {
        const CCaptionText& t = caption->captionText();
        if (t.textWidth > 0.0 && caption->area()->totalRect().width > 0.0) {
            ShownText shown;
            shown.path = caption->getFullName().narrowed().chars8();
            shown.text = t.text.narrowed().chars8();
            shown.left = t.textLeft();
            shown.right = shown.left + t.textWidth;
            shown.top = t.alignV == 0   ? t.boxTop + (t.boxHeight - t.textHeight) / 2.0
                        : t.alignV == 1 ? t.boxTop + t.boxHeight - t.textHeight
                                        : t.boxTop;
            shown.bottom = shown.top + t.textHeight;
            shown.box = caption->area()->totalRect();
            shown.parent = parent->area()->totalRect();
            out.push_back(shown);
        }
    }
    for (int i = 0; i < object->childCount(); ++i) collectTexts(object->child(i), out);
}

// Pixel rounding of the glyph pen: half a pixel either way.
constexpr double kSlack = 0.5;

bool inside(const ShownText& t, const CAreaRect& r) {
    return t.left >= r.x - kSlack && t.right <= r.x + r.width + kSlack && t.top >= r.y - kSlack &&
           t.bottom <= r.y + r.height + kSlack;
}

TEST_P(MainWindowScaleText, EveryCaptionsTextFitsItsBoxAndOverlapsNoOther) {
    run(8);
    CView* main = find<CView>("");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->area(), nullptr);
    EXPECT_NEAR(main->area()->totalRect().width, 790.0 * GetParam(), 1.0);
    std::vector<ShownText> texts;
    collectTexts(main, texts);
    EXPECT_GT(texts.size(), 20u);
    for (const ShownText& t : texts) {
        EXPECT_TRUE(inside(t, t.box)) << t.path << " '" << t.text << "' text " << t.left << ".." << t.right << " x "
                                      << t.top << ".." << t.bottom << " in box " << t.box.x << " " << t.box.y
                                      << " " << t.box.width << " x " << t.box.height;
        EXPECT_TRUE(inside(t, t.parent)) << t.path << " '" << t.text << "' outside its parent";
    }
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const ShownText &x = texts[a], &y = texts[b];
            const bool apart = x.right <= y.left + kSlack || y.right <= x.left + kSlack ||
                               x.bottom <= y.top + kSlack || y.bottom <= x.top + kSlack;
            EXPECT_TRUE(apart) << x.path << " '" << x.text << "' overlaps " << y.path << " '" << y.text << "'";
        }
}

INSTANTIATE_TEST_SUITE_P(Scales, MainWindowScaleText, ::testing::Values(0.8, 1.0, 1.25, 1.75));

} // namespace
} // namespace tal
