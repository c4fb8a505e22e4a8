#pragma once
#include <cstdint>
#include <vector>

namespace tal {

// Resamples a drawn curve (points in normalised x and y) into equally spaced columns: a
// Catmull-Rom (or straight) curve through the points is evaluated from a weight table and its
// pieces are rasterised into the columns. A column is written once, by the first piece that reaches
// it, so where the curve runs back over columns already covered the first value stays; columns
// that no piece reaches get a default value. Plain value type; one thread at a time.
class CCurveResampler {
public:
    // Fills the weight table of count entries (for the curve parameter t = 1/count .. 1; the last
    // entry lands exactly on a segment's end), straight or Catmull-Rom; density is the number of
    // evaluations per unit of segment length relative to the output size. A count below 1 leaves
    // the table empty, and resample then evaluates nothing.
    void setup(std::int32_t count, bool linear, double density);

    // Writes floor((outCount - 1) / decimation) + 1 values to the start of out from the count
    // source points xs, ys: none gives 0 everywhere, one gives its y everywhere. out holds outCount
    // values, all of which may be written: with decimation >= 2 the outCount columns are reduced in
    // place to box averages of that width. Nothing is written for outCount < 1; a decimation below 1
    // counts as 1.
    void resample(const double* xs, const double* ys, std::int32_t count, double* out, std::int32_t outCount,
                  double defaultValue, std::int32_t decimation) const;

    std::int32_t entryCount() const noexcept { return mEntryCount; }
    double density() const noexcept { return mDensity; }
    // The four weights of entry j (0-based), for t = (j + 1) / entryCount.
    const double* weights(std::int32_t j) const noexcept { return &mWeights[static_cast<std::size_t>(j) * 4]; }

private:
    std::int32_t mEntryCount = 0;
    double mDensity = 0.0;
    std::vector<double> mWeights;   // 4 per entry
};

} // namespace tal
