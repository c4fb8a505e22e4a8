/*
 * Serves preset names as dynamic lists for a popup and activates the chosen preset through a
 * parameter interface client. initChilds listens to the parameter registry, whose updates fill the
 * session and factory names, and to the shared store items, whose updates reload the owned banks
 * through loadBanks. getItems builds the list layout from that state, and onActivatePreset maps a
 * list id and index back to the same sources, so the two must agree. In nested mode list 0 is the
 * root, 1 the session names, 2 the factory names and 3 onward the banks. In flat mode list 0 holds
 * the first bank, a separator and the first user bank.
 */
#include "UI/CDynListPresets.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "UI/PresetStore.h"
#include "UI/SchemeThunks.h"

namespace tal {

namespace {


// An integer event argument; ok false when it is missing or not a number.
std::int32_t convertedIntArg(CAttrMap& args, const char* name, bool& ok) {
    ok = false;
    CAttrValue* value = args.findValue(name);
    if (value == nullptr) return 0;
    ok = value->convert(CAttrValue::kInt);
    return ok ? value->asInt() : 0;
}


} // namespace

CObject* CDynListPresets::create() { return new CDynListPresets(); }

void CDynListPresets::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addArgsEventOf<CDynListPresets, &CDynListPresets::onActivatePreset>(scheme, "activate-preset");
    addPlainEventOf<CDynListPresets, &CDynListPresets::onSharedBanksUpdate>(scheme, "shared-banks-update");
}

CDynListPresets::CDynListPresets() : mBankListener(this), mUserBankListener(this) {}

// The listeners detach before the banks they refresh are deleted.
CDynListPresets::~CDynListPresets() {
    mBankListener.detach();
    mUserBankListener.detach();
    deletePresetBanks(mBanks);
    deletePresetBanks(mUserBanks);
    mInterfaceClient.reset();
}

// The store listeners and the store reads use the same scope, chosen by "is-global-data".
CAppData& CDynListPresets::scope() const { return mIsGlobalData ? CAppData::globalScope() : CAppData::localScope(); }

CError* CDynListPresets::init() {
    if (CError* error = CObject::init()) return traceError(error, getFullName());
    mInterfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    mIsCheckRoutingCompatibility = getBoolAttr("is-check-routing-compatibility");
    mIsGlobalData = getBoolAttr("is-global-data");
    mIsMidSide = getBoolAttr("is-mid-side");
    mIsSidechain = getBoolAttr("is-sidechain");
    mIsShowBanks = getBoolAttr("is-show-banks");
    return nullptr;
}

CError* CDynListPresets::initChilds() {
    if (CError* error = CObject::initChilds()) return traceError(error, getFullName());
    // Without "param-registry", mRegistryHandle stays -1, so lists 1 and 2 stay empty and
    // activation does nothing.
    const CString& registry = getTextAttr("param-registry");
    if (!registry.isEmpty())
        if (CParamInterfaceClient* client = mInterfaceClient.resolve()) client->listenRegistry(registry, this, mRegistryHandle);
    mStoreName = getTextAttr("store-name");
    // The listener is keyed by the address of the member that holds the store name.
    if (!mStoreName.isEmpty()) mBankListener.setNotifier(&scope(), reinterpret_cast<std::intptr_t>(&mStoreName));
    // A user store is used only in flat mode.
    if (!mIsShowBanks) {
        mStoreNameUser = getTextAttr("store-name-user");
        if (!mStoreNameUser.isEmpty())
            mUserBankListener.setNotifier(&scope(), reinterpret_cast<std::intptr_t>(&mStoreNameUser));
    }
    // Loads both stores once at start.
    return traceError(onSharedBanksUpdate(), getFullName());
}

void CDynListPresets::releaseLinks() {
    mBankListener.detach();
    // The user listener was attached only when a user store name was read.
    if (!mStoreNameUser.isEmpty()) mUserBankListener.detach();
    if (mRegistryHandle != -1)
        if (CParamInterfaceClient* client = mInterfaceClient.resolve()) client->unlistenRegistry(mRegistryHandle);
    mRegistryHandle = -1;
    CObject::releaseLinks();
}

void CDynListPresets::onRegistryListen() {}

// Factory updates replace only the factory names. Other updates replace the session names and the
// current program, which list 1 reports as selected.
void CDynListPresets::onRegistryUpdate(bool isFactory, const CString&, const CStringList& names, std::int32_t current) {
    if (isFactory) {
        mFactoryPresetNames = names;
    } else {
        mSessionPresetNames = names;
        mCurrentProgram = current;
    }
    reportError(notifyListUpdated());
}

std::int32_t CDynListPresets::getSelectedIndex(std::int32_t listId) {
    return mIsShowBanks && listId == 1 ? mCurrentProgram : -1;
}

// -1 opens the root list 0. In nested mode, root row r opens list r + 1: row 0 is the session list
// 1, row 1 the factory list 2, and row 2 the first bank as list 3. No other list has sub-lists.
std::int32_t CDynListPresets::getSubListId(std::int32_t listId, std::int32_t index) {
    if (listId == -1) return 0;
    if (listId == 0 && mIsShowBanks) return index + 1;
    return -1;
}

