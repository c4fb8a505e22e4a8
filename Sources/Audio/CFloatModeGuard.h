#pragma once
#include <xmmintrin.h>

namespace tal {

// Sets flush-to-zero and denormals-are-zero in this thread's MXCSR and restores the caller's word
// on every exit. Made plainly, it sets them for its whole lifetime; made on demand, it touches the
// MXCSR not at all until engage(), which the first work that needs the modes calls: a call that
// never needs them reads and writes nothing (each load of the word waits for the processor's
// pipeline to drain, which costs more than a short block's whole processing). A word that already
// has both bits is left untouched.
// Audio thread (per thread state); allocates nothing.
class CFloatModeGuard {
public:
    static constexpr unsigned kFlushToZero = 1u << 15;       // results too small become 0
    static constexpr unsigned kDenormalsAreZero = 1u << 6;   // denormal inputs read as 0
    static constexpr unsigned kBoth = kFlushToZero | kDenormalsAreZero;
    enum COnDemand { kOnDemand };

    CFloatModeGuard() noexcept { engage(); }
    explicit CFloatModeGuard(COnDemand) noexcept {}
    CFloatModeGuard(const CFloatModeGuard&) = delete;
    CFloatModeGuard& operator=(const CFloatModeGuard&) = delete;
    ~CFloatModeGuard() {
        if (mChanged)
            _mm_setcsr(mSaved);
    }

    // Both modes hold from now until the guard ends; later calls do nothing.
    void engage() noexcept {
        if (mEngaged)
            return;
        mEngaged = true;
        mSaved = _mm_getcsr();
        mChanged = (mSaved & kBoth) != kBoth;
        if (mChanged)
            _mm_setcsr(mSaved | kBoth);
    }
    // Whether engage() ran: until then the caller's modes hold, whatever they are.
    bool isEngaged() const noexcept { return mEngaged; }

private:
    unsigned mSaved = 0;
    bool mEngaged = false;
    bool mChanged = false;
};

} // namespace tal
