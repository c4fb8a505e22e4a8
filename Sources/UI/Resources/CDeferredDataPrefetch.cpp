/*
 * Decodes deferred image sets and font styles ahead of the views on pool worker jobs. start
 * collects the sets of an object tree into mEntries, then wakes up to kMaxJobs jobs. Each job
 * claims entries through the shared atomic counter until the list runs out or the stop flag is
 * set. finish sets that flag, releases the pool threads, then clears the list and resets the
 * counter and flag so that a later start begins afresh. start and finish bracket one view-user
 * hold on CDeferredDataSet.
 */
#include "UI/Resources/CDeferredDataPrefetch.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CWorkerThread.h"
#include "Core/Log.h"
#include "Platform/CProcessorCount.h"
#include "UI/Resources/CDeferredDataSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <algorithm>

namespace tal {

// One worker's share: decodes sets of the list until none is left.
class CDeferredDataPrefetch::CJob final : public CWorkerThread {
public:
    explicit CJob(CDeferredDataPrefetch& prefetch) : mPrefetch(prefetch) {}
    CError* run() override {
        // Each call decodes one claimed entry; the loop ends when nothing is left or finish has
        // begun.
        while (mPrefetch.decodeNext()) {
        }
        return nullptr;
    }

private:
    CDeferredDataPrefetch& mPrefetch;
};

CDeferredDataPrefetch::~CDeferredDataPrefetch() { finish(); }

namespace {

// Calls visit(set) for each deferred set of a resource object; nothing for other objects.
template <class Visit>
void visitSets(const CObject& object, Visit&& visit) {
    if (const auto* images = dynamic_cast<const CImageSetObject*>(&object)) {
        visit(images->deferredSet());
    } else if (const auto* font = dynamic_cast<const CFontObject*>(&object)) {
        for (int style = 0; style < CFontObject::kStyleCount; ++style)
            visit(font->deferredFont(style));
    }
}

} // namespace

bool CDeferredDataPrefetch::anyAsked(const CObject& object) {
    bool asked = false;
    // For a font, any of its five styles counts; the children are searched only until one asked
    // set is found.
    visitSets(object, [&](const CDeferredDataSet& set) { asked = asked || set.wasAsked(); });
    for (int i = 0; i < object.childCount() && !asked; ++i)
        asked = anyAsked(*object.child(i));
    return asked;
}

void CDeferredDataPrefetch::collect(const CObject& object, bool askedOnly) {
    visitSets(object, [&](const CDeferredDataSet& set) {
        if (set.isNamed() && !set.isHeld() && (!askedOnly || set.wasAsked()))
            mEntries.push_back(CEntry{&set, &object});
    });
    for (int i = 0; i < object.childCount(); ++i)
        collect(*object.child(i), askedOnly);
}

void CDeferredDataPrefetch::start(const CObject& root) {
    if (mRunning)
        return;
    mRunning = true;
    CDeferredDataSet::addViewUser();
    // Example: if any set in the tree was asked for, only asked sets are collected; in a process
    // where none was, every named set not yet held is.
    collect(root, anyAsked(root));
    const int cores = std::max(2, processorCount());
    // Example: 8 cores and 10 entries give min(4, 10, 7) = 4 jobs, and a single core counts as 2
    // and gives one job. With no entries, no job starts.
    const int jobs = std::min({kMaxJobs, int(mEntries.size()), cores - 1});
    for (int i = 0; i < jobs; ++i) {
        auto* job = new CJob(*this);
        // The first thread the pool refuses ends the adding; jobs already added still run.
        if (CError* err = mPool.addThread(job)) {
            delete job;
            reportError(err);
            break;
        }
    }
    mPool.wakeAll();
}

bool CDeferredDataPrefetch::decodeNext() {
    if (mStop.load(std::memory_order_acquire))
        return false;
    // fetch_add hands each index to one job only; an index past the end just means the work is
    // done.
    const std::size_t next = mNext.fetch_add(1, std::memory_order_relaxed);
    if (next >= mEntries.size())
        return false;
    mEntries[next].set->decodeAhead(*mEntries[next].owner);
    return true;
}

void CDeferredDataPrefetch::finish() {
    if (!mRunning)
        return;
    mStop.store(true, std::memory_order_release);
    // The list is cleared only after the threads are released, because jobs read entries until
    // they end.
    mPool.releaseThreads();
    mEntries.clear();
    mNext.store(0, std::memory_order_relaxed);
    // Resetting the counter and the flag lets the next start run a fresh list.
    mStop.store(false, std::memory_order_relaxed);
    mRunning = false;
    CDeferredDataSet::removeViewUser();
}

} // namespace tal
