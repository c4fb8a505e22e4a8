// `delmaro-tool shot --popup` on tests/fixtures/shot/popup.xml: the knob (30, 30, 30 x 30 points in
// the window) opens an 80 x 50 popup below it, centred on it (window points 5..85, 60..110), whose
// item (10, 10, 40 x 20 in the popup) cancels the popup's debug highlight. The popup is drawn over
// the main window where it lies on the screen, where its views cover it, at 1x and 2x, and matches
// the reference images
// tests/fixtures/shot-popup-1x.png and shot-popup-2x.png (regenerate with TAL_UPDATE_REFERENCES=1
// after looking at the new pictures).
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPopupWindow = std::string(TAL_SHOT_FIXTURES) + "/shot/popup.xml";

TEST(ShotPopup, AnOpenPopupIsDrawnWhereItLiesAt1xAnd2x) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        const std::string png = folder.file("popup.png");
        ASSERT_TRUE(tal::test::runShot(folder, png, "",
                                       "--description '" + kPopupWindow + "' --popup panel.knob --scale " +
                                           std::to_string(scale)));
        tal::test::ShotPicture shot;
        ASSERT_TRUE(shot.read(png));
        ASSERT_EQ(shot.width, 240 * scale);
        auto at = [&](double x, double y) { return shot.colourAt(int(x * scale), int(y * scale)); };
        EXPECT_EQ(at(7, 62), "ffff40");     // the popup's highlight, left of the panel's edge
        // Its item cancels the popup's highlight: the popup leaves those pixels uncovered, and its
        // window (shaped, as every popup's) shows the panel's highlight beneath.
        EXPECT_EQ(at(30, 75), "ffff40");
        EXPECT_EQ(at(80, 105), "ffff40");   // below the panel, inside the popup
        EXPECT_EQ(at(90, 105), "000000");   // right of the popup, below the panel
        EXPECT_EQ(at(3, 62), "000000");     // left of the popup
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, scale == 1 ? "shot-popup-1x" : "shot-popup-2x", 0, 0));
    }
}

} // namespace
