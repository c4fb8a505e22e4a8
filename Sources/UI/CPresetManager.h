#pragma once
#include "Core/CAppDataListener.h"
#include "UI/PresetStore.h"
#include "Core/CArray.h"
#include "Core/CSortedMap.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Other/Interface/CParamInterfaceRegistryListener.h"
#include "UI/Controls/CWinDrag.h"

#include <cstdint>

namespace tal {

class CAppData;
class CAudioPresetBank;
class CByteBuffer;
class CParamGroupSelector;
class CParamInterfaceClient;
class CPresetManager;
class CTextView;
class CValueList;
class CView;

// A request sent to the audio side and not answered yet: what its answer is for. A capture for a
// user bank also records the bank (index, name and preset count) and the preset row of the request,
// so that an answer that comes after the store or the selection changed lands where it was meant
// or, when that can no longer be told, is appended (never written over another preset).
struct CPresetManagerEntry {
    bool savePresetToFile = false;
    bool saveBankToFile = false;
    bool storeInUserBank = false;
    bool insert = false;
    bool replace = false;
    bool setDefault = false;
    CString path;
    std::int32_t userBank = -1;
    CString bankName;
    std::int32_t bankCount = -1;
    std::int32_t presetRow = -1;
};

// Posts the panel's "shared-banks-update" whenever the watched store item is written.
class CPresetManagerListListener : public CSharedBanksListener<CPresetManager> {
public:
    using CSharedBanksListener<CPresetManager>::CSharedBanksListener;
};

// "ui:preset-manager": the panel in which the user browses and edits preset banks. Its bank list
// shows "Session Bank" (the host's programs), "Factory ROM" and the user banks; its preset list the
// presets of the selected bank. User banks live in one application-data store ("store-name", record
// 'alst') that every instance shares: each change is written at once (through a temporary file) and
// every panel on the store rereads it when told. Live-state captures, session and factory presets
// go through the interface client; their answers are matched by request id. Preset ('aprs', "cpf")
// and bank ('abnk', "cbf") files go through the file dialog; a file whose presets carry a foreign
// registry id is refused. Errors the user must see run the view commands of "error-bank-load",
// "error-bank-save", "error-preset-load", "error-preset-save" and "error-preset-type".
// Owns its user banks and pending requests; UI thread (the store listener only posts).
class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    enum Button {
        kBankAdd, kBankDelete, kBankLoad, kBankSave, kPresetAdd, kPresetDelete, kPresetReplace,
        kPresetLoad, kPresetSave, kPresetActivate, kPresetSetDefault, kButtonCount
    };

    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    CPresetManager();
    ~CPresetManager() override;

    // --- life cycle ---
    [[nodiscard]] CError* init() override;
    // Finds the lists and buttons, listens to the registry and the store, reads the store, builds
    // the lists, restores the remembered selection. Error: no preset list.
    [[nodiscard]] CError* initChilds() override;
    void releaseLinks() override;

    // --- registry listener ---
    void onRegistryListen() override;
    void onRegistryUpdate(bool isFactory, const CString& registryId, const CStringList& names,
                          std::int32_t current) override;
    [[nodiscard]] CError* onPresetData(std::int32_t requestId, CAudioPreset& preset) override;
    [[nodiscard]] CError* onBankData(std::int32_t requestId, CAudioPresetBank& bank) override;

    // --- events ---
    [[nodiscard]] virtual CError* onBankAdd(CAttrMap& args);
    [[nodiscard]] virtual CError* onBankCanRename();
    [[nodiscard]] virtual CError* onBankDelete();
    [[nodiscard]] virtual CError* onBankLoad();
    [[nodiscard]] virtual CError* onBankRename();
    [[nodiscard]] virtual CError* onBankSave();
    [[nodiscard]] virtual CError* onBankSort();
    [[nodiscard]] virtual CError* onPerformBankLoad(CAttrMap& args);
    [[nodiscard]] virtual CError* onPerformBankSave(CAttrMap& args);
    [[nodiscard]] virtual CError* onPerformPresetLoad(CAttrMap& args);
    [[nodiscard]] virtual CError* onPerformPresetSave(CAttrMap& args);
    [[nodiscard]] virtual CError* onPresetActivate();
    [[nodiscard]] virtual CError* onPresetAdd(CAttrMap& args);
    [[nodiscard]] virtual CError* onPresetCanRename();
    [[nodiscard]] virtual CError* onPresetDelete();
    [[nodiscard]] virtual CError* onPresetLoad();
    [[nodiscard]] virtual CError* onPresetRename(CAttrMap& args);
    [[nodiscard]] virtual CError* onPresetReplace();
    [[nodiscard]] virtual CError* onPresetSave();
    [[nodiscard]] virtual CError* onPresetSetDefault();
    [[nodiscard]] virtual CError* onPresetUpdate();
    [[nodiscard]] virtual CError* onSharedBanksUpdate();

