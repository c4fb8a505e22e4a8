/*
 * Checks the large-order FFT kernels of each instruction-set level the host runs against
 * long-double references: bit-reversal permutations, block transforms, the column-pass
 * decomposition, the radix-2 finishing passes and the pass plans. supportedKernels filters a fixed
 * table of function pointers by fftNativeLevel, so levels the host cannot run are skipped rather
 * than failed. Inputs are built in natural order, permuted with reverseIndex before a kernel runs,
 * and compared with directDft or referenceFft within bounds that grow with bits times sqrt(n)
 * machine epsilons. Sine, twiddle and bit-reversal tables are built by the fft helpers into
 * buffers sized with slack before each kernel call.
 */
#include "fft/FftDispatch.h"
#include "fft/FftKernels.h"
#include "fft/FftPlan.h"
#include "fft/FftSineTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tal::large_kernels_test {

// The large-order kernels of one instruction-set level.
struct LevelKernels {
    // Compared with fftNativeLevel to decide whether the host can run these kernels.
    int level;
    // Values per unit in the split output layout; the block test unpacks split output in units of
    // 2 * lanes doubles.
    int lanes;
    // Arguments here: data, n, twiddle table, a pointer always passed as nullptr, and a flag where
    // 1 gives interleaved complex output and 0 the split layout.
    void (*block)(double*, std::int64_t, const double*, double*, std::int32_t);
    // Permutes n interleaved complex values of data in place using the table from
    // buildBitRevTable.
    void (*inPlace)(double*, std::int64_t, const std::int32_t*);
    // Writes the permuted n values of the source into the destination, using the same table.
    void (*copy)(const double*, double*, std::int64_t, const std::int32_t*);
    // Runs the whole large-order transform of 2^bits values in data, using the built spec and
    // level params and a scratch buffer of 2n doubles.
    void (*step)(const RealFFTSpec*, const fft::FftLevelParams&, double*, int, int, double*);
};

// Only the entries whose level is at most fftNativeLevel() are returned, in table order.
std::vector<LevelKernels> supportedKernels() {
    const LevelKernels all[] = {
        {0, 2, fft::level0::complexFFTBlock, fft::level0::bitReverseInPlace, fft::level0::bitReverseCopy,
         fft::level0::largeComplexFFTStep},
        {2, 2, fft::level2::complexFFTBlock, fft::level2::bitReverseInPlace, fft::level2::bitReverseCopy,
         fft::level2::largeComplexFFTStep},
        {3, 2, fft::level3::complexFFTBlock, fft::level3::bitReverseInPlace, fft::level3::bitReverseCopy,
         fft::level3::largeComplexFFTStep},
        {4, 4, fft::level4::complexFFTBlock, fft::level4::bitReverseInPlace, fft::level4::bitReverseCopy,
         fft::level4::largeComplexFFTStep},
    };
    std::vector<LevelKernels> out;
    for (const LevelKernels& k : all)
        if (k.level <= fftNativeLevel()) out.push_back(k);
    return out;
}

// Reverses the low bits of e; e.g. with bits 3, e = 1 (001) gives 4 (100) and e = 6 (110) gives 3
// (011). Bits above the count are ignored.
std::uint32_t reverseIndex(std::uint32_t e, int bits) {
    std::uint32_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((e >> b) & 1u) << (bits - 1 - b);
    return r;
}

// n complex values with value e at element e: (e, -e - 0.5).
std::vector<double> indexedValues(std::size_t n, std::size_t pad) {
    // With pad 1 the values start one double into the vector, which gives the 8-byte alignment
    // case; the imaginary part -e - 0.5 differs from every real part, so a swapped or misplaced
    // half shows up.
    std::vector<double> v(2 * n + pad);
    for (std::size_t e = 0; e < n; ++e) {
        v[pad + 2 * e] = static_cast<double>(e);
        v[pad + 2 * e + 1] = -static_cast<double>(e) - 0.5;
    }
    return v;
}

