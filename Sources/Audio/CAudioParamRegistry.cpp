/*
 * Maps the parameters whose full names start with this registry's hierarchy prefix to short names,
 * saves their states into presets and writes presets back into them. A master registry also keeps
 * a factory bank and a session bank of programs, the current program, one undo history per program
 * and a shadow preset to swap with. An enumerated registry keeps a list of presets and applies one
 * when a selector changes. Claims first go to a pending list under mPendingLock, and
 * absorbPendingParams moves them into mParams under mMapLock. Bank state is guarded by
 * mPresetLock, which is taken before the map lock and before any parameter lock. Each value is
 * written under that parameter's own CAudioParamLock.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistryListener.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoHistory.h"
#include "Audio/CAudioParamUndoRecord.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/CAppData.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/RecordTags.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CStringList.h"
#include "Core/Log.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace tal {

namespace {

// The visible part of a preset name: after its first ":" (all of it without one).
CString visibleName(const CString& name) {
    // findChar gives a negative index when there is no colon, so the whole name is returned. For
    // example "fx:Hall" gives "Hall", and "Hall" gives "Hall".
    const int colon = name.findChar(':');
    return colon < 0 ? name : CString(name, colon + 1, -1);
}

// Brackets a preset application: an edit of the collector (the values the audio thread set before
// it are applied first, and the changes of every thread wait until the edit's end, so that the
// audio thread takes the preset in one piece and in the order its changes were made) and the
// parameter-map lock. Every exit unlocks and ends the edit.
class CApplyScope {
public:
    // The edit begins before the map lock is taken. The destructor releases them in reverse order,
    // so the edit ends only after the map lock is free.
    CApplyScope(CAudioParamCollector& collector, CRecursiveMutex& mapLock)
        : mCollector(collector), mMapLock(mapLock), mHeld(collector.beginEdit()) {
        mMapLock.lock();
    }
    ~CApplyScope() {
        mMapLock.unlock();
        mCollector.endEdit(mHeld);
    }
    CApplyScope(const CApplyScope&) = delete;
    CApplyScope& operator=(const CApplyScope&) = delete;

private:
    CAudioParamCollector& mCollector;
    CRecursiveMutex& mMapLock;
    // Whatever beginEdit returned, handed back unchanged to endEdit.
    const bool mHeld;
};

} // namespace

// Hears changes of the preset-name parameter and hands them to the registry after the change's
// update has ended (no parameter lock held), so that the registry may take its preset lock.
class CAudioParamRegistry::CAudioParamRegistryNameListener : public CAudioParamListener, public CAudioParamDeferred {
public:
    explicit CAudioParamRegistryNameListener(CAudioParamRegistry& registry) : mRegistry(registry) {}
    // Changes sent by the registry itself are dropped, because setProgramName passes the registry
    // as sender. Changes outside group 0 are dropped too. Deferring the work keeps the preset lock
    // from being taken while the change's parameter lock is held.
    void onParamChange(const CAudioParamUpdateInfo& info) override {
        if (info.sender == &mRegistry || info.change->group != 0) return;
        mRegistry.mCollector->deferNotify(this, 0, 0.0);
    }
    // Runs after the update has ended. It takes the preset lock before copying the name into the
    // current program.
    void onDeferred(int, double) override {
        std::lock_guard<CRecursiveMutex> presetLock(mRegistry.mPresetLock);
        mRegistry.onPresetNameChanged();
    }

private:
    CAudioParamRegistry& mRegistry;
};

CAudioParamRegistry::CAudioParamRegistry() = default;

CAudioParamRegistry::~CAudioParamRegistry() {
    delete mNameListener;   // leaves the preset-name parameter when that one is still alive
    // Entries may be null, because activateBank clears them, and deleting null does nothing.
    for (CAudioParamUndoHistory* h : mProgramHistories) delete h;
    delete mShadowHistory;
    delete mShadowPreset;
    delete mProgramBank;
    delete mFactoryBank;
    delete mEnumBank;
}

// --- life cycle ---

CError* CAudioParamRegistry::init() {
    // The base object is set up first, and its error stops the rest of init.
    if (CError* err = CObject::init()) return traceError(err, getFullName());
    // The dot is part of the prefix. With hierarchy "synth", "synth.cutoff" is claimed under the
    // short name "cutoff".
    mHierarchy = getTextAttr("hierarchy") + CString(".");
    const CString remap = getTextAttr("def-name-remap");
    if (!remap.isEmpty()) {
        CStringList pieces;
        // The attribute is a space-separated list of pairs such as "a=b c=d", which gives two
        // remap pairs. Any piece that does not split into exactly two parts fails the whole init.
        remap.split(pieces, ' ', true, true);
        for (int i = 0; i < pieces.count(); ++i) {
            CStringList parts;
            pieces[i].split(parts, '=', true, true);
            if (parts.count() != 2)
                return newError("@talstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.",
                                getFullName(), remap);
            mRemaps.push_back(CAudioParamRemapPair{parts[0], parts[1]});
        }
    }
    mIsMaster = getBoolAttr("is-master");
    mIsEnumerated = getBoolAttr("is-enumerated");
    mIsElementEnum = getBoolAttr("is-element-enum");
    mId = getTextAttr("id");
    mIsGlobalParamStorable = getBoolAttr("is-global-param-storable");
    mDefaultPresetLoaded = false;
    // Without a collector, init stops here with an error. initChilds checks mCollector for null
    // for this reason.
    if (CError* err = findObjectByAttr(mCollector, CString("param-collector"), true))
        return traceError(err, getFullName());
    mPresetNaming = getTextAttr("preset-naming");

    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    mCurrentProgram = 0;
    const CString undoPath = getTextAttr("param-undo");
    // mUndo stays null when the attribute is empty or names something that is not an undo manager.
    // newUndoStep then returns null, and no undo steps are recorded.
    mUndo = undoPath.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObject(undoPath));
    const CString presetName = getTextAttr("preset-name-param");
    if (!presetName.isEmpty()) mPresetNameParam = mCollector->acquireParam(presetName);
    const CString groupNames = getTextAttr("group-names-param");
    if (!groupNames.isEmpty()) mGroupNamesParam = mCollector->acquireParam(groupNames);
    // A master registry gets both banks. An enumerated one gets only the list. A registry that is
    // neither keeps no bank.
    if (mIsMaster) {
        loadFactoryBank();
    } else if (mIsEnumerated) {
        // The list is a user file: a damaged one is logged and the registry works without it.
        reportError(loadEnumeratedBank());
    }
    return nullptr;
}

CError* CAudioParamRegistry::loadEnumeratedBank() {
    const CString storeName = getTextAttr("store-name");
    if (storeName.isEmpty()) return nullptr;
    // A leading '/' selects the global scope and is removed from the key, so "/lists" reads
    // "lists" from the global scope.
    const bool global = storeName.charAt(0) == '/';
    CAppData& scope = global ? CAppData::globalScope() : CAppData::localScope();
    CByteBuffer item;
    scope.read(global ? CString(storeName, 1, -1) : storeName, item, kTagAppList, false);
    // A missing item, or a count below one, leaves any previous list in place.
    if (item.isEmpty()) return nullptr;
    CMemoryReader in(item.data(), item.size());
    std::int32_t count = 0;
    if (CError* err = in.read32(count)) return traceError(err, getFullName());
    // The count is only checked. bank->load reads the bank from the position just after it.
    if (count < 1) return nullptr;
    auto* bank = new CAudioPresetBank();
    if (CError* err = bank->load(in)) {
        delete bank;
        return traceError(err, getFullName());
    }
    // The old list is replaced only after the new one loaded without error.
    delete mEnumBank;
    mEnumBank = bank;
    return nullptr;
}

int CAudioParamRegistry::getEnumeratedCount() const {
    return mEnumBank != nullptr ? mEnumBank->getCount() : 0;
}

void CAudioParamRegistry::loadFactoryBank() {
    // Both banks are made anew on each call. The program bank copies the factory presets only when
    // the factory file loads without error.
    delete mFactoryBank;
    delete mProgramBank;
    mFactoryBank = new CAudioPresetBank();
    mProgramBank = new CAudioPresetBank();
    const CString file = getTextAttr("file");
    if (!file.isEmpty()) {
        if (CError* err = mFactoryBank->loadResource(file)) {
            delete err;   // a missing or damaged factory bank leaves both banks empty
            mFactoryBank->resize(0);
        } else {
            mProgramBank->copyPresets(*mFactoryBank);
        }
    }
    mFactoryBank->setName("Factory ROM");
    mProgramBank->setName("Session Bank");
    // Program 0 exists after this call, even with no factory file. getPreset(0) in finishBinding
    // and mCurrentProgram 0 rely on this.
    if (mProgramBank->getCount() == 0) mProgramBank->addPreset()->setName(mId + CString(":Default"));
    // Histories of programs past the new count are deleted before the list shrinks to one slot per
    // program.
    for (int i = mProgramBank->getCount(); i < mProgramHistories.count(); ++i) delete mProgramHistories[i];
    mProgramHistories.setCount(mProgramBank->getCount());
    loadUserDefaultPreset();
}

void CAudioParamRegistry::loadUserDefaultPreset() {
    // The user's default preset (application data, written by the editor) replaces program 0; the
    // factory bank keeps its own first preset. An unreadable item is ignored.
    CByteBuffer item;
    CAppData::localScope().read(CString("default-preset"), item, kTagPreset, false);
    // A missing item leaves program 0 as the factory bank gave it.
    if (item.isEmpty()) return;
    CMemoryReader in(item.data(), item.size());
    CAudioPreset preset;
    if (CError* err = preset.load(in)) {
        delete err;
        return;
    }
    mProgramBank->getPreset(0)->copyFrom(preset);
    // finishBinding reads this flag and then skips resetting the instance name, so the user's
    // preset keeps the name it holds.
    mDefaultPresetLoaded = true;
}

CError* CAudioParamRegistry::initChilds() {
    if (CError* err = CObject::initChilds()) return traceError(err, getFullName());
    // Both steps are guarded, so a repeated initChilds adds no second listener and no second
    // registration.
    if (mPresetNameParam != nullptr && mNameListener == nullptr) {
        mNameListener = new CAudioParamRegistryNameListener(*this);
        mPresetNameParam->addListener(mNameListener);
    }
    // A registry whose init failed has no collector and takes no part.
    if (!mRegistered && mCollector != nullptr) {
        mCollector->addRegistry(this);
        mRegistered = true;
    }
    return nullptr;
}

void CAudioParamRegistry::releaseLinks() {
    if (mPresetNameParam != nullptr) {
        // Only this kind of registry became an owner in claimParam. Absorbing the pending claims
        // first means parameters claimed but not yet mapped also lose this owner.
        if (!mIsEnumerated && !mIsMaster) {
            std::lock_guard<CRecursiveMutex> mapLock(mMapLock);
            absorbPendingParams();
            for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n))
                if (n->value != mPresetNameParam) n->value->removeOwner(this);
        }
        if (mNameListener != nullptr) mPresetNameParam->removeListener(mNameListener);
    }
    if (mRegistered) {
        // removeRegistry is called only if addRegistry was, and mRegistered is cleared so it
        // happens once.
        mCollector->removeRegistry(this);
        mRegistered = false;
    }
    CObject::releaseLinks();
}

void CAudioParamRegistry::finishBinding() {
    // Only a master registry applies program 0 at this point.
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    const CAudioPreset& first = *mProgramBank->getPreset(0);
    // The first pass writes program 0 as values, persistent ones included. It also resets every
    // mapped parameter the preset does not name.
    applyPreset(first.getEntries(), false, true, CAudioParamContext{}, -1, -1, false);
    // The second pass loads the same entries in defaults mode without persistent values. It resets
    // nothing.
    applyPreset(first.getEntries(), true, false, CAudioParamContext{}, -1, -1, false);
    if (!mDefaultPresetLoaded)
        if (CAudioParam* name = mCollector->findParam("plugin.modMain.instance-name"))
            if (name->getInfo() != nullptr) name->resetValues(0, 0, nullptr, CAudioParamContext{}, false);
}

// --- parameters ---

bool CAudioParamRegistry::claimParam(const CString& fullName, CAudioParam* param) {
    const int n = mHierarchy.length();
    // The name must start with the prefix and be longer than it. With prefix "synth.", the name
    // "synth." is refused and "synth.a" is accepted.
    if (n >= fullName.length() || compareStrings(CString(fullName, 0, n), mHierarchy) != 0) return false;
    {
        // Claims take only the pending lock, so claiming never waits on the map lock.
        std::lock_guard<CRecursiveMutex> pending(mPendingLock);
        mPending.emplace_back(param, fullName);
    }
    // Owners are added under the same test that releaseLinks uses to remove them. The preset-name
    // parameter is left out.
    if (mPresetNameParam != nullptr && !mIsEnumerated && !mIsMaster && param != mPresetNameParam)
        param->addOwner(this);
    return true;
}

void CAudioParamRegistry::absorbPendingParams() {
    std::vector<std::pair<CAudioParam*, CString>> taken;
    {
        std::lock_guard<CRecursiveMutex> pending(mPendingLock);
        // The list is swapped out, so the pending lock is held only for the swap and not during
        // map insertion.
        taken.swap(mPending);
    }
    std::lock_guard<CRecursiveMutex> mapLock(mMapLock);
    // Entries are walked from last to first, so within one batch the earliest claim of a name is
    // written last and wins. For [(p1,"a"), (p2,"a")], "a" ends up mapped to p1. The key is the
    // full name without the prefix.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        mParams.findOrAdd(CString(it->second, mHierarchy.length(), -1))->value = it->first;
}

CAudioParam* CAudioParamRegistry::findParam(const CString& relativeName) {
    std::lock_guard<CRecursiveMutex> mapLock(mMapLock);
    // Pending claims are absorbed first, so a parameter claimed just before the lookup is found.
    absorbPendingParams();
    auto* node = mParams.find(relativeName);
    return node != nullptr ? node->value : nullptr;
}

bool CAudioParamRegistry::takesPart(const CAudioParam& param, Use use) const {
    const CAudioParamInfo* info = param.getInfo();
    // A parameter without a bound definition never takes part.
    if (info == nullptr) return false;
    // Global parameters count only when the registry was set up with is-global-param-storable.
    const bool global = mIsGlobalParamStorable && info->isGlobal();
    switch (use) {
        case Use::kCapture: return info->isStorable() || info->isPersistent() || global;
        case Use::kApply: return info->isStorable() || global;
        case Use::kApplyPersistent: return info->isStorable() || info->isPersistent() || global;
        case Use::kSelectorReset: return info->isStorable() || global;
        // A master reset is limited to storable parameters. Persistent and global ones keep their
        // values.
        case Use::kMasterReset: return info->isStorable();
    }
    return false;
}

bool CAudioParamRegistry::bindIfNeeded(CAudioParam& param, CAudioParamLock& lock) {
    // A parameter is bound on first use with the registry's remaps under the held lock. The result
    // is true if it was already bound or the binding succeeded.
    return param.getInfo() != nullptr || param.bindDefinition(mRemaps, &lock, CAudioParamContext{});
}

// --- presets ---

void CAudioParamRegistry::applyPreset(const CAudioPreset::CEntryMap& entries, bool defaultsMode, bool withPersistent,
                                      CAudioParamContext context, int group, int element, bool truncate) {
    const Use use = withPersistent ? Use::kApplyPersistent : Use::kApply;
    CApplyScope scope(*mCollector, mMapLock);
    absorbPendingParams();
    // In defaults mode unseen stays empty, and no parameter missing from the preset is reset.
    std::unordered_set<CAudioParam*> unseen;
    if (!defaultsMode)
        for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n)) unseen.insert(n->value);

    for (auto* e = entries.first(); e != nullptr; e = CAudioPreset::CEntryMap::next(e)) {
        auto* node = mParams.find(e->key);
        // An entry whose parameter is not mapped yet is acquired from the collector and claimed.
        // The claim cannot fail on the prefix, since the name is built with it. If the name is
        // still not mapped afterwards, the entry is skipped.
        if (node == nullptr) {
            const CString fullName = mHierarchy + e->key;
            claimParam(fullName, mCollector->acquireParam(fullName));
            absorbPendingParams();
            node = mParams.find(e->key);
            if (node == nullptr) continue;
        }
        CAudioParam* param = node->value;
        // Parameters claimed inside this loop were never put in unseen, so they are never reset
        // below.
        if (!defaultsMode) unseen.erase(param);
        // No outer lock is passed, so each parameter gets an outermost lock of its own for its
        // load.
        CAudioParamLock lock(param);
        // Entries whose parameter cannot be bound, or does not take part in this use, are skipped
        // without error.
        if (!bindIfNeeded(*param, lock) || !takesPart(*param, use)) continue;
        // A damaged entry is skipped: the rest of the preset still applies.
        if (CError* err = param->loadState(e->value.data(), e->value.size(), &lock, defaultsMode, context, group,
                                           element, truncate))
            reportError(traceError(err, getFullName() + CString(" ") + e->key));
    }
    // Every mapped parameter the preset left out is reset for the same group and element, so the
    // result does not depend on the previous state.
    if (!defaultsMode) {
        for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n)) {
            if (unseen.count(n->value) == 0) continue;
            CAudioParamLock lock(n->value);
            if (bindIfNeeded(*n->value, lock) && takesPart(*n->value, use))
                n->value->resetValues(group, element, &lock, context, false);
        }
        // Routing is refreshed after all values are written, with the same undo record and pending
        // set.
        if (mRoutingProvider != nullptr)
            mRoutingProvider->refreshRouting(context.undo, context.pending);
    }
    // Claims queued by other threads during the apply enter the map before the scope ends.
    absorbPendingParams();
}

void CAudioParamRegistry::storePreset(CAudioPreset& preset, int group) {
    // The values the audio thread set (host automation) are part of what is saved.
    mCollector->flushRealtimeChanges();
    preset.clearEntries();
    if (mIsMaster) {
        std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
        // A master preset carries the stored name of the current program. The preset lock is
        // recursive, so callers that already hold it do not block here.
        preset.setName(mProgramBank->getPreset(mCurrentProgram)->getName());
    } else if (mPresetNameParam != nullptr) {
        CAudioParamLock lock(mPresetNameParam);
        // With id "fx" and the name parameter holding "Hall" in the group, the name becomes
        // "fx:Hall". A negative group reads group 0.
        preset.setName(mId + CString(":") + mPresetNameParam->getString(group < 0 ? 0 : group, 0));
    } else {
        preset.setName(mId + CString(":"));
    }
    std::lock_guard<CRecursiveMutex> mapLock(mMapLock);
    absorbPendingParams();
    for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n)) {
        CAudioParam* param = n->value;
        CAudioParamLock lock(param);
        if (!takesPart(*param, Use::kCapture)) continue;
        // When a group is asked for, parameters that lack that group or have no element in it are
        // left out of the preset.
        if (group >= 0 && (group >= param->getCurrent().getGroupCount() || param->getCurrent().getElementCount(group) < 1))
            continue;
        CByteBuffer state;
        param->saveState(state, &lock, group);
        preset.setEntry(n->key, state);
    }
}

bool CAudioParamRegistry::isCompatibleName(const CString& presetName) const {
    const int colon = presetName.findChar(':');
    // The id is the text before the first colon. A name without a colon has an empty id, which
    // matches only a registry whose id is empty.
    const CString idPart = colon < 0 ? CString() : CString(presetName, 0, colon);
    return compareStrings(idPart, mId) == 0;
}

CAudioParamUndoRecord* CAudioParamRegistry::newUndoStep(const CString& name) {
    // This returns null without an undo manager. submitUndoStep ignores null, so callers can pair
    // the two calls in every case.
    return mUndo != nullptr ? new CAudioParamUndoRecord(name, false, -1) : nullptr;
}

void CAudioParamRegistry::submitUndoStep(CAudioParamUndoRecord* record) {
    if (record != nullptr) mUndo->addRecord(record);
}

CString CAudioParamRegistry::groupName(int group) {
    if (mGroupNamesParam != nullptr) return mGroupNamesParam->getString(0, group);
    // The fallback is one-based: group 0 is named "1".
    return CString(group + 1);
}

CError* CAudioParamRegistry::readCompatiblePreset(CInputStream& in, CAudioPreset& preset) {
    if (CError* err = preset.load(in)) return traceError(err, getFullName());
    if (!isCompatibleName(preset.getName()))
        return newError("@talstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.",
                        getFullName());
    return nullptr;
}

CError* CAudioParamRegistry::activatePreset(CInputStream& in, bool withPersistent, int group) {
    CAudioPreset preset;
    if (CError* err = readCompatiblePreset(in, preset)) return err;
    // With mPresetNaming "Preset", group 2 and no group-names parameter, the step is named "Preset
    // activate (3)".
    CAudioParamUndoRecord* step = newUndoStep(
        group < 0 ? mPresetNaming + CString(" activate")
                  : mPresetNaming + CString(" activate (") + groupName(group) + CString(")"));
    {
        std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
        activatePresetObject(preset, step, withPersistent, group);
    }
    // The step is submitted after the preset lock has been released.
    submitUndoStep(step);
    return nullptr;
}

CError* CAudioParamRegistry::restorePreset(CInputStream& in, bool withPersistent) {
    CAudioPreset preset;
    if (CError* err = readCompatiblePreset(in, preset)) return err;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // The steps were made on the state this one replaces: none of them applies to it any more.
    if (mUndo != nullptr) mUndo->clearHistory();
    activatePresetObject(preset, nullptr, withPersistent, -1);
    return nullptr;
}

CError* CAudioParamRegistry::acquirePreset(bool fromFactory, int index, int group, COutputStream& out) {
    // A non-master registry has no banks, so it always returns a capture of its live state.
    if (!mIsMaster) {
        CAudioPreset preset;
        std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
        storePreset(preset, group);
        if (CError* err = preset.save(out)) return traceError(err, getFullName());
        return nullptr;
    }
    if (fromFactory) {
        // Factory presets are saved as stored, without reading live values.
        const CAudioPreset* preset = mFactoryBank->getPreset(index);
        if (preset == nullptr)
            return newError("@talstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                            getFullName(), CString(index));
        if (CError* err = preset->save(out)) return traceError(err, getFullName());
        return nullptr;
    }
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // Index -1 means the current program.
    if (index == -1) index = mCurrentProgram;
    CAudioPreset* preset = mProgramBank->getPreset(index);
    if (preset == nullptr)
        return newError("@talstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                        getFullName(), CString(index));
    // Only the current program is refreshed from the live values before saving. Other programs are
    // saved as stored.
    if (index == mCurrentProgram) storePreset(*preset, -1);
    if (CError* err = preset->save(out)) return traceError(err, getFullName());
    return nullptr;
}

void CAudioParamRegistry::resetParamsToDefaults(CAudioParamContext context, int group, int element, bool truncate) {
    (void)truncate;
    // Parameters that take part in a selector reset are reset for the group and element inside one
    // edit.
    CApplyScope scope(*mCollector, mMapLock);
    absorbPendingParams();
    for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n)) {
        CAudioParamLock lock(n->value);
        if (bindIfNeeded(*n->value, lock) && takesPart(*n->value, Use::kSelectorReset))
            n->value->resetValues(group, element, &lock, context, false);
    }
}

void CAudioParamRegistry::onSelectorChange(const CAudioParamChange& change, const CAudioParamContext& context) {
    if (mEnumBank == nullptr) return;
    // A format change (binding the selector) also writes group 0: it selects for group 0, and
    // never turns a preset into the format and defaults of the registry's parameters.
    const int group = change.group == CAudioParamChange::kFormatGroup ? 0 : change.group;
    // A copy of the context without an undo record. Presets applied by a selector add no undo
    // steps.
    const CAudioParamContext noUndo{nullptr, context.pending, context.audioSide};
    const int size = mEnumBank->getCount();
    // A selector value picks a preset by its index, rounded half away from zero.
    auto pick = [](double v) {
        // Half away from zero: 2.5 gives 3, 1.49 gives 1, and -0.5 gives -1, which is refused.
        const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
        // Negative results and values at or above 2147483647 become -1, and the element or group
        // is then reset.
        return r >= 0.0 && r < 2147483647.0 ? int(r) : -1;
    };
    if (mIsElementEnum) {
        // A truncation to zero elements from element 0 empties the group, so the whole group is
        // reset.
        if (change.truncate && change.firstElement == 0 && change.count == 0) {
            resetParamsToDefaults(noUndo, group, -1, false);
            return;
        }
        // Each changed element picks its own preset. Only the last one carries the change's
        // truncation.
        for (int i = 0; i < change.count; ++i) {
            const int n = change.values != nullptr ? pick(change.values[i]) : -1;
            const bool truncate = i == change.count - 1 && change.truncate;
            const int element = change.firstElement + i;
            if (n >= 0 && n < size)
                applyPreset(mEnumBank->getPreset(n)->getEntries(), false, false, noUndo, group, element, truncate);
            else
                resetParamsToDefaults(noUndo, group, element, truncate);
        }
        return;
    }
    // Without per-element presets, only a change that starts at element 0 selects. A count of 0 or
    // missing values resets the group.
    if (change.firstElement != 0) return;
    const int n = change.count > 0 && change.values != nullptr ? pick(change.values[0]) : -1;
    if (n >= 0 && n < size)
        applyPreset(mEnumBank->getPreset(n)->getEntries(), false, false, noUndo, group, -1, false);
    else
        resetParamsToDefaults(noUndo, group, -1, false);
}

// --- programs and banks ---

int CAudioParamRegistry::getProgramCount() {
    // A non-master registry reports no programs.
    if (!mIsMaster) return 0;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    return mProgramBank->getCount();
}

int CAudioParamRegistry::getCurrentProgram() {
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    return mCurrentProgram;
}

CString CAudioParamRegistry::getProgramName(int index) {
    if (!mIsMaster) return CString();
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    const CAudioPreset* preset = mProgramBank->getPreset(index);
    return preset != nullptr ? preset->getName() : CString();
}

CString CAudioParamRegistry::getCurrentProgramName() {
    return getProgramName(getCurrentProgram());
}

void CAudioParamRegistry::getPresetNames(bool fromFactory, CStringList& names, int& current) {
    names.clear();
    // current stays -1 for the factory list and for a non-master registry.
    current = -1;
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    const CAudioPresetBank& bank = fromFactory ? *mFactoryBank : *mProgramBank;
    for (int i = 0; i < bank.getCount(); ++i) names.add(bank.getPreset(i)->getName());
    if (!fromFactory) current = mCurrentProgram;
}

void CAudioParamRegistry::setCurrentProgram(int index, const void* sender) {
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // Out-of-range indices and the current index change nothing.
    if (index < 0 || index == mCurrentProgram || index >= mProgramBank->getCount()) return;
    // The live values are saved into the program being left, so returning to it restores them.
    storePreset(*mProgramBank->getPreset(mCurrentProgram), -1);
    // The live history and the two programs' slots are exchanged, so each program keeps its own
    // undo history.
    if (mUndo != nullptr) mUndo->swapHistory(mProgramHistories[mCurrentProgram], mProgramHistories[index]);
    const CAudioPreset& next = *mProgramBank->getPreset(index);
    const CString visible = visibleName(next.getName());
    // The index changes before the apply, so a name change heard during it goes to the new
    // program.
    mCurrentProgram = index;
    CAudioPreset copy;
    copy.copyEntries(next.getEntries());
    // A copy of the entries is applied, not the bank's own map.
    applyPreset(copy.getEntries(), false, false, CAudioParamContext{}, -1, -1, false);
    if (mPresetNameParam != nullptr)
        mPresetNameParam->setString(0, 0, visible, sender, nullptr, CAudioParamContext{});
    notifyListeners(sender);
}

void CAudioParamRegistry::renamePreset(int index, const CString& name, const void* sender) {
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // Renaming the current program goes through setProgramName, which also sets the name parameter
    // and records a "Program name change" step.
    if (index == mCurrentProgram) {
        setProgramName(mId + CString(":") + name, true, true, true, sender, nullptr, 0);
    } else if (CAudioPreset* preset = mProgramBank->getPreset(index)) {
        // The caller gives the name without the id, and "id:" is added in front.
        preset->setName(mId + CString(":") + name);
        notifyListeners(sender);
    }
}

void CAudioParamRegistry::setProgramName(const CString& name, bool withUndo, bool setName, bool setNameParam,
                                         const void* sender, CAudioParamUndoRecord* undo, int group) {
    if (mIsMaster && setName) {
        // Only a master registry has a bank whose current program's name is written.
        mProgramBank->getPreset(mCurrentProgram)->setName(name);
        notifyListeners(sender);
    }
    if (!setNameParam || mPresetNameParam == nullptr) return;
    const CString visible = visibleName(name);
    if (undo == nullptr && withUndo) {
        CAudioParamUndoRecord* step = newUndoStep("Program name change");
        // The parameter's sender is the registry, so the name listener ignores this change.
        mPresetNameParam->setString(group, 0, visible, this, nullptr, CAudioParamContext{step, nullptr, false});
        submitUndoStep(step);
    } else {
        mPresetNameParam->setString(group, 0, visible, this, nullptr, CAudioParamContext{undo, nullptr, false});
    }
}

void CAudioParamRegistry::onPresetNameChanged() {
    if (!mIsMaster || mPresetNameParam == nullptr) return;
    CString text;
    {
        // The name is read under the parameter's lock. That lock is released before the bank is
        // written.
        CAudioParamLock lock(mPresetNameParam);
        text = mPresetNameParam->getString(0, 0);
    }
    mProgramBank->getPreset(mCurrentProgram)->setName(mId + CString(":") + text);
    notifyListeners(this);
}

void CAudioParamRegistry::activatePresetObject(const CAudioPreset& preset, CAudioParamUndoRecord* undo,
                                               bool withPersistent, int group) {
    // The name is taken first: the preset may be the current program's own, which a change of the
    // preset-name parameter renames.
    const CString name = preset.getName();
    applyPreset(preset.getEntries(), false, withPersistent, CAudioParamContext{undo, nullptr, false}, group, -1,
                false);
    // A negative group writes the name into group 0.
    setProgramName(name, false, true, true, this, undo, group < 0 ? 0 : group);
}

void CAudioParamRegistry::activateFactoryPreset(int index) {
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    const CAudioPreset* preset = mFactoryBank->getPreset(index);
    // An invalid factory index does nothing.
    if (preset == nullptr) return;
    CAudioParamUndoRecord* step = newUndoStep("ROM preset activate");
    activatePresetObject(*preset, step, false, -1);
    submitUndoStep(step);
}

CError* CAudioParamRegistry::activateBank(CInputStream& in, bool withPersistent) {
    if (!mIsMaster)
        return newError("@talstr_CAudioParamRegistry_activateBank_NonMasterRegistry Loading a bank in a non-master "
                        "registry is an error.",
                        getFullName());
    CAudioPresetBank bank;
    if (CError* err = bank.load(in)) return traceError(err, getFullName());
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // Only the overlapping presets are used. A bank of 3 presets replaces programs 0 to 2 of an
    // 8-program session bank and keeps programs 3 to 7.
    const int n = std::min(bank.getCount(), mProgramBank->getCount());
    // Every overlapping name is checked before any copy, so an incompatible bank changes nothing.
    for (int j = 0; j < n; ++j)
        if (!isCompatibleName(bank.getPreset(j)->getName()))
            return newError("@talstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.", getFullName());
    for (int j = 0; j < n; ++j) {
        mProgramBank->getPreset(j)->copyFrom(*bank.getPreset(j));
        delete mProgramHistories[j];
        // Histories of replaced programs are dropped, since their steps refer to the old contents.
        mProgramHistories[j] = nullptr;
    }
    // The live values are rewritten only if the current program was replaced. Otherwise listeners
    // only hear of the new names.
    if (mCurrentProgram < bank.getCount()) {
        if (mUndo != nullptr) mUndo->clearHistory();
        activatePresetObject(*mProgramBank->getPreset(mCurrentProgram), nullptr, withPersistent, -1);
    } else {
        notifyListeners(this);
    }
    return nullptr;
}

void CAudioParamRegistry::storeBankProgram() {
    // Values the audio thread set are applied first, so host automation goes into the saved
    // program.
    mCollector->flushRealtimeChanges();
    CAudioPreset& current = *mProgramBank->getPreset(mCurrentProgram);
    current.clearEntries();
    std::lock_guard<CRecursiveMutex> mapLock(mMapLock);
    absorbPendingParams();
    for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n)) {
        CAudioParam* param = n->value;
        CAudioParamLock lock(param);
        if (!takesPart(*param, Use::kCapture)) continue;
        CByteBuffer state;
        param->saveState(state, &lock, -1);
        current.setEntry(n->key, state);
        // Persistent values are the same in every program of a written bank.
        if (param->getInfo()->isPersistent())
            for (int i = 0; i < mProgramBank->getCount(); ++i)
                if (i != mCurrentProgram) mProgramBank->getPreset(i)->setEntry(n->key, state);
    }
}

CError* CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& out) {
    if (!mIsMaster)
        return newError("@talstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master "
                        "registry is an error.",
                        getFullName());
    if (fromFactory) {
        // The factory bank is saved as it is, without the preset lock and without live values.
        if (CError* err = mFactoryBank->save(out)) return traceError(err, getFullName());
        return nullptr;
    }
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    storeBankProgram();
    if (CError* err = mProgramBank->save(out)) return traceError(err, getFullName());
    return nullptr;
}

void CAudioParamRegistry::setDefaultPreset(CInputStream& in) {
    if (!mIsMaster) return;
    CAudioPreset preset;
    // Input that cannot be read is dropped without an error.
    if (CError* err = preset.load(in)) {
        delete err;
        return;
    }
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // The preset's entries become defaults. No parameter missing from it is reset.
    applyPreset(preset.getEntries(), true, false, CAudioParamContext{}, -1, -1, false);
}

void CAudioParamRegistry::resetToDefaults() {
    if (!mIsMaster) return;
    CAudioParamUndoRecord* step = newUndoStep("Master reset");
    {
        CAudioParamContext context{step, nullptr, false};
        CApplyScope scope(*mCollector, mMapLock);
        absorbPendingParams();
        for (auto* n = mParams.first(); n != nullptr; n = decltype(mParams)::next(n)) {
            CAudioParamLock lock(n->value);
            // The name parameter is left out of this loop and reset after it, only if it has a
            // definition. All resets go into one "Master reset" undo step.
            if (n->value != mPresetNameParam && takesPart(*n->value, Use::kMasterReset))
                n->value->resetValues(-1, -1, &lock, context, false);
        }
        if (mPresetNameParam != nullptr && mPresetNameParam->getInfo() != nullptr)
            mPresetNameParam->resetValues(-1, -1, nullptr, context, false);
        if (mRoutingProvider != nullptr)
            mRoutingProvider->refreshRouting(context.undo, context.pending);
    }
    // The step is submitted after the edit and the map lock have ended.
    submitUndoStep(step);
}

void CAudioParamRegistry::updateShadowPreset() {
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    if (mShadowPreset == nullptr) mShadowPreset = new CAudioPreset();
    storePreset(*mShadowPreset, -1);
    // The shadow keeps a copy of the live undo history made at the same moment as the snapshot.
    if (mUndo != nullptr) mUndo->copyHistory(mShadowHistory);
}

void CAudioParamRegistry::exchangeShadowPreset() {
    if (!mIsMaster) return;
    std::lock_guard<CRecursiveMutex> presetLock(mPresetLock);
    // Without a shadow, one is first taken from the live state, and the exchange then writes back
    // the same values.
    if (mShadowPreset == nullptr) updateShadowPreset();
    CAudioPreset* live = new CAudioPreset();
    // The live state is captured before the shadow is applied. It becomes the new shadow below.
    storePreset(*live, -1);
    activatePresetObject(*mShadowPreset, nullptr, false, -1);
    if (mUndo != nullptr) {
        CAudioParamUndoHistory* empty = nullptr;
        // The live history goes into `empty`, the shadow's becomes live; then `empty` is the new shadow.
        mUndo->swapHistory(empty, mShadowHistory);
        mShadowHistory = empty;
    }
    delete mShadowPreset;
    mShadowPreset = live;
}

// --- listeners ---

void CAudioParamRegistry::addListener(CAudioParamRegistryListener* listener) {
    listener->mRegistry = this;
    // Sets the back pointer, then attaches the listener to this registry's notifier at slot 0.
    listener->setNotifier(&mNotifier, 0);
}

void CAudioParamRegistry::removeListener(CAudioParamRegistryListener* listener) {
    CUpdateListener* base = listener;
    // Only a listener attached to this registry's notifier is detached.
    if (base->notifier() == &mNotifier) base->detach();
}

void CAudioParamRegistry::notifyListeners(const void* sender) {
    CUpdateRecord record;
    // The sender travels with the record, so listeners can tell which updates came from the
    // registry itself.
    record.sender = sender;
    mNotifier.notifyUpdate(&record);
}

} // namespace tal
