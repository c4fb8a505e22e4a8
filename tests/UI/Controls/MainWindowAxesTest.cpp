// The axes of the product's response display on a real instance, with the eight bands of the
// reference images: no axis label covers a pixel of the response curve (the curve's pixels are
// those the graph changes while the labels are hidden; the labels' pixels those the label areas
// change), and each axis labels both ends of its range, at 1x, 1.5x and 2x and at the smallest and a
// large window; the framed ends of an axis write what its labels write.
#include "UI/CGraph.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CRulerArea.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/MainWindowReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// Every object of class T in the tree below object, in tree order.
template <class T>
void collectBelow(CObject* object, std::vector<T*>& out) {
    if (auto* found = dynamic_cast<T*>(object))
        out.push_back(found);
    for (int i = 0; i < object->childCount(); ++i)
        collectBelow(object->child(i), out);
}

class MainWindowAxes : public CProductEditorTree {
protected:
    CWindowRenderer* renderer() { return find<CWindowRenderer>("window-renderer"); }
    CObject* mainWindow() { return root->findObject(CString("ui.main-window")); }
    // The editor drawn anew at a visual scale and, when width is above 0, a window size in points.
    void reopen(double scale, int width, int height) {
        TearDown();
        visualScale = scale;
        SetUp();
        if (width > 0)
            setWindowSize(width, height);
        for (const test::MainWindowReference& reference : test::mainWindowReferences())
            if (std::string(reference.name) == "main-window-eight-bands-1x")
                for (const auto& [title, text] : reference.settings)
                    setHostParameter(title.c_str(), text.c_str());
        settle();
    }
    // The window's pixels now (R, G, B, X rows).
    std::vector<std::uint8_t> picture() {
        const CHeadlessWindowBackend::Window* w = screen.window(renderer()->windowId());
        return w != nullptr ? w->pixels : std::vector<std::uint8_t>{};
    }
    void setHidden(CView* view, bool hidden) {
        ASSERT_EQ(test::takeMessage(view->setIntAttr(CString("is-hidden"), hidden ? 1 : 0, true)), "");
    }
    // The pixels (indices) where two pictures differ.
    static std::vector<std::size_t> differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
                out.push_back(i / 4);
        return out;
    }
};

struct WindowCase {
    double scale;
    int width, height;   // points; 0: the default size
};
const WindowCase kCases[] = {{1.0, 0, 0}, {1.5, 0, 0}, {2.0, 0, 0}, {1.0, 658, 230}, {1.0, 1920, 1080}};

TEST_F(MainWindowAxes, NoLabelCoversThePixelsOfTheResponseCurve) {
    for (const WindowCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.scale) + "x " + std::to_string(c.width) + "x" + std::to_string(c.height));
        reopen(c.scale, c.width, c.height);
        std::vector<CRulerArea*> labels;
        collectBelow(mainWindow(), labels);
        std::vector<CGraph*> graphs;
        collectBelow(mainWindow(), graphs);
        ASSERT_EQ(labels.size(), 3u);
        ASSERT_EQ(graphs.size(), 1u);

        for (CRulerArea* area : labels)
            setHidden(area, true);
        settle();
        const std::vector<std::uint8_t> withCurve = picture();
        setHidden(graphs[0], true);
        settle();
        const std::vector<std::uint8_t> withoutCurve = picture();
        setHidden(graphs[0], false);
        for (CRulerArea* area : labels)
            setHidden(area, false);
        settle();
        const std::vector<std::uint8_t> all = picture();

        const std::vector<std::size_t> curve = differing(withCurve, withoutCurve);
        const std::vector<std::size_t> label = differing(all, withCurve);
        const double pixelsPerPoint = c.scale * c.scale;
        EXPECT_GT(double(curve.size()), 1000.0 * pixelsPerPoint);   // the curves are drawn
        EXPECT_GT(double(label.size()), 300.0 * pixelsPerPoint);    // and so are the labels
        std::vector<std::size_t> covered;
        std::set_intersection(curve.begin(), curve.end(), label.begin(), label.end(), std::back_inserter(covered));
        const int width = screen.window(renderer()->windowId())->pixelWidth;
        EXPECT_TRUE(covered.empty()) << covered.size() << " curve pixels under labels, the first at ("
                                     << (covered.empty() ? 0 : covered[0] % width) << ", "
                                     << (covered.empty() ? 0 : covered[0] / width) << ")";
    }
}

