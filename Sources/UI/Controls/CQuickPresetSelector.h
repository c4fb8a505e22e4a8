#pragma once
#include "Core/CAppDataListener.h"
#include "UI/PresetStore.h"
#include "Core/CArray.h"
#include "Core/CSortedMap.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Other/Interface/CParamInterfaceRegistryListener.h"
#include "UI/CDynList.h"
#include "UI/Controls/CButton.h"

#include <cstdint>

namespace tal {

class CAppData;
class CAudioPresetBank;
class CParamInterfaceClient;
class CQuickPresetSelector;
class CUIParam;

// A save request sent to the audio side and not answered yet: where the answer goes.
struct CQuickPresetSelectorEntry {
    CString path;                // the full file name to write
    bool presetToFile = false;   // the answer is to be written to path
};

// Posts the selector's "shared-banks-update" whenever the watched store item is written.
class CQuickPresetSelectorListListener : public CSharedBanksListener<CQuickPresetSelector> {
public:
    using CSharedBanksListener<CQuickPresetSelector>::CSharedBanksListener;
};

// "ui:quick-preset-selector": a button titled with the current state of one parameter registry
// (its "ui-param-title" parameter, or "forced-title" while that matches "forced-title-filter") that
// offers, as a dynamic list for its popup, the presets of the first bank of two preset stores:
// "store-name" ("preset-list"), then a separator and "store-name-user" ("preset-list-user").
// Choosing an entry activates that preset through the interface client, for all channel groups or,
// when the title follows a group selector, for the shown group. The extra mouse buttons and the
// event "step-preset" ("step" +1 or -1) step through both lists, wrapping, from the entry the title
// names. "load-preset" and "save-preset" load a preset file and save the registry's current state
// to one ('aprs' compressed records).
// With "is-factory-list" the first list is the registry's factory bank as the audio side reports it
// (chosen entries are activated as factory presets) in place of the "store-name" store.
// Owns the banks it read and its pending requests; UI thread (the store listeners only post).
class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    CQuickPresetSelector();
    ~CQuickPresetSelector() override;

    // --- life cycle ---
    [[nodiscard]] CError* init() override;
    // Listens to the registry, watches both stores and reads them.
    [[nodiscard]] CError* initChilds() override;
    void releaseLinks() override;

    // --- button ---
    // Forwards and closes like any view, then activates the chosen preset ("selected-list",
    // "selected-index"). Error: no title parameter.
    [[nodiscard]] CError* onPopupResult(CAttrMap& args) override;
    [[nodiscard]] CError* onRegisteredUIParamChanged(const CUIParamChangeInfo& info) override;
    // Steps through both lists from the entry the title names and runs "popup-result" on itself.
    // Error: no title parameter.
    [[nodiscard]] CError* selectNextItem(std::int32_t step, bool combineChanges) override;

    // --- dynamic list (one list, id 0) ---
    // The entry the title parameter names (the separator counted), so that the list marks the
    // current preset; -1 for another list, without a title parameter or when no entry matches.
    std::int32_t getSelectedIndex(std::int32_t listId) override;
    [[nodiscard]] CError* getItemAttrs(std::int32_t listId, std::int32_t index, CAttrMap& attrs) override;
    void getItems(std::int32_t listId, CStringList& out) override;

    // --- registry listener ---
    void onRegistryListen() override;
    void onRegistryUpdate(bool isFactory, const CString& registryId, const CStringList& names,
                          std::int32_t current) override;
    [[nodiscard]] CError* onPresetData(std::int32_t requestId, CAudioPreset& preset) override;

    // --- attribute and event handlers ---
    [[nodiscard]] virtual CError* attrForcedTitle();
    [[nodiscard]] virtual CError* attrForcedTitleFilter();
    [[nodiscard]] virtual CError* onLoadPreset();
    [[nodiscard]] virtual CError* onPerformLoadPreset(CAttrMap& args);
    [[nodiscard]] virtual CError* onPerformSavePreset(CAttrMap& args);
    [[nodiscard]] virtual CError* onSavePreset();
    [[nodiscard]] virtual CError* onSharedBanksUpdate();
    // "step-preset": selectNextItem with "step" (+1 when missing).
    [[nodiscard]] virtual CError* onStepPreset(CAttrMap& args);

    // --- operations ---
    // Reads one store into the banks of list 0 or 1 and rebuilds that list's names.
    [[nodiscard]] CError* loadBanks(const CString& storeName, std::int32_t list, bool reload);
    // The names of a list from its first bank; nothing changes while the list has no bank.
    [[nodiscard]] CError* rebuildPresetNames(std::int32_t list);
    // "title": the forced title while the title text matches the filter, else the title text.
    [[nodiscard]] CError* updateTitle();

    // --- queries ---
    std::int32_t registryHandle() const noexcept { return mRegistryHandle; }
    std::int32_t currentIndex() const noexcept { return mCurrentIndex; }
    const CStringList& presetNames() const noexcept { return mPresetNames; }
    const CStringList& userPresetNames() const noexcept { return mUserPresetNames; }
    int pendingRequestCount() const noexcept { return mPendingRequests.count(); }
    // The file a pending request will write; empty for an unknown id.
    CString pendingRequestPath(std::int32_t requestId) const;

private:
    CAppData& scope() const;
    CUIParam* titleParam() const;
    // The title parameter's current value as text.
    CString titleText(CUIParam& param) const;
    CError* openFileDialog(std::int32_t mode, const char* resultEvent, const CString& suggestedName);

    CSortedMap<std::int32_t, CQuickPresetSelectorEntry> mPendingRequests;
    std::int32_t mRegistryHandle = -1;
    CTarget<CParamInterfaceClient> mInterfaceClient;
    bool mIsGlobalData = false;
    bool mIsFactoryList = false;
    std::int32_t mNextRequestId = 1;
    CStringList mPresetNames;
    CStringList mUserPresetNames;
    CArray<CAudioPresetBank*> mBanks;       // owned
    CArray<CAudioPresetBank*> mUserBanks;   // owned
    CQuickPresetSelectorListListener mBankListener;
    CQuickPresetSelectorListListener mUserBankListener;
    CString mStoreName;       // the watched names; the listeners key on them
    CString mStoreNameUser;
    std::int32_t mTitleSlot = -1;
    std::int32_t mCurrentIndex = -1;
};

} // namespace tal
