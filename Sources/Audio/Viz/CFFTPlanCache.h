#pragma once
#include "Core/CPoolAllocated.h"
#include "fft/RealFFTPlanHeader.h"

#include <cstdint>

namespace tal {

// One forward real-FFT plan of one order: the initialised plan header and its work buffer; a plan
// made for an analyser also holds the analyser's working arrays, and from kFFTSplitFromOrder on
// what the analyser needs to take the transform in parts (CFFTSplitTransform): a plan of
// kFFTSplitPartOrder for the parts, the twiddle factors e^(-2 pi i k / N) for k = 0 .. N/4 as
// (re, im) pairs, and a working array of N doubles.
// A plan serves one holder at a time, between acquiring and releaseFFTPlan.
struct CFFTPlan : CPoolAllocated {
    CFFTPlan* next = nullptr;       // link in the cache's free list of its order (the list's link word)
    std::int32_t order = 0;
    std::int32_t size = 0;          // N = 2^order
    double inverseSize = 0.0;       // 1 / N
    RealFFTSpec* spec = nullptr;    // inside specMemory; null when initialisation failed
    std::uint8_t* specMemory = nullptr;
    std::uint8_t* workMemory = nullptr;
    double* analysisMemory = nullptr;   // an analyser's plan only: kFFTAnalysisArrays arrays
    CFFTPlan* partPlan = nullptr;       // owned; an analyser's plan of kFFTSplitFromOrder or more
    double* twiddles = nullptr;         // the same plans: N/4 + 1 complex factors
    double* splitMemory = nullptr;      // the same plans: N doubles
};
constexpr std::int32_t kFFTSplitFromOrder = 13;
constexpr std::int32_t kFFTSplitPartOrder = 12;

// The process-wide plan cache, shared by every instance's spectrum analyser and the editor's
// spectrum display: per order (0 to 30) one free list of display plans and one of analysis plans.
// Plans are made once per order and holder count and reused for the life of the process.
//
// Threads: any thread. The free lists are lock-free stacks: taking or returning a plan is one
// atomic swap, so the audio thread never waits for another thread. Making a plan (allocations and
// twiddle tables: unbounded time) never happens on a real-time thread (CPoolRealtimeScope): there
// an analyser that finds no plan of its order asks for one (requestFFTAnalysisPlan) and a thread
// that is not real-time makes it (prepareFFTAnalysisPlans; in the product the analysis preparer's
// thread, CAnalysisPreparer), which the analyser takes at a later block. Every byte of a plan is
// written where it is made, so that its first use on the audio thread finds its memory mapped.
// Plans go back to the free lists, never to the heap, while the process runs.
constexpr std::int32_t kFFTPlanMaxOrder = 30;

// The working arrays of an analysis plan, in order: FFT buffer and ring of N doubles, then primary
// accumulator and mean, secondary accumulator and mean, and magnitudes of N/2 + 1 doubles. Each
// array starts on a 64-byte boundary relative to the first. Their contents are whatever the plan's
// last holder left (zeros in a new plan).
constexpr int kFFTAnalysisArrays = 7;
// The array k of an analysis plan (0 to 6, as listed above).
double* fftAnalysisArray(const CFFTPlan* plan, int k) noexcept;

// A display plan of the order, from the free list or newly made. Null for an order outside 0 to 30.
CFFTPlan* acquireFFTPlan(std::int32_t order);
// An analysis plan of the order from the free list; off the real-time threads one is made when the
// list is empty, on them the result is then null. Null for an order outside 0 to 30.
CFFTPlan* acquireFFTAnalysisPlan(std::int32_t order);
// Real-time side: an analyser that found no plan of its order stands in line for one, and leaves
// the line once it has taken a plan or wants another order.
void requestFFTAnalysisPlan(std::int32_t order) noexcept;
void withdrawFFTAnalysisPlanRequest(std::int32_t order) noexcept;
// Not on a real-time thread: makes analysis plans until each order's free list holds as many as
// analysers stand in line for it, and as many as the last stock requests asked for. Returns how
// many it made.
int prepareFFTAnalysisPlans();
// Whether prepareFFTAnalysisPlans has plans to make (any thread).
bool isFFTAnalysisPlanWanted() noexcept;
// Any thread: asks the next prepareFFTAnalysisPlans to stock the order's free list with at least
// count plans (the larger of several requests before it runs). Order outside 0 to 30: ignored.
void requestFFTAnalysisPlanStock(std::int32_t order, int count) noexcept;
// Puts a plan back on the free list of its order and kind. Null is ignored. Any thread.
void releaseFFTPlan(CFFTPlan* plan) noexcept;
// Fills a fresh plan record: sizes, plan header (no scaling) and work buffer.
void initFFTPlan(CFFTPlan* plan, std::int32_t order);
// Adds to an initialised plan what a transform in parts needs (its part plan, twiddles and
// working array); analysis plans of kFFTSplitFromOrder and more get them when they are made.
void addFFTSplitParts(CFFTPlan* plan);
// Frees a plan record made with new and initFFTPlan, and whatever was added to it (never a plan
// that is in the cache or held by another).
void destroyFFTPlan(CFFTPlan* plan) noexcept;
// Stops the analysis preparer's thread, then frees every plan waiting on the free lists and drops
// open requests (module unload, tests: no other thread uses the cache then). Plans that are held
// stay valid and may still be released afterwards.
void releaseFFTPlanCache() noexcept;
// Plans of both kinds waiting on the free lists of an order, and analysers standing in line for an
// analysis plan of it (tests and diagnostics).
int cachedFFTPlanCount(std::int32_t order) noexcept;
int requestedFFTAnalysisPlanCount(std::int32_t order) noexcept;

} // namespace tal
