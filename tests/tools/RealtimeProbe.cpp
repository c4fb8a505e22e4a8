/*
 * Counts, on the thread that calls probeBegin, every heap call, lock acquisition, condition wait,
 * sleep, yield and reported spin-lock wait until probeEnd, and measures the thread's page faults
 * and processor time over the same section. It does this by defining malloc and its relatives,
 * operator new and delete, and the waiting calls itself, so each one first calls count and then
 * forwards to the C library's own entry. count records the kind in thread-local counters and keeps
 * the call stacks of the first few counted calls in static arrays. printProbeStacks writes those
 * stacks out later, within a budget of sections.
 */
#include "RealtimeProbe.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

// The C library's own entries of the waiting calls this file replaces (the names themselves
// resolve to the replacements, in this program and in the plug-in): aliases the library exports
// under other names where it has them, the rest looked up by symbol version before main runs.
extern "C" {
int tal_real_mutex_lock(pthread_mutex_t*);
int tal_real_rwlock_rdlock(pthread_rwlock_t*);
int tal_real_rwlock_wrlock(pthread_rwlock_t*);
int __sched_yield();
int __nanosleep(const timespec*, timespec*);
}
__asm__(".symver tal_real_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver tal_real_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver tal_real_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

namespace {

// Looks the name up by symbol version in the objects after this one, so the result is the C
// library's entry and not this file's replacement of the same name.
template <class F>
F libraryCall(const char* name, const char* version) {
    return reinterpret_cast<F>(dlvsym(RTLD_NEXT, name, version));
}

struct CLibraryCalls {
    int (*mutexTimedLock)(pthread_mutex_t*, const timespec*) = nullptr;
    int (*mutexClockLock)(pthread_mutex_t*, clockid_t, const timespec*) = nullptr;
    int (*condWait)(pthread_cond_t*, pthread_mutex_t*) = nullptr;
    int (*condTimedWait)(pthread_cond_t*, pthread_mutex_t*, const timespec*) = nullptr;
    int (*condClockWait)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*) = nullptr;
    int (*clockNanosleep)(clockid_t, int, const timespec*, timespec*) = nullptr;

    // condWait is assigned last, so once it is non-null every other pointer has already been
    // looked up and later calls return at once.
    void resolve() {
        if (condWait != nullptr)
            return;
        mutexTimedLock = libraryCall<decltype(mutexTimedLock)>("pthread_mutex_timedlock", "GLIBC_2.34");
        mutexClockLock = libraryCall<decltype(mutexClockLock)>("pthread_mutex_clocklock", "GLIBC_2.34");
        condTimedWait = libraryCall<decltype(condTimedWait)>("pthread_cond_timedwait", "GLIBC_2.3.2");
        condClockWait = libraryCall<decltype(condClockWait)>("pthread_cond_clockwait", "GLIBC_2.34");
        clockNanosleep = libraryCall<decltype(clockNanosleep)>("clock_nanosleep", "GLIBC_2.17");
        condWait = libraryCall<decltype(condWait)>("pthread_cond_wait", "GLIBC_2.3.2");
    }
};
CLibraryCalls gLibrary;
// Runs before main, so the replacements below normally find the pointers already filled.
__attribute__((constructor)) void resolveLibraryCalls() { gLibrary.resolve(); }

// The library's call, resolved on first use when a static initialiser runs before the lookup.
CLibraryCalls& library() {
    gLibrary.resolve();
    return gLibrary;
}

} // namespace

