#pragma once
// What a section of code on one thread did that a real-time thread must not do: calls to the
// system heap, calls that wait for another thread (mutex and read-write lock acquisitions,
// condition waits, sleeps, yields of the time slice) and page faults, with the thread's processor
// time. The test program that links RealtimeProbe.cpp replaces malloc and its relatives, operator
// new and delete, and the waiting calls with counting versions, and defines the spin lock's hook of
// contended waits (tal_spin_lock_waited); the plug-in, loaded into the process, resolves them there
// too. Try-locks are not counted: a try that fails does not wait.
// Built without sanitizers, which bring allocators and interceptors of their own.
#include <cstdint>

namespace delmaro_test {

struct CProbeCounts {
    long heapCalls = 0;
    long lockCalls = 0;    // mutex, read-write lock and condition-variable waits
    long yieldCalls = 0;   // sched_yield and sleeps
    long spinWaits = 0;    // spin-lock acquisitions that found the lock held
    long pageFaults = 0;   // minor and major, of the thread
    std::uint64_t cpuNanos = 0;

    long waits() const noexcept { return lockCalls + yieldCalls + spinWaits; }
    CProbeCounts& operator+=(const CProbeCounts& other) noexcept;
};

// Starts counting on the calling thread (a section does not nest).
void probeBegin() noexcept;
// Stops counting and returns what the section did.
CProbeCounts probeEnd() noexcept;

// The call stacks of the first counted calls of the last section, written to standard error with
// what each call was (allocates nothing); at most as many sections as the budget allows (the
// stacks of a fault repeated in every block are told once).
void printProbeStacks();
void resetProbeStackBudget(int sections) noexcept;

// The contended spin-lock waits reported so far on every thread, counted or not (any thread).
long spinWaitsSeen() noexcept;

// Loads the unwinder that the stack recording uses, outside counting (its first call allocates).
void loadUnwinder();

// Touches `bytes` of the calling thread's stack below the current frame, as a real-time host
// prefaults (or locks) its audio thread's stack: later calls that reach deeper make no fault.
void prefaultStack(std::uint32_t bytes = 512 * 1024);

} // namespace delmaro_test
