// The event operations of CObject: running handlers by name, firing, listening and posting through
// the event bridge, and the event system's hooks into the object life cycle.
#include "Core/CObject.h"

#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CObjectEventHooks.h"
#include "Core/Log.h"

#include <cstdio>

namespace tal {

namespace {

// Each hook below is a free function collected in kEventHooks; once installEventHooks has run,
// CObject calls them at its life-cycle steps (see CObjectEventHooks).
int takeObjectIdHook(CEventRegistry& registry) { return registry.takeObjectId(); }

void destroyRegistryHook(CEventRegistry* registry) { delete registry; }

void unlistenAllHook(CObject& object) {
    object.unlistenAll();
    // The object's own registrations are dropped first, through unlistenAll; only then is the
    // registry asked to forget the object itself.
    if (CEventRegistry* registry = object.eventRegistry()) registry->forgetObject(&object);
}

void releaseBridgedHook(CObject& object) {
    // The id goes with the name: by delivery time another object may bear the name, and the first
    // unnamed child's full name ("p.") designates its parent.
    CAttrMap args;
    args.findOrAdd("sender-id")->value.setInt(object.objectId());
    // This relies on the object having a parent. The parent posts, so the handler runs on the
    // bridge thread at or above the parent, with this object's full name as "sender".
    object.parent()->postBridgedEvent(object.getFullName(), CString("release-child-bridged"), args);
}

// The hooks are aggregate-initialised by position, so their order must follow the field order of
// CObjectEventHooks.
const CObjectEventHooks kEventHooks{&takeObjectIdHook, &destroyRegistryHook, &unlistenAllHook, &releaseBridgedHook};

} // namespace

// setEventBridge calls this each time, so every tree that carries a bridge gets these hooks.
void installEventHooks() {
    // Written only when it differs, so that trees made on several threads only read it.
    if (CObject::eventHooks() != &kEventHooks) CObject::setEventHooks(&kEventHooks);
}

// --- running ---

CError* CObject::runEvent(const CString& name, CAttrMap* args) {
    // A missing handler map (an object without a scheme) and an unknown name both give the
    // "Unknown event" error.
    const auto* node = mSchemeEventHandlers != nullptr ? mSchemeEventHandlers->find(name) : nullptr;
    if (node == nullptr) return newError("@talstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", getFullName(), name);
    const CEventHandler& h = node->value;
    CError* err = nullptr;
    // hasArgs chooses which of the two function pointers is used. A handler with arguments never
    // sees null, because it gets the caller's map or a local empty one. A null pointer of the
    // chosen kind counts as success with nothing run.
    if (h.hasArgs) {
        CAttrMap empty;
        if (h.withArgs != nullptr) err = h.withArgs(this, args != nullptr ? args : &empty);
    } else if (h.plain != nullptr) {
        err = h.plain(this);
    }
    // Handler errors are returned through traceError with this object's full name.
    if (err != nullptr) return traceError(err, getFullName());
    return nullptr;
}

CError* CObject::runEvent(const CString& name) {
    CAttrMap args;
    return runEvent(name, &args);
}

CError* CObject::fireEvent(const CString& name, CAttrMap* args, bool bridged) {
    // In a tree without a registry, firing does nothing and succeeds.
    if (mEventRegistry == nullptr) return nullptr;
    // The registry writes the sender and the event's name into the arguments: an event fired
    // without any gets a map of its own.
    if (args == nullptr) return fireEvent(name, bridged);
    if (CError* err = mEventRegistry->dispatchEvent(getFullName(), name, args, bridged))
        return traceError(err, getFullName());
    return nullptr;
}

CError* CObject::fireEvent(const CString& name, bool bridged) {
    if (mEventRegistry == nullptr) return nullptr;
    CAttrMap args;
    return fireEvent(name, &args, bridged);
}

// --- listening ---

void CObject::listenObject(const CString& sender, const CString& event, const CString& handler) {
    // The handler is looked up in this object's own scheme (the listener's), not in the sender's.
    const auto* found = mSchemeEventHandlers != nullptr ? mSchemeEventHandlers->find(handler) : nullptr;
    if (found == nullptr) {
        char line[1024];
        // snprintf cuts the message to 1023 bytes; the text is narrowed so that chars8 gives bytes
        // for %s.
        std::snprintf(line, sizeof line, "Event handler '%s' not found in listenObject().", handler.narrowed().chars8());
        const CString fullName = getFullName().narrowed();
        if (fullName.isEmpty()) {
            writeLog(line, true);
        } else {
            char withName[1280];
            std::snprintf(withName, sizeof withName, "%s // %s", line, fullName.chars8());
            writeLog(withName, true);
        }
        return;
    }
    bool added = false;
    // findOrAdd creates the sender's inner map if needed, and added tells whether the event is
    // new. A second registration of the same sender and event, even with another handler, returns
    // here and changes neither the map nor the registry.
    auto* eventNode = mListens.findOrAdd(sender)->value.findOrAdd(event, &added);
    if (!added) return;
    eventNode->value = found->value;
    if (mEventRegistry != nullptr) mEventRegistry->addListener(this, handler, sender, event, found->value);
}

void CObject::unlistenObject(const CString& sender, const CString& event) {
    auto* senderNode = mListens.find(sender);
    if (senderNode == nullptr || !senderNode->value.remove(event)) return;
    // A sender node left without events is removed, so mListens holds only senders that have at
    // least one event.
    if (senderNode->value.isEmpty()) mListens.removeNode(senderNode);
    if (mEventRegistry != nullptr) mEventRegistry->removeListener(this, sender, event);
}

void CObject::unlistenAll() {
    // The registry is told about each sender and event pair before that sender's inner map is
    // cleared; the outer clear then drops every sender node.
    for (auto* s = mListens.first(); s != nullptr; s = mListens.next(s)) {
        if (mEventRegistry != nullptr)
            for (auto* e = s->value.first(); e != nullptr; e = s->value.next(e))
                mEventRegistry->removeListener(this, s->key, e->key);
        s->value.clear();
    }
    mListens.clear();
}

// --- bridges ---

void CObject::postBridgedEvent(const CString& sender, const CString& handler, CAttrMap& args) {
    // Without a bridge at or above this object, args stays untouched and nothing is posted.
    std::thread::id thread;
    CObjectEventBridge* bridge = nullptr;
    if (findEventBridge(thread, bridge) == nullptr) return;
    args.findOrAdd("sender")->value.setText(sender);
    args.findOrAdd("listener")->value.setText(getFullName());
    args.findOrAdd("listener-id")->value.setInt(mObjectId);
    args.findOrAdd("listener-proc")->value.setText(handler);
    if (mEventRegistry != nullptr) mEventRegistry->noteObject(this);
    // A failed post goes to reportError and is not returned, since the method returns nothing.
    reportError(bridge->postEvent(args));
}

CObject* CObject::findEventBridge(std::thread::id& thread, CObjectEventBridge*& bridge) const {
    // The walk goes from this object up through its parents. The first object with a bridge wins,
    // so a nearer bridge hides any further up.
    for (const CObject* o = this; o != nullptr; o = o->mParent)
        if (!o->mNoBridge) {
            thread = o->mBridgeThread;
            bridge = o->mEventBridge;
            return const_cast<CObject*>(o);
        }
    return nullptr;
}

// Without a registry the result is 0.
std::int32_t CObject::getEventRegistryId() const { return mEventRegistry != nullptr ? mEventRegistry->id() : 0; }

void CObject::setEventBridge(CObjectEventBridge* bridge, std::thread::id thread) noexcept {
    // installEventHooks writes the global only when it differs, so calling it on every bridge
    // change costs only a read.
    installEventHooks();
    mEventBridge = bridge;
    mBridgeThread = thread;
    // mNoBridge is the flag findEventBridge tests; passing a null bridge makes this object stop
    // carrying one.
    mNoBridge = bridge == nullptr;
}

} // namespace tal
