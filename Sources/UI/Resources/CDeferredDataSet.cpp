#include "UI/Resources/CDeferredDataSet.h"

#include "Core/CDataSet.h"
#include "Core/CDeferredRelease.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/Log.h"

#include <mutex>
#include <vector>

namespace tal {

namespace {

// Guards every set's item, failure and listing, the list of decoded sets and the holder count. A
// decode runs outside it, under its set's own lock.
constinit std::mutex gLock;
// The sets that decoded their name (holding the item, or a failure) since the last holder went,
// linked through the sets; under gLock.
constinit const CDeferredDataSet* gDecoded = nullptr;
constinit int gViewUsers = 0;   // under gLock

} // namespace

CDeferredDataSet::~CDeferredDataSet() {
    std::lock_guard<std::mutex> decoding(mDecodeLock);
    std::lock_guard<std::mutex> guard(gLock);
    dropLocked();
}

void CDeferredDataSet::dropLocked() const { delete takeLocked(); }

CDataSet* CDeferredDataSet::takeLocked() const {
    if (mListed) {
        (mPrev != nullptr ? mPrev->mNext : gDecoded) = mNext;
        if (mNext != nullptr)
            mNext->mPrev = mPrev;
        mPrev = mNext = nullptr;
        mListed = false;
    }
    mFailed = false;
    return mItem.exchange(nullptr, std::memory_order_acq_rel);
}

void CDeferredDataSet::setName(const CString& name) {
    std::lock_guard<std::mutex> decoding(mDecodeLock);
    std::lock_guard<std::mutex> guard(gLock);
    dropLocked();
    mName = name;
}

void CDeferredDataSet::setEmpty() {
    CDataSet* empty = mMake();
    std::lock_guard<std::mutex> decoding(mDecodeLock);
    std::lock_guard<std::mutex> guard(gLock);
    dropLocked();
    mName = CString();
    mItem.store(empty, std::memory_order_release);
}

CDataSet* CDeferredDataSet::get(const CObject& owner) const {
    if (!mAsked.load(std::memory_order_relaxed))
        mAsked.store(true, std::memory_order_relaxed);
    return decode(owner);
}

CDataSet* CDeferredDataSet::decode(const CObject& owner) const {
    if (CDataSet* item = mItem.load(std::memory_order_acquire))
        return item;
    // A thread that finds another decoding this set waits here and takes its item below.
    std::lock_guard<std::mutex> decoding(mDecodeLock);
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (CDataSet* item = mItem.load(std::memory_order_relaxed))
            return item;
        if (mName.isEmpty() || mFailed)
            return nullptr;
    }
    // The name cannot change while the decode lock is held; other sets decode meanwhile.
    CDataSet* item = mMake();
    CError* err = item->load(mName);
    const bool failed = err != nullptr;
    if (failed) {
        reportError(traceError(err, owner.getFullName()));
        if (mOnFailure == OnFailure::kDiscard) {
            delete item;
            item = nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(gLock);
    mFailed = failed;
    mNext = gDecoded;
    if (gDecoded != nullptr)
        gDecoded->mPrev = this;
    gDecoded = this;
    mListed = true;
    mItem.store(item, std::memory_order_release);
    return item;
}

// --- the views' hold ---

void CDeferredDataSet::addViewUser() {
    std::lock_guard<std::mutex> guard(gLock);
    ++gViewUsers;
}

void CDeferredDataSet::removeViewUser() {
    std::vector<CDataSet*> items;
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (gViewUsers == 0 || --gViewUsers > 0 || gDecoded == nullptr)
            return;
        while (gDecoded != nullptr)
            if (CDataSet* item = gDecoded->takeLocked())
                items.push_back(item);
    }
    // The sets hold nothing now: a view made from here on decodes anew. Freeing the items, their
    // scaled copies and the heap pages behind them (the unpacked bodies came from the system heap,
    // which keeps freed memory otherwise) takes the last closing editor's thread tens of
    // milliseconds: it is done on the release thread.
    CDeferredRelease::post([items = std::move(items)] {
        for (CDataSet* item : items)
            delete item;
    });
}

int CDeferredDataSet::viewUsers() {
    std::lock_guard<std::mutex> guard(gLock);
    return gViewUsers;
}

} // namespace tal
