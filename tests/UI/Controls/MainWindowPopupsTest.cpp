// The popups of the product's editor on a real instance, opened by clicks as a user opens them (in
// the main window and in the popups it opens): each drop-down list is framed (its edge drawn apart
// from its body), marks its current entry, and lies under its drop-down, from the drop-down's left
// edge, at least as wide (above it where the list does not fit below); the preset manager leaves
// the display's spectrum tools whole at every window width; every popup's window takes the shape of
// its rounded frame at 1x and 2x; a value typed in place shows a field and its selection in the
// selection colour; the spectrum slope's field holds its longest typed value.
#include "Other/CColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextParagraph.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tal {
namespace {

class MainWindowPopups : public CProductEditorTree {
protected:
    CWindowRenderer* mainRenderer() { return find<CWindowRenderer>("window-renderer"); }
    // The renderer of the window created last (the popup opened last).
    CWindowRenderer* newestRenderer() {
        const std::vector<CWindowBackend::WindowId> ids = screen.windowIds();
        if (ids.empty())
            return nullptr;
        const CHeadlessWindowBackend::Window* w = screen.window(ids.back());
        return w != nullptr ? dynamic_cast<CWindowRenderer*>(w->sink) : nullptr;
    }
    // A view's rectangle in screen points: its window's origin plus its rectangle in that window's
    // pixels over the window's pixels per point.
    bool screenRect(CView* view, double& x, double& y, double& width, double& height) {
        CWindowRenderer* renderer = view != nullptr ? view->getWindowRenderer() : nullptr;
        const CHeadlessWindowBackend::Window* w = renderer != nullptr ? screen.window(renderer->windowId()) : nullptr;
        if (w == nullptr || view->area() == nullptr)
            return false;
        const CAreaRect& r = view->area()->totalRect();
        const double k = w->params.scale;
        x = w->params.x + r.x / k;
        y = w->params.y + r.y / k;
        width = r.width / k;
        height = r.height / k;
        return true;
    }
    // A left click in the middle of a view, delivered where a window system delivers it; with
    // isDouble, the second press of a double click.
    void click(CView* view, bool isDouble = false) {
        double x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(screenRect(view, x, y, width, height));
        CNativeEvent move;
        move.type = CNativeEvent::Type::MouseMove;
        move.x = x + width / 2;
        move.y = y + height / 2;
        screen.injectPointerEvent(mainRenderer()->windowId(), move);
        run(2);
        for (bool down : {true, false}) {
            CNativeEvent e = move;
            e.type = CNativeEvent::Type::MouseButton;
            e.button = 0;
            e.down = down;
            e.doubleClick = isDouble && down;
            e.modifiers = down ? CNativeEvent::kLeftButton : 0;
            screen.injectPointerEvent(mainRenderer()->windowId(), e);
            run(2);
        }
        run(6);
    }
    // The colour a palette name gives, as 0xRRGGBB.
    int paletteColour(const char* name) {
        auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        const std::uint8_t* p = palette != nullptr ? palette->getColor(CString(name), 0.0)->tone(255) : nullptr;
        return p != nullptr ? int(p[0]) << 16 | int(p[1]) << 8 | int(p[2]) : -1;
    }
};

struct ListCase {
    const char* name;
    std::vector<const char*> clicks;   // a path below the main window, then paths below the newest popup
    const char* current;               // the entry the list marks
};

TEST_F(MainWindowPopups, EveryListIsFramedMarksItsEntryAndLiesUnderItsDropDownAtLeastAsWide) {
    const ListCase cases[] = {
        {"band type", {"bottom-bar.band-controls.type.value"}, "Off"},
        {"presets", {"top-bar.preset-selector.name"}, "Session Bank"},
        {"window scale", {"top-bar.settings", ".scale.selector.dropdown"}, "100%"},
        {"colour scheme", {"top-bar.settings", ".colors", ".scheme.selector"}, "Dark"},
        {"spectrum preset", {"display.spectrum-tools.row.settings", ".preset.selector"}, "Default"},
        {"smoothing", {"display.spectrum-tools.row.settings", ".smoothing.value"}, "1/6 oct"},
        {"offset", {"display.spectrum-tools.row.settings", ".offset.value"}, "Off"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run(8);
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            CView* target = nullptr;
            if (i == 0) {
                target = find<CView>(c.clicks[i]);
            } else if (CWindowRenderer* popup = newestRenderer(); popup != nullptr && popup->rootView() != nullptr) {
                target = dynamic_cast<CView*>(popup->rootView()->findObject(CString(c.clicks[i])));
            }
            ASSERT_NE(target, nullptr) << c.clicks[i];
            click(target);
        }
        CWindowRenderer* list = newestRenderer();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list, mainRenderer());
        CView* popup = list->rootView();
        ASSERT_NE(popup, nullptr);
        auto* opener = dynamic_cast<CView*>(root->findObject(popup->getTextAttr("opener")));
        ASSERT_NE(opener, nullptr) << str(popup->getTextAttr("opener"));

        // Under the drop-down (or above it), from its left edge, at least as wide.
        double ox = 0, oy = 0, ow = 0, oh = 0, px = 0, py = 0, pw = 0, ph = 0;
        ASSERT_TRUE(screenRect(opener, ox, oy, ow, oh));
        ASSERT_TRUE(screenRect(popup, px, py, pw, ph));
        EXPECT_NEAR(px, ox, 1.0);
        EXPECT_GE(pw, ow - 0.5);
        EXPECT_TRUE(std::fabs(py - (oy + oh)) <= 1.0 || std::fabs(py + ph - oy) <= 1.0)
            << "list " << py << ".." << py + ph << ", drop-down " << oy << ".." << oy + oh;

        // The current entry marked.
        auto* entries = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
        ASSERT_NE(entries, nullptr);
        const CTextWrapper& w = *entries->textWrapper();
        ASSERT_GE(w.activeParagraph, 0);
        ASSERT_LT(w.activeParagraph, w.paragraphCount());
        EXPECT_EQ(str(w.paragraph(w.activeParagraph).sourceText).rfind(c.current, 0), 0u)
            << str(w.paragraph(w.activeParagraph).sourceText);

        // Framed: the pixels along its edges (a little in from the rounded corners) differ from its
        // body's just inside them.
        const CHeadlessWindowBackend::Window* window = screen.window(list->windowId());
        ASSERT_NE(window, nullptr);
        const auto pixel = [&](int x, int y) {
            const std::uint8_t* p = &window->pixels[std::size_t((y * window->pixelWidth + x) * 4)];
            return int(p[0]) << 16 | int(p[1]) << 8 | int(p[2]);
        };
        const int k = int(window->params.scale), midX = window->pixelWidth / 2, midY = window->pixelHeight / 2;
        const int right = window->pixelWidth - 1, bottom = window->pixelHeight - 1;
        const int body = pixel(4 * k, midY);
        for (auto [x, y] : {std::pair{midX, 1 * k}, std::pair{midX, bottom - k}, std::pair{k, midY}, std::pair{right - k, midY}})
            EXPECT_NE(pixel(x, y), body) << "edge at " << x << ", " << y;
    }
}