void CDynListPresets::addBankPresets(const CAudioPresetBank& bank, std::int32_t listId, CStringList& out) {
    for (int i = 0; i < bank.getCount(); ++i) {
        const CAudioPreset* preset = bank.getPreset(i);
        CString name = getPresetDisplayName(preset->getName());
        // An incompatible preset gets the "(n/a) " prefix and a marked cache entry at its position
        // in the whole output, so after a separator the positions continue past it.
        if (mIsCheckRoutingCompatibility && !preset->checkIOCompatibility(mIsMidSide, mIsSidechain)) {
            setCacheEntry(listId, out.count(), out.count(), true);
            name = CString("(n/a) ") + name;
        }
        out.add(name);
    }
}

void CDynListPresets::getItems(std::int32_t listId, CStringList& out) {
    if (!mIsShowBanks) {
        if (listId != 0 || mBanks.count() == 0) return;
        addBankPresets(*mBanks[0], listId, out);
        // The separator and user presets appear only when the first user bank is non-empty.
        // onActivatePreset's offset of one row past the first bank relies on this single
        // separator.
        if (!mStoreNameUser.isEmpty() && mUserBanks.count() > 0 && mUserBanks[0]->getCount() > 0) {
            out.add(CString(kPresetListSeparator));
            addBankPresets(*mUserBanks[0], listId, out);
        }
        return;
    }
    if (listId == 0) {
        out.add(CString("Session Bank"));
        out.add(CString("Factory ROM"));
        for (int k = 0; k < mBanks.count(); ++k) out.add(mBanks[k]->getName());
    } else if (listId == 1 || listId == 2) {
        if (mRegistryHandle == -1) return;
        const CStringList& names = listId == 1 ? mSessionPresetNames : mFactoryPresetNames;
        for (int i = 0; i < names.count(); ++i) out.add(getPresetDisplayName(names[i]));
    } else if (listId >= 3) {
        const int k = listId - 3;
        if (k < mBanks.count()) {
            addBankPresets(*mBanks[k], listId, out);
        } else {
            // An unknown bank id replaces the output with one error row.
            out.clear();
            out.add(CString("Invalid list identifier ") + CString(static_cast<int>(listId)));
            setCacheEntry(listId, 0, 0, true);
        }
    }
}

CError* CDynListPresets::onActivatePreset(CAttrMap& args) {
    if (mRegistryHandle == -1) return nullptr;
    CParamInterfaceClient* client = mInterfaceClient.resolve();
    if (client == nullptr) return nullptr;
    bool ok = false;
    const std::int32_t index = convertedIntArg(args, "index", ok);
    if (mIsShowBanks) {
        // From here on ok reflects only "list-id"; an index that fails to convert arrives as 0.
        const std::int32_t list = convertedIntArg(args, "list-id", ok);
        if (!ok) return nullptr;
        if (list == 1) {
            client->setCurrentProgram(mRegistryHandle, index);
        } else if (list == 2) {
            client->activateFactoryPreset(mRegistryHandle, index);
        } else if (list >= 3) {
            const int k = list - 3;
            if (k < mBanks.count() && index >= 0 && index < mBanks[k]->getCount())
                (void)client->activatePreset(mRegistryHandle, *mBanks[k]->getPreset(index), -1);
        }
        return nullptr;
    }
    if (mBanks.count() == 0) return nullptr;
    const std::int32_t presets = mBanks[0]->getCount();
    // Example: with 4 presets, index 5 activates user preset 0, while index 4 is the separator row
    // and does nothing.
    if (index >= 0 && index < presets) {
        (void)client->activatePreset(mRegistryHandle, *mBanks[0]->getPreset(index), -1);
    } else if (index > presets && mUserBanks.count() > 0) {
        const std::int32_t j = index - presets - 1;   // skips the separator
        if (j >= 0 && j < mUserBanks[0]->getCount())
            (void)client->activatePreset(mRegistryHandle, *mUserBanks[0]->getPreset(j), -1);
    }
    return nullptr;
}

CError* CDynListPresets::onSharedBanksUpdate() {
    // Errors are reported rather than returned, so a failing store does not stop the other from
    // loading.
    reportError(loadBanks(mStoreName, 0, false));
    reportError(loadBanks(mStoreNameUser, 1, false));
    return nullptr;
}

CError* CDynListPresets::loadBanks(const CString& storeName, std::int32_t list, bool reload) {
    bool found = false;
    CError* error = readPresetStore(scope(), storeName, reload, list == 0 ? mBanks : mUserBanks, found);
    // A store that is not found changes nothing and is no error.
    if (!found) return nullptr;
    // Whatever was read whole is shown, also after a damaged store.
    if (CError* notified = notifyListUpdated()) {
        // A read error takes precedence, and the notification error is then discarded.
        if (error == nullptr) return traceError(notified, getFullName());
        delete notified;
    }
    return traceError(error, getFullName());
}

} // namespace tal