namespace {

enum class CKind { heap, lock, yield, spin };

// Only the thread that called probeBegin counts; every other thread passes through the hooks
// uncounted.
thread_local bool tCounting = false;
// Set while a hook is recording, so calls made by that recording, such as backtrace allocating,
// are neither counted nor recorded again.
thread_local bool tInHook = false;
thread_local delmaro_test::CProbeCounts tCounts;
thread_local long tStartFaults = 0;
thread_local std::uint64_t tStartCpu = 0;

// The call stacks of the first counted calls, kept in static storage (recording allocates nothing
// once backtrace has been called outside counting).
constexpr int kKeptStacks = 6;
constexpr int kStackDepth = 24;
void* gStacks[kKeptStacks][kStackDepth];
int gStackDepths[kKeptStacks];
CKind gStackKinds[kKeptStacks];
int gKept = 0;
int gPrintBudget = 3;
std::atomic<long> gSpinWaitsSeen{0};   // every thread's, counting or not

// Returns at once outside a section or inside a hook, and keeps at most kKeptStacks stacks of
// kStackDepth frames each, the first calls of the section. Later calls are counted but not
// recorded.
inline void count(CKind kind) {
    if (!tCounting || tInHook)
        return;
    tInHook = true;
    if (gKept < kKeptStacks) {
        gStackDepths[gKept] = backtrace(gStacks[gKept], kStackDepth);
        gStackKinds[gKept] = kind;
        ++gKept;
    }
    switch (kind) {
    case CKind::heap: ++tCounts.heapCalls; break;
    case CKind::lock: ++tCounts.lockCalls; break;
    case CKind::yield: ++tCounts.yieldCalls; break;
    case CKind::spin: ++tCounts.spinWaits; break;
    }
    tInHook = false;
}

// Minor plus major faults of the calling thread only; probeEnd subtracts the value read at
// probeBegin.
long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Example: 2 s and 5 ns of thread time give 2000000005.
std::uint64_t threadCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}

// Writes straight to standard error with no buffering or allocation; a failed write is ignored.
void writeText(const char* text, std::size_t length) {
    if (write(2, text, length) < 0)
        return;
}

} // namespace

extern "C" {
void* malloc(std::size_t n) {
    count(CKind::heap);
    return __libc_malloc(n);
}
void free(void* p) {
    // free of a null pointer is not counted, since it does nothing.
    if (p != nullptr)
        count(CKind::heap);
    __libc_free(p);
}
void* calloc(std::size_t items, std::size_t n) {
    count(CKind::heap);
    return __libc_calloc(items, n);
}
void* realloc(void* p, std::size_t n) {
    count(CKind::heap);
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count(CKind::heap);
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    count(CKind::heap);
    return __libc_memalign(alignment, n);
}
void* valloc(std::size_t n) {
    count(CKind::heap);
    // 4096 is used as the page size, both for the alignment and for pvalloc's rounding below.
    return __libc_memalign(4096, n);
}
void* pvalloc(std::size_t n) {
    count(CKind::heap);
    // Rounds the size up to a whole number of 4096-byte blocks; for example, 5000 becomes 8192 and
    // 4096 stays 4096.
    return __libc_memalign(4096, (n + 4095) & ~std::size_t(4095));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    count(CKind::heap);
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr)
        return 12;   // ENOMEM
    *out = p;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    count(CKind::lock);
    return tal_real_mutex_lock(mutex);
}
int pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* until) {
    count(CKind::lock);
    return library().mutexTimedLock(mutex, until);
}
int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* until) {
    count(CKind::lock);
    return library().mutexClockLock(mutex, clock, until);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    count(CKind::lock);
    return tal_real_rwlock_rdlock(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    count(CKind::lock);
    return tal_real_rwlock_wrlock(lock);
}
int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    count(CKind::lock);
    return library().condWait(cond, mutex);
}
int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* until) {
    count(CKind::lock);
    return library().condTimedWait(cond, mutex, until);
}
int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock, const timespec* until) {
    count(CKind::lock);
    return library().condClockWait(cond, mutex, clock, until);
}
// The spin lock's hook of contended waits (Platform/CSpinLock.h): the plug-in's locks report here.
void tal_spin_lock_waited() noexcept {
    // Counted on every thread, even outside a section, so spinWaitsSeen shows whether any lock
    // reported at all. The release store pairs with the acquire load in spinWaitsSeen.
    gSpinWaitsSeen.fetch_add(1, std::memory_order_release);
    count(CKind::spin);
}
int sched_yield() noexcept {
    count(CKind::yield);
    return __sched_yield();
}
int nanosleep(const timespec* length, timespec* left) {
    count(CKind::yield);
    return __nanosleep(length, left);
}
int clock_nanosleep(clockid_t clock, int flags, const timespec* length, timespec* left) {
    count(CKind::yield);
    return library().clockNanosleep(clock, flags, length, left);
}
int usleep(useconds_t micros) {
    count(CKind::yield);
    // Splits microseconds into seconds and nanoseconds; for example, 1500000 becomes 1 s and
    // 500000000 ns.
    const timespec length{time_t(micros / 1000000u), long(micros % 1000000u) * 1000};
    return __nanosleep(&length, nullptr);
}
}

