/*
 * Checks the readout formatting helpers. noteNameOfFrequency names the nearest note with a cents
 * offset for positive frequencies, and for zero, negative, NaN or infinite input it clears the
 * name and sets cents to 0. rgbToHexText and rgbToBytes clamp each channel to 0..1, scale it by
 * 255 and round halves up, and a NaN channel comes out as 0.
 */
#include "UI/Controls/ReadoutFormat.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tal {
namespace {

TEST(ReadoutFormatTest, NoteNamesAndCentsOfFrequencies) {
    // 452.89 Hz is about 440 × 2^(50/1200), half-way to A#4, and is expected as A4 with +50 cents
    // rather than A#4 with −50.
    const struct { double f; const char* note; int cents; } cases[] = {
        {440.0, "A4", 0},     {261.63, "C4", 0},   {1000.0, "B5", 21},  {27.5, "A0", 0},
        {466.16, "A#4", 0},   {20.0, "D#0", 49},   {415.3, "G#4", 0},   {880.0, "A5", 0},
        {220.0, "A3", 0},     {233.08, "A#3", 0},  {207.65, "G#3", 0},  {452.89, "A4", 50},
        {1.0, "C-4", -38},     {20000.0, "D#10", 8},
    };
    for (const auto& c : cases) {
        CString note;
        // Preset to an impossible value so the check shows the call really wrote the cents.
        std::int32_t cents = 99;
        noteNameOfFrequency(note, cents, c.f);
        EXPECT_EQ(str(note), c.note) << c.f;
        EXPECT_EQ(cents, c.cents) << c.f;
    }
}

TEST(ReadoutFormatTest, FrequenciesWithoutANoteGiveAnEmptyNameAndNoCents) {
    const double cases[] = {0.0, -440.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double f : cases) {
        // Stale outputs prove the call clears both rather than leaving them untouched.
        CString note("stale");
        std::int32_t cents = 17;
        noteNameOfFrequency(note, cents, f);
        EXPECT_EQ(str(note), "") << f;
        EXPECT_EQ(cents, 0) << f;
    }
    // The extremes of positive doubles still have a note and stay within the cents range.
    for (double f : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
        CString note;
        std::int32_t cents = 99;
        noteNameOfFrequency(note, cents, f);
        EXPECT_FALSE(str(note).empty()) << f;
        EXPECT_LE(std::abs(cents), 50) << f;
    }
}

TEST(ReadoutFormatTest, ColourBytesClampAndRoundHalvesAway) {
    // Channels scale by 255 before rounding: 0.5/255 gives 0.5, which rounds to 1, while 0.49/255
    // gives 0.49, which rounds to 0.
    const struct { double rgb[3]; const char* text; } cases[] = {
        {{1.0, 0.0, 0.0}, "#ff0000"},
        {{-0.5, 2.0, 0.5}, "#00ff80"},          // 127.5 rounds up
        {{0.5 / 255.0, 1.5 / 255.0, 0.49 / 255.0}, "#010200"},
        {{std::nan(""), 0.2, 1.0}, "#0033ff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(rgbToHexText(c.rgb)), c.text);
    std::int32_t bytes[3] = {-1, -1, -1};
    const double rgb[3] = {0.0, 0.25, 1.0};
    rgbToBytes(rgb, bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 64);   // 63.75
    EXPECT_EQ(bytes[2], 255);
}

} // namespace
} // namespace tal
