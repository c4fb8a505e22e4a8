// Pictures of text views painted as the window's tiles are: a popup list with a hovered, a selected
// and a disabled item and sub-list arrows, a marked-up message, and a long list scrolled by its bar,
// at window scale 1 and 2.
// After an intended change of painting, look at the new pictures and regenerate the references with
//   TAL_UPDATE_REFERENCES=1 build/release/tal_ui_tests --gtest_filter='CTextViewPicture*'
#include "UI/Controls/CTextView.h"

#include "Core/CAttrMap.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/BindingCreators.h"
#include "UI/CDynListObject.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Resources/ResourceCreators.h"
#include "ViewSheet.h"
#include "support/FontObjectTree.h"
#include "support/ReferenceImage.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// A 3 x 5 pixel font (rows top to bottom, "#" set) for letters, digits and a few signs.
struct CPixelGlyph {
    char code;
    // Each row is three characters plus one separator, so row r starts at index r * 4; pixelGlyph
    // relies on that stride.
    const char* rows;   // five rows of three, separated by spaces
};

// Codes missing from the table, such as the space, get a blank glyph from pixelGlyph; letters are
// looked up in upper case, so each lower-case letter draws as its capital.
const CPixelGlyph kGlyphs[] = {
    {'A', ".#. #.# ### #.# #.#"}, {'B', "##. #.# ##. #.# ##."}, {'C', ".## #.. #.. #.. .##"},
    {'D', "##. #.# #.# #.# ##."}, {'E', "### #.. ##. #.. ###"}, {'F', "### #.. ##. #.. #.."},
    {'G', ".## #.. #.# #.# .##"}, {'H', "#.# #.# ### #.# #.#"}, {'I', "### .#. .#. .#. ###"},
    {'J', "..# ..# ..# #.# .#."}, {'K', "#.# #.# ##. #.# #.#"}, {'L', "#.. #.. #.. #.. ###"},
    {'M', "#.# ### ### #.# #.#"}, {'N', "##. #.# #.# #.# #.#"}, {'O', ".#. #.# #.# #.# .#."},
    {'P', "##. #.# ##. #.. #.."}, {'Q', ".#. #.# #.# ##. .##"}, {'R', "##. #.# ##. #.# #.#"},
    {'S', ".## #.. .#. ..# ##."}, {'T', "### .#. .#. .#. .#."}, {'U', "#.# #.# #.# #.# ###"},
    {'V', "#.# #.# #.# #.# .#."}, {'W', "#.# #.# ### ### #.#"}, {'X', "#.# #.# .#. #.# #.#"},
    {'Y', "#.# #.# .#. .#. .#."}, {'Z', "### ..# .#. #.. ###"}, {'0', "### #.# #.# #.# ###"},
    {'1', ".#. ##. .#. .#. ###"}, {'2', "##. ..# .#. #.. ###"}, {'3', "##. ..# .#. ..# ##."},
    {'4', "#.# #.# ### ..# ..#"}, {'5', "### #.. ##. ..# ##."}, {'6', ".## #.. ### #.# ###"},
    {'7', "### ..# .#. .#. .#."}, {'8', "### #.# ### #.# ###"}, {'9', "### #.# ### ..# ##."},
    {'.', "... ... ... ... .#."}, {'-', "... ... ### ... ..."}, {'<', "..# .#. #.. .#. ..#"},
    {'>', "#.. .#. ..# .#. #.."}, {':', "... .#. ... .#. ..."}, {'/', "..# ..# .#. #.. #.."},
    {',', "... ... ... .#. #.."},
};

// The glyph of a code drawn 2 x 2 per pixel: 6 x 10 pixels above the baseline, advance 8.
CImage* pixelGlyph(int code) {
    // rows stays null when no entry matches; the glyph is then an all-blank 6 x 10 image, which
    // still advances the pen, so spaces and unlisted signs take up width.
    const char* rows = nullptr;
    for (const CPixelGlyph& g : kGlyphs)
        if (g.code == std::toupper(code)) rows = g.rows;
    std::vector<std::uint8_t> pixels(6 * 10, 0);
    if (rows != nullptr) {
        // Every font pixel becomes a 2 x 2 block: y / 2 picks the row and x / 2 the column, e.g. x
        // = 5, y = 3 reads rows[1 * 4 + 2], the third column of the second row.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 6; ++x)
                pixels[std::size_t(y * 6 + x)] = rows[(y / 2) * 4 + x / 2] == '#' ? 255 : 0;
    }
    // The layer is built from the local pixel buffer, which stays alive through both init and
    // encodeRuns and is dropped on return.
    auto* layer = new CImageLayer;
    layer->init(0, 6, 10, 0, -10, 1.0, 8.0, 0, 0, 0, 1, -1, pixels.data(), 8);
    layer->encodeRuns(pixels.data(), 8);
    // Returns a new image through a raw pointer; SetUp hands each one to the font.
    auto* image = new CImage;
    image->addLayer(layer);
    return image;
}

