#pragma once
#include <cstdint>

namespace tal {

// Makes what the spectrum analysers ask for off the real-time threads, on a thread of its own: the
// analysis plans and window tables that analysers on the audio thread stand in line for, the plans
// stocked for analysers about to start, and the frame blocks of the spectrum value reserve. Neither
// the audio thread nor the editor's thread spends that time: a plan of 65536 points takes tens of
// milliseconds, most of them in first touching its memory, which the preparer does so that the
// audio thread finds it mapped. What it makes is published lock-free (the plan cache's free lists,
// the window tables' slots, the reserve's free lists) and taken by the analysers at a later block.
//
// Process-wide and static: one thread, started by the first wake that has work for it, stopped by
// stop (module exit, the plan cache's release); a wake after a stop starts it again.
// Threads: wake, stop and prepareNow on any thread that is not real-time; never on the audio thread.
class CAnalysisPreparer {
public:
    CAnalysisPreparer() = delete;

    // Lets the thread make what is asked for now, when anything is; returns at once. Where the
    // thread cannot start, the work is done on the calling thread.
    static void wake();
    // Stops and joins the thread when it runs; what it made stays. Not on the preparer's thread.
    static void stop();
    // Makes what is asked for now, on the calling thread: the preparer's round.
    static void prepareNow();
    // Whether anything is asked for that a round would make (any thread).
    static bool hasWork() noexcept;
    // Rounds the thread has finished since the process started (tests and diagnostics).
    static std::int64_t finishedRounds() noexcept;
};

} // namespace tal
