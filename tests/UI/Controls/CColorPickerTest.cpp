// The colour picker over a window of its views and the palette's colours: selecting a colour loads
// it into the views, the field and the hue strip compose the tone, the sliders and the checkbox
// write brightness, contrast, enabled state and opacity on the timer's ticks.
#include "UI/Controls/CColorPicker.h"

#include "Core/CAttrValue.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Other/CFont.h"
#include "UI/BindingCreators.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/PanelCreators.h"
#include "support/CLogCapture.h"
#include "support/StreamTestHelpers.h"
#include "support/StubTextFont.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tal {
namespace {

// Each test builds a palette of three colours and a list naming four colours plus a malformed
// item. It also builds a window holding the picker with its list, field, hue strip, fill, rows,
// readout, and four plain objects for the parameters and the timer.
class CColorPickerTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        // The three tables provide the tags used below; registering again must not fail.
        CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
        CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
        CCreatorRegistry::instance().registerTable(kPanelCreatorTable);     // may be registered already
        // The stub font lets the list's text view lay out its paragraphs.
        fillStubFont(font);
        // The palette's editable colours: tone, contrast and opacity; brightness only; brightness
        // as an on/off switch; and one the list names that does not exist.
        color("Panel", "tco", "336699", "0", "0.2", "0.9");
        color("Indicator", "b", "ffcc00", "-5", "0.5", "1");
        color("Glow", "be", "00ff00", "25", "0.5", "1");
        CObject* object = nullptr;
        // The list "colors" sits under ui, where the picker reaches it as "ui.colors".
        EXPECT_EQ(test::takeMessage(ui->addChild(object, CString("ui:value-list-manual"), CString("colors"), false)), "");
        list = dynamic_cast<CValueList*>(object);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(test::takeMessage(list->init()), "");
        CStringList items;
        // Each item is a colour name, a ";" and a title. "Gone" names no palette colour and
        // "Broken" has no ";"; these are the cases select(3) and select(4) check.
        for (const char* item : {"Panel;Panel", "Indicator;Indicator", "Glow;Glow", "Gone;Gone", "Broken"})
            items.add(item);
        EXPECT_EQ(test::takeMessage(list->setItems(items)), "");