std::vector<std::int32_t> plainBitReversalTable(int bits) {
    // Table of 2^(bits-2) entries plus 32 of slack, or 1 plus 32 for bits up to 2; e.g. bits 12
    // gives 1024 + 32 = 1056 entries.
    std::vector<std::int32_t> table((std::size_t{1} << (bits > 2 ? bits - 2 : 0)) + 32);
    fft::buildBitRevTable(bits, table.data());
    return table;
}

// Both whole-array kernels put every value at its reversed index, in place and out of place, at
// 16-byte and at 8-byte alignment, on both sides of the copy's change of walk order (65536).
TEST(FftLargeKernels, WholeArrayBitReversalMovesEveryValueToItsReversedIndex) {
    for (const LevelKernels& k : supportedKernels()) {
        for (int bits : {3, 4, 6, 12, 16, 17}) {
            const std::size_t n = std::size_t{1} << bits;
            const std::vector<std::int32_t> table = plainBitReversalTable(bits);
            for (std::size_t pad : {0, 1}) {
                SCOPED_TRACE("level " + std::to_string(k.level) + " bits " + std::to_string(bits) + " pad " +
                             std::to_string(pad));
                const std::vector<double> src = indexedValues(n, pad);
                std::vector<double> inPlace = src;
                k.inPlace(inPlace.data() + pad, static_cast<std::int64_t>(n), table.data());
                // Prefilled so the result cannot rely on zeroed memory; the pad element before the
                // data is never compared.
                std::vector<double> copy(src.size(), 7.0);
                k.copy(src.data() + pad, copy.data() + pad, static_cast<std::int64_t>(n), table.data());
                for (std::uint32_t e = 0; e < n; ++e) {
                    const double expect = static_cast<double>(reverseIndex(e, bits));
                    ASSERT_EQ(inPlace[pad + 2 * e], expect) << e;
                    ASSERT_EQ(inPlace[pad + 2 * e + 1], -expect - 0.5) << e;
                    ASSERT_EQ(copy[pad + 2 * e], expect) << e;
                    ASSERT_EQ(copy[pad + 2 * e + 1], -expect - 0.5) << e;
                }
                // The permutation is its own inverse.
                k.inPlace(inPlace.data() + pad, static_cast<std::int64_t>(n), table.data());
                // Applying the kernel a second time must restore the source exactly, pad element
                // included.
                ASSERT_EQ(inPlace, src);
            }
        }
    }
}

