// Colour texts, the built record of a dynamic colour and its stream form, and a colour's own
// reading of its description.

#include "UI/CDynamicColor.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CByteBuffer.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "UI/HexColor.h"
#include "UI/PaletteCreators.h"
#include "support/AppDataFolder.h"
#include "support/CEventTestTree.h"
#include "support/ParamTestTree.h"
#include "support/ToneTableBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tal {
namespace {

using test::toneTableBytes;

// Reference table built straight from CColor. Its order is colour, contrast, opacity, brightness,
// while setParams takes tone, tone2, tone3, brightness, contrast, opacity, hover brightness.
std::vector<std::uint8_t> rampOf(int r, int g, int b, double contrast, double opacity, double brightness) {
    CColor color;
    color.buildToneRamp(r, g, b, contrast, opacity, brightness);
    return toneTableBytes(color);
}

// Serialises a record with write and moves the sequential output into one contiguous buffer, for
// size checks and reading back.
CByteBuffer colorDataBytes(const CDynamicColorData& data) {
    CWriteSeqBuffer out;
    EXPECT_EQ(takeMessage(data.write(out)), "");
    CByteBuffer bytes;
    out.moveTo(bytes);
    return bytes;
}

TEST(HexColorTest, TextsAndValues) {
    // Only bare hexadecimal digits parse, in either case. A "#" or "0x" prefix, a space, a sign or
    // a non-hex digit gives -1, and so does the empty text. Seven digits still parse ("1ffffff" is
    // 0x1FFFFFF).
    const struct { const char* text; std::int32_t value; } parsed[] = {
        {"3f3e2b", 0x3F3E2B}, {"3F3E2B", 0x3F3E2B}, {"000000", 0}, {"ffffff", 0xFFFFFF}, {"d0d0d0", 0xD0D0D0},
        {"", -1}, {"#3f3e2b", -1}, {"0x10", -1}, {"12 34", -1}, {"-1", -1}, {"g00000", -1}, {"1ffffff", 0x1FFFFFF},
    };
    for (const auto& c : parsed)
        EXPECT_EQ(parseHexColor(CString(c.text)), c.value) << c.text;
    // Formatting writes six lowercase digits with leading zeros; -1 formats as the empty text.
    EXPECT_EQ(text(formatHexColor(0x3F3E2B)), "3f3e2b");
    EXPECT_EQ(text(formatHexColor(0)), "000000");
    EXPECT_EQ(text(formatHexColor(-1)), "");
    EXPECT_EQ(text(formatHexColor(0x7F0A0B0C)), "0a0b0c");  // only the three low bytes
    // Values within 24 bits survive a format and parse round trip unchanged.
    for (std::int32_t v : {0x000001, 0x123456, 0xABCDEF, 0xFF00FF})
        EXPECT_EQ(parseHexColor(formatHexColor(v)), v);
}

TEST(CDynamicColorDataTest, ASingleEntryIsTheToneRampOfItsParameters) {
    // One entry and no hover colour; the tone table stays null until setParams builds it.
    CDynamicColorData data(1, false);
    EXPECT_EQ(data.entry(0)->toneTable(), nullptr);  // nothing built yet
    // true means it built; -1 for tone2 and tone3 marks them absent. Brightness 0, contrast 0.5,
    // opacity 1 reach the ramp as shown below.
    EXPECT_TRUE(data.setParams(0x3F3E2B, -1, -1, 0.0, 0.5, 1.0, 6.0));
    EXPECT_EQ(toneTableBytes(*data.entry(0)), rampOf(0x3F, 0x3E, 0x2B, 0.5, 1.0, 0.0));
    // Hover brightness 6 is given, yet a record made without hover has no hover colour.
    EXPECT_FALSE(data.hasHover());
}

TEST(CDynamicColorDataTest, GradientEntriesBlendTheTonesAndTheHoverUsesTheFirstTone) {
    // Sixteen entries with a hover colour: the entries blend from tone to tone2.
    CDynamicColorData two(16, true);
    ASSERT_TRUE(two.setParams(0xFF0000, 0x000000, -1, 2.0, 0.4, 0.9, 6.0));
    EXPECT_EQ(toneTableBytes(*two.entry(0)), rampOf(255, 0, 0, 0.4, 0.9, 2.0));
    // Entry 5 of 0..15: red 255 × (1 - 5/15) = 170.
    EXPECT_EQ(toneTableBytes(*two.entry(5)), rampOf(170, 0, 0, 0.4, 0.9, 2.0));
    EXPECT_EQ(toneTableBytes(*two.entry(15)), rampOf(0, 0, 0, 0.4, 0.9, 2.0));
    // The hover colour uses the first tone, with brightness 2 + 6 = 8.
    EXPECT_EQ(toneTableBytes(*two.hoverColor()), rampOf(255, 0, 0, 0.4, 0.9, 8.0));

    CDynamicColorData three(3, false);
    // With three entries and three tones each entry is exactly one tone: first, middle, last.
    ASSERT_TRUE(three.setParams(0x102030, 0x808080, 0xF0E0D0, 0.0, 0.5, 1.0, 0.0));
    EXPECT_EQ(toneTableBytes(*three.entry(0)), rampOf(0x10, 0x20, 0x30, 0.5, 1.0, 0.0));
    EXPECT_EQ(toneTableBytes(*three.entry(1)), rampOf(0x80, 0x80, 0x80, 0.5, 1.0, 0.0));
    EXPECT_EQ(toneTableBytes(*three.entry(2)), rampOf(0xF0, 0xE0, 0xD0, 0.5, 1.0, 0.0));

    CDynamicColorData noSecond(2, false);
    ASSERT_TRUE(noSecond.setParams(0x000000, -1, -1, 0.0, 0.5, 1.0, 0.0));
    // Tone2 absent: the far end of a two-entry gradient is white.
    EXPECT_EQ(toneTableBytes(*noSecond.entry(1)), rampOf(255, 255, 255, 0.5, 1.0, 0.0));
}

TEST(CDynamicColorDataTest, OnlyAChangeBeyondTheToleranceRebuilds) {
    CDynamicColorData data(4, true);
    ASSERT_TRUE(data.setParams(0x405060, 0x000000, -1, 1.0, 0.5, 1.0, 6.0));
    const std::int32_t before = data.entry(2)->changeCount();
    const std::int32_t hoverBefore = data.hoverColor()->changeCount();
    // Identical parameters return false and leave the change count as it was.
    EXPECT_FALSE(data.setParams(0x405060, 0x000000, -1, 1.0, 0.5, 1.0, 6.0));
    EXPECT_EQ(data.entry(2)->changeCount(), before);
    // A brightness difference of only 1e-9 already rebuilds both the entries and the hover colour.
    EXPECT_TRUE(data.setParams(0x405060, 0x000000, -1, 1.0 + 1e-9, 0.5, 1.0, 6.0));
    EXPECT_NE(data.entry(2)->changeCount(), before);
    EXPECT_NE(data.hoverColor()->changeCount(), hoverBefore);
    // Tone3 is compared too: changing it from -1 to 1 rebuilds even though this record takes its
    // far end from tone2.
    EXPECT_TRUE(data.setParams(0x405060, 0x000000, 0x000001, 1.0 + 1e-9, 0.5, 1.0, 6.0));  // tone3 counts
}

TEST(CDynamicColorDataTest, ARecordReadsBackWithItsParametersTablesAndHover) {
    CDynamicColorData plain(1, false);
    ASSERT_TRUE(plain.setParams(0x3F3E2B, -1, -1, 0.0, 0.5, 1.0, 0.0));
    // Layout: 48 header bytes, 776 bytes per tone table, one hover byte. Plain: 48 + 776 + 1 =
    // 825.
    EXPECT_EQ(colorDataBytes(plain).size(), 48 + 776 + 1);

    CDynamicColorData gradient(16, true);
    ASSERT_TRUE(gradient.setParams(0xFF0000, 0x00FF00, 0x0000FF, -3.0, 0.3, 0.8, 7.0));
    const CByteBuffer bytes = colorDataBytes(gradient);
    // The hover table follows the hover byte: 48 + 12416 + 1 + 776 = 13241 bytes.
    ASSERT_EQ(bytes.size(), 48 + 776 * 16 + 1 + 776);
    // Read into a one-entry record without hover: the entry count and hover come from the stream.
    CDynamicColorData back(1, false);  // a different shape: the stream decides
    CMemoryReader in(bytes.data(), bytes.size());
    ASSERT_EQ(takeMessage(back.read(in)), "");
    // The reader stops exactly at the end of the record.
    EXPECT_EQ(in.position(), bytes.size());
    EXPECT_EQ(back.entryCount(), 16);
    ASSERT_TRUE(back.hasHover());
    EXPECT_EQ(back.tone, 0xFF0000);
    EXPECT_EQ(back.tone3, 0x0000FF);
    EXPECT_DOUBLE_EQ(back.brightness, -3.0);
    EXPECT_DOUBLE_EQ(back.hoverBrightness, 7.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(toneTableBytes(*back.entry(i)), toneTableBytes(*gradient.entry(i))) << i;
    EXPECT_EQ(toneTableBytes(*back.hoverColor()), toneTableBytes(*gradient.hoverColor()));
    // Read records count as built: the same parameters build nothing.
    EXPECT_FALSE(back.setParams(0xFF0000, 0x00FF00, 0x0000FF, -3.0, 0.3, 0.8, 7.0));

    // A hover byte of 0 drops the hover colour of the record read into.
    const CByteBuffer plainBytes = colorDataBytes(plain);
    CMemoryReader plainReader(plainBytes.data(), plainBytes.size());
    // Reading the plain record back into the 16-entry record with hover shrinks it to one entry
    // and removes the hover colour.
    ASSERT_EQ(takeMessage(back.read(plainReader)), "");
    EXPECT_FALSE(back.hasHover());
    EXPECT_EQ(back.entryCount(), 1);
}

TEST(CDynamicColorDataTest, ADamagedEntryCountIsARefusedRecord) {
    CDynamicColorData plain(1, false);
    ASSERT_TRUE(plain.setParams(0x3F3E2B, -1, -1, 0.0, 0.5, 1.0, 0.0));
    const CByteBuffer good = colorDataBytes(plain);
    // The entry count is the 32-bit field at offset 44. Zero, negatives, the minimum int, 4097 and
    // the maximum int are each refused.
    for (std::int32_t count : {0, -1, -2147483647 - 1, 4097, 0x7FFFFFFF}) {
        CByteBuffer bytes(good);
        std::memcpy(bytes.data() + 44, &count, 4);
        CDynamicColorData data(1, false);
        CMemoryReader in(bytes.data(), bytes.size());
        EXPECT_NE(takeMessage(data.read(in)), "") << count;
        // A refused record leaves the target's single entry in place.
        EXPECT_EQ(data.entryCount(), 1) << count;  // the entries are untouched
    }
    // The largest allowed count is read as far as the bytes go, then the stream's end fails.
    CByteBuffer bytes(good);
    // The largest accepted count passes the check, but the buffer holds one table, so reading
    // fails at the stream's end.
    const std::int32_t largest = CDynamicColorData::kMaxEntries;
    std::memcpy(bytes.data() + 44, &largest, 4);
    CDynamicColorData data(1, false);
    CMemoryReader in(bytes.data(), bytes.size());
    EXPECT_NE(takeMessage(data.read(in)), "");
}

TEST(CDynamicColorNameTest, HoverNames) {
    // "_Hover" is appended. After "Button_Active" only "Hover" is added. Leading or trailing
    // underscores are kept as they are ("A__" becomes "A___Hover").
    const struct { const char* name; const char* hover; } cases[] = {
        {"Panel", "Panel_Hover"}, {"ButtonABIndicator", "ButtonABIndicator_Hover"},
        {"Button_Active", "Button_ActiveHover"}, {"_Panel", "_Panel_Hover"}, {"A__", "A___Hover"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(CDynamicColor::makeHoverName(CString(c.name))), c.hover) << c.name;
}

// A palette "ui.palette" without a parameter, for colours' own init; its cache goes to a
// temporary folder.
class CDynamicColorTest : public CEventTestTree {
protected:
    void SetUp() override {
        // The folder exists before the tree is built and is removed only after the tree is torn
        // down, so the palette's cache file always has a place.
        appData = std::make_unique<test::AppDataFolder>();
        CEventTestTree::SetUp();
        CCreatorRegistry::instance().registerTable(kPaletteCreatorTable);  // may be registered already
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(ui->addChild(object, CString("ui:dynamic-palette"), CString("palette"), false)), "");
        palette = dynamic_cast<CDynamicPalette*>(object);
        ASSERT_NE(palette, nullptr);
        // The palette is initialised before any colour is added beneath it.
        ASSERT_EQ(takeMessage(palette->init()), "");
    }
    // A colour under parent (the palette by default); its error text, "" when it was made.
    std::string color(const char* name, const std::vector<std::pair<const char*, const char*>>& attrs,
                      CObject* parent = nullptr) {
        CObject* object = nullptr;
        // Each step runs only while no error has occurred; the first error text is returned.
        // "palette" is always set to "ui.palette" before the test's attributes.
        CError* error = (parent != nullptr ? parent : palette)->addChild(object, CString("ui:dynamic-color"), CString(name), false);
        if (error == nullptr)
            error = object->setAttr(CString("palette"), CString("ui.palette"), false);
        for (const auto& [key, value] : attrs)
            if (error == nullptr)
                error = object->setAttr(CString(key), CString(value), false);
        if (error == nullptr)
            error = object->init();
        return takeMessage(error);
    }
    // Asks the palette's registry, so a colour whose init failed, or that was released, gives
    // null.
    CDynamicColor* find(const char* name) { return palette->findColor(CString(name)); }

    void TearDown() override {
        CEventTestTree::TearDown();
        appData.reset();
    }

    std::unique_ptr<test::AppDataFolder> appData;
    CDynamicPalette* palette = nullptr;
};

TEST_F(CDynamicColorTest, EditableFeaturesAreReadWithTheirSigns) {
    // Letters switch features on: t tone, c contrast. A letter after "-" is off, so "-o" leaves
    // opacity not editable; brightness is simply not named.
    ASSERT_EQ(color("A", {{"gradient-size", "1"}, {"editable-features", "tco-o"}}), "");
    EXPECT_TRUE(find("A")->isToneEditable());
    EXPECT_TRUE(find("A")->isContrastEditable());
    EXPECT_FALSE(find("A")->isOpacityEditable());
    EXPECT_FALSE(find("A")->isBrightnessEditable());
    // "b" makes brightness editable, "e" makes the colour an enable switch, and the two attributes
    // give the editor's brightness range.
    ASSERT_EQ(color("S", {{"gradient-size", "1"}, {"editable-features", "be"}, {"editable-brightness-min", "-5"},
                          {"editable-brightness-max", "60"}}),
              "");
    EXPECT_TRUE(find("S")->isEnableSwitch());
    EXPECT_DOUBLE_EQ(find("S")->editableBrightnessMin(), -5.0);
    EXPECT_DOUBLE_EQ(find("S")->editableBrightnessMax(), 60.0);
    // No "editable-features" attribute: not editable at all.
    ASSERT_EQ(color("N", {{"gradient-size", "1"}}), "");
    EXPECT_FALSE(find("N")->isEditable());
}

// The colour editor's brightness range: an attribute the description leaves out keeps its
// default (-25 or 25); one it gives, even 0, replaces it.
TEST_F(CDynamicColorTest, AbsentBrightnessBoundsKeepTheirDefaults) {
    struct Row {
        const char *name, *min, *max;
        double expectMin, expectMax;
    };
    const Row rows[] = {
        {"Neither", nullptr, nullptr, -25.0, 25.0},
        {"MinOnly", "-5", nullptr, -5.0, 25.0},
        {"MaxOnly", nullptr, "60", -25.0, 60.0},
        {"Both", "-10", "0", -10.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::pair<const char*, const char*>> attrs = {{"gradient-size", "1"}, {"editable-features", "b"}};
        if (r.min != nullptr)
            attrs.push_back({"editable-brightness-min", r.min});
        if (r.max != nullptr)
            attrs.push_back({"editable-brightness-max", r.max});
        ASSERT_EQ(color(r.name, attrs), "");
        EXPECT_TRUE(find(r.name)->isBrightnessEditable());
        // Exact comparison is intended: the given texts and the defaults are all whole numbers.
        EXPECT_EQ(find(r.name)->editableBrightnessMin(), r.expectMin);
        EXPECT_EQ(find(r.name)->editableBrightnessMax(), r.expectMax);
    }
}

TEST_F(CDynamicColorTest, ABadDescriptionRegistersNothing) {
    // "x" is not a feature letter, so init fails with this message.
    EXPECT_NE(color("X", {{"gradient-size", "1"}, {"editable-features", "tx"}}).find("Invalid characters in "
                                                                                    "editable-features attribute."),
              std::string::npos);
    // A gradient size of 0 is rejected.
    EXPECT_NE(color("G", {{"gradient-size", "0"}}).find("Gradient size not defined."), std::string::npos);
    // A plain object between palette and colour: "is-copy-parent-color" finds no colour above it.
    CObject* group = CParamTestTree::plain(palette, "group");
    EXPECT_NE(color("Orphan", {{"is-copy-parent-color", "true"}}, group).find("Parent dynamic color not found."),
              std::string::npos);
    // None of the failed colours is registered with the palette.
    for (const char* name : {"X", "G", "Orphan"})
        EXPECT_EQ(find(name), nullptr) << name;
}

TEST_F(CDynamicColorTest, AnAliasAnswersWithItsParentsEntries) {
    ASSERT_EQ(color("Border", {{"gradient-size", "1"}, {"tone", "506070"}, {"contrast", "0.5"}, {"opacity", "1"}}), "");
    CObject* border = palette->findChild(CString("Border"));
    // An alias created under Border, carrying only "is-copy-parent-color".
    ASSERT_EQ(color("LevelMeter", {{"is-copy-parent-color", "true"}}, border), "");
    // Looking up the alias yields Border's own colour object, and Border's record is the palette's
    // record for that name with one entry and no hover.
    EXPECT_EQ(find("LevelMeter"), find("Border"));
    EXPECT_EQ(find("Border")->colorData(), palette->getColorData(CString("Border"), 1, false));
}

TEST_F(CDynamicColorTest, GradientPositionsRoundHalfAwayAndFallBackToTheFirstEntry) {
    // Sixteen entries from red to green with no hover colour.
    ASSERT_EQ(color("Alarm", {{"gradient-size", "16"}, {"tone", "ff0000"}, {"tone2", "00ff00"}}), "");
    CDynamicColor* alarm = find("Alarm");
    CDynamicColorData* data = alarm->colorData();
    const struct { double position; int entry; } cases[] = {
        {0.0, 0}, {0.5, 8}, {1.0, 15}, {2.0, 0}, {-0.4, 0}, {-0.01, 0}, {0.3, 5}, {1.03, 15}, {1.04, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alarm->getGradientColor(c.position), data->entry(c.entry)) << c.position;
    // Without a hover colour, the hover lookup returns the gradient entry of that position.
    EXPECT_EQ(alarm->getHoverColor(1.0), data->entry(15));  // no hover colour: the entry
}

TEST_F(CDynamicColorTest, AttributeChangesRebuildOnlyWhenReady) {
    ASSERT_EQ(color("C", {{"gradient-size", "1"}, {"is-hoverable", "true"}, {"tone", "202020"}, {"contrast", "0.5"},
                          {"opacity", "1"}}),
              "");
    CDynamicColor* c = find("C");
    // Before the colour is ready a change is stored but nothing is built.
    ASSERT_EQ(takeMessage(c->setAttr(CString("tone"), CString("ff0000"), true)), "");
    EXPECT_EQ(c->colorData()->entry(0)->toneTable(), nullptr);  // not ready
    c->setReady(true);
    ASSERT_EQ(takeMessage(c->setAttr(CString("tone"), CString("00ff00"), true)), "");
    EXPECT_EQ(toneTableBytes(*c->colorData()->entry(0)), rampOf(0, 255, 0, 0.5, 1.0, 0.0));
    // The hover colour takes brightness 0 + 9 = 9 from the unchanged base brightness.
    ASSERT_EQ(takeMessage(c->setDoubleAttr(CString("hover-brightness"), 9.0, true)), "");
    EXPECT_EQ(toneTableBytes(*c->colorData()->hoverColor()), rampOf(0, 255, 0, 0.5, 1.0, 9.0));
    ASSERT_EQ(takeMessage(c->setDoubleAttr(CString("brightness"), 60.0, true)), "");
    // With brightness 60 the colour counts as enabled, with -5 not, and the palette's cache is
    // marked dirty.
    EXPECT_TRUE(c->isEnabled());
    ASSERT_EQ(takeMessage(c->setDoubleAttr(CString("brightness"), -5.0, true)), "");
    EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(palette->isCacheDirty());
}

TEST_F(CDynamicColorTest, HoverBrightnessIsIgnoredWithoutAHoverColour) {
    ASSERT_EQ(color("C", {{"gradient-size", "1"}, {"tone", "202020"}, {"contrast", "0.5"}, {"opacity", "1"}}), "");
    CDynamicColor* c = find("C");
    c->setReady(true);
    // update builds entry 0 once, so its change count is a baseline.
    ASSERT_EQ(takeMessage(c->update()), "");
    const std::int32_t count = c->colorData()->entry(0)->changeCount();
    // The colour is not hoverable: the new hover brightness leaves entry 0 unbuilt again.
    ASSERT_EQ(takeMessage(c->setDoubleAttr(CString("hover-brightness"), 9.0, true)), "");
    EXPECT_EQ(c->colorData()->entry(0)->changeCount(), count);
}

} // namespace
} // namespace tal

namespace tal {
namespace {

TEST_F(CDynamicColorTest, AColourThatGoesAwayIsForgottenWithItsAlias) {
    ASSERT_EQ(color("Border", {{"gradient-size", "1"}, {"tone", "506070"}, {"contrast", "0.5"}, {"opacity", "1"}}), "");
    CObject* border = palette->findChild(CString("Border"));
    ASSERT_EQ(color("LevelMeter", {{"is-copy-parent-color", "true"}}, border), "");
    ASSERT_EQ(color("Other", {{"gradient-size", "1"}, {"tone", "102030"}}), "");
    // Releasing Border also takes its alias child LevelMeter out of the palette.
    border->release();
    for (const char* name : {"Border", "LevelMeter", "Border_Hover", "LevelMeter_Hover"})
        EXPECT_EQ(palette->getColor(CString(name), 0.0), &palette->fallbackColor()) << name;
    EXPECT_EQ(find("Border"), nullptr);
    EXPECT_EQ(find("LevelMeter"), nullptr);
    // Unrelated colours stay registered.
    EXPECT_NE(find("Other"), nullptr);
}

} // namespace
} // namespace tal