// A right-pointing triangle of 5 x 9 pixels (the sub-list arrow).
CImage* arrowImage() {
    std::vector<std::uint8_t> pixels(5 * 9, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x) pixels[std::size_t(y * 5 + x)] = x <= std::min(y, 8 - y) ? 255 : 0;
    auto* layer = new CImageLayer;
    layer->init(0, 5, 9, 0, 0, 1.0, 5.0, 0, 0, 0, 1, -1, pixels.data(), 8);
    layer->encodeRuns(pixels.data(), 8);
    auto* image = new CImage;
    image->addLayer(layer);
    return image;
}

// "test:picture-dynlist": a root list of five items; item 1 is disabled, items 0 and 3 open lists.
class CPictureDynList : public CDynListObject {
public:
    // Factory entry used by the creator table under "test:picture-dynlist".
    static CObject* create() { return new CPictureDynList; }
    // Only the root list (id 0) has items; any other id leaves out empty. The last setCacheEntry
    // argument is true only for index 1, the disabled "Peak".
    void getItems(std::int32_t listId, CStringList& out) override {
        static const char* const kItems[] = {"Low shelf", "Peak", "High shelf", "Notch", "Band pass"};
        if (listId != 0) return;
        for (int i = 0; i < 5; ++i) {
            out.add(kItems[i]);
            setCacheEntry(listId, i, i, i == 1);
        }
    }
    // Reports index 4 ("Band pass") for every list; PopupList expects it as the active paragraph,
    // drawn with the "> " prefix.
    std::int32_t getSelectedIndex(std::int32_t) override { return 4; }
    // List -1 resolves to the root 0; in the root, items 0 and 3 open lists 10 and 13, and every
    // other item returns -1, so only those two rows get the arrow.
    std::int32_t getSubListId(std::int32_t listId, std::int32_t index) override {
        if (listId == -1) return 0;
        return listId == 0 && (index == 0 || index == 3) ? 10 + index : -1;
    }
};

// A panel drawn in its colour (the window's background).
CObject* createPanel() { return delmaro_tool::createSheetView(); }

