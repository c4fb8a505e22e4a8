/*
 * Carries out the editor's plug-in-wide commands against one interface client. init binds the
 * client, loads the default preset stored in the local application data and, with a non-empty
 * "param-registry", starts listening to the registry. The registry handle that listening yields
 * gates A/B, copy, reset and the sending of the default preset, while undo and redo need only the
 * client. initChilds hooks the listener to the stored item, and a write of that item comes back as
 * "default-preset-update", which reloads and resends the preset. releaseLinks undoes both links.
 */
#include "UI/CPluginControl.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/RecordTags.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/SchemeThunks.h"

namespace tal {

CObject* CPluginControl::create() { return new CPluginControl(); }

void CPluginControl::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addPlainEventOf<CPluginControl, &CPluginControl::onAB>(scheme, "on-ab");
    addPlainEventOf<CPluginControl, &CPluginControl::onCopy>(scheme, "on-copy");
    addPlainEventOf<CPluginControl, &CPluginControl::onUndo>(scheme, "on-undo");
    addPlainEventOf<CPluginControl, &CPluginControl::onRedo>(scheme, "on-redo");
    addPlainEventOf<CPluginControl, &CPluginControl::onReset>(scheme, "on-reset");
    addPlainEventOf<CPluginControl, &CPluginControl::onDefaultPresetUpdate>(scheme, "default-preset-update");
}

// Starts with an empty preset so that mDefaultPreset is never null, even before init.
CPluginControl::CPluginControl() : mDefaultPreset(std::make_unique<CAudioPreset>()) {}

// Detaches first so that no notification reaches the listener while the control is being
// destroyed.
CPluginControl::~CPluginControl() {
    mListener.detach();
    mInterfaceClient.reset();
}

// A function-local static, so its address stays the same for the whole run; initChilds passes that
// address to the listener as its key.
const CString& CPluginControl::defaultPresetName() {
    static const CString name("default-preset");
    return name;
}

// --- life cycle ---

CError* CPluginControl::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    // Each init starts from an empty preset with the flag cleared; only a stored preset that loads
    // whole replaces it.
    mDefaultPreset = std::make_unique<CAudioPreset>();
    mHasDefaultPreset = false;
    loadDefaultPreset();
    const CString& registry = getTextAttr("param-registry");
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
            client->listenRegistry(registry, this, mRegistryHandle);
    return nullptr;
}

CError* CPluginControl::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    // The owner is set before the listener starts hearing writes, so an early update finds it.
    mListener.owner = this;
    mListener.setNotifier(&CAppData::localScope(), reinterpret_cast<std::intptr_t>(&defaultPresetName()));
    return nullptr;
}

void CPluginControl::releaseLinks() {
    mListener.detach();
    if (CAudioInterfaceClient* client = listeningClient())
        client->unlistenRegistry(mRegistryHandle);
    CObject::releaseLinks();
}

void CPluginControl::loadDefaultPreset() {
    // An absent or empty item leaves the current preset and flag as they are, and so does a preset
    // that fails to load, whose error is dropped.
    CByteBuffer data;
    CAppData::localScope().read(defaultPresetName(), data, kTagPreset, false);
    if (data.size() == 0)
        return;
    auto preset = std::make_unique<CAudioPreset>();
    CMemoryReader in(data.data(), std::int32_t(data.size()));
    if (CError* error = preset->load(in)) {
        delete error;
        return;
    }
    mDefaultPreset = std::move(preset);
    mHasDefaultPreset = true;
}

// --- commands ---

CAudioInterfaceClient* CPluginControl::listeningClient() {
    // A handle of -1 means the registry is not being listened to, so every registry command does
    // nothing.
    return mRegistryHandle != -1 ? mInterfaceClient.resolve() : nullptr;
}

void CPluginControl::sendDefaultPreset() {
    if (!mHasDefaultPreset)
        return;
    if (CAudioInterfaceClient* client = listeningClient())
        client->setDefaultPreset(mRegistryHandle, *mDefaultPreset);
}

void CPluginControl::onRegistryListen() { sendDefaultPreset(); }

CError* CPluginControl::onAB() {
    if (CAudioInterfaceClient* client = listeningClient())
        client->exchangeShadowPreset(mRegistryHandle);
    return nullptr;
}

CError* CPluginControl::onCopy() {
    if (CAudioInterfaceClient* client = listeningClient())
        client->updateShadowPreset(mRegistryHandle);
    return nullptr;
}

CError* CPluginControl::onReset() {
    if (CAudioInterfaceClient* client = listeningClient())
        client->activateDefaultPreset(mRegistryHandle);
    return nullptr;
}

// The history's names start with its start entry: position p (0 = nothing applied) can go back
// while p > 0 and forward while a step follows it.
CError* CPluginControl::onUndo() {
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    if (client != nullptr && client->undoHistoryPosition() > 0)
        client->setUndoHistoryPos(client->undoHistoryPosition() - 1);
    return nullptr;
}

CError* CPluginControl::onRedo() {
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    // Example: with three names (the start entry and two steps), redo at position 1 moves to 2,
    // while at position 2 the check 3 < 3 fails and nothing happens.
    if (client != nullptr && client->undoHistoryPosition() + 1 < client->undoHistoryNames().count())
        client->setUndoHistoryPos(client->undoHistoryPosition() + 1);
    return nullptr;
}

CError* CPluginControl::onDefaultPresetUpdate() {
    loadDefaultPreset();
    sendDefaultPreset();
    return nullptr;
}

// --- the stored default preset's listener ---

CPluginControl::CDefPresetListener::~CDefPresetListener() { detach(); }

// Runs on the writing thread, so it only posts the event to the owner; until initChilds sets the
// owner it does nothing.
void CPluginControl::CDefPresetListener::update(const CUpdateRecord*) {
    if (owner == nullptr)
        return;
    CAttrMap args;
    owner->postBridgedEvent(CString(), CString("default-preset-update"), args);
}

} // namespace tal