// A popup's window takes the shape of its rounded frame at 1x and 2x: at each corner the window's
// corner pixel and the one a frame unit in from it (outside the frame's rounding) are not shown,
// so what lies beneath shows there instead of a dark square; along each edge, clear of the
// rounding, and inside, its pixels are shown. The lists, the settings and the preset manager.
TEST_F(MainWindowPopups, EveryPopupShowsWhatLiesBeneathItsRoundedCorners) {
    struct Case {
        const char* name;
        const char* opener;
    };
    for (double scale : {1.0, 2.0}) {
        for (const Case& c : {Case{"presets", "top-bar.preset-selector.name"}, Case{"settings", "top-bar.settings"},
                              Case{"manager", "top-bar.preset-selector.manager"},
                              Case{"band type", "bottom-bar.band-controls.type.value"}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            TearDown();
            visualScale = scale;
            SetUp();
            run(8);
            click(find<CView>(c.opener));
            CWindowRenderer* popup = newestRenderer();
            ASSERT_NE(popup, nullptr);
            ASSERT_NE(popup, mainRenderer());
            const CHeadlessWindowBackend::Window* window = screen.window(popup->windowId());
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->params.shaped);
            const int k = int(scale), right = window->pixelWidth - 1, bottom = window->pixelHeight - 1;
            const int midX = window->pixelWidth / 2, midY = window->pixelHeight / 2;
            for (auto [x, y] : {std::pair{0, 0}, std::pair{k, k}, std::pair{right, 0}, std::pair{right - k, k},
                                std::pair{0, bottom}, std::pair{k, bottom - k}, std::pair{right, bottom},
                                std::pair{right - k, bottom - k}})
                EXPECT_FALSE(CHeadlessWindowBackend::isShownAt(*window, x, y)) << "corner pixel " << x << ", " << y;
            for (auto [x, y] : {std::pair{midX, 0}, std::pair{midX, bottom}, std::pair{0, midY}, std::pair{right, midY},
                                std::pair{8 * k, 0}, std::pair{right - 8 * k, bottom}, std::pair{midX, midY}})
                EXPECT_TRUE(CHeadlessWindowBackend::isShownAt(*window, x, y)) << "pixel " << x << ", " << y;
        }
    }
}