// SetUp gives every test the same pixel font, arrow and palette. buildWindow puts a panel and one
// text view in a window, and render lays it out and paints the window's children into a bitmap.
// Each test builds, renders, compares and releases one window per scale.
class CTextViewPictureTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        // The static initializer runs once per process, so the tables are registered only by the
        // first SetUp; later tests reuse the stored result.
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:picture-dynlist", &CPictureDynList::create, &CObject::initScheme},
                {"test:panel", &createPanel, &CView::initScheme},
                {"", nullptr, nullptr},
            };
            // The results of these two calls are ignored because other tests may have registered
            // the same tables already.
            CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
            CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
            // Only the test's own table is checked: registered is true when this call returns 0.
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        ASSERT_TRUE(registered);
        // Gives each printable ASCII code from 32 to 126 its own glyph image.
        for (int code = 32; code < 127; ++code) font.setImage(code, pixelGlyph(code));
        font.setMetrics(10.0, 3.0, 0.0, 14.0);
        arrow.reset(arrowImage());
        // These names are what "/Text", "/Hover" and the other colour attributes, and the panel's
        // "Panel", refer to.
        addColor("Panel", "1b1f25");
        addColor("Text", "d0d4da");
        addColor("Accent", "f0a030");
        addColor("Muted", "70a0ff");
        addColor("Hover", "2c3440");
        addColor("Select", "3d6bbf");
        addColor("SelectText", "ffffff");
        addColor("Selection", "2f82e8");   // the text selection of editable texts
    }

    // The window: a panel filling it and the text view on it, with the stub font.
    CTextView* buildWindow(const char* width, const char* height, Attrs attrs) {
        // Kept in the member so that render can use it and each test can release it.
        window = beginWindow("window", {{"width", width}, {"height", height}});
        CView* panel = begin(window, "panel", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                               {"color", "Panel"}}, "test:panel");
        finish(panel);
        // If the created view is not a CTextView, the EXPECT records the failure and nullptr is
        // returned so the caller's ASSERT_NE stops the test.
        auto* view = dynamic_cast<CTextView*>(begin(window, "text", attrs, "ui:textview"));
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        // The stub font is set before finish, so the layout done while finishing already measures
        // with it.
        view->textWrapper()->setFont(3, &font);
        finish(view);
        finish(window);
        // Any error raised while the views were created must show up here, after finish(window).
        EXPECT_EQ(takeError(), "");
        return view;
    }

    // Lays the window out at a scale, prepares every view and its images, then paints them.
    void render(double scale, CLinearBitmap& out) {
        // The scale is set before updateLayout so that totalRect and the bitmap size reflect it.
        // ceil rounds a fractional size up, e.g. 120.4 becomes 121, so the bitmap covers the whole
        // area.
        window->area()->setWindowScale(scale, scale);
        ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
        const CAreaRect& total = window->area()->totalRect();
        const std::int32_t width = std::int32_t(std::ceil(total.width));
        const std::int32_t height = std::int32_t(std::ceil(total.height));
        ASSERT_EQ(test::takeMessage(out.setSize(width, height, true)), "");
        // Only direct children of the window are painted here; views nested deeper, such as the
        // scroller bar in ScrolledList, must be painted by the test.
        std::vector<CView*> views;
        for (int i = 0; i < window->childCount(); ++i)
            if (auto* v = dynamic_cast<CView*>(window->child(i))) views.push_back(v);
        for (CView* v : views) {
            // Every view is prepared before sharedData->prepareImages, so images requested during
            // prepareDraw are ready before any painting.
            v->selectColorStates();
            ASSERT_TRUE(v->prepareDraw());
        }
        sharedData->prepareImages(0);
        CSector sector;
        sector.windowRect = CPixelRect{0, 0, width, height};
        // Views are painted in child order, so the text view, added after the panel, paints over
        // it.
        for (CView* v : views) {
            // The clip is reset for each view because the previous iteration narrowed it to that
            // view's visible part.
            sector.clipRect = CPixelRect{0, 0, width, height};
            CPixelRect visible;
            // A view whose draw item 1 lies outside the window is skipped.
            if (!v->drawItem(1)->intersectContext(sector, visible)) continue;
            sector.clipRect = visible;
            sector.target = &out;
            v->paintToSector(sector);
        }
    }

    // Shared by every view the fixture builds; it has to outlive the windows.
    CFont font;
    // Owned here and passed to setSubListArrow as a raw pointer, so it outlives each list.
    std::unique_ptr<CImage> arrow;
    // Released and set to null at the end of every scale pass; SetUp does not release it.
    CView* window = nullptr;
};