// operator new and delete are counted themselves (and go to the system heap without a second count).
namespace {
void* countedNew(std::size_t n) {
    count(CKind::heap);
    // The count is taken first; then the hook flag is held across the allocation so nothing it
    // reaches is counted twice, and the earlier value is restored rather than cleared.
    const bool was = tInHook;
    tInHook = true;
    // A request of zero bytes still allocates one byte, so a distinct non-null pointer comes back.
    void* p = __libc_malloc(n == 0 ? 1 : n);
    tInHook = was;
    // Throws only after the hook flag has been restored.
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void countedDelete(void* p) noexcept {
    if (p == nullptr)
        return;
    count(CKind::heap);
    __libc_free(p);
}
} // namespace
void* operator new(std::size_t n) { return countedNew(n); }
void* operator new[](std::size_t n) { return countedNew(n); }
void operator delete(void* p) noexcept { countedDelete(p); }
void operator delete[](void* p) noexcept { countedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { countedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { countedDelete(p); }

namespace delmaro_test {

CProbeCounts& CProbeCounts::operator+=(const CProbeCounts& other) noexcept {
    heapCalls += other.heapCalls;
    lockCalls += other.lockCalls;
    yieldCalls += other.yieldCalls;
    spinWaits += other.spinWaits;
    pageFaults += other.pageFaults;
    cpuNanos += other.cpuNanos;
    return *this;
}

void probeBegin() noexcept {
    // Clears the stacks kept by the previous section too. Counting starts last, after the
    // baselines are read.
    tCounts = CProbeCounts{};
    gKept = 0;
    tStartCpu = threadCpuNanos();
    tStartFaults = threadFaults();
    tCounting = true;
}

CProbeCounts probeEnd() noexcept {
    // Counting stops first, so the fault and time readings below are not part of the section.
    tCounting = false;
    tCounts.pageFaults = threadFaults() - tStartFaults;
    tCounts.cpuNanos = threadCpuNanos() - tStartCpu;
    return tCounts;
}

void printProbeStacks() {
    if (gPrintBudget <= 0)
        return;
    // Each call uses up one section of the budget, even when no stack was kept.
    --gPrintBudget;
    for (int i = 0; i < gKept; ++i) {
        static const char* const kLines[] = {"--- heap call on the processing thread:\n",
                                             "--- lock or wait on the processing thread:\n",
                                             "--- yield or sleep on the processing thread:\n",
                                             "--- spin-lock wait on the processing thread:\n"};
        // The table's order follows CKind: heap, lock, yield, spin.
        const char* line = kLines[int(gStackKinds[i])];
        std::size_t length = 0;
        while (line[length] != '\0')
            ++length;
        writeText(line, length);
        // Writes the symbolised frames directly to the descriptor, so printing the stacks makes no
        // heap call.
        backtrace_symbols_fd(gStacks[i], gStackDepths[i], 2);
    }
}

void resetProbeStackBudget(int sections) noexcept { gPrintBudget = sections; }

long spinWaitsSeen() noexcept { return gSpinWaitsSeen.load(std::memory_order_acquire); }

void loadUnwinder() {
    void* probe[4];
    // The first backtrace call may allocate; making it here, outside counting, keeps that
    // allocation out of later sections.
    backtrace(probe, 4);
}

// noinline keeps the alloca inside a frame of its own, below the caller's frame.
__attribute__((noinline)) void prefaultStack(std::uint32_t bytes) {
    volatile unsigned char* stack = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    // Writes one byte every 4096 bytes, one per page; the default of 512 KiB makes 128 writes. The
    // volatile pointer keeps the stores from being removed.
    for (std::uint32_t i = 0; i < bytes; i += 4096)
        stack[i] = 0;
}

} // namespace delmaro_test
