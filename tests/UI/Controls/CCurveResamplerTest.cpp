// The curve resampler: Catmull-Rom and straight curves through drawn points rasterised into equally
// spaced columns, first value kept where the curve runs back, defaults for unreached columns, box
// averages, and degenerate tables and sizes.
#include "UI/Controls/CCurveResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tal {
namespace {

std::vector<double> resample(const std::vector<double>& xs, const std::vector<double>& ys, int n, bool linear,
                             int decimation = 1, double defaultValue = 0.0, int entries = -1) {
    CCurveResampler r;
    r.setup(entries < 0 ? n : entries, linear, 0.5);
    std::vector<double> out(static_cast<std::size_t>(n), -7.0);
    r.resample(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size()), out.data(), n, defaultValue, decimation);
    return out;
}

TEST(CCurveResampler, ThreePointsGiveAHumpFromZeroToAboutOneAndBack) {
    const std::vector<double> out = resample({0.0, 0.5, 1.0}, {0.0, 1.0, 0.0}, 60, false);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[59], 0.0);
    const auto top = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_TRUE(top == 29 || top == 30) << top;
    EXPECT_NEAR(out[29], 1.0, 0.05);
    EXPECT_NEAR(out[30], 1.0, 0.05);
    // Rising on the left half, falling on the right.
    for (int i = 1; i < 29; ++i)
        EXPECT_GT(out[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(i - 1)]) << i;
    for (int i = 31; i < 60; ++i)
        EXPECT_LT(out[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(i - 1)]) << i;
}

TEST(CCurveResampler, ColumnsThatNoPieceReachesTakeTheDefault) {
    // Column 15 = nearest(0.25 x 59) is the last one the curve reaches.
    const std::vector<double> out = resample({0.0, 0.25}, {0.5, 0.5}, 60, false);
    for (int i = 0; i < 60; ++i)
        EXPECT_NEAR(out[static_cast<std::size_t>(i)], i <= 15 ? 0.5 : 0.0, 1e-12) << i;
    const std::vector<double> other = resample({0.5, 0.75}, {0.2, 0.2}, 11, true, 1, -1.0);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(other[static_cast<std::size_t>(i)], i >= 5 && i <= 8 ? 0.2 : -1.0, 1e-12) << i;
}

TEST(CCurveResampler, NoPointGivesZerosAndOnePointGivesItsHeightEverywhere) {
    EXPECT_EQ(resample({}, {}, 60, false, 1, 0.3), std::vector<double>(60, 0.0));
    EXPECT_EQ(resample({0.4}, {0.7}, 60, false), std::vector<double>(60, 0.7));
    // With decimation only the reduced values are written.
    std::vector<double> reduced = resample({0.4}, {0.7}, 9, false, 4);
    EXPECT_EQ(reduced, (std::vector<double>{0.7, 0.7, 0.7, -7, -7, -7, -7, -7, -7}));
}

TEST(CCurveResampler, CollinearPointsGiveTheLineWithEitherCurve) {
    for (const bool linear : {true, false}) {
        const std::vector<double> out = resample({0.0, 0.5, 1.0}, {0.0, 0.5, 1.0}, 11, linear);
        for (int i = 0; i < 11; ++i)
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], i / 10.0, 1e-12) << linear << " " << i;
    }
}

TEST(CCurveResampler, ACurveRunningBackKeepsTheFirstValueOfEachColumn) {
    // Up to column 10 and back to column 0 at height 1: the way back changes nothing. Column 10,
    // the end of the first piece, is left to the next piece, which starts there: no piece fills it.
    const std::vector<double> out = resample({0.0, 1.0, 0.0}, {0.0, 1.0, 1.0}, 11, true, 1, -1.0);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(out[static_cast<std::size_t>(i)], i / 10.0, 1e-12) << i;
    EXPECT_EQ(out[10], -1.0);
}

TEST(CCurveResampler, DecimationAveragesBoxesWithTheEdgeColumnsWeightedIn) {
    // Columns 0, 0.25, 0.5, 0.75, 1 in boxes of 2 (half width 1): the first box is column 0
    // twice, the middle box columns 1 and 2, the last box column 4 twice.
    const std::vector<double> out = resample({0.0, 1.0}, {0.0, 1.0}, 5, true, 2);
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_NEAR(out[1], 0.375, 1e-12);
    EXPECT_NEAR(out[2], 1.0, 1e-12);
    // Boxes of 3 over 7 columns (half width 2): columns 0, 0, 1; columns 2..4; columns 6, 6, 5.
    const std::vector<double> c = resample({0.0, 0.3, 1.0}, {0.2, 0.9, 0.4}, 7, false);
    const std::vector<double> seven = resample({0.0, 0.3, 1.0}, {0.2, 0.9, 0.4}, 7, false, 3);
    EXPECT_NEAR(seven[0], (2 * c[0] + c[1]) / 3.0, 1e-12);
    EXPECT_NEAR(seven[1], (c[2] + c[3] + c[4]) / 3.0, 1e-12);
    EXPECT_NEAR(seven[2], (2 * c[6] + c[5]) / 3.0, 1e-12);
}

TEST(CCurveResampler, DegenerateTablesAndSizesStayInsideTheirBuffers) {
    // No weight table: only the last point's column is reached.
    const std::vector<double> out = resample({0.0, 0.5, 1.0}, {0.1, 0.2, 0.3}, 5, false, 1, 0.9, 0);
    EXPECT_EQ(out, (std::vector<double>{0.9, 0.9, 0.9, 0.9, 0.3}));
    // Points far outside the columns and not-a-number positions write nothing beyond the columns.
    CCurveResampler r;
    r.setup(4, false, 0.5);
    const double xs[3] = {-1e300, 1e300, std::nan("")}, ys[3] = {1.0, 2.0, 3.0};
    double wild[6] = {-7, -7, -7, -7, -7, -7};
    r.resample(xs, ys, 3, wild + 1, 4, 0.0, 1);
    EXPECT_EQ(wild[0], -7.0);
    EXPECT_EQ(wild[5], -7.0);
    for (int i = 1; i < 5; ++i)
        EXPECT_NE(wild[i], -7.0) << i;
    // Nothing is written for an empty output; a decimation below 1 counts as 1.
    double none = -7.0;
    r.resample(nullptr, nullptr, 0, &none, 0, 0.0, 1);
    EXPECT_EQ(none, -7.0);
    EXPECT_EQ(resample({0.0, 1.0}, {0.0, 1.0}, 3, true, 0), (std::vector<double>{0.0, 0.5, 1.0}));
}

} // namespace
} // namespace tal