TEST_F(CTextViewPictureTest, PopupList) {
    CObject* object = nullptr;
    // The list object is added once under the name "filters", outside the scale loop; both windows
    // bind to it through "ui.filters".
    ASSERT_EQ(test::takeMessage(ui->addChild(object, CString("test:picture-dynlist"), CString("filters"), false)), "");
    for (double scale : {1.0, 2.0}) {
        CTextView* list = buildWindow("120", "100", {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inner-border", "4"},
            {"text-source", "ui.filters"}, {"allow-no-paragraphs", "true"}, {"is-read-only", "true"},
            {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"}, {"selected-paragraph", "2"},
            {"disabled-paragraph-opacity", "0.33"}, {"paragraph-spacing", "2"}, {"text-alignment", "left"},
            {"text-alignment-v", "top"}, {"active-paragraph-prefix", "> "}, {"text-color", "/Text"},
            {"paragraph-hover-color", "/Hover"}, {"paragraph-select-color", "/Select"},
            {"paragraph-select-text-color", "/SelectText"}});
        ASSERT_NE(list, nullptr);
        list->setSubListArrow(arrow.get());
        CTextWrapper& w = *list->textWrapper();
        CLinearBitmap picture;
        // The first render lays out the paragraphs, so they have positions the pointer can hover.
        render(scale, picture);
        // Hover the first row (the pointer in window pixels, relative to the view).
        w.updateLayout();
        // The y coordinate is taken from the top of the first paragraph, so the pointer lands
        // inside the first row at either scale.
        w.mouseMove(false, 10.0 * scale, w.paragraph(0).top + 2.0);
        // Rebuilds the draw items so the hover highlight exists before the second render.
        list->updateDrawItems();
        render(scale, picture);
        ASSERT_EQ(w.hoverParagraph, 0);
        ASSERT_EQ(w.selectedParagraph, 2);
        EXPECT_TRUE(w.paragraph(1).disabled);
        // 2 comes from the "selected-paragraph" attribute, while 4 comes from
        // CPictureDynList::getSelectedIndex.
        EXPECT_EQ(w.activeParagraph, 4);
        // The lit rows cover their paragraph's lines exactly, not the spacing above them: the hovered
        // first row and the selected third row lie as far apart as their first lines, and each is as
        // tall as its lines.
        const CPixelRect hoverRow = list->drawItem(list->hoverItemIndex())->fullRect;
        const CPixelRect selectRow = list->drawItem(list->selectedItemIndex())->fullRect;
        const CTextLine& hoverLine = *w.paragraph(0).lines[0];
        const CTextLine& selectLine = *w.paragraph(2).lines[0];
        // A tolerance of one pixel allows for rounding to whole pixels.
        EXPECT_NEAR(selectRow.y - hoverRow.y, selectLine.y - hoverLine.y, 1.0);
        EXPECT_NEAR(hoverRow.height, hoverLine.height, 1.0);
        EXPECT_NEAR(selectRow.height, selectLine.height, 1.0);
        // Rows 0 and 2 are two lines apart, so without spacing the distance would be exactly two
        // line heights; a larger distance shows the spacing was counted.
        EXPECT_GT(selectLine.y - hoverLine.y, 2.0 * hoverLine.height);   // the spacing lies between them
        // The selected row is filled with the select colour on its left edge.
        const CPixelRect row = list->drawItem(list->selectedItemIndex())->clippedRect;
        ASSERT_GT(row.height, 0);
        // Samples one pixel inside the row's left edge at mid-height.
        const std::uint8_t* px = picture.pixel(row.x + 1, row.y + row.height / 2);
        // tone(255) yields the colour's channel bytes; only the first three channels are compared.
        const std::uint8_t* select = palette->getColor(CString("Select"), 0.0)->tone(255);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(int(px[c]), int(select[c])) << c;
        const std::string name = scale == 1.0 ? "textview/popup-list-1x" : "textview/popup-list-2x";
        // The last argument grows with the picture's area: width * height / 1000, e.g. 12 for a
        // 120 x 100 picture.
        EXPECT_TRUE(matchesReference(picture, name, 2, picture.width() * picture.height() / 1000));
        // Releasing the window and setting it to null lets the next scale build a fresh one.
        window->release();
        window = nullptr;
    }
}

TEST_F(CTextViewPictureTest, MarkedUpMessage) {
    for (double scale : {1.0, 2.0}) {
        // The markup asks for a line break ([BR]) and two coloured spans matched to text-color1
        // and text-color2.
        CTextView* message = buildWindow("150", "70", {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inner-border", "6"},
            {"title", "[C1]Preset[/C1] saved.[BR]File: [C2]EQ 2/BASS.CPF[/C2] at 48 kHz, no errors."},
            {"is-text-wrapped", "true"}, {"is-read-only", "true"}, {"text-alignment", "justify"},
            {"text-color", "/Text"}, {"text-color1", "/Accent"}, {"text-color2", "/Muted"}});
        ASSERT_NE(message, nullptr);
        CLinearBitmap picture;
        render(scale, picture);
        // The window is painted twice; only the picture from the second pass is checked and
        // compared.
        render(scale, picture);
        // [BR] gives two paragraphs, and the second is about 40 characters at an advance of 8
        // inside a width of 150 - 2 * 6 = 138, so it wraps at least once.
        EXPECT_GE(message->textWrapper()->lines().count(), 3);
        const std::string name = scale == 1.0 ? "textview/message-1x" : "textview/message-2x";
        EXPECT_TRUE(matchesReference(picture, name, 2, picture.width() * picture.height() / 1000));
        window->release();
        window = nullptr;
    }
}

TEST_F(CTextViewPictureTest, EditFieldWithASelection) {
    for (double scale : {1.0, 2.0}) {
        CTextView* field = buildWindow("120", "24", {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inner-border", "3"},
            {"title", "Bass 120 Hz"}, {"is-read-only", "false"}, {"text-alignment", "left"},
            {"text-alignment-v", "top"}, {"text-color", "/Text"}});
        ASSERT_NE(field, nullptr);
        CLinearBitmap picture;
        render(scale, picture);
        // Select "120" (characters 5 to 8) as a drag would.
        CTextWrapper& w = *field->textWrapper();
        w.showCursor(false, false);
        // Indices count characters of "Bass 120 Hz": 5, 6 and 7 are '1', '2' and '0', with 8 as
        // the end, so the anchor goes to 5 and the cursor to 8.
        w.setPositionFromIndex(0, 5, w.selectionAnchor, false, true, false);
        w.setPositionFromIndex(0, 8, w.cursor, false, true, false);
        w.extendSelection(w.cursor);
        // Selection rectangles and then draw items are rebuilt so the second render shows the
        // selection.
        w.updateSelectionRects();
        field->updateDrawItems();
        render(scale, picture);
        EXPECT_EQ(text(w.selectionClipboardText()), "120");
        const std::string name = scale == 1.0 ? "textview/edit-field-1x" : "textview/edit-field-2x";
        EXPECT_TRUE(matchesReference(picture, name, 2, picture.width() * picture.height() / 1000));
        window->release();
        window = nullptr;
    }
}

// Twenty lines in a list 60 points high, scrolled by its bar to the middle; the bar without an
// image set draws its thumb as a fill in its colour.
TEST_F(CTextViewPictureTest, ScrolledList) {
    // Added only for this test; the bar's "color" attribute names it.
    addColor("ScrollerBar", "8a94a3");
    std::string title;
    // Every line, the last included, is followed by a [BR].
    for (int i = 1; i <= 20; ++i) title += "Band " + std::to_string(i) + "[BR]";
    for (double scale : {1.0, 2.0}) {
        // Built by hand rather than with buildWindow because the list needs a nested scroller
        // before it is finished.
        window = beginWindow("window", {{"width", "90"}, {"height", "60"}});
        CView* panel = begin(window, "panel", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                               {"color", "Panel"}}, "test:panel");
        finish(panel);
        auto* list = dynamic_cast<CTextView*>(begin(window, "text", {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inner-border", "3"},
            {"is-scrollable", "true"}, {"is-read-only", "true"}, {"title", title.c_str()},
            {"text-alignment", "left"}, {"text-alignment-v", "top"}, {"text-color", "/Text"}}, "ui:textview"));
        ASSERT_NE(list, nullptr);
        // As in buildWindow, the font is set before finish so the first layout uses it.
        list->textWrapper()->setFont(3, &font);
        CView* container = begin(list, "scroller-v", {{"placement", "scroller-v"}, {"width", "6"}, {"height", "100%"},
                                                      {"scrolled-view", "^"}});
        auto* bar = dynamic_cast<CScrollerBar*>(begin(container, "bar", {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"is-vertical", "true"},
            {"scroll-step-size", "0.1"}, {"color", "ScrollerBar"}}, "ui:scroller-bar"));
        ASSERT_NE(bar, nullptr);
        finish(bar);
        finish(container);
        finish(list);
        finish(window);
        ASSERT_EQ(takeError(), "");
        CLinearBitmap picture;
        render(scale, picture);
        // The list's compact size is updated before the bar's ratio is read.
        ASSERT_EQ(test::takeMessage(list->updateCompactSize()), "");
        // A ratio under one half means less than half of the twenty lines fit, so there is
        // something to scroll.
        ASSERT_LT(bar->ratio(), 0.5);
        ASSERT_EQ(test::takeMessage(bar->setOffset(0.5, true, true)), "");
        // Setting the bar's offset must move the list to the same offset-y.
        EXPECT_DOUBLE_EQ(list->getDoubleAttr("offset-y"), 0.5);
        render(scale, picture);
        // The bar is nested in the list: paint it over the rendered window.
        bar->selectColorStates();
        ASSERT_TRUE(bar->prepareDraw());
        CSector sector;
        sector.windowRect = CPixelRect{0, 0, picture.width(), picture.height()};
        sector.clipRect = sector.windowRect;
        CPixelRect visible;
        // ASSERT rather than skip, since the bar must lie inside the window for the picture to
        // mean anything.
        ASSERT_TRUE(bar->drawItem(1)->intersectContext(sector, visible));
        sector.clipRect = visible;
        sector.target = &picture;
        bar->paintToSector(sector);
        const std::string name = scale == 1.0 ? "textview/scrolled-list-1x" : "textview/scrolled-list-2x";
        EXPECT_TRUE(matchesReference(picture, name, 2, picture.width() * picture.height() / 1000));
        window->release();
        window = nullptr;
    }
}