// Each ruler shows a label at both ends of the display's side it runs along: a caption with text
// whose box is centred on that end (the frequencies' 20 Hz and 20 kHz at the left and right edges,
// the gain's and the spectrum's range ends at the top and bottom edges), its text inside the window.
TEST_F(MainWindowAxes, EveryAxisLabelsBothEndsOfItsRange) {
    for (const WindowCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.scale) + "x " + std::to_string(c.width) + "x" + std::to_string(c.height));
        reopen(c.scale, c.width, c.height);
        std::vector<CRuler*> rulers;
        collectBelow(mainWindow(), rulers);
        ASSERT_EQ(rulers.size(), 3u);
        const CAreaRect& window = renderer()->rootView()->area()->totalRect();
        auto* display = find<CView>("display");
        ASSERT_NE(display, nullptr);
        const CAreaRect& plot = display->area()->totalRect();
        for (CRuler* ruler : rulers) {
            SCOPED_TRACE(std::string(ruler->getShortName().narrowed().chars8()));
            std::vector<CRulerArea*> areas;
            collectBelow(ruler, areas);
            ASSERT_EQ(areas.size(), 1u);
            const bool isVertical = ruler->getTextAttr("placement").equals("left") ||
                                    ruler->getTextAttr("placement").equals("right");
            const double ends[2] = {isVertical ? plot.y : plot.x,
                                    isVertical ? plot.y + plot.height - 1 : plot.x + plot.width - 1};
            for (double end : ends) {
                bool labelled = false;
                for (CCaptionText* caption : areas[0]->captions()) {
                    const double middle = isVertical ? caption->boxTop + caption->boxHeight / 2.0
                                                     : caption->boxLeft + caption->boxWidth / 2.0;
                    if (std::fabs(middle - end) > 1.0 || caption->text.isEmpty())
                        continue;
                    // Its text (not the box round it, which may reach over the window's edge) shows.
                    const double top = caption->boxTop + (caption->boxHeight - caption->textHeight) / 2.0;
                    labelled = caption->textLeft() >= window.x && top >= window.y &&
                               caption->textLeft() + caption->textWidth <= window.x + window.width &&
                               top + caption->textHeight <= window.y + window.height;
                }
                EXPECT_TRUE(labelled) << "no label at " << end;
            }
        }
    }
}

// Where a ruler frames its range's ends (while the pointer is over it), each framed end writes what
// the axis's own label at that end writes (the frequencies "20" and "20k", not "20000").
TEST_F(MainWindowAxes, TheFramedEndsWriteWhatTheAxisWrites) {
    reopen(1.0, 0, 0);
    std::vector<CRuler*> rulers;
    collectBelow(mainWindow(), rulers);
    ASSERT_EQ(rulers.size(), 3u);
    auto* display = find<CView>("display");
    ASSERT_NE(display, nullptr);
    const CAreaRect& plot = display->area()->totalRect();
    int framed = 0;
    for (CRuler* ruler : rulers) {
        SCOPED_TRACE(std::string(ruler->getShortName().narrowed().chars8()));
        const bool isVertical = ruler->getTextAttr("placement").equals("left") ||
                                ruler->getTextAttr("placement").equals("right");
        std::vector<CRulerArea*> areas;
        collectBelow(ruler, areas);
        ASSERT_EQ(areas.size(), 1u);
        // The top of a vertical axis is its range's maximum, the left end of the frequency axis its minimum.
        const struct {
            const char* title;
            double end;
        } ends[] = {{".readout-max.title", isVertical ? plot.y : plot.x + plot.width - 1},
                    {".readout-min.title", isVertical ? plot.y + plot.height - 1 : plot.x}};
        for (const auto& e : ends) {
            auto* title = dynamic_cast<CCaption*>(ruler->findObject(CString(e.title)));
            if (title == nullptr)
                continue;
            ++framed;
            std::string label;
            for (CCaptionText* caption : areas[0]->captions()) {
                const double middle = isVertical ? caption->boxTop + caption->boxHeight / 2.0
                                                 : caption->boxLeft + caption->boxWidth / 2.0;
                if (std::fabs(middle - e.end) <= 1.0 && !caption->text.isEmpty())
                    label = std::string(caption->text.narrowed().chars8());
            }
            EXPECT_FALSE(label.empty()) << e.title;
            EXPECT_EQ(std::string(title->captionText().text.narrowed().chars8()), label) << e.title;
        }
    }
    EXPECT_EQ(framed, 4);   // the frequency and the spectrum-level axes, both ends
}

} // namespace
} // namespace tal
