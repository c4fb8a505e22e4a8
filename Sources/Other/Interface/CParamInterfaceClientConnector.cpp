/*
 * Implements the editor's end of the protocol: a transport pushes replies into a spin-locked
 * pending list, and each push fires the connector's own "process-base-data-proxy" event, which
 * init routes to onProcessBaseData. That handler takes the whole list and runs the replies on the
 * client object, under the connector mutex and then the client's object mutex. Whatever the time
 * budget did not cover goes back to the front of the list for the next pass.
 */
#include "Other/Interface/CParamInterfaceClientConnector.h"

#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/Log.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Platform/CMainLoopTimers.h"

namespace tal {

namespace {

// Adapts the member handler to the plain event-handler signature that initScheme registers.
CError* processBaseDataThunk(CObject* object) {
    return traceError(static_cast<CParamInterfaceClientConnector*>(object)->onProcessBaseData());
}

} // namespace

void CParamInterfaceClientConnector::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    scheme->addEventHandler(CString("process-base-data")).plain = &processBaseDataThunk;
}

CParamInterfaceClientConnector::~CParamInterfaceClientConnector() = default;

CError* CParamInterfaceClientConnector::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    // Routes the connector's own proxy event to its "process-base-data" handler.
    listenObject(getFullName(), CString("process-base-data-proxy"), CString("process-base-data"));
    return nullptr;
}

// Fetches nothing here; a transport overrides it.
CError* CParamInterfaceClientConnector::pollBaseData() { return nullptr; }

CError* CParamInterfaceClientConnector::onProcessBaseData() {
    CParamInterfaceMessageQueue::Node* chain = nullptr;
    {
        CSpinLockGuard guard(mPendingLock);
        // Takes the whole list at once, so replies pushed during processing wait in the fresh
        // list.
        chain = mPending.takeAll();
    }
    if (chain == nullptr)
        return nullptr;
    CError* result = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mConnectorMutex);
        // Without a client, the taken replies are freed below, so they are lost.
        if (mClient == nullptr) {
            result = newError(
                "@talstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.",
                getFullName());
        } else {
            // One failing reply does not cost the ones after it: it is logged, and the rest run.
            std::lock_guard<std::recursive_mutex> clientGuard(mClient->objectMutex());
            const std::uint64_t start = CMainLoopTimers::clockNanos();
            // A do-while loop always runs at least one reply, even with a zero budget. With the
            // default 4 ms and replies of 1.5 ms each, three run: the elapsed time is 1.5, then
            // 3.0, then 4.5, which stops the loop.
            do {
                CParamInterfaceMessageQueue::Node* node = chain;
                chain = node->next;
                // The node is cut from the chain so that freeChain frees only this one.
                node->next = nullptr;
                CError* error = mClient->runMessage(*mClient, node->message.data(), node->message.size());
                CParamInterfaceMessageQueue::freeChain(node);
                if (error != nullptr) {
                    error = traceError(error, getFullName());
                    reportError(&error);
                }
            } while (chain != nullptr && CMainLoopTimers::clockNanos() - start < mReplyBudgetNanos);
            if (chain != nullptr) {
                // The budget is spent: the rest run on the next pass, before anything pushed since.
                CSpinLockGuard pendingGuard(mPendingLock);
                // Leftovers go to the front, ahead of any replies pushed while this pass ran.
                mPending.pushFrontChain(chain);
                chain = nullptr;
            }
        }
    }
    CParamInterfaceMessageQueue::freeChain(chain);
    return result;
}

bool CParamInterfaceClientConnector::hasPendingReplies() {
    CSpinLockGuard guard(mPendingLock);
    return !mPending.isEmpty();
}

bool CParamInterfaceClientConnector::processPendingReplies() {
    if (!hasPendingReplies())
        return false;
    // Fires the same event a push fires, so the pass runs through the handler under its locks.
    CError* error = fireEvent(CString("process-base-data-proxy"), false);
    if (error != nullptr)
        reportError(&error);
    return hasPendingReplies();
}

std::int32_t CParamInterfaceClientConnector::setClient(CParamInterfaceClient* client) {
    std::lock_guard<std::recursive_mutex> guard(mConnectorMutex);
    mClient = client;
    // The id comes from mClientId, which a subclass sets.
    return mClientId;
}

void CParamInterfaceClientConnector::clearClient() {
    std::lock_guard<std::recursive_mutex> guard(mConnectorMutex);
    mClient = nullptr;
}

void CParamInterfaceClientConnector::pushBaseData(CByteBuffer& message) {
    pushBaseData(CParamInterfaceMessageQueue::newNode(message));
}

void CParamInterfaceClientConnector::pushBaseData(CParamInterfaceMessageQueue::Node* chain) {
    if (chain == nullptr)
        return;
    {
        CSpinLockGuard guard(mPendingLock);
        mPending.pushChain(chain);
    }
    CError* error = fireEvent(CString("process-base-data-proxy"), false);
    if (error != nullptr)
        reportError(&error);
}

void CParamInterfaceClientConnector::setReplyBudgetInTree(CObject& object, std::uint64_t nanos) {
    // Recursive walk: it covers the whole subtree, including the children of connectors.
    for (std::int32_t i = 0; i < object.childCount(); ++i) {
        CObject* child = object.child(i);
        if (auto* connector = dynamic_cast<CParamInterfaceClientConnector*>(child))
            connector->setReplyBudgetNanos(nanos);
        setReplyBudgetInTree(*child, nanos);
    }
}

} // namespace tal