// The in-place readout while it is edited: focused, "-12.5" typed over its value with the caret
// at the end, then ".5" selected (as Shift+Left twice does); the text in the pixel font, caret and
// selection inverted over it, at window scale 1 and 2.
TEST_F(CTextViewPictureTest, EditedReadout) {
    // The resource table is registered only when no "font" creator exists yet, so a repeated run
    // in the same process does not register it twice.
    if (CCreatorRegistry::instance().find(CString("font")) == nullptr) {
        ASSERT_EQ(CCreatorRegistry::instance().registerTable(kResourceCreatorTable), 0);
    }
    test::TempFolder folder;
    // Writes the stub font as a font object named "pixel" into the temp folder; the readout finds
    // it through "font-name" = "ui.pixel".
    ASSERT_EQ(test::addFontObject(ui, "pixel", font, folder.file("pixel.fnt")), "");
    CObject* settings = nullptr;
    // The settings object is added once, outside the scale loop, with show-virtual-keyboard turned
    // off before any field takes focus.
    ASSERT_EQ(test::takeMessage(ui->addChild(settings, CString("ui:global-settings"), CString("global-settings"), false)), "");
    ASSERT_EQ(test::takeMessage(settings->setAttr(CString("show-virtual-keyboard"), CString("false"), true)), "");
    for (double scale : {1.0, 2.0}) {
        window = beginWindow("window", {{"width", "80"}, {"height", "20"}});
        CView* panel = begin(window, "panel", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                               {"color", "Panel"}}, "test:panel");
        finish(panel);
        auto* field = dynamic_cast<CReadOutAlt*>(begin(window, "readout", {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inner-border", "3"},
            {"title", "6.0"}, {"font-name", "ui.pixel"}, {"text-alignment", "left"}, {"text-alignment-v", "center"},
            {"text-color", "/Text"}}, "ui:readout-alt"));
        ASSERT_NE(field, nullptr);
        finish(field);
        finish(window);
        ASSERT_EQ(takeError(), "");
        CLinearBitmap picture;
        render(scale, picture);
        CAttrMap none;
        // Focusing the readout with empty arguments starts editing, which the key presses below
        // depend on.
        ASSERT_EQ(test::takeMessage(field->onFocus(none)), "");
        // Each call builds the arguments of one key press without Ctrl. An ASSERT inside this
        // lambda returns only from the lambda, not from the test.
        const auto key = [&](std::int32_t code, bool shift) {
            CAttrMap args;
            args.findOrAdd("keycode")->value.setInt(code);
            args.findOrAdd("is-ctrl")->value.setInt(0);
            args.findOrAdd("is-shift")->value.setInt(shift ? 1 : 0);
            ASSERT_EQ(test::takeMessage(field->onKeyPress(args)), "");
        };
        key(0xE008, false);   // End
        for (int i = 0; i < 3; ++i) key(0xE004, false);   // Backspace over "6.0"
        // The cast keeps every character code non-negative when it becomes the keycode.
        for (const char* c = "-12.5"; *c != 0; ++c) key(static_cast<unsigned char>(*c), false);
        ASSERT_EQ(test::utf8Of(field->text()), "-12.5");
        // The caret must be showing before the picture is taken, since the reference includes it.
        ASSERT_TRUE(field->caretShown());
        render(scale, picture);
        const std::string suffix = scale == 1.0 ? "-1x" : "-2x";
        EXPECT_TRUE(matchesReference(picture, "textview/readout-edited" + suffix, 2, picture.width() * picture.height() / 1000));
        key(0xE00B, true);   // Shift+Left twice: ".5"
        key(0xE00B, true);
        render(scale, picture);
        EXPECT_TRUE(matchesReference(picture, "textview/readout-selected" + suffix, 2, picture.width() * picture.height() / 1000));
        window->release();
        window = nullptr;
    }
}

} // namespace
} // namespace tal
