#include "Audio/CFloatModeGuard.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace {

using tal::CFloatModeGuard;

constexpr unsigned kFtz = 0x8000, kDaz = 0x0040;   // MXCSR bits, named independently of the guard

TEST(CFloatModeGuard, SetsBothModesInsideAndRestoresTheCallersWord) {
    const unsigned original = _mm_getcsr();
    for (unsigned callerBits : {0u, kFtz, kDaz, kFtz | kDaz}) {
        SCOPED_TRACE(callerBits);
        const unsigned caller = (original & ~(kFtz | kDaz)) | callerBits;
        _mm_setcsr(caller);
        {
            CFloatModeGuard guard;
            EXPECT_EQ(_mm_getcsr() & (kFtz | kDaz), kFtz | kDaz);
            volatile float tiny = 1e-38f;
            volatile float product = tiny * 1e-3f;   // denormal result, flushed
            EXPECT_EQ(product, 0.0f);
        }
        EXPECT_EQ(_mm_getcsr(), caller);
    }
    _mm_setcsr(original);
}

// Made on demand, the guard leaves the caller's word as it is until the first engage(), which
// sets both modes; a second engage() changes nothing, and the caller's word comes back at the end.
// Never engaged, it writes nothing, even where the code inside changed the word itself.
TEST(CFloatModeGuard, OnDemandSetsTheModesFromTheFirstEngageOn) {
    const unsigned original = _mm_getcsr();
    for (unsigned callerBits : {0u, kFtz, kDaz, kFtz | kDaz}) {
        SCOPED_TRACE(callerBits);
        const unsigned caller = (original & ~(kFtz | kDaz)) | callerBits;
        _mm_setcsr(caller);
        {
            CFloatModeGuard guard(CFloatModeGuard::kOnDemand);
            EXPECT_FALSE(guard.isEngaged());
            EXPECT_EQ(_mm_getcsr(), caller);
            guard.engage();
            EXPECT_TRUE(guard.isEngaged());
            EXPECT_EQ(_mm_getcsr() & (kFtz | kDaz), kFtz | kDaz);
            guard.engage();
            EXPECT_EQ(_mm_getcsr(), caller | kFtz | kDaz);
        }
        EXPECT_EQ(_mm_getcsr(), caller);
        {
            CFloatModeGuard idle(CFloatModeGuard::kOnDemand);
            _mm_setcsr(caller ^ kFtz);   // the code inside changes the word; an idle guard keeps out
        }
        EXPECT_EQ(_mm_getcsr(), caller ^ kFtz);
    }
    _mm_setcsr(original);
}

} // namespace
