#pragma once

#include "Core/CString.h"

#include <atomic>
#include <mutex>

namespace tal {

class CDataSet;
class CObject;

// A data set named by an embedded resource or a file that is decoded only while the editors need
// it: the first request decodes it, and it is let go when the last view of the process goes (and
// freed on the release thread right after).
// The editors' image sets and fonts are held this way, so that a process that loads the plug-in and
// never opens an editor does not hold their unpacked pixels, and one whose editors all closed gives
// them back. The name is kept: the next request after a free decodes it again.
// Owned by its resource object, whose thread names it. Any thread may ask for the item (views on
// the main thread, paint jobs and the editor's decoding ahead on pool workers). Each set is decoded
// once, under a lock of its own, so that different sets decode at the same time on different
// threads and a thread asking for a set that another thread is decoding waits for that decode; a
// pointer to the item stays valid while any view or other holder exists (or, without one, until
// the name changes or the owner goes). The audio thread never asks.
class CDeferredDataSet {
public:
    // Makes an empty item of the set's type; ownership passes to the caller.
    using Maker = CDataSet* (*)();
    // What a failed decode leaves: no item (image sets), or the item as far as it was read (fonts).
    enum class OnFailure { kDiscard, kKeepPartial };

    CDeferredDataSet(Maker make, OnFailure onFailure) noexcept : mMake(make), mOnFailure(onFailure) {}
    CDeferredDataSet(const CDeferredDataSet&) = delete;
    CDeferredDataSet& operator=(const CDeferredDataSet&) = delete;
    ~CDeferredDataSet();

    // --- naming: the owner's thread ---
    // Names the resource or file that the next request decodes, freeing what was decoded before.
    void setName(const CString& name);
    // Holds an empty item and no name (what a name that could not be opened leaves of a font): the
    // item stays until the set is named again or goes.
    void setEmpty();
    // Whether a name is set, which the next request would decode.
    bool isNamed() const noexcept { return !mName.isEmpty(); }

    // --- requests: any thread but the audio thread ---
    // The item, decoded on the first request after naming or after a free. A failed decode is
    // logged once, traced to `owner` (the resource object that holds the set), and not tried again
    // until the set is named again or the last view goes; it leaves null (kDiscard) or the item as
    // far as it was read (kKeepPartial). Null while the set has no name and no item. Not owned.
    // Marks the set as asked for by a view (wasAsked).
    CDataSet* get(const CObject& owner) const;
    // Decodes the item as get does, without marking the set as asked for: the editor's decoding
    // ahead of its views, on a worker thread. The caller holds a view user while it runs.
    void decodeAhead(const CObject& owner) const { (void)decode(owner); }
    // Whether an item is held now, without decoding.
    bool isHeld() const noexcept { return mItem.load(std::memory_order_acquire) != nullptr; }
    // Whether get has been called since the set was made: a view of an editor of this process
    // used it, so the next editor will too. Names and frees do not clear it.
    bool wasAsked() const noexcept { return mAsked.load(std::memory_order_relaxed); }

    // --- the views' hold: any thread ---
    // A view was made, or something that will make views or decode for them (an editor about to
    // open) holds the items: decoded items stay while any holder exists.
    static void addViewUser();
    // A holder went; when it was the last, every item decoded from a name is let go and every failed
    // decode forgotten (names are kept): the sets hold nothing on return, while the items are freed
    // and the memory given back to the system on the release thread (CDeferredRelease), so that a
    // view made meanwhile decodes items of its own.
    static void removeViewUser();
    // The holders that exist now.
    static int viewUsers();

private:
    // The item, decoded when none is held (get without the mark).
    CDataSet* decode(const CObject& owner) const;
    // Frees the item and forgets a failed decode; the caller holds the shared lock.
    void dropLocked() const;
    // Forgets the item and a failed decode and hands the item (null when none) to the caller, who
    // frees it; the caller holds the shared lock.
    CDataSet* takeLocked() const;

    const Maker mMake;
    const OnFailure mOnFailure;
    // Held while the set is decoded, named or destroyed: one decode of a set at a time, and none
    // while the name changes. Taken before the shared lock, never after it.
    mutable std::mutex mDecodeLock;
    CString mName;                                      // written under both locks, read under either;
                                                        // empty: nothing to decode
    mutable std::atomic<CDataSet*> mItem{nullptr};      // owned; written under the shared lock
    mutable std::atomic<bool> mAsked{false};            // a view asked for the item (see wasAsked)
    mutable bool mFailed = false;                       // under the shared lock: the last decode failed
    mutable bool mListed = false;                       // under the shared lock: in the list of sets decoded
    mutable const CDeferredDataSet* mPrev = nullptr;    // under the shared lock: neighbours in that list
    mutable const CDeferredDataSet* mNext = nullptr;
};

} // namespace tal
