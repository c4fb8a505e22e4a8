/*
 * Keeps protocol messages in a singly linked first-in first-out chain of heap nodes, with head,
 * tail and a count that every queue operation keeps in step. Nodes are made and freed only by the
 * static helpers; the queue operations just relink pointers, so a chain taken out with takeAll can
 * go back with pushFrontChain ahead of newer nodes, in its old order.
 */
#include "Other/Interface/CParamInterfaceMessageQueue.h"

#include <utility>

namespace tal {

CParamInterfaceMessageQueue::Node* CParamInterfaceMessageQueue::newNode(CByteBuffer& message) {
    Node* node = new Node;
    node->message = std::move(message);
    return node;
}

void CParamInterfaceMessageQueue::freeChain(Node* node) noexcept {
    while (node != nullptr) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

void CParamInterfaceMessageQueue::push(Node* node) noexcept {
    // Cleared so that a node still linked into another chain does not drag its old successors into
    // this queue.
    node->next = nullptr;
    if (mTail == nullptr)
        mHead = node;
    else
        mTail->next = node;
    mTail = node;
    ++mCount;
}

void CParamInterfaceMessageQueue::pushChain(Node* first) noexcept {
    while (first != nullptr) {
        Node* next = first->next;
        push(first);
        first = next;
    }
}

void CParamInterfaceMessageQueue::pushFrontChain(Node* first) noexcept {
    if (first == nullptr)
        return;
    Node* last = first;
    ++mCount;
    while (last->next != nullptr) {
        last = last->next;
        ++mCount;
    }
    last->next = mHead;
    // Only an empty queue takes its tail from the chain; otherwise the old tail stays last.
    if (mTail == nullptr)
        mTail = last;
    mHead = first;
}

CParamInterfaceMessageQueue::Node* CParamInterfaceMessageQueue::pop() noexcept {
    Node* node = mHead;
    if (node == nullptr)
        return nullptr;
    mHead = node->next;
    if (mHead == nullptr)
        mTail = nullptr;
    node->next = nullptr;
    --mCount;
    return node;
}

CParamInterfaceMessageQueue::Node* CParamInterfaceMessageQueue::takeAll() noexcept {
    Node* chain = mHead;
    mHead = mTail = nullptr;
    mCount = 0;
    return chain;
}

} // namespace tal
