// The biquad cascade kernel at the AVX-512 level (compiled with -mavx512f -mavx512vl, never FMA:
// the project builds with -ffp-contract=off): the AVX kernel's 256-bit vectors with 32 registers
// instead of 16, so that a morph's coefficients, oscillators and histories stay in registers.
// Sections that morph in step run four or eight to a register (256 or 512 bits) with their inputs
// held there too, in passes of up to eight sections; runs of eight steady sections go eight to a
// 512-bit register the same way, the rest in passes of four.
#include "Audio/Filters/BiquadCascadeKernels.h"

#include "Audio/Filters/BiquadRoutines.h"

#include <immintrin.h>

namespace tal {

namespace {
constexpr int kMaxGroups = 2;
constexpr int kMaxMorphGroups = 4;
constexpr int kWidth = 2;
#include "Audio/Filters/BiquadCascadeKernel.inc"
} // namespace

void runBiquadStatesAvx512(CBiquadState* const* states0, CBiquadState* const* states1, const BiquadShape* shapes,
                           int count, double* buf, int n) noexcept {
    runStates(states0, states1, shapes, count, buf, n);
}

} // namespace tal
