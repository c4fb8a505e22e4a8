#pragma once

#include <bit>
#include <cstdint>

namespace tal {

// The anti-denormal noise of processes and modules that would otherwise output exact silence:
// values of magnitude at most 2^-42, far below audibility but never denormal. A deterministic
// generator of three 64-bit words; each instance seeds itself from the process-wide seed counter.
// One thread uses one generator (the audio thread of its owner).
struct CDenormNoiseGen {
    // The three state words: e = s0 * (2 * s1 + 1) each step, then s1 and s2 take e in, and s0
    // becomes e XOR the new s2.
    std::uint64_t s0 = 0;
    std::uint64_t s1 = 0;
    std::uint64_t s2 = 0;

    // State (seed, 0, 0), stepped five times.
    void seed(std::uint64_t value) noexcept;
    // Seeds from the process-wide seed counter (takes its spin lock).
    void seedFromCounter() noexcept;
    // One step; returns the step's output word.
    std::uint64_t step() noexcept {
        // The constants join s1 and s2 before e does (the same sums modulo 2^64): the next step
        // waits on e through one addition fewer. The empty statements keep the compiler from
        // folding the constants back onto e.
        std::uint64_t s1k = s1 + 0x5555555555555555ull;
        std::uint64_t s2k = s2 + 0xAAAAAAAAAAAAAAAAull;
        __asm__("" : "+r"(s1k), "+r"(s2k));
        const std::uint64_t e = s0 * (2 * s1 + 1);
        s1 = s1k + e;
        s2 = s2k + std::rotl(e, 32);
        s0 = e ^ s2;
        return std::rotl(e, 32) ^ s1;
    }
    // count samples in [-2^-42, 2^-42): four per output word, each 16-bit piece u from the lowest
    // giving u * 2^-57 - 2^-42.
    void fill(double* buffer, int count) noexcept;
    // out[i] = in[i] + the noise fill() would write, in one pass (out may be in for doubles).
    void addToDouble(const double* in, double* out, int count) noexcept;
    void addToFloat(const float* in, double* out, int count) noexcept;
    // The same rounded to floats, as fill() or addToFloat() and then one conversion per value
    // would give (out may be in).
    void addToFloatRounded(const float* in, float* out, int count) noexcept;
    void fillRounded(float* buffer, int count) noexcept;
    // addToDouble and addToFloatRounded as they give under flush-to-zero and denormals-are-zero,
    // whatever this thread's modes: a result below the output's smallest normal magnitude is +0
    // (with these modes off that happens only where a denormal input meets a noise value of 0).
    void addToDoubleFlushed(const double* in, double* out, int count) noexcept;
    void addToFloatRoundedFlushed(const float* in, float* out, int count) noexcept;
    // Steps as fill() of count values would, writing nothing.
    void skip(int count) noexcept;
};

} // namespace tal
