#pragma once
#include "Core/CAppDataListener.h"
#include "UI/PresetStore.h"
#include "Core/CArray.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Other/Interface/CParamInterfaceRegistryListener.h"
#include "UI/CDynListObject.h"

#include <cstdint>

namespace tal {

class CAppData;
class CParamInterfaceClient;
class CAudioPresetBank;
class CObjectScheme;
class CDynListPresets;

// Posts the list's "shared-banks-update" whenever the watched store item is written.
class CDynListPresetsListListener : public CSharedBanksListener<CDynListPresets> {
public:
    using CSharedBanksListener<CDynListPresets>::CSharedBanksListener;
};

// "ui:dynlist-presets": the presets reachable from the editor as lists for a popup. Nested
// ("is-show-banks"): the root list names "Session Bank", "Factory ROM" and the user banks of the
// "store-name" store, each opening the list of its presets. Flat: the first bank of "store-name",
// then a separator and the first bank of "store-name-user". Choosing an entry ("activate-preset"
// with the popup's "list-id" and "index") sends the matching activation through the interface
// client. The session and factory names come from the registry's updates.
// Owns the banks it read; UI thread (the store listeners only post an event).
class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    CDynListPresets();
    ~CDynListPresets() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void releaseLinks() override;

    // --- registry listener ---
    void onRegistryListen() override;
    void onRegistryUpdate(bool isFactory, const CString& registryId, const CStringList& names,
                          std::int32_t current) override;

    // --- dynamic list ---
    std::int32_t getSelectedIndex(std::int32_t listId) override;
    std::int32_t getSubListId(std::int32_t listId, std::int32_t index) override;
    void getItems(std::int32_t listId, CStringList& out) override;

    // --- events ---
    [[nodiscard]] virtual CError* onActivatePreset(CAttrMap& args);
    [[nodiscard]] virtual CError* onSharedBanksUpdate();

    // Reads one store into banks (list 0) or userBanks (list 1) and announces the change.
    [[nodiscard]] CError* loadBanks(const CString& storeName, std::int32_t list, bool reload);

    std::int32_t registryHandle() const noexcept { return mRegistryHandle; }
    const CArray<CAudioPresetBank*>& banks() const noexcept { return mBanks; }

private:
    // Appends the display names of a bank's presets, marking the incompatible ones disabled.
    void addBankPresets(const CAudioPresetBank& bank, std::int32_t listId, CStringList& out);
    CAppData& scope() const;

    std::int32_t mRegistryHandle = -1;
    std::int32_t mCurrentProgram = -1;
    CStringList mFactoryPresetNames;
    CTarget<CParamInterfaceClient> mInterfaceClient;
    bool mIsCheckRoutingCompatibility = false;
    bool mIsGlobalData = false;
    bool mIsMidSide = false;
    bool mIsSidechain = false;
    bool mIsShowBanks = false;
    CStringList mSessionPresetNames;
    CArray<CAudioPresetBank*> mBanks;       // owned
    CArray<CAudioPresetBank*> mUserBanks;   // owned
    CDynListPresetsListListener mBankListener;
    CDynListPresetsListListener mUserBankListener;
    CString mStoreName;
    CString mStoreNameUser;
};

} // namespace tal
