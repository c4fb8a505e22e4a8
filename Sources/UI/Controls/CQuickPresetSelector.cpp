/*
 * A button whose popup lists preset names and applies the chosen preset through the
 * "interface-client" object. Names come from the first bank of each preset store in local or
 * global application data, or, for a factory list, from the parameter registry. The popup shows
 * own names, a separator, then user names. Popup choices and arrow steps both end in
 * onPopupResult, which activates a factory preset by index or a bank preset by value. Saving to a
 * file takes two steps: onPerformSavePreset records a path under a new request id, and
 * onPresetData writes the preset there when its data arrives. The title follows the "title" UI
 * parameter unless a forced title applies.
 */
#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/AttrArgs.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "UI/CFileDialog.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/PresetStore.h"
#include "UI/SchemeThunks.h"

namespace tal {

namespace {

// Values of "selected-list": the own (factory or store) names and the user names.
const char* const kPresetList = "preset-list";
const char* const kPresetListUser = "preset-list-user";

// An integer argument; fallback when it is missing or not a number.
std::int32_t intArgOr(CAttrMap& args, const char* name, std::int32_t fallback) {
    CAttrValue* value = args.findValue(name);
    if (value == nullptr || !value->convert(CAttrValue::kInt)) return fallback;
    return value->asInt();
}



} // namespace

CObject* CQuickPresetSelector::create() { return new CQuickPresetSelector(); }

// Changing "forced-title" or its filter reruns updateTitle; the events cover file load and save,
// their dialog results, store updates and stepping.
void CQuickPresetSelector::initScheme(CObjectScheme* scheme) {
    CButton::initScheme(scheme);
    addAttrOf<CQuickPresetSelector, &CQuickPresetSelector::attrForcedTitle>(scheme, "forced-title");
    addAttrOf<CQuickPresetSelector, &CQuickPresetSelector::attrForcedTitleFilter>(scheme, "forced-title-filter");
    addPlainEventOf<CQuickPresetSelector, &CQuickPresetSelector::onLoadPreset>(scheme, "load-preset");
    addArgsEventOf<CQuickPresetSelector, &CQuickPresetSelector::onPerformLoadPreset>(scheme, "perform-load-preset");
    addArgsEventOf<CQuickPresetSelector, &CQuickPresetSelector::onPerformSavePreset>(scheme, "perform-save-preset");
    addPlainEventOf<CQuickPresetSelector, &CQuickPresetSelector::onSavePreset>(scheme, "save-preset");
    addPlainEventOf<CQuickPresetSelector, &CQuickPresetSelector::onSharedBanksUpdate>(scheme, "shared-banks-update");
    addArgsEventOf<CQuickPresetSelector, &CQuickPresetSelector::onStepPreset>(scheme, "step-preset");
}

// Both listeners call back into this object when their store changes; the destructor detaches them
// before deleting the banks they refill.
CQuickPresetSelector::CQuickPresetSelector() : mBankListener(this), mUserBankListener(this) {}

CQuickPresetSelector::~CQuickPresetSelector() {
    mBankListener.detach();
    mUserBankListener.detach();
    deletePresetBanks(mBanks);
    deletePresetBanks(mUserBanks);
    mInterfaceClient.reset();
    clearCache();
}

CAppData& CQuickPresetSelector::scope() const {
    return mIsGlobalData ? CAppData::globalScope() : CAppData::localScope();
}

CError* CQuickPresetSelector::init() {
    if (CError* error = CButton::init()) return traceError(error, getFullName());
    mInterfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    // A selector without a title parameter still works (it shows the forced title).
    mAllowAbsent = true;
    // The title slot is the UI parameter whose value text is the current preset name, read through
    // titleParam.
    mTitleSlot = registerUIParam(CString(".ui-param-title"), true);
    mIsGlobalData = getBoolAttr("is-global-data");
    mIsFactoryList = getBoolAttr("is-factory-list");
    const CString self = getFullName();
    // The file dialogs report to this object's "on-load-preset" and "on-save-preset", which are
    // forwarded to the perform-handlers.
    listenObject(self, CString("on-load-preset"), CString("perform-load-preset"));
    listenObject(self, CString("on-save-preset"), CString("perform-save-preset"));
    return nullptr;
}

CError* CQuickPresetSelector::initChilds() {
    if (CError* error = CButton::initChilds()) return traceError(error, getFullName());
    const CString& registry = getTextAttr("param-registry");
    if (!registry.isEmpty())
        if (CParamInterfaceClient* client = mInterfaceClient.resolve())
            client->listenRegistry(registry, this, mRegistryHandle);
    // A factory list's own names come from onRegistryUpdate, so only a non-factory list takes a
    // store name.
    if (!mIsFactoryList) mStoreName = getTextAttr("store-name");
    mStoreNameUser = getTextAttr("store-name-user");
    // Each listener is keyed by the address of the member name string it watches, in the chosen
    // scope.
    if (!mStoreName.isEmpty()) mBankListener.setNotifier(&scope(), reinterpret_cast<std::intptr_t>(&mStoreName));
    if (!mStoreNameUser.isEmpty())
        mUserBankListener.setNotifier(&scope(), reinterpret_cast<std::intptr_t>(&mStoreNameUser));
    // reload is true here, against false on later "shared-banks-update"; errors are only reported,
    // so a failing store does not stop initialisation.
    reportError(loadBanks(mStoreName, 0, true));
    reportError(loadBanks(mStoreNameUser, 1, true));
    return traceError(updateTitle(), getFullName());
}

void CQuickPresetSelector::releaseLinks() {
    mBankListener.detach();
    mUserBankListener.detach();
    if (mRegistryHandle != -1)
        if (CParamInterfaceClient* client = mInterfaceClient.resolve()) client->unlistenRegistry(mRegistryHandle);
    mRegistryHandle = -1;
    CButton::releaseLinks();
}

CString CQuickPresetSelector::pendingRequestPath(std::int32_t requestId) const {
    const auto* node = mPendingRequests.find(requestId);
    return node != nullptr ? node->value.path : CString();
}

CUIParam* CQuickPresetSelector::titleParam() const { return getActiveUIParam(mTitleSlot); }

CString CQuickPresetSelector::titleText(CUIParam& param) const {
    CString text;
    param.getValueText(0, text, 0, -1, 0);
    return text;
}

// --- stores ---

CError* CQuickPresetSelector::loadBanks(const CString& storeName, std::int32_t list, bool reload) {
    bool found = false;
    CError* error = readPresetStore(scope(), storeName, reload, list == 0 ? mBanks : mUserBanks, found);
    // Only a store that was found and read without error replaces the names; otherwise the current
    // names stay.
    if (!found || error != nullptr) return traceError(error, getFullName());
    return traceError(rebuildPresetNames(list), getFullName());
}

CError* CQuickPresetSelector::rebuildPresetNames(std::int32_t list) {
    const CArray<CAudioPresetBank*>& banks = list == 0 ? mBanks : mUserBanks;
    // With no banks the old names are left in place.
    if (banks.count() == 0) return nullptr;
    CStringList& names = list == 0 ? mPresetNames : mUserPresetNames;
    names.clear();
    const CAudioPresetBank& first = *banks[0];
    // Only the first bank's presets are listed, by display name; onPopupResult indexes that same
    // bank.
    for (int i = 0; i < first.getCount(); ++i) names.add(getPresetDisplayName(first.getPreset(i)->getName()));
    clearCache();
    return traceError(fireEvent(CString("dynamic-list-updated"), false), getFullName());
}

CError* CQuickPresetSelector::onSharedBanksUpdate() {
    reportError(loadBanks(mStoreName, 0, false));
    reportError(loadBanks(mStoreNameUser, 1, false));
    return nullptr;
}

// --- the list ---

void CQuickPresetSelector::getItems(std::int32_t listId, CStringList& out) {
    // List 0 holds own names, then one separator entry, then user names. Example: 3 own and 2 user
    // names give items 0-2 own, 3 the separator and 4-5 user; the separator is left out when there
    // are no user names.
    if (listId != 0) return;
    for (int i = 0; i < mPresetNames.count(); ++i) out.add(mPresetNames[i]);
    if (mUserPresetNames.count() == 0) return;
    out.add(CString(kPresetListSeparator));
    for (int i = 0; i < mUserPresetNames.count(); ++i) out.add(mUserPresetNames[i]);
}

std::int32_t CQuickPresetSelector::getSelectedIndex(std::int32_t listId) {
    CUIParam* title = listId == 0 ? titleParam() : nullptr;
    if (title == nullptr) return -1;
    const CString text = titleText(*title);
    // Own names are searched first, so a name found in both lists selects the own entry; user
    // matches add 1 to skip the separator.
    for (int i = 0; i < mPresetNames.count(); ++i)
        if (mPresetNames[i] == text) return i;
    for (int i = 0; i < mUserPresetNames.count(); ++i)
        if (mUserPresetNames[i] == text) return mPresetNames.count() + 1 + i;
    return -1;
}

CError* CQuickPresetSelector::getItemAttrs(std::int32_t listId, std::int32_t index, CAttrMap& attrs) {
    attrs.clear();
    if (listId != 0 || index < 0) return nullptr;
    const std::int32_t presets = mPresetNames.count();
    // Example with 3 own names: index 4 gives "preset-list-user" and 0, while index 3 (the
    // separator) gives -1, which onPopupResult ignores.
    const bool own = index < presets;
    attrs.findOrAdd("selected-list")->value.setText(CString(own ? kPresetList : kPresetListUser));
    // The separator counts as an entry, so choosing it gives -1.
    attrs.findOrAdd("selected-index")->value.setInt(own ? index : index - presets - 1);
    return nullptr;
}

CError* CQuickPresetSelector::onPopupResult(CAttrMap& args) {
    // A result from a popup list is forwarded and closes the popup; a step of the arrows or extra
    // buttons comes from no popup, runs only the commands and leaves the window's popups open.
    CError* handled = args.findValue("source-popup") != nullptr ? CButton::onPopupResult(args)
                                                                : runCommand(CString("popup-result"), &args);
    if (handled != nullptr) return traceError(handled, getFullName());
    CUIParam* title = titleParam();
    if (title == nullptr)
        return traceError(newError("@talstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter."),
                          getFullName());
    const bool user = argText(args, "selected-list") == CString(kPresetListUser);
    // A missing or non-numeric "selected-index" becomes -1, so nothing is activated.
    const std::int32_t index = intArgOr(args, "selected-index", -1);
    CParamInterfaceClient* client = mInterfaceClient.resolve();
    if (mRegistryHandle == -1 || client == nullptr || index < 0) return nullptr;
    // A factory list's own names mirror the registry, so it activates by index rather than by bank
    // preset.
    if (!user && mIsFactoryList) {
        if (index < mPresetNames.count()) client->activateFactoryPreset(mRegistryHandle, index);
        return nullptr;
    }
    const CArray<CAudioPresetBank*>& banks = user ? mUserBanks : mBanks;
    // The index addresses the first bank, the one whose names were listed.
    if (banks.count() == 0 || index >= banks[0]->getCount()) return nullptr;
    // A title that follows a group selector applies the preset to the shown group only.
    const bool allGroups = title->bridge() != nullptr && title->updateActive() && title->bridge()->isSingleGroup();
    (void)client->activatePreset(mRegistryHandle, *banks[0]->getPreset(index), allGroups ? -1 : title->currentGroup());
    return nullptr;
}

// Steps over the combined list without the separator, so a user entry's index here is one less
// than in getItems.
CError* CQuickPresetSelector::selectNextItem(std::int32_t step, bool combineChanges) {
    const std::int32_t presets = mPresetNames.count();
    const std::int32_t count = presets + mUserPresetNames.count();
    CUIParam* title = titleParam();
    if (title == nullptr)
        return traceError(newError("@talstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter."),
                          getFullName());
    if (count == 0) return nullptr;
    const auto entry = [&](std::int32_t i) -> const CString& {
        return i < presets ? mPresetNames[i] : mUserPresetNames[i - presets];
    };
    const CString text = titleText(*title);
    // The remembered index is used only while it still names the shown title; otherwise it is
    // looked up again, falling back to 0 when the title matches nothing.
    if (mCurrentIndex < 0 || mCurrentIndex >= count || !(entry(mCurrentIndex) == text)) {
        mCurrentIndex = 0;
        for (std::int32_t i = 0; i < count; ++i)
            if (entry(i) == text) {
                mCurrentIndex = i;
                break;
            }
    }
    mCurrentIndex += step;
    // Wraps around: with 3 own and 2 user names, index 4 plus 1 becomes 0 and index 0 minus 1
    // becomes 4; index 4 is reported as "preset-list-user" entry 1.
    if (mCurrentIndex < 0) mCurrentIndex = count - 1;
    else if (mCurrentIndex >= count) mCurrentIndex = 0;
    CAttrMap result;
    result.findOrAdd("index")->value.setInt(mCurrentIndex);
    result.findOrAdd("combine-changes")->value.setInt(combineChanges ? 1 : 0);
    const bool own = mCurrentIndex < presets;
    result.findOrAdd("selected-list")->value.setText(CString(own ? kPresetList : kPresetListUser));
    result.findOrAdd("selected-index")->value.setInt(own ? mCurrentIndex : mCurrentIndex - presets);
    // The args hold no "source-popup" key, which onPopupResult treats as a step.
    return traceError(runEvent(CString("popup-result"), &result), getFullName());
}

CError* CQuickPresetSelector::onStepPreset(CAttrMap& args) {
    // Any negative step moves back one; a zero, positive or missing step moves forward one.
    return traceError(selectNextItem(intArgOr(args, "step", 1) < 0 ? -1 : 1, false), getFullName());
}

// --- the title ---

CError* CQuickPresetSelector::updateTitle() {
    // The forced title shows while it is set and the parameter text matches the filter; otherwise
    // the parameter text shows. Without a parameter the forced title, possibly empty, is shown.
    const CString forced = getTextAttr("forced-title");
    CString shown = forced;
    if (CUIParam* title = titleParam()) {
        const CString text = titleText(*title);
        const CString filter = getTextAttr("forced-title-filter");
        if (forced.isEmpty() || !matchWildcard(text, filter.narrowed().chars8())) shown = text;
    }
    // Stored as it is: a preset name is no description text with braces to substitute.
    CAttrValue value;
    value.setText(shown);
    return traceError(setAttrValueFrom(CString("title"), value, true), getFullName());
}

CError* CQuickPresetSelector::attrForcedTitle() { return updateTitle(); }
CError* CQuickPresetSelector::attrForcedTitleFilter() { return updateTitle(); }

CError* CQuickPresetSelector::onRegisteredUIParamChanged(const CUIParamChangeInfo& info) {
    if (CError* error = CButton::onRegisteredUIParamChanged(info)) return traceError(error, getFullName());
    if (info.slotId != mTitleSlot) return nullptr;
    return traceError(updateTitle(), getFullName());
}

// --- registry ---

void CQuickPresetSelector::onRegistryListen() {}

void CQuickPresetSelector::onRegistryUpdate(bool isFactory, const CString&, const CStringList& names, std::int32_t) {
    // Only a factory list follows the registry; the stores' lists come from application data.
    if (!mIsFactoryList || !isFactory) return;
    mPresetNames.clear();
    // Names go through getPresetDisplayName, just as store names do in rebuildPresetNames.
    for (int i = 0; i < names.count(); ++i) mPresetNames.add(getPresetDisplayName(names[i]));
    clearCache();
    reportError(fireEvent(CString("dynamic-list-updated"), false));
}

CError* CQuickPresetSelector::onPresetData(std::int32_t requestId, CAudioPreset& preset) {
    auto* node = mPendingRequests.find(requestId);
    // Unknown ids are ignored, and a request not meant for a file is just dropped.
    if (node == nullptr) return nullptr;
    if (!node->value.presetToFile) {
        mPendingRequests.removeNode(node);
        return nullptr;
    }
    CWriteSeqBuffer buffer;
    // On a save or write error the function returns before removeNode, so the entry stays in
    // mPendingRequests.
    if (CError* error = preset.save(buffer)) return traceError(error, getFullName());
    CByteBuffer bytes;
    buffer.moveTo(bytes);
    // The serialised preset is written as a record file tagged kTagPreset at the path stored by
    // onPerformSavePreset.
    if (CError* error = writeRecordFile(node->value.path, bytes, kTagPreset)) return traceError(error, getFullName());
    mPendingRequests.removeNode(node);
    return nullptr;
}

// --- files ---

CError* CQuickPresetSelector::openFileDialog(std::int32_t mode, const char* resultEvent, const CString& suggestedName) {
    CFileDialogParams params;
    params.mode = mode;
    params.suggestedName = suggestedName;
    params.filters.findOrAdd(getTextAttr("preset-file-ext"))->value = getTextAttr("preset-file-descr");
    params.resultEvent = CString(resultEvent);
    params.folderKey = getTextAttr("preset-file-defpath");
    return traceError(CFileDialog::open(this, params), getFullName());
}

CError* CQuickPresetSelector::onLoadPreset() { return openFileDialog(0, "on-load-preset", CString()); }

CError* CQuickPresetSelector::onSavePreset() {
    CUIParam* title = titleParam();
    // The save dialog suggests the current title text as the file name.
    return openFileDialog(1, "on-save-preset", title != nullptr ? titleText(*title) : CString());
}

CError* CQuickPresetSelector::onPerformLoadPreset(CAttrMap& args) {
    const CString filename = argText(args, "filename");
    if (filename.isEmpty()) return nullptr;
    CAudioPreset preset;
    if (CError* error = preset.loadResource(argText(args, "path") + filename)) return traceError(error, getFullName());
    CParamInterfaceClient* client = mInterfaceClient.resolve();
    // A missing client or a failed activation is only logged, so the event itself reports no
    // error.
    if (client == nullptr || !client->activatePreset(mRegistryHandle, preset, -1))
        logObjectLine("Error loading preset", this);
    return nullptr;
}

CError* CQuickPresetSelector::onPerformSavePreset(CAttrMap& args) {
    const CString filename = argText(args, "filename");
    if (filename.isEmpty()) return nullptr;
    // Ids come from a counter, one per save, so several saves can be pending at once.
    const std::int32_t id = mNextRequestId++;
    CQuickPresetSelectorEntry& entry = mPendingRequests.findOrAdd(id)->value;
    entry.path = argText(args, "path") + filename;
    entry.presetToFile = true;
    if (CParamInterfaceClient* client = mInterfaceClient.resolve())
        client->requestPreset(mRegistryHandle, id, false, -1, -1);
    return nullptr;
}

} // namespace tal