// At the smallest, the default and larger window widths the preset manager either lies clear of
// each of the display's spectrum tools (the settings button, Freeze) or covers it whole.
TEST_F(MainWindowPopups, ThePresetManagerLeavesTheSpectrumToolsWhole) {
    for (int width : {658, 790, 1000, 1300, 1600}) {
        SCOPED_TRACE(width);
        TearDown();
        SetUp();
        setWindowSize(width, 600);
        run(8);
        click(find<CView>("top-bar.preset-selector.manager"));
        CWindowRenderer* manager = newestRenderer();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager, mainRenderer());
        double mx = 0, my = 0, mw = 0, mh = 0;
        ASSERT_TRUE(screenRect(manager->rootView(), mx, my, mw, mh));
        for (const char* tool : {"display.spectrum-tools.row.settings", "display.spectrum-tools.row.freeze"}) {
            SCOPED_TRACE(tool);
            double tx = 0, ty = 0, tw = 0, th = 0;
            ASSERT_TRUE(screenRect(find<CView>(tool), tx, ty, tw, th));
            const bool clear = tx >= mx + mw || tx + tw <= mx || ty >= my + mh || ty + th <= my;
            const bool covered = tx >= mx && tx + tw <= mx + mw && ty >= my && ty + th <= my + mh;
            EXPECT_TRUE(clear || covered) << "manager " << mx << ".." << mx + mw << ", tool " << tx << ".." << tx + tw;
        }
    }
}

// A double click on the band's frequency types it in place: a field edged in the focus colour shows
// round the value, and the value, all selected, lies on the selection colour.
TEST_F(MainWindowPopups, AValueTypedInPlaceShowsAFieldAndItsSelection) {
    auto* readout = find<CView>("bottom-bar.band-controls.freq.text.value");
    ASSERT_NE(readout, nullptr);
    click(readout);
    click(readout, true);
    run(20);
    const CHeadlessWindowBackend::Window* window = screen.window(mainRenderer()->windowId());
    ASSERT_NE(window, nullptr);
    const CAreaRect& box = readout->area()->totalRect();
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = &window->pixels[std::size_t((y * window->pixelWidth + x) * 4)];
        return int(p[0]) << 16 | int(p[1]) << 8 | int(p[2]);
    };
    const int selection = paletteColour("Selection");
    ASSERT_GE(selection, 0);
    // The value's pixels in the selection colour; along the top of its box the field's edge, blue
    // like the focus colour and unlike the selection's fill.
    int selected = 0, edged = 0;
    for (int y = int(box.y); y < int(box.y + box.height); ++y)
        for (int x = int(box.x); x < int(box.x + box.width); ++x) {
            const int p = pixel(x, y);
            selected += p == selection ? 1 : 0;
            const int r = p >> 16, g = (p >> 8) & 255, b = p & 255;
            edged += y < int(box.y) + 3 && p != selection && b >= r + 80 && b >= g + 30 ? 1 : 0;
        }
    EXPECT_GT(selected, int(box.height * 10)) << "pixels in the selection colour";
    EXPECT_GT(edged, int(box.width / 2)) << "pixels of the field's edge";
}

// The spectrum settings' slope typed in place at its longest (a negative value with two decimals
// and its unit) fits its field: the typed text is no wider than the field within its margins.
TEST_F(MainWindowPopups, ATypedSlopeFitsItsField) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        TearDown();
        visualScale = scale;
        SetUp();
        run(8);
        click(find<CView>("display.spectrum-tools.row.settings"));
        CWindowRenderer* popup = newestRenderer();
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(popup, mainRenderer());
        auto* field = dynamic_cast<CTextView*>(popup->rootView()->findObject(CString(".slope.back.value")));
        ASSERT_NE(field, nullptr);
        click(field);
        click(field, true);
        ASSERT_TRUE(field->hasKeyFocus());
        const std::string typed = "-12.25 dB/oct";
        CNativeEvent key;
        for (const char c : typed) {
            key.keycode = std::uint32_t(c);
            for (const CNativeEvent::Type type : {CNativeEvent::Type::KeyPress, CNativeEvent::Type::KeyRelease}) {
                key.type = type;
                screen.injectEvent(popup->windowId(), key);
            }
        }
        run(4);
        CTextWrapper& w = *field->textWrapper();
        ASSERT_EQ(str(w.paragraph(0).text), typed);
        double width = 0, height = 0;
        w.getTextSize(width, height);
        EXPECT_GT(width, 0.0);
        EXPECT_LE(width, field->area()->totalRect().width - w.marginLeft - w.marginRight + 0.5)
            << "field " << field->area()->totalRect().width << " pixels, margins " << w.marginLeft << " + "
            << w.marginRight;
    }
}

} // namespace
} // namespace tal
