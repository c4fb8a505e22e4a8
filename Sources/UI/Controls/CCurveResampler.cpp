#include "UI/Controls/CCurveResampler.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// A column is unset while it holds more than this (it starts at 1e30).
constexpr double kUnset = 1e30;
constexpr double kUnsetLimit = 1e29;

bool isUnset(double v) noexcept { return v > kUnsetLimit; }

// The nearest integer, halves away from zero, kept far inside the 64-bit range (the columns it is
// compared with are 32-bit); NaN gives a value beside every column.
std::int64_t nearest(double v) noexcept {
    if (!(v == v))
        return -1;
    return std::llround(std::clamp(v, -1e15, 1e15));
}

struct CPos {
    double x, y;
};

} // namespace

void CCurveResampler::setup(std::int32_t count, bool linear, double density) {
    mEntryCount = std::max(count, 0);
    mDensity = density;
    mWeights.assign(static_cast<std::size_t>(mEntryCount) * 4, 0.0);
    for (std::int32_t j = 1; j <= mEntryCount; ++j) {
        const double t = static_cast<double>(j) / mEntryCount, t2 = t * t, t3 = t2 * t;
        double* w = &mWeights[static_cast<std::size_t>(j - 1) * 4];
        if (linear) {
            w[0] = 0.0;
            w[1] = 1.0 - t;
            w[2] = t;
            w[3] = 0.0;
        } else {
            w[0] = -0.5 * t3 + t2 - 0.5 * t;
            w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
            w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
            w[3] = 0.5 * t3 - 0.5 * t2;
        }
    }
}

void CCurveResampler::resample(const double* xs, const double* ys, std::int32_t count, double* out,
                               std::int32_t outCount, double defaultValue, std::int32_t decimation) const {
    if (outCount < 1)
        return;
    const std::int32_t n = outCount, d = std::max(decimation, 1), m = (n - 1) / d;
    if (count <= 1) {
        std::fill(out, out + m + 1, count == 1 ? ys[0] : 0.0);
        return;
    }
    std::fill(out, out + n, kUnset);
    const double scale = n - 1;
    // Fills the unset columns that the straight piece from a to b covers, its right end excluded.
    auto rasterise = [&](const CPos& a, const CPos& b) {
        const std::int64_t c0 = nearest(a.x * scale), c1 = nearest(b.x * scale);
        if (c0 == c1) {
            if (c0 >= 0 && c0 < n && isUnset(out[c0]))
                out[c0] = b.y;
            return;
        }
        const std::int64_t lo = std::min(c0, c1), hi = std::max(c0, c1);
        if (lo >= n || hi <= 0)
            return;
        const CPos& left = c0 < c1 ? a : b;
        const CPos& right = c0 < c1 ? b : a;
        const double slope = (right.y - left.y) / (right.x * scale - left.x * scale);
        for (std::int64_t col = std::max<std::int64_t>(lo, 0); col < std::min<std::int64_t>(hi, n); ++col)
            if (isUnset(out[col]))
                out[col] = left.y + (static_cast<double>(col) - left.x * scale) * slope;
    };
    auto point = [&](std::int32_t i) { return CPos{xs[std::clamp(i, 0, count - 1)], ys[std::clamp(i, 0, count - 1)]}; };
    // One evaluation of segment s at table entry j, rasterised from the previous one.
    CPos prev = point(0);
    auto evaluate = [&](std::int32_t s, std::int64_t j) {
        const double* w = &mWeights[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, mEntryCount - 1)) * 4];
        const CPos p0 = point(s - 1), p1 = point(s), p2 = point(s + 1), p3 = point(s + 2);
        const CPos q{w[0] * p0.x + w[1] * p1.x + w[2] * p2.x + w[3] * p3.x,
                     w[0] * p0.y + w[1] * p1.y + w[2] * p2.y + w[3] * p3.y};
        rasterise(prev, q);
        prev = q;
    };
    const std::int32_t entries = mEntryCount;
    if (entries >= 1) {
        for (std::int32_t s = 0; s + 1 < count; ++s) {
            const double length = std::hypot(xs[s + 1] - xs[s], ys[s + 1] - ys[s]);
            const std::int64_t steps = nearest(mDensity * n * length);
            if (steps < 2) {
                evaluate(s, entries - 1);
            } else if (steps < entries) {
                // Positions E/m, 2E/m, ... E of the table; the last one is its end (t = 1).
                const double step = static_cast<double>(entries) / static_cast<double>(steps);
                double position = step;
                for (std::int64_t k = 0; k < steps; ++k, position += step)
                    evaluate(s, nearest(position) - 1);
            } else {
                for (std::int32_t j = 0; j < entries; ++j)
                    evaluate(s, j);
            }
        }
    }
    const std::int64_t last = nearest(xs[count - 1] * scale);
    if (last >= 0 && last < n && isUnset(out[last]))
        out[last] = ys[count - 1];
    for (std::int32_t i = 0; i < n; ++i)
        if (isUnset(out[i]))
            out[i] = defaultValue;
    if (d < 2)
        return;
    // Box averages of width d; the first and the last box take their edge column for the part of
    // the box that lies outside.
    const std::int32_t h = (d + 1) / 2;
    double first = (d - h) * out[0];
    for (std::int32_t i = 0; i < std::min(h, n); ++i)
        first += out[i];
    double lastBox = (d - h) * out[n - 1];
    for (std::int32_t k = 0; k < std::max(h, 1) && n - 1 - k >= 0; ++k)
        lastBox += out[n - 1 - k];
    out[0] = first / d;
    for (std::int32_t o = 1; o < m; ++o) {
        double sum = 0.0;
        for (std::int32_t i = h + (o - 1) * d; i < h + o * d && i < n; ++i)
            sum += out[i];
        out[o] = sum / d;
    }
    out[m] = lastBox / d;
}

} // namespace tal
