#include "Platform/CSpinLock.h"

#include <sched.h>

namespace tal {

void CSpinLock::lockContended() noexcept {
    // Through a variable: the hook's address is known only when the program is loaded (null where
    // no definition came), also in a build that sees the definition beside this one.
    void (*const volatile hook)() noexcept = &tal_spin_lock_waited;
    if (hook != nullptr)
        hook();
    int spins = 0;
    while (!tryLock()) {
        if (++spins < kSpinsBeforeYield) {
            // The processor's spin-wait hint, without <immintrin.h> (the intrinsics headers are
            // most of a parse time).
            __builtin_ia32_pause();
        } else {
            sched_yield();
            spins = 0;
        }
    }
}

} // namespace tal
