#pragma once
#include <cstdint>

namespace tal {

// Blocks for spectrum frames of every analysis size (64 to 65536 points: 33 to 32769 bins), each
// holding a whole frame, the frame object and then its values, so that the audio thread emits
// frames without touching the allocator: a size class whose free blocks other threads hold would
// reach the system heap there, and long spectra always would.
// An analyser reserves blocks for its size when it is (re)configured, takes one per emitted frame
// (CAudioVizDataSpectrum::newReserved), and whoever deletes the frame (the editor's reply, a
// dropped queue) gives the block back.
//
// One free list per analysis order (6 to 16), each under its own short spin lock, which a real-time
// thread (CPoolRealtimeScope) only tries: when another thread holds it, take finds no block (the
// frame waits for a later block), and a block given back or a change of the target waits beside the
// list until the lock's next holder takes it in. An analyser changes its share when it changes
// its size or goes away, never per frame; on a real-time thread (CPoolRealtimeScope) that only
// moves the targets, and a thread that is not real-time allocates and frees the blocks (settle; in
// the product the analysis preparer's thread). Every block is written in full when it is made, so
// that the audio thread never meets an unmapped page of it.
class CSpectrumValueReserve {
public:
    static constexpr std::int32_t kMinOrder = 6;
    static constexpr std::int32_t kMaxOrder = 16;
    // The bytes at the start of every block for the frame object; the values follow.
    static constexpr std::uint64_t kFrameBytes = 256;

    // The order whose spectrum has `bins` values (2^(order-1) + 1), or -1 for a bin count that no
    // analysis produces.
    static std::int32_t orderOfBins(std::int32_t bins) noexcept;

    // --- (re)configuration ---
    // Adds count blocks to the order's target and, off the real-time threads, allocates blocks
    // until that many exist.
    static void reserve(std::int32_t order, std::int32_t count);
    // Takes count blocks off the order's target and, off the real-time threads, frees free blocks
    // above it; blocks still out in frames are trimmed when they are back and the reserve is
    // settled again.
    static void unreserve(std::int32_t order, std::int32_t count) noexcept;
    // Adds count blocks to the order's target without making them: the next settle does.
    static void raiseTarget(std::int32_t order, std::int32_t count) noexcept;
    // Not on a real-time thread: allocates or frees blocks until every order holds what its target
    // asks for (blocks out in frames are freed once they are back).
    static void settle();
    // Whether settle has nothing to do now (any thread).
    static bool isSettled() noexcept;

    // --- any thread, the audio thread included ---
    // A free block of the order (kFrameBytes and the order's bin count of values), or null when
    // every block is out (or, on a real-time thread, while another thread holds the order's lock).
    static void* take(std::int32_t order) noexcept;
    // Returns a block that take gave out.
    static void give(std::int32_t order, void* block) noexcept;

    // --- statistics (tests and diagnostics) ---
    // Blocks of the order that exist (free or out in frames), and how many of them are free.
    static std::int32_t existingCount(std::int32_t order) noexcept;
    static std::int32_t freeCount(std::int32_t order) noexcept;
    // Blocks allocated for the order since the process started.
    static std::int64_t allocatedTotal(std::int32_t order) noexcept;
};

} // namespace tal
