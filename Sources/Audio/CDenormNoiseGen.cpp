#include "Audio/CDenormNoiseGen.h"

#include "Core/CSeedCounter.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <limits>

namespace tal {

void CDenormNoiseGen::seed(std::uint64_t value) noexcept {
    s0 = value;
    s1 = 0;
    s2 = 0;
    for (int i = 0; i < 5; ++i)
        step();
}

void CDenormNoiseGen::seedFromCounter() noexcept { seed(takeSeed()); }


namespace {

// The four values of one output word, two per register: a 16-bit piece u placed in the low
// mantissa bits of 2^-5 gives 2^-5 + u * 2^-57 exactly, and subtracting 2^-5 + 2^-42 leaves
// u * 2^-57 - 2^-42, also exactly (the two operands lie within a factor of two of each other).
// Plainly: double(u) * 0x1p-57 - 0x1p-42 for each piece.
struct NoiseWord {
    __m128d lo, hi;
};

inline NoiseWord widenWord(std::uint64_t word) noexcept {
    const __m128i baseBits = _mm_castpd_si128(_mm_set1_pd(0x1p-5));
    const __m128d offset = _mm_set1_pd(0x1p-5 + 0x1p-42);
    const __m128i zero = _mm_setzero_si128();
    const __m128i pieces = _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(word)), zero);
    const __m128d lo = _mm_castsi128_pd(_mm_or_si128(_mm_unpacklo_epi32(pieces, zero), baseBits));
    const __m128d hi = _mm_castsi128_pd(_mm_or_si128(_mm_unpackhi_epi32(pieces, zero), baseBits));
    return {_mm_sub_pd(lo, offset), _mm_sub_pd(hi, offset)};
}

inline double piece(std::uint64_t word, int k) noexcept { return double((word >> (16 * k)) & 0xFFFF) * 0x1p-57 - 0x1p-42; }

struct NoInput {
    __m128d load2(int) const noexcept { return _mm_setzero_pd(); }
    double load(int) const noexcept { return 0.0; }
    static constexpr bool kAdds = false;
};
struct DoubleInput {
    const double* in;
    __m128d load2(int i) const noexcept { return _mm_loadu_pd(in + i); }
    double load(int i) const noexcept { return in[i]; }
    static constexpr bool kAdds = true;
};
struct FloatInput {
    const float* in;
    __m128d load2(int i) const noexcept {
        // Two floats of any alignment (the host's buffers are only 4-byte aligned).
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(in + i))));
    }
    double load(int i) const noexcept { return double(in[i]); }
    static constexpr bool kAdds = true;
};

// Where the values go: doubles, or floats rounded as one conversion rounds (two at a time from a
// register, cvtpd2ps). Each word's values are stored after beginWord() was told the word.
struct DoubleOutput {
    double* out;
    void beginWord(std::uint64_t) const noexcept {}
    void store2(int i, __m128d v) const noexcept { _mm_storeu_pd(out + i, v); }
    void store(int i, double v) const noexcept { out[i] = v; }
};
struct FloatOutput {
    float* out;
    void beginWord(std::uint64_t) const noexcept {}
    void store2(int i, __m128d v) const noexcept {
        _mm_storel_epi64(reinterpret_cast<__m128i_u*>(out + i), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    void store(int i, double v) const noexcept { out[i] = float(v); }
};

// Whether one of the word's four pieces is 0x8000, the piece whose noise value is exactly 0: the
// pieces XOR 0x8000 are tested for a zero lane ((x - 1) & ~x keeps a lane's top bit only for a
// zero lane or, through its borrow, a lane above one, so some top bit stays exactly when a lane
// is zero).
constexpr bool hasZeroNoise(std::uint64_t word) noexcept {
    const std::uint64_t x = word ^ 0x8000800080008000ull;
    return ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) != 0;
}

// An output for sums made with flush-to-zero and denormals-are-zero off that stores what they give
// with both on. Input + noise differs between the two only where the noise value is exactly 0 and
// the input denormal (a nonzero noise value swamps any denormal, and no sum with it is tiny but
// nonzero): the values of such a word that lie below the smallest normal magnitude of the output
// type are stored as +0 (plainly: if (std::fabs(v) < min) v = 0). Words without a zero noise value,
// all but about one in sixteen thousand, are stored as they are.
template <class Output, class Sample>
struct FlushedOutput {
    Output output;
    mutable bool flush = false;   // the present word holds a zero noise value
    static __m128d flush2(__m128d v) noexcept {
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128d min = _mm_set1_pd(double(std::numeric_limits<Sample>::min()));
        return _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(v, magnitude), min), v);
    }
    void beginWord(std::uint64_t word) const noexcept { flush = hasZeroNoise(word); }
    void store2(int i, __m128d v) const noexcept { output.store2(i, flush ? flush2(v) : v); }
    void store(int i, double v) const noexcept {
        output.store(i, flush && std::fabs(v) < double(std::numeric_limits<Sample>::min()) ? 0.0 : v);
    }
};

// out = input + noise (or the noise alone), four values per word; a final run of one to three
// values takes a whole word. The input may be the output (each pair is read before it is written).
template <class Input, class Output>
void writeNoise(CDenormNoiseGen& state, const Input& input, const Output& output, int count) noexcept {
    // The state works in registers: the stores below may alias anything, so the generator's own
    // words would otherwise go to memory and back on every step.
    CDenormNoiseGen gen = state;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t word = gen.step();
        const NoiseWord w = widenWord(word);
        output.beginWord(word);
        if constexpr (Input::kAdds) {
            const __m128d lo = input.load2(i), hi = input.load2(i + 2);
            output.store2(i, _mm_add_pd(lo, w.lo));
            output.store2(i + 2, _mm_add_pd(hi, w.hi));
        } else {
            output.store2(i, w.lo);
            output.store2(i + 2, w.hi);
        }
    }
    if (i < count) {
        const std::uint64_t word = gen.step();
        output.beginWord(word);
        for (int k = 0; i < count; ++i, ++k)
            output.store(i, Input::kAdds ? input.load(i) + piece(word, k) : piece(word, k));
    }
    state = gen;
}

} // namespace

void CDenormNoiseGen::fill(double* buffer, int count) noexcept {
    writeNoise(*this, NoInput{}, DoubleOutput{buffer}, count);
}

void CDenormNoiseGen::addToDouble(const double* in, double* out, int count) noexcept {
    writeNoise(*this, DoubleInput{in}, DoubleOutput{out}, count);
}

void CDenormNoiseGen::addToFloat(const float* in, double* out, int count) noexcept {
    writeNoise(*this, FloatInput{in}, DoubleOutput{out}, count);
}

void CDenormNoiseGen::addToFloatRounded(const float* in, float* out, int count) noexcept {
    writeNoise(*this, FloatInput{in}, FloatOutput{out}, count);
}

void CDenormNoiseGen::fillRounded(float* buffer, int count) noexcept {
    writeNoise(*this, NoInput{}, FloatOutput{buffer}, count);
}

void CDenormNoiseGen::addToDoubleFlushed(const double* in, double* out, int count) noexcept {
    writeNoise(*this, DoubleInput{in}, FlushedOutput<DoubleOutput, double>{DoubleOutput{out}}, count);
}

void CDenormNoiseGen::addToFloatRoundedFlushed(const float* in, float* out, int count) noexcept {
    writeNoise(*this, FloatInput{in}, FlushedOutput<FloatOutput, float>{FloatOutput{out}}, count);
}

void CDenormNoiseGen::skip(int count) noexcept {
    for (int i = 0; i < count; i += 4)
        step();
}

} // namespace tal