        window = beginWindow("window", {{"width", "600"}, {"height", "400"}});
        // Every path attribute is relative to the picker, except color-list, which names the ui
        // list. The views and objects these paths name are all built below, before finish.
        picker = dynamic_cast<CColorPicker*>(begin(window, "picker",
            {{"placement", "full"}, {"color-fill", ".fill"}, {"color-list", "ui.colors"}, {"color-list-object", ".list"},
             {"color-readout", ".readout"}, {"grad", ".grad"}, {"grad-selector", ".grad.cursor"}, {"spec", ".spec"},
             {"spec-selector", ".spec.cursor"}, {"update-timer", ".timer"}, {"brightness-param", ".brightness"},
             {"contrast-param", ".contrast"}, {"enabled-checkbox", ".enabled-row.checkbox"},
             {"opacity-param", ".opacity"}, {"edit-group-brightness", ".brightness-row"},
             {"edit-group-contrast", ".contrast-row"}, {"edit-group-enabled", ".enabled-row"},
             {"edit-group-opacity", ".opacity-row"}, {"edit-group-tone", ".tone-row"}},
            "ui:color-picker"));
        ASSERT_NE(picker, nullptr);
        listView = dynamic_cast<CTextView*>(begin(picker, "list", {{"placement", "left"}, {"width", "120"},
                                                                   {"text-source", "ui.colors"}}, "ui:textview"));
        ASSERT_NE(listView, nullptr);
        // The text view gets the stub font before it is finished.
        listView->textWrapper()->setFont(3, &font);
        finish(listView);
        // The field is 256 by 256 with a 30-pixel cursor; the tests expect the cursor's left edge
        // at saturation × 256 − 15.
        CView* grad = build(picker, "grad", {{"placement", "left"}, {"width", "256"}, {"height", "256"}});
        build(grad, "cursor", {{"placement", "overlay"}, {"width", "30"}, {"height", "30"}});
        build(grad, "fill", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}});
        CView* spec = build(picker, "spec", {{"placement", "left"}, {"width", "20"}, {"height", "256"}});
        // The strip's cursor is 512 high, twice the strip, and its top moves from 0 toward -256
        // with the hue: hue 7/12 puts it at about -149.
        build(spec, "cursor", {{"placement", "overlay"}, {"width", "20"}, {"height", "512"}});
        build(picker, "fill", {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}}, "ui:color-fill");
        for (const char* row : {"brightness-row", "contrast-row", "opacity-row", "tone-row"})
            build(picker, row, {{"placement", "top"}, {"height", "20"}});
        CView* enabledRow = build(picker, "enabled-row", {{"placement", "top"}, {"height", "20"}});
        build(enabledRow, "checkbox", {{"placement", "left"}, {"width", "20"}});
        build(picker, "readout", {{"placement", "top"}, {"height", "20"}});
        // The parameters and the timer are plain core:object children; tests set their attributes
        // and fire their events directly.
        for (const char* name : {"brightness", "contrast", "opacity", "timer"}) {
            EXPECT_EQ(test::takeMessage(picker->addChild(object, CString("core:object"), CString(name), false)), "");
            EXPECT_EQ(test::takeMessage(object->init()), "");
        }
        finish(picker);
        finish(window);
        EXPECT_EQ(takeError(), "");
        // Layout must run so that area rects hold the positions mouse() and the cursor checks
        // read.
        EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    }

    // Attributes are set in order, stopping at the first error. The colour is then marked ready
    // and updated, and any error is reported with its name. Returns null when the object is not a
    // CDynamicColor.
    CDynamicColor* color(const char* name, const char* features, const char* tone, const char* brightness,
                         const char* contrast, const char* opacity) {
        CObject* object = nullptr;
        CError* err = palette->addChild(object, CString("ui:dynamic-color"), CString(name), false);
        for (const auto& [key, value] :
             {std::pair{"palette", "ui.palette"}, {"gradient-size", "1"}, {"tone", tone}, {"contrast", contrast},
              {"opacity", opacity}, {"brightness", brightness}, {"editable-features", features},
              {"editable-brightness-min", "-25"}, {"editable-brightness-max", "25"}}) {
            // The editable brightness range -25..25 is what the 0..1 brightness slider maps onto.
            if (err == nullptr) err = object->setAttr(CString(key), CString(value), false);
        }
        if (err == nullptr) err = object->init();
        auto* made = dynamic_cast<CDynamicColor*>(object);
        if (err == nullptr && made != nullptr) {
            made->setReady(true);
            err = made->update();
        }
        EXPECT_EQ(test::takeMessage(err), "") << name;
        return made;
    }
    CObject* find(const char* path) { return picker->findObject(CString(path)); }
    std::string attr(const char* path, const char* name) {
        CObject* object = find(path);
        CAttrValue* value = object != nullptr ? object->attrs().findValue(CString(name)) : nullptr;
        // Gives "<missing>" when either the object or the attribute does not exist.
        return value != nullptr ? std::string(value->asText().narrowed().chars8()) : "<missing>";
    }
    void select(int paragraph) {
        listView->textWrapper()->selectedParagraph = paragraph;
        // Setting selectedParagraph alone does nothing; the picker acts on the
        // selected-paragraph-changed event.
        ASSERT_EQ(test::takeMessage(listView->fireEvent(CString("selected-paragraph-changed"), false)), "");
    }
    void fire(const char* path, const char* event) {
        ASSERT_EQ(test::takeMessage(find(path)->fireEvent(CString(event), false)), "");
    }
    void tick() { fire(".timer", "tick"); }
    // An attribute of the object at path set, then the event the control raises for it.
    void change(const char* path, const char* name, const char* value, const char* event) {
        set(find(path), name, value);
        // The event fires after the attribute is set, so its handlers read the new value.
        fire(path, event);
    }
    static void set(CObject* object, const char* name, const char* value) {
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(test::takeMessage(object->setAttr(CString(name), CString(value), true)), "") << name;
    }
    // The pointer at (x, y) window pixels of the named picture, then a mouse event on the picker.
    void mouse(const char* event, const char* picture, double x, double y) {
        // totalRect is the picture's place in the window, so x and y are offsets from its corner
        // and may lie outside it.
        const CAreaRect& r = dynamic_cast<CView*>(find(picture))->area()->totalRect();
        sharedData->inputState().mouseX = r.x + x;
        sharedData->inputState().mouseY = r.y + y;
        CAttrMap args;
        // The event goes to the picker, not the picture; the picker reads the pointer from the
        // shared input state.
        ASSERT_EQ(test::takeMessage(picker->runEvent(CString(event), &args)), "");
    }
    double left(const char* path) { return dynamic_cast<CView*>(find(path))->area()->value(CViewArea::vOuterLeft); }
    double top(const char* path) { return dynamic_cast<CView*>(find(path))->area()->value(CViewArea::vOuterTop); }
    std::string tone(const char* name) {
        // Palette colours are found by "." plus their name.
        CObject* color = palette->findObject(CString(("." + std::string(name)).c_str()));
        return color != nullptr ? std::string(color->getTextAttr("tone").narrowed().chars8()) : "<missing>";
    }

    CFont font;
    CValueList* list = nullptr;
    CView* window = nullptr;
    CColorPicker* picker = nullptr;
    CTextView* listView = nullptr;
};

