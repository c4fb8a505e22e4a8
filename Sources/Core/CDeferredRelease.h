#pragma once

#include <cstdint>
#include <functional>

namespace tal {

// Frees memory off the thread that lets it go: a job handed over (deleting what the caller has
// already taken out of every shared structure) runs on a thread of its own, and after the jobs of a
// round the system heap gives its free pages back (malloc_trim), a walk over every arena of the
// process whose cost grows with the memory freed before it. The host's main thread hands such work
// over when the last editor closes, so that the close costs it only the hand-over.
// Process-wide and static. The thread starts with the first hand-over that finds none at work, runs
// the jobs in the order they were handed over, and ends as soon as nothing is left, so that no thread
// stays while there is nothing to free; finish() waits for it (module exit, library unload, tests),
// and the end of the process or the library's unload joins it in any case.
// Threads: post on any thread but the audio thread (a job may post too), finish on any but the
// audio thread and the release thread itself; the jobs run on the release thread, or on the posting
// thread when no thread can start.
class CDeferredRelease {
public:
    CDeferredRelease() = delete;

    // Hands `job` over and returns at once; it runs after every job handed over before it, and the
    // heap is trimmed after it. The job must only touch what nothing else uses any more; work it
    // hands over itself runs in a later round. When the thread cannot start, the job and the trim
    // run on the calling thread before this returns.
    static void post(std::function<void()> job);
    // Waits until every job handed over so far has run and the heap has been trimmed, and joins the
    // thread; nothing when none runs. A later post starts a new thread.
    static void finish();

    // --- queries (any thread) ---
    // Whether a job or a trim is waiting or running.
    static bool isBusy();
    // The rounds finished since the process started, each after its jobs and trim (tests).
    static std::int64_t finishedRounds() noexcept;
};

} // namespace tal
