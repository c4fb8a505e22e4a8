/*
 * Implements the in-process base connector: each registered client owns a slot with a bounded
 * reply queue and a count of dropped replies, all guarded by one spin lock. sendToClient queues a
 * reply for one client or gives every registered client its own node. registerClient and
 * unregisterClient change the client set and bump a generation counter, which a broadcast checks
 * before it queues anything. takeBaseData and takeAllBaseData take messages out on the editor's
 * thread and log the drops there, and nodes are made and freed outside the lock.
 */
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"

#include "Core/CObjectScheme.h"
#include "Core/Log.h"

#include <string>
#include <utility>

namespace tal {

using QueueNode = CParamInterfaceMessageQueue::Node;

CObject* CParamInterfaceBaseConnectorUni::create() { return new CParamInterfaceBaseConnectorUni(); }

void CParamInterfaceBaseConnectorUni::initScheme(CObjectScheme* scheme) { CObject::initScheme(scheme); }

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni() = default;

// The new node is always kept: with kMaxQueuedReplies at 16384, the 16385th push makes the count
// 16385, so the front (oldest) node is popped and returned for the caller to free.
CParamInterfaceMessageQueue::Node* CParamInterfaceBaseConnectorUni::pushBounded(CClientSlot& slot, QueueNode* node) noexcept {
    slot.queue.push(node);
    if (slot.queue.count() <= kMaxQueuedReplies)
        return nullptr;
    ++slot.dropped;
    return slot.queue.pop();
}

// Called after the lock is released; zero means nothing was dropped since the last log line, so no
// line is written.
void CParamInterfaceBaseConnectorUni::logDropped(std::int32_t clientId, std::int32_t dropped) {
    if (dropped <= 0)
        return;
    const std::string line = std::to_string(dropped) + " replies to client " + std::to_string(clientId) +
                             " were dropped: its queue was full (" + std::to_string(kMaxQueuedReplies) +
                             " messages).";
    writeLog(line.c_str(), true);
}

void CParamInterfaceBaseConnectorUni::sendToClient(std::int32_t clientId, CByteBuffer& message) {
    // An empty message is left untouched with the caller and nothing is queued.
    if (message.isEmpty())
        return;
    if (clientId != -1) {
        // The node is built before the lock, so the spin lock covers only the push.
        QueueNode* node = CParamInterfaceMessageQueue::newNode(message);
        bool queued = false;
        QueueNode* dropped = nullptr;
        {
            CSpinLockGuard guard(mQueueLock);
            if (auto* slot = mClients.find(clientId)) {
                dropped = pushBounded(slot->value, node);
                queued = true;
            }
        }
        // The oldest node pushed out of a full queue is freed here, outside the spin lock.
        CParamInterfaceMessageQueue::freeChain(dropped);
        // For an unknown client, the bytes go back into the caller's message and only the empty
        // node is deleted.
        if (!queued) {
            message = std::move(node->message);
            delete node;
        }
        return;
    }
    // A broadcast: count the clients, make one node per client outside the lock, then queue them all
    // at once, unless the client set changed in between (then start over).
    for (;;) {
        // The count and generation are a snapshot; the nodes are built from them without the lock
        // held.
        std::int32_t clients = 0;
        std::uint32_t generation = 0;
        {
            CSpinLockGuard guard(mQueueLock);
            clients = mClients.count();
            generation = mGeneration;
        }
        // With no clients, the message stays with the caller.
        if (clients == 0)
            return;
        QueueNode* chain = nullptr;
        // Makes clients - 1 copies, and the original bytes go to the last client: with 3 clients,
        // 2 copies plus the original.
        for (std::int32_t i = 1; i < clients; ++i) {
            CByteBuffer copy(message.data(), message.size());
            QueueNode* node = CParamInterfaceMessageQueue::newNode(copy);
            node->next = chain;
            chain = node;
        }
        QueueNode* last = CParamInterfaceMessageQueue::newNode(message);
        bool queued = false;
        QueueNode* dropped = nullptr;  // the oldest messages of full queues, freed after the lock
        {
            CSpinLockGuard guard(mQueueLock);
            // A changed generation means a client registered or left in between, so the node count
            // may not match the client set and nothing is queued.
            if (generation == mGeneration) {
                for (auto* slot = mClients.first(); slot != nullptr; slot = mClients.next(slot)) {
                    // Copies go to the clients in ascending id order. When the count matches, the
                    // chain runs out exactly at the last slot, which gets the original.
                    QueueNode* node = chain != nullptr ? chain : last;
                    if (chain != nullptr)
                        chain = chain->next;
                    // Each client's dropped oldest node is linked into one chain so all of them
                    // are freed after the lock.
                    if (QueueNode* old = pushBounded(slot->value, node)) {
                        old->next = dropped;
                        dropped = old;
                    }
                }
                queued = true;
            }
        }
        CParamInterfaceMessageQueue::freeChain(dropped);
        if (queued)
            return;
        // On a retry, the original bytes return to message and the copies are freed, so the next
        // round copies from the full message again.
        message = std::move(last->message);
        delete last;
        CParamInterfaceMessageQueue::freeChain(chain);
    }
}

std::int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* client) {
    CSpinLockGuard guard(mQueueLock);
    // The counter starts at -1, so ids are 0, 1, 2 and so on, and an id is never given out twice.
    const std::int32_t id = ++mClientCounter;
    mClients.findOrAdd(id)->value.client = client;
    // The bump makes any broadcast that counted clients before this registration start over.
    ++mGeneration;
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(std::int32_t clientId) {
    QueueNode* dropped = nullptr;
    std::int32_t droppedCount = 0;
    {
        CSpinLockGuard guard(mQueueLock);
        if (auto* slot = mClients.find(clientId)) {
            // The queue is detached under the lock and freed afterwards; the unlogged drop count
            // is logged now because the slot is gone.
            dropped = slot->value.queue.takeAll();
            droppedCount = slot->value.dropped;
            mClients.removeNode(slot);
            ++mGeneration;
        }
    }
    CParamInterfaceMessageQueue::freeChain(dropped);
    logDropped(clientId, droppedCount);
    // The base object is told only after the lock is released.
    notifyClientGone(clientId);
}

CParamInterfaceMessageQueue::Node* CParamInterfaceBaseConnectorUni::takeQueued(std::int32_t clientId, bool every) {
    QueueNode* taken = nullptr;
    std::int32_t dropped = 0;
    {
        CSpinLockGuard guard(mQueueLock);
        if (auto* slot = mClients.find(clientId)) {
            taken = every ? slot->value.queue.takeAll() : slot->value.queue.pop();
            dropped = slot->value.dropped;
            // The count is reset under the lock, so each dropped reply is logged exactly once.
            slot->value.dropped = 0;
        }
    }
    logDropped(clientId, dropped);
    return taken;
}

bool CParamInterfaceBaseConnectorUni::takeBaseData(std::int32_t clientId, CByteBuffer& out) {
    // Frees what out held first, so a false result leaves out empty.
    out.alloc(0);
    QueueNode* node = takeQueued(clientId, false);
    if (node == nullptr)
        return false;
    out = std::move(node->message);
    delete node;
    return true;
}

CParamInterfaceMessageQueue::Node* CParamInterfaceBaseConnectorUni::takeAllBaseData(std::int32_t clientId) {
    return takeQueued(clientId, true);
}

std::int32_t CParamInterfaceBaseConnectorUni::getBaseDataSize(std::int32_t clientId) {
    CSpinLockGuard guard(mQueueLock);
    auto* slot = mClients.find(clientId);
    return slot != nullptr && slot->value.queue.front() != nullptr ? slot->value.queue.front()->message.size() : 0;
}

std::int32_t CParamInterfaceBaseConnectorUni::queuedCount(std::int32_t clientId) {
    CSpinLockGuard guard(mQueueLock);
    auto* slot = mClients.find(clientId);
    return slot != nullptr ? slot->value.queue.count() : 0;
}

std::int32_t CParamInterfaceBaseConnectorUni::droppedCount(std::int32_t clientId) {
    CSpinLockGuard guard(mQueueLock);
    auto* slot = mClients.find(clientId);
    return slot != nullptr ? slot->value.dropped : 0;
}

std::int32_t CParamInterfaceBaseConnectorUni::clientCount() {
    CSpinLockGuard guard(mQueueLock);
    return mClients.count();
}

} // namespace tal
