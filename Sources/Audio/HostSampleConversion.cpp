/*
 * Moves one host channel between a host buffer of 32-bit floats or 64-bit doubles and the graph's
 * 64-bit blocks. The generator's anti-denormal noise can be added on the way. readHostChannel and
 * writeHostChannel are the two directions. passHostChannel joins them either through a 512-sample
 * stack block or, with noise, through the generator's combined forms, which give the same samples
 * as the two steps. clearHostChannel zeroes a host span. Every function returns at once for an
 * empty length or range.
 */
#include "Audio/HostSampleConversion.h"

#include "Audio/CDenormNoiseGen.h"

#include <emmintrin.h>

#include <algorithm>

namespace tal {

void readHostChannel(const void* source, bool is64, std::int32_t offset, std::int32_t length, CDenormNoiseGen* noise,
                     double* __restrict out) noexcept {
    if (length <= 0)
        return;
    // A missing source still fills every output sample, so later stages never read stale data.
    if (source == nullptr) {
        if (noise != nullptr)
            noise->fill(out, length);
        else
            std::fill_n(out, length, 0.0);
        return;
    }
    if (is64) {
        const double* in = static_cast<const double*>(source) + offset;
        if (noise != nullptr)
            noise->addToDouble(in, out, length);
        else
            std::copy_n(in, length, out);
    } else {
        const float* __restrict in = static_cast<const float*>(source) + offset;
        if (noise != nullptr)
            noise->addToFloat(in, out, length);
        else
            for (std::int32_t i = 0; i < length; ++i)
                out[i] = double(in[i]);
    }
}

void writeHostChannel(const double* __restrict in, void* target, bool is64, std::int32_t offset,
                      std::int32_t count) noexcept {
    if (target == nullptr || count <= 0)
        return;
    if (is64) {
        std::copy_n(in, count, static_cast<double*>(target) + offset);
    } else {
        float* __restrict out = static_cast<float*>(target) + offset;
        std::int32_t i = 0;
        // Each _mm_cvtpd_ps turns two doubles into the low two floats, and _mm_movelh_ps joins the
        // pairs into out[i .. i+3]. With count = 7, samples 0-3 go through the vector path and 4-6
        // through the scalar loop.
        for (; i + 4 <= count; i += 4) {   // rounds as the scalar conversion does, four at a time
            const __m128 lo = _mm_cvtpd_ps(_mm_loadu_pd(in + i));
            const __m128 hi = _mm_cvtpd_ps(_mm_loadu_pd(in + i + 2));
            _mm_storeu_ps(out + i, _mm_movelh_ps(lo, hi));
        }
        for (; i < count; ++i)
            out[i] = float(in[i]);
    }
}

void passHostChannel(const void* source, void* target, bool is64, std::int32_t offset, std::int32_t length,
                     CDenormNoiseGen* noise, bool asFlushing) noexcept {
    if (length <= 0)
        return;
    // The noise is skipped by the same length, so the generator's sequence stays in step with a
    // call that writes.
    if (target == nullptr) {
        if (noise != nullptr)
            noise->skip(length);
        return;
    }
    if (noise == nullptr) {
        // Without noise through a block, as the graph's path goes.
        double block[512];
        // Chunks of at most 512 samples fit the stack block; a length of 1300 runs as 512, 512 and
        // 276. Each chunk is read before the same range is written, so target may be source.
        for (std::int32_t done = 0; done < length; done += 512) {
            const std::int32_t n = std::min(length - done, 512);
            readHostChannel(source, is64, offset + done, n, nullptr, block);
            writeHostChannel(block, target, is64, offset + done, n);
        }
        return;
    }
    // The noise alone is never below the smallest normal magnitude (it is 0 or at least 2^-57).
    if (is64) {
        double* out = static_cast<double*>(target) + offset;
        const double* in = static_cast<const double*>(source);
        // The source is tested before the offset is applied, so a null source gives the noise
        // alone.
        if (in == nullptr)
            noise->fill(out, length);
        else if (asFlushing)
            noise->addToDoubleFlushed(in + offset, out, length);
        else
            noise->addToDouble(in + offset, out, length);
    } else {
        float* out = static_cast<float*>(target) + offset;
        const float* in = static_cast<const float*>(source);
        if (in == nullptr)
            noise->fillRounded(out, length);
        else if (asFlushing)
            noise->addToFloatRoundedFlushed(in + offset, out, length);
        else
            noise->addToFloatRounded(in + offset, out, length);
    }
}

void clearHostChannel(void* target, bool is64, std::int32_t from, std::int32_t to) noexcept {
    // An empty or reversed range writes nothing.
    if (target == nullptr || to <= from)
        return;
    if (is64)
        std::fill(static_cast<double*>(target) + from, static_cast<double*>(target) + to, 0.0);
    else
        std::fill(static_cast<float*>(target) + from, static_cast<float*>(target) + to, 0.0f);
}

} // namespace tal