TEST_F(CColorPickerTest, SelectingAColourLoadsItIntoTheViews) {
    select(0);   // Panel: tone 336699, contrast 0.2, opacity 0.9, features tco
    ASSERT_NE(picker->editedColor(), nullptr);
    EXPECT_EQ(attr(".readout", "title"), "336699");
    // Contrast 0.2 shows as 0.8, that is 1 − contrast, while opacity 0.9 shows as is.
    EXPECT_DOUBLE_EQ(find(".contrast")->getDoubleAttr("shared-attribute-value"), 0.8);
    EXPECT_DOUBLE_EQ(find(".opacity")->getDoubleAttr("shared-attribute-value"), 0.9);
    EXPECT_EQ(attr(".grad", "opacity"), "1");
    EXPECT_EQ(attr(".grad.cursor", "is-hidden"), "0");
    // Panel's features "tco" leave out brightness, so that row fades out while contrast and tone
    // show.
    EXPECT_EQ(attr(".brightness-row", "opacity"), "0");
    EXPECT_EQ(attr(".contrast-row", "opacity"), "1");
    EXPECT_EQ(attr(".tone-row", "opacity"), "1");
    EXPECT_EQ(attr(".enabled-row", "is-hidden"), "1");
    // The cursors follow the tone: 336699 is hue 7/12, saturation 2/3, value 0.6.
    EXPECT_NEAR(picker->fieldSaturation(), 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(picker->fieldValue(), 0.6, 1e-9);
    EXPECT_NEAR(left(".grad.cursor"), 2.0 / 3.0 * 256.0 - 15.0, 0.5);   // whole pixels
    EXPECT_NEAR(top(".spec.cursor"), -256.0 * 7.0 / 12.0, 0.5);
    // Loading writes nothing back: the first tick leaves tone, contrast and opacity as they were.
    tick();
    EXPECT_EQ(tone("Panel"), "336699");
    EXPECT_DOUBLE_EQ(picker->editedColor()->getDoubleAttr("contrast"), 0.2);

    select(1);   // Indicator: brightness only
    EXPECT_EQ(attr(".readout", "title"), "ffcc00");
    EXPECT_EQ(attr(".grad", "opacity"), "0");
    EXPECT_EQ(attr(".spec.cursor", "is-hidden"), "1");
    EXPECT_EQ(attr(".brightness-row", "opacity"), "1");
    EXPECT_EQ(attr(".brightness-row", "is-hidden"), "0");
    EXPECT_EQ(attr(".tone-row", "opacity"), "0");
    // (-5 - -25) / 50
    EXPECT_DOUBLE_EQ(find(".brightness")->getDoubleAttr("shared-attribute-value"), 0.4);

    // An item without one ";" and a colour that does not exist change nothing.
    select(4);
    // "Broken" has no ";", so Indicator stays the edited colour.
    EXPECT_EQ(picker->editedColor()->name(), CString("Indicator"));
    CLogCapture log;
    // "Gone" names no colour, so the picker then edits nothing.
    select(3);
    EXPECT_EQ(picker->editedColor(), nullptr);
    // A slider change with no edited colour raises no error on the tick, but it logs a line naming
    // a null target and the picker.
    change(".brightness", "shared-attribute-value", "1", "value-changed");
    tick();
    bool logged = false;
    for (const std::string& line : log.lines()) logged = logged || line.find("target null // ui.window.picker") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(CColorPickerTest, TheFieldComposesTheToneWithTheHue) {
    select(0);
    mouse("mouse-press", ".spec", 5, 256);   // the bottom of the strip: hue 0, red
    mouse("mouse-release", ".spec", 5, 256);
    EXPECT_DOUBLE_EQ(picker->hueColor()[0], 1.0);
    EXPECT_DOUBLE_EQ(picker->hueColor()[1], 0.0);
    // Hue 0 puts the strip cursor's top at 0.
    EXPECT_DOUBLE_EQ(top(".spec.cursor"), 0.0);
    // Saturation is x / 256 and value is 1 − y / 256, both clamped to 0..1, combined with red. For
    // example, (128, 128) gives s = v = 0.5: red 0.5 → 80 and green and blue 0.25 → 40, so 804040.
    const struct {
        double x, y;
        const char* tone;
    } cases[] = {
        {0, 0, "ffffff"},       // top-left: no saturation, full value
        {256, 0, "ff0000"},     // top-right
        {128, 256, "000000"},   // the bottom row
        {-40, -40, "ffffff"},   // beyond the top-left corner: clamped
        {400, 128, "800000"},   // beyond the right edge: saturation 1, value 0.5
        {128, 128, "804040"},
    };
    // The press inside the field starts a drag; each later move is checked after the tick.
    mouse("mouse-press", ".grad", 10, 10);
    for (const auto& c : cases) {
        mouse("mouse-move", ".grad", c.x, c.y);
        tick();
        EXPECT_EQ(attr(".readout", "title"), c.tone) << c.x << "," << c.y;
        EXPECT_EQ(tone("Panel"), c.tone) << c.x << "," << c.y;
    }
    mouse("mouse-release", ".grad", 128, 128);
    // After the release moves do not drag.
    mouse("mouse-move", ".grad", 0, 0);
    tick();
    EXPECT_EQ(tone("Panel"), "804040");
    // A typed tone is taken at once and moves the cursors.
    change(".readout", "title", "00ff00", "text-changed");
    EXPECT_EQ(tone("Panel"), "00ff00");
    // Selecting again reloads the cursors from the stored tone. 00ff00 is hue 1/3 and saturation
    // 1, so the strip top is -256/3 and the field left is 256 − 15.
    select(0);
    EXPECT_NEAR(top(".spec.cursor"), -256.0 / 3.0, 0.5);
    EXPECT_NEAR(left(".grad.cursor"), 256.0 - 15.0, 1e-6);
}

// Typed text that is not six hexadecimal digits is not stored: the readout shows the colour's tone
// again, and neither the tone nor the cursors move.
TEST_F(CColorPickerTest, TypedTextThatIsNoColourIsNotStored) {
    select(0);   // Panel: tone 336699
    const double hueTop = top(".spec.cursor"), fieldLeft = left(".grad.cursor");
    // Covers non-hex letters, empty text, five and seven digits, and six characters with non-hex
    // digits.
    for (const char* typed : {"zz", "", "12345", "1234567", "gg0000"}) {
        SCOPED_TRACE(typed);
        change(".readout", "title", typed, "text-changed");
        tick();
        EXPECT_EQ(tone("Panel"), "336699");
        EXPECT_EQ(attr(".readout", "title"), "336699");
        EXPECT_DOUBLE_EQ(top(".spec.cursor"), hueTop);
        EXPECT_DOUBLE_EQ(left(".grad.cursor"), fieldLeft);
    }
}

// Indicator's features leave out tone, so neither a drag in the field nor a typed tone changes its
// stored tone.
TEST_F(CColorPickerTest, AColourWithoutToneIgnoresTheFieldAndTypedText) {
    select(1);   // Indicator: brightness only
    mouse("mouse-press", ".grad", 0, 0);
    mouse("mouse-move", ".grad", 200, 200);
    mouse("mouse-release", ".grad", 200, 200);
    tick();
    EXPECT_EQ(tone("Indicator"), "ffcc00");
    change(".readout", "title", "123456", "text-changed");
    tick();
    EXPECT_EQ(tone("Indicator"), "ffcc00");
}

TEST_F(CColorPickerTest, SlidersAndTheCheckboxWriteOnTheTicks) {
    select(1);   // Indicator: brightness -25..25
    const struct {
        const char* value;
        int brightness;
    } steps[] = {{"0.5", 0}, {"0.6", 5}, {"0.61", 6}, {"0", -25}, {"1", 25}};
    for (const auto& s : steps) {
        change(".brightness", "shared-attribute-value", s.value, "value-changed");
        // The slider event alone writes nothing to the colour; only the tick does.
        EXPECT_NE(picker->editedColor()->getTextAttr("brightness"), CString(std::to_string(s.brightness).c_str()))
            << "written before the tick";
        tick();
        EXPECT_EQ(picker->editedColor()->getTextAttr("brightness"), CString(std::to_string(s.brightness).c_str()))
            << s.value;
    }

    // Glow's features "be" make brightness an on/off switch: the slider row hides and the checkbox
    // row shows, checked because brightness 25 is above the minimum.
    select(2);   // Glow: brightness as an on/off switch
    EXPECT_EQ(attr(".brightness-row", "is-hidden"), "1");
    EXPECT_EQ(attr(".enabled-row", "is-hidden"), "0");
    EXPECT_EQ(attr(".enabled-row.checkbox", "is-active"), "1");
    EXPECT_EQ(attr(".enabled-row", "checked"), "1");
    // Unchecking writes the editable minimum -25 and checking writes the maximum 25, each on the
    // tick.
    change(".enabled-row.checkbox", "is-active", "0", "state-changed");
    tick();
    EXPECT_DOUBLE_EQ(picker->editedColor()->getDoubleAttr("brightness"), -25.0);
    change(".enabled-row.checkbox", "is-active", "1", "state-changed");
    tick();
    EXPECT_DOUBLE_EQ(picker->editedColor()->getDoubleAttr("brightness"), 25.0);

    select(0);   // Panel: contrast and opacity
    change(".contrast", "shared-attribute-value", "0.3", "value-changed");
    change(".opacity", "shared-attribute-value", "0.25", "value-changed");
    tick();
    // The contrast slider at 0.3 stores 1 − 0.3 = 0.7; opacity stores the slider value as is.
    EXPECT_DOUBLE_EQ(picker->editedColor()->getDoubleAttr("contrast"), 0.7);
    EXPECT_DOUBLE_EQ(picker->editedColor()->getDoubleAttr("opacity"), 0.25);
    // The palette reloading its values loads the colour again.
    set(picker->editedColor(), "contrast", "0.1");
    // palette-updated-from-param makes the picker load the edited colour again, so contrast 0.1
    // shows as 0.9.
    ASSERT_EQ(test::takeMessage(palette->fireEvent(CString("palette-updated-from-param"), false)), "");
    EXPECT_DOUBLE_EQ(find(".contrast")->getDoubleAttr("shared-attribute-value"), 0.9);
}

} // namespace
} // namespace tal