// The forward DFT of n complex values in long double.
std::vector<long double> directDft(const std::vector<double>& z) {
    const std::size_t n = z.size() / 2;
    std::vector<long double> out(2 * n);
    const long double twoPi = 2.0L * std::numbers::pi_v<long double>;
    std::vector<long double> c(n), s(n);
    // The n twiddles are computed once and reused for every output.
    for (std::size_t j = 0; j < n; ++j) {
        c[j] = std::cos(-twoPi * static_cast<long double>(j) / static_cast<long double>(n));
        s[j] = std::sin(-twoPi * static_cast<long double>(j) / static_cast<long double>(n));
    }
    for (std::size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // (j * k) mod n by masking, since n is a power of two; e.g. n 32, j 5, k 9: 45 & 31 =
            // 13.
            const std::size_t a = (j * k) & (n - 1);
            re += z[2 * j] * c[a] - z[2 * j + 1] * s[a];
            im += z[2 * j] * s[a] + z[2 * j + 1] * c[a];
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

// A block transform's twiddles from the sine table of an order above the block (as the large plans
// build them): order bits + 1, or the constant table up to 10.
struct BlockTwiddles {
    std::vector<double> sine, table;
    // The twiddle table holds 2n + 64 doubles; sine is a member so the source pointer into it
    // stays valid while buildBlockTwiddles reads it.
    BlockTwiddles(int bits, int lanes) : table(2 * (std::size_t{1} << bits) + 64) {
        // Example: bits 9 gives order 10 and uses the constant table; bits 10 gives order 11, so a
        // quarter table of 2^11 / 4 + 64 = 576 doubles is built.
        const int order = bits + 1;
        fft::FftSineSource src{fft::kSineTable1024, 10};
        if (order > 10) {
            sine.resize((std::size_t{1} << order) / 4 + 64);
            fft::buildQuarterSineTable(order, sine.data());
            src = fft::FftSineSource{sine.data(), order};
        }
        fft::buildBlockTwiddles(bits, lanes, src, table.data());
    }
};

// The block transform of bit-reversed values gives the DFT of the natural-order values; its split
// output, converted to interleaved complex, is bit-identical to its interleaved output; an impulse
// at element 1 gives e^(-2 pi i k / n).
TEST(FftLargeKernels, BlockTransformOfBitReversedInputIsTheDft) {
    // A fixed seed keeps the random inputs, and so any failure, reproducible.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    // Sizes 5 to 9 take the constant sine table, 10 and 11 a built one.
    for (int bits : {5, 6, 7, 9, 10, 11}) {
        const std::size_t n = std::size_t{1} << bits;
        std::vector<double> z(2 * n);
        for (double& v : z) v = dist(rng);
        const std::vector<long double> expect = directDft(z);
        for (const LevelKernels& k : supportedKernels()) {
            SCOPED_TRACE("level " + std::to_string(k.level) + " bits " + std::to_string(bits));
            const BlockTwiddles tw(bits, k.lanes);
            std::vector<double> reversed(2 * n);
            // The kernel expects bit-reversed input: element e receives the natural value at
            // reverseIndex(e).
            for (std::uint32_t e = 0; e < n; ++e) {
                const std::uint32_t r = reverseIndex(e, bits);
                reversed[2 * e] = z[2 * r];
                reversed[2 * e + 1] = z[2 * r + 1];
            }
            std::vector<double> interleaved = reversed;
            k.block(interleaved.data(), static_cast<std::int64_t>(n), tw.table.data(), nullptr, 1);
            // Error allowance; e.g. bits 10 gives 4 * 10 * sqrt(1024) = 1280 epsilons, about
            // 2.8e-13.
            const long double bound = 4.0L * DBL_EPSILON * bits * std::sqrt(static_cast<long double>(n));
            for (std::size_t i = 0; i < 2 * n; ++i)
                ASSERT_NEAR(static_cast<double>(interleaved[i]), static_cast<double>(expect[i]), static_cast<double>(bound)) << i;

            std::vector<double> split = reversed;
            k.block(split.data(), static_cast<std::int64_t>(n), tw.table.data(), nullptr, 0);
            std::vector<double> converted(2 * n);
            for (std::size_t e = 0; e < n; ++e) {
                // In the split layout each unit of 2 * lanes doubles holds lanes real parts
                // followed by lanes imaginary parts; e.g. lanes 4, e 6: unit 8, lane 2, so the
                // real part is at 10 and the imaginary part at 14.
                const std::size_t unit = e / k.lanes * 2 * k.lanes, lane = e % k.lanes;
                converted[2 * e] = split[unit + lane];
                converted[2 * e + 1] = split[unit + k.lanes + lane];
            }
            // Exact equality: both output layouts must come from the same arithmetic, differing
            // only in where values are stored.
            ASSERT_EQ(converted, interleaved);

            std::vector<double> impulse(2 * n, 0.0);
            // The impulse sits at natural element 1, so it is stored at its bit-reversed position;
            // its transform at f is cos and sin of -2 pi f / n, held to 4 epsilons.
            impulse[2 * reverseIndex(1, bits)] = 1.0;
            k.block(impulse.data(), static_cast<std::int64_t>(n), tw.table.data(), nullptr, 1);
            for (std::size_t f = 0; f < n; ++f) {
                const long double a = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>(f) /
                                      static_cast<long double>(n);
                ASSERT_NEAR(impulse[2 * f], static_cast<double>(std::cos(a)), 4 * DBL_EPSILON) << f;
                ASSERT_NEAR(impulse[2 * f + 1], static_cast<double>(std::sin(a)), 4 * DBL_EPSILON) << f;
            }
        }
    }
}

// The forward DFT of n = 2^bits complex values by a long-double radix-2 transform.
std::vector<long double> referenceFft(const std::vector<double>& z, int bits) {
    // An iterative radix-2 transform in long double, O(n log n), so it serves sizes up to 2^18 in
    // these tests, where directDft would be far too slow.
    const std::size_t n = std::size_t{1} << bits;
    std::vector<long double> re(n), im(n);
    for (std::uint32_t e = 0; e < n; ++e) {
        re[reverseIndex(e, bits)] = z[2 * e];
        im[reverseIndex(e, bits)] = z[2 * e + 1];
    }
    const long double twoPi = 2.0L * std::numbers::pi_v<long double>;
    // Each stage doubles the butterfly span len; twiddle k of a stage is e^(-2 pi i k / len) and
    // is applied to the upper element of every pair before sum and difference.
    for (std::size_t len = 2; len <= n; len *= 2) {
        for (std::size_t k = 0; k < len / 2; ++k) {
            const long double a = -twoPi * static_cast<long double>(k) / static_cast<long double>(len);
            const long double wr = std::cos(a), wi = std::sin(a);
            for (std::size_t base = 0; base < n; base += len) {
                const std::size_t i = base + k, j = i + len / 2;
                const long double tr = re[j] * wr - im[j] * wi, ti = re[j] * wi + im[j] * wr;
                re[j] = re[i] - tr;
                im[j] = im[i] - ti;
                re[i] += tr;
                im[i] += ti;
            }
        }
    }
    std::vector<long double> out(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        out[2 * k] = re[k];
        out[2 * k + 1] = im[k];
    }
    return out;
}

// The large-order decomposition with schedules of our own: every column plan (4, 6, 7 and 8 outer
// bits, radix 4 and 8 passes, one and several column blocks) and a second depth, against the
// reference; a plan that scales by 0.5 gives exactly half (each row is scaled once, also deeper).
TEST(FftLargeKernels, ColumnPassesFinishTheTransformAtEveryDepth) {
    struct Schedule {
        const char* name;
        int m;
        // Each depth's size is the previous size minus its outer bits: two depths 13 then 13 - 4 =
        // 9, three depths 18, 14, 10.
        std::vector<std::pair<int, int>> splits;  // (size, outer bits) per depth
        int columnBits;                           // log2 of the columns per block
        int innerLimit;
    };
    // The columnBits value also sets workOrder, e.g. 4 outer bits plus 4 column bits gives 8 for
    // the first schedule.
    const Schedule schedules[] = {
        {"4 outer bits", 10, {{10, 4}}, 4, 6},
        {"6 outer bits", 11, {{11, 6}}, 3, 6},
        {"7 outer bits", 12, {{12, 7}}, 5, 6},
        {"8 outer bits", 13, {{13, 8}}, 3, 6},
        {"two depths", 13, {{13, 4}, {9, 4}}, 3, 6},
        {"three depths", 18, {{18, 4}, {14, 4}, {10, 4}}, 3, 6},
    };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const Schedule& sc : schedules) {
        const std::size_t n = std::size_t{1} << sc.m;
        std::vector<double> z(2 * n);
        for (double& v : z) v = dist(rng);
        const std::vector<long double> expect = referenceFft(z, sc.m);
        std::vector<double> reversed(2 * n);
        for (std::uint32_t e = 0; e < n; ++e) {
            reversed[2 * e] = z[2 * reverseIndex(e, sc.m)];
            reversed[2 * e + 1] = z[2 * reverseIndex(e, sc.m) + 1];
        }
        // Quarter sine table of order m + 1, matching the order BlockTwiddles uses above the
        // block.
        std::vector<double> sine((std::size_t{1} << (sc.m + 1)) / 4 + 64);
        fft::buildQuarterSineTable(sc.m + 1, sine.data());
        const fft::FftSineSource src{sine.data(), sc.m + 1};
        for (const LevelKernels& k : supportedKernels()) {
            SCOPED_TRACE(std::string(sc.name) + " level " + std::to_string(k.level));
            // Indexed by size in bits; only the sizes listed in the schedule are set, the rest
            // stay 0.
            std::int8_t splitOrder[31] = {}, workOrder[31] = {};
            for (const auto& [size, outer] : sc.splits) {
                splitOrder[size] = static_cast<std::int8_t>(outer);
                workOrder[size] = static_cast<std::int8_t>(outer + sc.columnBits);
            }
            // Starts from the level defaults and points the params at arrays local to this
            // iteration, so lp must not be used outside the loop body.
            fft::FftLevelParams lp = fft::fftLevelParams(k.level);
            lp.innerLimit = sc.innerLimit;
            lp.splitOrder = splitOrder;
            lp.workOrder = workOrder;
            // 4n doubles plus 64 of slack, which covers the shift alignPtr64 makes to reach
            // 64-byte alignment.
            std::vector<double> tables(4 * n + 64);
            RealFFTSpec spec;
            fft::buildLargeBody(lp, &spec, sc.m, 0, src, fft::alignPtr64(tables.data()));
            // One column twiddle table per listed depth, and none beyond.
            for (std::size_t d = 0; d < 3; ++d)
                ASSERT_EQ(spec.largeTwiddles[d] != nullptr, d < sc.splits.size()) << "column tables of depth " << d;
            std::vector<double> buffer(2 * n);
            std::vector<double> out = reversed;
            k.step(&spec, lp, out.data(), sc.m, 0, buffer.data());
            // Allowance; e.g. m 13 gives 8 * 13 * sqrt(8192), about 9400 epsilons.
            const double bound = 8.0 * DBL_EPSILON * sc.m * std::sqrt(static_cast<double>(n));
            for (std::size_t i = 0; i < 2 * n; ++i)
                ASSERT_NEAR(out[i], static_cast<double>(expect[i]), bound) << i;

            // Scaling is switched on in the already built spec. Exact equality holds only if each
            // value is multiplied by 0.5 exactly once, since halving a double is exact apart from
            // underflow.
            spec.scaleForward = 1;
            spec.factor = 0.5;
            std::vector<double> scaled = reversed;
            k.step(&spec, lp, scaled.data(), sc.m, 0, buffer.data());
            for (std::size_t i = 0; i < 2 * n; ++i) ASSERT_EQ(scaled[i], 0.5 * out[i]) << i;
        }
    }
}

// Radix-2 stages finish transforms whose blocks of m values are done (here by a plain DFT of each
// block's bit-reversed input), in chunks of 512 and 128 positions and without chunks.
TEST(FftLargeKernels, Radix2PassesFinishBlocksOfAnySizeToTheDft) {
    using Radix2 = void (*)(double*, std::int64_t, std::int64_t, const double*, std::int32_t);
    // Level and function pairs; levels above fftNativeLevel() are skipped in the loop below.
    const std::pair<int, Radix2> all[] = {{0, fft::level0::radix2Passes},
                                          {2, fft::level2::radix2Passes},
                                          {3, fft::level3::radix2Passes},
                                          {4, fft::level4::radix2Passes}};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    const long double twoPi = 2.0L * std::numbers::pi_v<long double>;
    // With bits 1 only blocks of one value are tried, as mBits 2 and 6 exceed it.
    for (int bits : {1, 5, 10, 13}) {
        const std::size_t n = std::size_t{1} << bits;
        std::vector<double> z(2 * n);
        for (double& v : z) v = dist(rng);
        const std::vector<long double> expect = referenceFft(z, bits);
        // Sized for order bits but built at order at least 2; bits 1 gives 2 / 4 + 64 = 64
        // doubles.
        std::vector<double> sine((std::size_t{1} << bits) / 4 + 64);
        fft::buildQuarterSineTable(std::max(bits, 2), sine.data());
        std::vector<double> twiddles(n + 16);
        fft::buildRadix2Twiddles(bits, fft::FftSineSource{sine.data(), std::max(bits, 2)}, twiddles.data());
        // mBits 0 makes blocks of one value, so the radix-2 passes do the whole transform.
        for (int mBits : {0, 2, 6}) {
            if (mBits > bits) continue;
            const std::size_t m = std::size_t{1} << mBits;
            // Block b holds the DFT of its values taken in bit-reversed order.
            std::vector<double> blocks(2 * n);
            // Position t of block b takes the natural value whose reversed index is b * m plus
            // reversed t, so with m 1 the blocks are plain bit-reversed input.
            for (std::size_t b = 0; b < n / m; ++b)
                for (std::size_t k = 0; k < m; ++k) {
                    long double re = 0, im = 0;
                    for (std::size_t t = 0; t < m; ++t) {
                        const auto inBlock = reverseIndex(static_cast<std::uint32_t>(t), mBits);
                        const std::size_t e = reverseIndex(static_cast<std::uint32_t>(b * m + inBlock), bits);
                        const long double a = -twoPi * static_cast<long double>(k * t) / static_cast<long double>(m);
                        re += z[2 * e] * std::cos(a) - z[2 * e + 1] * std::sin(a);
                        im += z[2 * e] * std::sin(a) + z[2 * e + 1] * std::cos(a);
                    }
                    blocks[2 * (b * m + k)] = static_cast<double>(re);
                    blocks[2 * (b * m + k) + 1] = static_cast<double>(im);
                }
            for (const auto& [level, radix2] : all) {
                if (level > fftNativeLevel()) continue;
                // A chunk of 0 runs the passes without chunks.
                for (std::int32_t chunk : {512, 128, 0}) {
                    SCOPED_TRACE(testing::Message() << "n 2^" << bits << " m 2^" << mBits << " level " << level
                                                    << " chunk " << chunk);
                    std::vector<double> out = blocks;
                    radix2(out.data(), static_cast<std::int64_t>(n), static_cast<std::int64_t>(m), twiddles.data(),
                           chunk);
                    // The allowance uses bits + 1 so that bits 1 still gets a nonzero bound of 16
                    // * sqrt(2) epsilons.
                    const double bound = 8.0 * DBL_EPSILON * (bits + 1) * std::sqrt(static_cast<double>(n));
                    for (std::size_t i = 0; i < 2 * n; ++i)
                        ASSERT_NEAR(out[i], static_cast<double>(expect[i]), bound) << i;
                }
            }
        }
    }
}

// Every bit of a block or of the outer stages is taken by one pass, with radix 4 or 8.
TEST(FftLargeKernels, PassPlansCoverEveryBit) {
    // A radix-4 pass takes 2 bits and a radix-8 pass 3, so e.g. radices 8, 4, 4 cover 3 + 2 + 2 =
    // 7 bits; the sum must equal bits exactly.
    for (int bits = 4; bits <= 17; ++bits) {
        // Room for 16 passes, more than the 8 radix-4 passes that 17 bits could need.
        int radices[16];
        const int passes = fft::fftBlockPlan(bits, radices);
        int covered = 0;
        for (int p = 0; p < passes; ++p) {
            ASSERT_TRUE(radices[p] == 4 || radices[p] == 8);
            covered += radices[p] == 8 ? 3 : 2;
        }
        EXPECT_EQ(covered, bits);
    }
    struct ColumnCase {
        int bits;
        std::vector<int> radices;
    };
    // Expected column plans list radix-8 passes first: 7 bits is 3 + 2 + 2 and 8 bits is 3 + 3 +
    // 2.
    for (const ColumnCase& c : {ColumnCase{4, {4, 4}}, ColumnCase{6, {4, 4, 4}}, ColumnCase{7, {8, 4, 4}},
                                ColumnCase{8, {8, 8, 4}}}) {
        int radices[8];
        const int passes = fft::fftColumnPlan(c.bits, radices);
        EXPECT_EQ(std::vector<int>(radices, radices + passes), c.radices) << c.bits;
    }
}

}  // namespace tal::large_kernels_test
