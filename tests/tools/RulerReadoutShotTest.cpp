// The rulers round the response display drawn by `delmaro-tool shot`: the spectrum-level ruler (right)
// and the frequency ruler (bottom) show their end readouts, framed boxes with the ends of the
// displayed range, while the pointer rests near one of them, and only then; the gain ruler (left) has
// none; nothing else changes. Reference images at 1x and 2x of each hover.
#include "Other/CLinearBitmap.h"
#include "support/ProductDescriptionVariant.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using Shot = tal::test::ShotPicture;
using tal::test::takeShot;

// The pointer first rests inside the display (the curves light up under it), then, with hover, moves
// to (x, y).
std::string script(const tal::test::TempFolder& folder, const char* name, int x, int y, bool hover) {
    const std::string path = folder.file(name);
    std::ofstream out(path);
    out << "move 700 300\nwait 0.3\n";
    if (hover)
        out << "move " << x << " " << y << "\nwait 0.6\n";
    return path;
}

// The product's description without the pointer's crosshair and cursor readouts, which follow the
// pointer over the whole display and would hide what the end readouts change.
std::string withoutPointerMarks(const tal::test::TempFolder& folder) {
    return tal::test::productDescriptionVariant(
        folder, {{"_name=\"cs-crosshair\" storage-type=\"global\" attribute=\"cs-crosshair\" def-value=\"true\"",
                  "_name=\"cs-crosshair\" storage-type=\"global\" attribute=\"cs-crosshair\" def-value=\"false\""},
                 {"is-hidden=\"{*/^^control-surface curpos-hide-labels}\"", "is-hidden=\"true\""}});
}

// One test a window scale; the rows share the picture of the pointer at rest.
class RulerEndReadouts : public ::testing::TestWithParam<double> {};

TEST_P(RulerEndReadouts, ShowOnlyWhileThePointerIsNearThem) {
    struct Row {
        const char* name;
        int x, y;                  // the hover, points
        double x0, y0, x1, y1;     // the only place that changes: the ruler's end readouts, points
        bool shows;
    };
    const double scale = GetParam();
    tal::test::TempFolder folder;
    const std::string options = std::string(scale == 1.0 ? "" : "--scale 2") + " --description '" +
                                withoutPointerMarks(folder) + "'";
    Shot rest;
    ASSERT_TRUE(takeShot(options + " --events '" + script(folder, "rest.txt", 0, 0, false) + "'", {}, rest));
    // The default window: the spectrum ruler's strip spans x 767 .. 789 right of the display, its end
    // readouts at the display's top and bottom rows; the frequency ruler's strip spans y 406 .. 419
    // below it, its end readouts (reaching a little over the bottom bar) at the display's left and
    // right columns.
    for (const Row& r : {Row{"spectrum", 776, 40, 760.0, 25.0, 790.0, 419.0, true},
                         Row{"freq", 40, 414, 1.0, 396.0, 790.0, 426.0, true},
                         Row{"gain", 12, 40, 0.0, 0.0, 0.0, 0.0, false}}) {
        SCOPED_TRACE(r.name);
        Shot hover;
        ASSERT_TRUE(takeShot(options + " --events '" + script(folder, "hover.txt", r.x, r.y, true) + "'", {}, hover));
        ASSERT_EQ(rest.width, hover.width);
        ASSERT_EQ(rest.height, hover.height);
        int inside = 0, outside = 0;
        for (int y = 0; y < rest.height; ++y)
            for (int x = 0; x < rest.width; ++x) {
                if (rest.colourAt(x, y) == hover.colourAt(x, y)) continue;
                const bool in = x >= r.x0 * scale && x < r.x1 * scale && y >= r.y0 * scale && y < r.y1 * scale;
                (in ? inside : outside) += 1;
            }
        EXPECT_EQ(outside, 0);
        if (!r.shows) {
            EXPECT_EQ(inside, 0);
            continue;
        }
        EXPECT_GT(inside, 100 * scale * scale);
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(hover.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, std::string("rulers/") + r.name + "-ends-" + (scale == 1.0 ? "1x" : "2x"), 2, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, RulerEndReadouts, ::testing::Values(1.0, 2.0), tal::test::scaleParamName);

} // namespace
