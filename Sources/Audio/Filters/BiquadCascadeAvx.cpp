// The biquad cascade kernel at the AVX level (compiled with -mavx, never -mfma): two sections of
// both channels in one 256-bit register, two such registers side by side.
#include "Audio/Filters/BiquadCascadeKernels.h"

#include "Audio/Filters/BiquadRoutines.h"

#include <immintrin.h>

namespace tal {

namespace {
// These three constants configure BiquadCascadeKernel.inc, which is included below inside this
// anonymous namespace, so this level gets its own runStates. The SSE2 and AVX-512 files include
// the same text with other values.
constexpr int kMaxGroups = 2;
constexpr int kMaxMorphGroups = 2;
constexpr int kWidth = 2;
#include "Audio/Filters/BiquadCascadeKernel.inc"
} // namespace

void runBiquadStatesAvx(CBiquadState* const* states0, CBiquadState* const* states1, const BiquadShape* shapes,
                        int count, double* buf, int n) noexcept {
    runStates(states0, states1, shapes, count, buf, n);
}

void interleaveFramesAvx(const double* a, const double* b, double* frames, int n) noexcept {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d x = _mm256_loadu_pd(a + k), y = _mm256_loadu_pd(b + k);
        const __m256d lo = _mm256_unpacklo_pd(x, y), hi = _mm256_unpackhi_pd(x, y);   // frames 0, 2 and 1, 3
        // Selector 0x20 joins the low halves (a0 b0, then a1 b1) into frames k and k + 1, and 0x31
        // joins the high halves (a2 b2, a3 b3) into frames k + 2 and k + 3.
        _mm256_storeu_pd(frames + 2 * k, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(frames + 2 * k + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    // Up to three frames left over are copied one at a time.
    for (; k < n; ++k) {
        frames[2 * k] = a[k];
        frames[2 * k + 1] = b[k];
    }
}

void deinterleaveFramesAvx(const double* frames, double* a, double* b, int n) noexcept {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d f0 = _mm256_loadu_pd(frames + 2 * k), f1 = _mm256_loadu_pd(frames + 2 * k + 4);
        // This is the inverse: from f0 = a0 b0 a1 b1 and f1 = a2 b2 a3 b3, lo becomes a0 b0 a2 b2
        // and hi becomes a1 b1 a3 b3, so the unpacks restore a0 to a3 and b0 to b3 in order.
        const __m256d lo = _mm256_permute2f128_pd(f0, f1, 0x20), hi = _mm256_permute2f128_pd(f0, f1, 0x31);
        _mm256_storeu_pd(a + k, _mm256_unpacklo_pd(lo, hi));
        _mm256_storeu_pd(b + k, _mm256_unpackhi_pd(lo, hi));
    }
    for (; k < n; ++k) {
        a[k] = frames[2 * k];
        b[k] = frames[2 * k + 1];
    }
}

} // namespace tal
