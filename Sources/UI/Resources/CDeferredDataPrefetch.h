#pragma once

#include "Core/CWorkerThreadPool.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace tal {

class CDeferredDataSet;
class CObject;

// Decodes the editors' image sets and fonts on pool workers ahead of the views that will ask for
// them, several sets at once, so that the views an editor builds on the host's main thread find
// them decoded, or wait for the decode under way, rather than decode them on that thread. Started
// when the host asks for an editor, before the editor builds its views. From start to finish it
// holds the decoded items as a view does (CDeferredDataSet::addViewUser), so that an editor the host
// asks for and never opens leaves nothing decoded once it goes.
// Owned by the editor. start and finish run on the thread that owns it (the host's main thread);
// its jobs run on pool workers. The objects start finds must outlive finish (the shared description
// outlives every editor).
class CDeferredDataPrefetch {
public:
    CDeferredDataPrefetch() = default;
    CDeferredDataPrefetch(const CDeferredDataPrefetch&) = delete;
    CDeferredDataPrefetch& operator=(const CDeferredDataPrefetch&) = delete;
    ~CDeferredDataPrefetch();   // finish()

    // --- the owning thread ---
    // Holds the items and starts decoding, on up to kMaxJobs workers, the sets of the image-set
    // objects and font families in the tree under `root`, in tree order: those a view of this
    // process has asked for before (CDeferredDataSet::wasAsked), which the next editor's first frame
    // asks for again, or every named set while no view has asked for any. Sets already held are
    // passed over. Without a worker (none could start) the views decode what they ask for
    // themselves. Nothing when running already.
    void start(const CObject& root);
    // Lets no further set start, waits for the decodes under way and stops holding the items: unless
    // a view holds them they are let go, and freed on the release thread. Nothing when not running.
    void finish();

    // --- queries ---
    bool isRunning() const noexcept { return mRunning; }
    // The sets start chose to decode.
    int chosenCount() const noexcept { return int(mEntries.size()); }

    static constexpr int kMaxJobs = 4;

private:
    class CJob;
    struct CEntry {
        const CDeferredDataSet* set;   // not owned; valid until finish (see the class comment)
        const CObject* owner;          // its resource object, named in errors
    };

    // Appends the sets of `object` and of its subtree to mEntries; `askedOnly` passes over the sets
    // no view asked for.
    void collect(const CObject& object, bool askedOnly);
    // Whether any set in the tree under `object` was asked for by a view.
    static bool anyAsked(const CObject& object);
    // Decodes the next set of the list; false when none is left or finish has begun (any worker).
    bool decodeNext();

    CWorkerThreadPool mPool;
    std::vector<CEntry> mEntries;          // filled before the jobs wake, cleared after they ended
    std::atomic<std::size_t> mNext{0};     // the next entry a job takes
    std::atomic<bool> mStop{false};        // finish has begun
    bool mRunning = false;
};

} // namespace tal