    // --- store, selection, files ---
    // Reads the store into the user banks and rebuilds the lists; nothing while the item is empty.
    [[nodiscard]] CError* loadBanks(bool reload);
    // Writes the user banks to the store. A store that could not be read whole is first kept as it
    // was under "<store-name>.damaged".
    void saveBanks();
    [[nodiscard]] CError* restoreSelection();
    void saveSelection();
    void storeDefaultPreset(const CByteBuffer& bytes);
    [[nodiscard]] CError* writeBankFile(const CString& path, const CByteBuffer& bytes);
    [[nodiscard]] CError* writePresetFile(const CString& path, const CByteBuffer& bytes);

    // --- queries ---
    std::int32_t bankRow() const;
    std::int32_t presetRow() const;
    std::int32_t registryHandle() const noexcept { return mRegistryHandle; }
    const CArray<CAudioPresetBank*>& userBanks() const noexcept { return mUserBanks; }
    CTextView* bankList() const noexcept { return mBankList; }
    CTextView* presetList() const noexcept { return mPresetList; }
    CView* button(Button which) const noexcept { return mButtons[which]; }
    int pendingRequestCount() const noexcept { return mPendingRequests.count(); }
    const CString& registryId() const noexcept { return mRegistryId; }

private:
    CAppData& scope() const;
    // The user bank the selection names: bank row - 2, or 0 without a bank list; -1 for none.
    std::int32_t userBankIndex() const;
    CAudioPresetBank* userBank() const;
    std::int32_t group() const;
    CValueList* valueListOf(CTextView* list) const;
    CString rowText(CTextView* list, std::int32_t row) const;
    void listBankPresets(std::int32_t bank, CStringList& out);
    [[nodiscard]] CError* updateButtons();
    [[nodiscard]] CError* runErrorCommands(const char* name);
    [[nodiscard]] CError* openFileDialog(std::int32_t mode, const char* extension, const char* description,
                                         const char* resultEvent, const char* folderKey, const CString& suggested);
    // Takes the ids of a loaded file's presets: a compatible id becomes the own one; false when
    // one carries any other id.
    bool adoptPresetIds(CAudioPresetBank& bank);
    bool adoptPresetId(CAudioPreset& preset);
    // Asks the audio side for the live state, to be added to (or to replace a preset of) the user bank.
    [[nodiscard]] CError* requestCapture(bool insert, bool replace);
    [[nodiscard]] CError* storeCapturedPreset(const CPresetManagerEntry& entry, CAudioPreset& preset);
    std::int32_t newRequest(CPresetManagerEntry*& entry);
    // Where the selected preset row's bytes come from: rows 0 and 1 of the bank list are the
    // registry's banks, so the preset is asked for under a record that starts as a copy of `request`
    // (the reply carries the work on); any other row's preset is the user bank's, serialised into
    // bytes (a failure is reported). "none" when there is nothing to go on with.
    enum class PresetSource { none, requested, bytes };
    PresetSource takeSelectedPreset(std::int32_t preset, const CPresetManagerEntry& request, CByteBuffer& bytes);
    void selectRow(CTextView* list, std::int32_t row);

    CSortedMap<std::int32_t, CPresetManagerEntry> mPendingRequests;
    CTextView* mBankList = nullptr;     // owned by the tree
    CView* mButtons[kButtonCount] = {};  // owned by the tree
    std::int32_t mRegistryHandle = -1;
    std::int32_t mCurrentProgram = -1;
    CStringList mFactoryPresetNames;
    CTarget<CParamInterfaceClient> mInterfaceClient;
    bool mIsCheckRoutingCompatibility = false;
    bool mIsGlobalData = false;
    bool mIsMidSide = false;
    bool mIsSidechain = false;
    std::int32_t mRequestCounter = -1;
    bool mPendingBankRename = false;
    bool mPendingPresetRename = false;
    std::int32_t mPendingPresetSelection = -1;
    CParamGroupSelector* mGroupSelector = nullptr;   // owned by the tree
    CString mRegistryId;
    CTextView* mPresetList = nullptr;   // owned by the tree
    CArray<CAudioPresetBank*> mUserBanks;   // owned
    CPresetManagerListListener mStoreListener;
    CStringList mSessionPresetNames;
    CString mStoreName;         // the listener keys on it
    bool mStoreDamaged = false;  // the last read of the store stopped at damaged data
};

} // namespace tal
