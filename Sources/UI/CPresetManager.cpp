/*
 * Runs a preset browser made of an optional bank list and a preset list that shows the chosen
 * bank's presets. The bank list's rows are the session bank (0), the factory presets (1) and the
 * user banks (2 on). The user banks are owned here and kept in the application data item named by
 * "store-name", in the global or the local scope. Session and factory names arrive through
 * registry updates from the interface client. Anything taken from the audio side is asked for
 * under a new request id and finished in onPresetData or onBankData. After each change
 * onPresetUpdate rebuilds both lists and the buttons, applying any selections and renames left
 * pending for it.
 */
#include "UI/CPresetManager.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/AppDataText.h"
#include "Core/AttrArgs.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "UI/CFileDialog.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/PresetStore.h"
#include "UI/SchemeThunks.h"

namespace tal {

namespace {

// Local application data item that holds the bank row and the preset row as two numbers separated
// by a space.
const char* const kSelectionItem = "preset-manager-selection";


// A boolean argument converted in place; false when missing or not convertible.
bool convertedBoolArg(CAttrMap& args, const char* name) {
    CAttrValue* value = args.findValue(name);
    return value != nullptr && value->convert(CAttrValue::kBool) && value->asBool();
}

// The registry id of a stored preset name: the text before the first ':', empty without one.
CString idPart(const CString& name) {
    const int colon = name.findChar(':');
    return colon < 0 ? CString() : CString(name, 0, colon);
}

// On a save error the error is returned and out is left untouched.
CError* serialise(const CAudioPreset& preset, CByteBuffer& out) {
    CWriteSeqBuffer buffer;
    if (CError* error = preset.save(buffer)) return error;
    buffer.moveTo(out);
    return nullptr;
}

CError* serialise(const CAudioPresetBank& bank, CByteBuffer& out) {
    CWriteSeqBuffer buffer;
    if (CError* error = bank.save(buffer)) return error;
    buffer.moveTo(out);
    return nullptr;
}

} // namespace

CObject* CPresetManager::create() { return new CPresetManager(); }

void CPresetManager::initScheme(CObjectScheme* scheme) {
    CFrame::initScheme(scheme);
    using P = CPresetManager;
    addArgsEventOf<P, &P::onBankAdd>(scheme, "bank-add");
    addPlainEventOf<P, &P::onBankCanRename>(scheme, "bank-can-rename");
    addPlainEventOf<P, &P::onBankDelete>(scheme, "bank-delete");
    addPlainEventOf<P, &P::onBankLoad>(scheme, "bank-load");
    addPlainEventOf<P, &P::onBankRename>(scheme, "bank-rename");
    addPlainEventOf<P, &P::onBankSave>(scheme, "bank-save");
    addPlainEventOf<P, &P::onBankSort>(scheme, "bank-sort");
    addArgsEventOf<P, &P::onPerformBankLoad>(scheme, "perform-bank-load");
    addArgsEventOf<P, &P::onPerformBankSave>(scheme, "perform-bank-save");
    addArgsEventOf<P, &P::onPerformPresetLoad>(scheme, "perform-preset-load");
    addArgsEventOf<P, &P::onPerformPresetSave>(scheme, "perform-preset-save");
    addPlainEventOf<P, &P::onPresetActivate>(scheme, "preset-activate");
    addArgsEventOf<P, &P::onPresetAdd>(scheme, "preset-add");
    addPlainEventOf<P, &P::onPresetCanRename>(scheme, "preset-can-rename");
    addPlainEventOf<P, &P::onPresetDelete>(scheme, "preset-delete");
    addPlainEventOf<P, &P::onPresetLoad>(scheme, "preset-load");
    addArgsEventOf<P, &P::onPresetRename>(scheme, "preset-rename");
    addPlainEventOf<P, &P::onPresetReplace>(scheme, "preset-replace");
    addPlainEventOf<P, &P::onPresetSave>(scheme, "preset-save");
    addPlainEventOf<P, &P::onPresetSetDefault>(scheme, "preset-set-default");
    addPlainEventOf<P, &P::onPresetUpdate>(scheme, "preset-update");
    addPlainEventOf<P, &P::onSharedBanksUpdate>(scheme, "shared-banks-update");
}

CPresetManager::CPresetManager() : mStoreListener(this) {}

// Detaches the store listener first, then deletes the user banks, which this object owns.
CPresetManager::~CPresetManager() {
    mStoreListener.detach();
    deletePresetBanks(mUserBanks);
    mInterfaceClient.reset();
}

// mIsGlobalData is read in init, so calls made before init use the local scope.
CAppData& CPresetManager::scope() const { return mIsGlobalData ? CAppData::globalScope() : CAppData::localScope(); }

// --- life cycle ---

CError* CPresetManager::init() {
    if (CError* error = CWinDrag::init()) return traceError(error, getFullName());
    mIsCheckRoutingCompatibility = getBoolAttr("is-check-routing-compatibility");
    mIsMidSide = getBoolAttr("is-mid-side");
    mIsSidechain = getBoolAttr("is-sidechain");
    mInterfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    if (!getTextAttr("group-selector").isEmpty())
        if (CError* error = findObjectByAttr(mGroupSelector, CString("group-selector"), false))
            return traceError(error, getFullName());
    mIsGlobalData = getBoolAttr("is-global-data");
    const CString self = getFullName();
    // The file dialog raises its result under the name passed as resultEvent; listening to this
    // object's own events turns each result into the matching perform-* handler.
    const char* const results[][2] = {{"on-bank-load", "perform-bank-load"},
                                      {"on-bank-save", "perform-bank-save"},
                                      {"on-preset-load", "perform-preset-load"},
                                      {"on-preset-save", "perform-preset-save"}};
    for (const auto& pair : results) listenObject(self, CString(pair[0]), CString(pair[1]));
    return nullptr;
}

CError* CPresetManager::initChilds() {
    if (CError* error = CWinDrag::initChilds()) return traceError(error, getFullName());
    // Both paths are relative to this object. The bank list may be missing, in which case the
    // preset list shows user bank 0; the preset list must exist.
    mBankList = dynamic_cast<CTextView*>(findObject(CString(".") + getTextAttr("bank-list-path")));
    mPresetList = dynamic_cast<CTextView*>(findObject(CString(".") + getTextAttr("preset-list-path")));
    if (mPresetList == nullptr)
        return traceError(newError("@talstr_CPresetManager_initChilds_NoPresetList No preset list view found."),
                          getFullName());
    const CString presets = mPresetList->getFullName();
    listenObject(presets, CString("selected-paragraph-changed"), CString("preset-update"));
    if (mBankList != nullptr) {
        listenObject(mBankList->getFullName(), CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(mBankList->getFullName(), CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presets, CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presets, CString("paragraph-text-changed"), CString("preset-rename"));
    const CString bankButtons = CString(".") + getTextAttr("bank-buttons-path") + CString(".");
    const CString presetButtons = CString(".") + getTextAttr("preset-buttons-path") + CString(".");
    const char* const bankNames[] = {"add", "delete", "load", "save"};
    const char* const presetNames[] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};
    // Buttons are found by name, so the order of the names must match the button indices that
    // start at kBankAdd and kPresetAdd. A missing button stays null and is skipped in
    // updateButtons.
    for (int i = 0; i < 4; ++i) mButtons[kBankAdd + i] = dynamic_cast<CView*>(findObject(bankButtons + CString(bankNames[i])));
    for (int i = 0; i < 7; ++i)
        mButtons[kPresetAdd + i] = dynamic_cast<CView*>(findObject(presetButtons + CString(presetNames[i])));
    const CString& registry = getTextAttr("param-registry");
    if (!registry.isEmpty())
        if (CParamInterfaceClient* client = mInterfaceClient.resolve()) client->listenRegistry(registry, this, mRegistryHandle);
    mStoreName = getTextAttr("store-name");
    // The store listener is keyed by the address of mStoreName and is set up only when a store
    // name is given.
    if (!mStoreName.isEmpty()) mStoreListener.setNotifier(&scope(), reinterpret_cast<std::intptr_t>(&mStoreName));
    // A failed read is reported but does not stop initialisation; the lists are built next, then
    // the saved selection is restored when there is a bank list.
    reportError(loadBanks(true));
    if (CError* error = onPresetUpdate()) return traceError(error, getFullName());
    if (mBankList != nullptr)
        if (CError* error = restoreSelection()) return traceError(error, getFullName());
    return nullptr;
}

void CPresetManager::releaseLinks() {
    // The selection is saved while both lists still exist, so that restoreSelection can pick it up
    // at the next initChilds.
    if (mBankList != nullptr && mPresetList != nullptr) saveSelection();
    mStoreListener.detach();
    if (mRegistryHandle != -1)
        if (CParamInterfaceClient* client = mInterfaceClient.resolve()) client->unlistenRegistry(mRegistryHandle);
    // Reset whether or not the client still resolves, so that later actions treat the manager as
    // not listening.
    mRegistryHandle = -1;
    CWinDrag::releaseLinks();
}

// --- rows ---

std::int32_t CPresetManager::bankRow() const {
    return mBankList != nullptr ? mBankList->textWrapper()->selectedParagraph : -1;
}

std::int32_t CPresetManager::presetRow() const {
    return mPresetList != nullptr ? mPresetList->textWrapper()->selectedParagraph : -1;
}

// Example: bank row 4 gives user bank 2, and rows 0 and 1 give -1; without a bank list the preset
// list always shows user bank 0.
std::int32_t CPresetManager::userBankIndex() const {
    if (mBankList == nullptr) return 0;
    const std::int32_t row = bankRow();
    return row >= 2 ? row - 2 : -1;
}

CAudioPresetBank* CPresetManager::userBank() const {
    const std::int32_t index = userBankIndex();
    return index >= 0 && index < mUserBanks.count() ? mUserBanks[index] : nullptr;
}

std::int32_t CPresetManager::group() const { return mGroupSelector != nullptr ? mGroupSelector->getCurrentGroup() : -1; }

// The value list is found through the list's own "text-source" attribute; null when there is no
// list.
CValueList* CPresetManager::valueListOf(CTextView* list) const {
    if (list == nullptr) return nullptr;
    return dynamic_cast<CValueList*>(list->findObject(list->getTextAttr("text-source")));
}

// Prefers the list's source items and falls back to the laid-out paragraph text; empty for a row
// that neither has.
CString CPresetManager::rowText(CTextView* list, std::int32_t row) const {
    if (list == nullptr || row < 0) return CString();
    const CStringList& items = list->sourceItems();
    if (row < items.count()) return items[row];
    CTextWrapper& w = *list->textWrapper();
    return row < w.paragraphCount() ? w.paragraph(row).text : CString();
}

void CPresetManager::listBankPresets(std::int32_t bank, CStringList& out) {
    if (bank < 0 || bank >= mUserBanks.count()) return;
    const CAudioPresetBank& b = *mUserBanks[bank];
    for (int i = 0; i < b.getCount(); ++i) {
        const CAudioPreset& preset = *b.getPreset(i);
        CString name = getPresetDisplayName(preset.getName());
        // With the check on, a preset whose I/O does not fit the mid-side and sidechain settings
        // gets a "[N/A](n/a) " prefix in the list only; its stored name is unchanged.
        if (mIsCheckRoutingCompatibility && !preset.checkIOCompatibility(mIsMidSide, mIsSidechain))
            name = CString("[N/A](n/a) ") + name;
        out.add(name);
    }
}

void CPresetManager::selectRow(CTextView* list, std::int32_t row) {
    if (list == nullptr) return;
    // The layout is refreshed first so that the paragraph count matches the items that were just
    // set.
    list->textWrapper()->updateLayout();
    list->textWrapper()->setSelectedParagraph(row);
    list->updateDrawItems();
    list->revealSelectedParagraph();
}

// --- preset-update ---

CError* CPresetManager::onPresetUpdate() {
    CValueList* presets = valueListOf(mPresetList);
    if (presets == nullptr) return nullptr;
    CTextWrapper& pw = *mPresetList->textWrapper();
    // The active-row mark is cleared here and set again below only when the session bank is shown,
    // where it marks the current program.
    pw.setActiveParagraph(-1);
    CStringList rows;
    bool sessionShown = false;
    CValueList* banks = valueListOf(mBankList);
    if (mBankList != nullptr && banks != nullptr) {
        CStringList bankRows;
        // The bank rows are rebuilt on every update: the two fixed rows, then one row per user
        // bank, so row r >= 2 is user bank r - 2.
        bankRows.add(CString("Session Bank"));
        bankRows.add(CString("Factory ROM"));
        for (int i = 0; i < mUserBanks.count(); ++i) bankRows.add(mUserBanks[i]->getName());
        if (CError* error = banks->setItems(bankRows)) return traceError(error, getFullName());
        // Clamping keeps the selection inside the rebuilt rows, for example after the last bank
        // was deleted.
        if (CError* error = mBankList->clampSelection(false)) return traceError(error, getFullName());
        const std::int32_t row = bankRow();
        if (row >= 2) {
            listBankPresets(row - 2, rows);
        } else if (row == 1) {
            if (mRegistryHandle != -1)
                for (int i = 0; i < mFactoryPresetNames.count(); ++i) rows.add(getPresetDisplayName(mFactoryPresetNames[i]));
        } else {
            sessionShown = true;
            if (mRegistryHandle != -1)
                for (int i = 0; i < mSessionPresetNames.count(); ++i) rows.add(getPresetDisplayName(mSessionPresetNames[i]));
        }
    } else {
        // Without a bank list the preset list shows the first user bank, and nothing when there is
        // none.
        listBankPresets(0, rows);
    }
    if (CError* error = presets->setItems(rows)) return traceError(error, getFullName());
    if (CError* error = mPresetList->clampSelection(false)) return traceError(error, getFullName());
    if (sessionShown) pw.setActiveParagraph(mCurrentProgram);
    // A pending preset row waits for an update that has rows, such as one after the registry names
    // arrive; a row beyond the list is then dropped.
    if (mPendingPresetSelection >= 0 && rows.count() > 0) {
        if (mPendingPresetSelection < rows.count()) selectRow(mPresetList, mPendingPresetSelection);
        mPendingPresetSelection = -1;
    }
    mPresetList->updateDrawItems();
    if (CError* error = updateButtons()) return traceError(error, getFullName());
    // Renames start only here, after the rebuild, so that editing begins on the row that was just
    // added and selected.
    if (mPendingBankRename) {
        mPendingBankRename = false;
        if (mBankList != nullptr)
            if (CError* error = mBankList->beginEditParagraph(-1, true)) return traceError(error, getFullName());
    }
    if (mPendingPresetRename) {
        mPendingPresetRename = false;
        if (CError* error = mPresetList->beginEditParagraph(-1, true)) return traceError(error, getFullName());
    }
    return nullptr;
}

// Example of the rules: on a user bank with no preset selected, add stays enabled but delete and
// replace are disabled. Add is disabled on the session and factory rows, and load is disabled on
// the factory row. On the session row, load is enabled only when the selected row is the active
// one, the current program.
CError* CPresetManager::updateButtons() {
    CTextWrapper& pw = *mPresetList->textWrapper();
    pw.updateLayout();
    const std::int32_t count = mPresetList->showsNoItems() ? 0 : pw.paragraphCount();
    const std::int32_t row = bankRow();
    const std::int32_t preset = presetRow();
    const bool user = mBankList == nullptr || row >= 2;
    const bool factory = row == 1;
    const bool selected = count > 0 && preset != -1;
    const bool sessionRow = mBankList == nullptr || row == 0;
    bool disabled[kButtonCount] = {};
    disabled[kBankDelete] = disabled[kPresetAdd] = !user;
    disabled[kPresetDelete] = disabled[kPresetReplace] = !(user && selected);
    disabled[kPresetLoad] = (!user && (factory || !selected)) ||
                            (sessionRow && (pw.activeParagraph == -1 || pw.activeParagraph != preset));
    disabled[kPresetSave] = disabled[kPresetActivate] = disabled[kPresetSetDefault] = !selected;
    // Through the attribute, so that a button's own later checks (its item list, its parameter)
    // keep the state instead of re-enabling it.
    for (int i = 0; i < kButtonCount; ++i)
        if (mButtons[i] != nullptr)
            reportError(mButtons[i]->setIntAttr(CString("is-disabled"), disabled[i] ? 1 : 0, true));
    // The sort button is hidden for a list that shows no items, for the session and factory rows,
    // and for fewer than two presets.
    const bool hidden = mPresetList->showsNoItems() || (mBankList != nullptr && row < 2) || count < 2;
    return traceError(setIntAttr(CString("is-sort-button-hidden"), hidden ? 1 : 0, true), getFullName());
}

// --- registry ---

void CPresetManager::onRegistryListen() {}

void CPresetManager::onRegistryUpdate(bool isFactory, const CString& registryId, const CStringList& names,
                                      std::int32_t current) {
    // Factory updates replace only the factory names; session updates also carry the current
    // program, which marks the active row.
    mRegistryId = registryId;
    if (isFactory) {
        mFactoryPresetNames = names;
    } else {
        mSessionPresetNames = names;
        mCurrentProgram = current;
    }
    reportError(onPresetUpdate());
}

std::int32_t CPresetManager::newRequest(CPresetManagerEntry*& entry) {
    // Ids come from a counter, so each request gets the next id and a reply is matched to its
    // entry by that id.
    const std::int32_t id = ++mRequestCounter;
    entry = &mPendingRequests.findOrAdd(id)->value;
    return id;
}

CError* CPresetManager::onPresetData(std::int32_t requestId, CAudioPreset& preset) {
    auto* node = mPendingRequests.find(requestId);
    if (node == nullptr) return nullptr;
    // The entry is copied before its node is removed; a reply with an unknown id is ignored.
    const CPresetManagerEntry entry = node->value;
    mPendingRequests.removeNode(node);
    // A reply goes to at most one use, checked in this order: store it in a user bank, write it to
    // a file, or store it as the default preset.
    if (entry.storeInUserBank) return traceError(storeCapturedPreset(entry, preset), getFullName());
    CByteBuffer bytes;
    if (CError* error = serialise(preset, bytes)) {
        reportError(error);
        return nullptr;
    }
    if (entry.savePresetToFile) return traceError(writePresetFile(entry.path, bytes), getFullName());
    if (entry.setDefault) storeDefaultPreset(bytes);
    return nullptr;
}

CError* CPresetManager::onBankData(std::int32_t requestId, CAudioPresetBank& bank) {
    auto* node = mPendingRequests.find(requestId);
    if (node == nullptr) return nullptr;
    const CPresetManagerEntry entry = node->value;
    mPendingRequests.removeNode(node);
    // Only file saves ask for whole banks; any other entry is dropped here.
    if (!entry.saveBankToFile) return nullptr;
    CByteBuffer bytes;
    if (CError* error = serialise(bank, bytes)) {
        reportError(error);
        return nullptr;
    }
    return traceError(writeBankFile(entry.path, bytes), getFullName());
}

CError* CPresetManager::storeCapturedPreset(const CPresetManagerEntry& entry, CAudioPreset& received) {
    // The bank of the request must still be there under its name; anything else may have moved.
    if (entry.userBank < 0 || entry.userBank >= mUserBanks.count() ||
        !(mUserBanks[entry.userBank]->getName() == entry.bankName)) {
        logObjectLine("Captured preset dropped: its bank is gone", this);
        return nullptr;
    }
    CAudioPresetBank& bank = *mUserBanks[entry.userBank];
    // The recorded row still names the same preset only while the bank kept its length.
    const bool rowHolds = bank.getCount() == entry.bankCount && entry.presetRow >= 0 && entry.presetRow < bank.getCount();
    CAudioPreset* target = nullptr;
    bool replacing = false;
    // Example: the request saw 5 presets and row 2. If the bank still has 5, an insert goes to row
    // 2, but after a delete (4 presets) the preset is appended instead.
    if (entry.insert && rowHolds) {
        target = bank.insertPreset(entry.presetRow);
    } else if (entry.replace && rowHolds) {
        target = bank.getPreset(entry.presetRow);
        replacing = true;
    } else {
        target = bank.addPreset();
    }
    // A replaced preset keeps its old display name and the others take the received one; an empty
    // name falls back to "defpresetname", and the stored name is the registry id, ':', then that
    // name.
    CString namePart = replacing ? getPresetDisplayName(target->getName()) : getPresetDisplayName(received.getName());
    if (namePart.isEmpty()) namePart = getTextAttr("defpresetname");
    target->copyFrom(received);
    target->setName(mRegistryId + CString(":") + namePart);
    std::int32_t targetRow = 0;
    // The target's row is looked up after the insert or append.
    for (int i = 0; i < bank.getCount(); ++i)
        if (bank.getPreset(i) == target) targetRow = i;
    saveBanks();
    if (userBankIndex() != entry.userBank) return nullptr;   // another bank is shown now
    if (CError* error = onPresetUpdate()) return traceError(error, getFullName());
    selectRow(mPresetList, targetRow);
    // Only an added or inserted preset is left to be renamed at the next list update.
    if (!replacing) mPendingPresetRename = true;
    return nullptr;
}

// --- store ---

CError* CPresetManager::loadBanks(bool reload) {
    bool found = false;
    // When the item is not found, nothing changes and no error is given.
    CError* error = readPresetStore(scope(), mStoreName, reload, mUserBanks, found);
    if (!found) return nullptr;
    // Damaged data still yields the banks that were read whole; the flag makes the next save keep
    // a copy of the damaged item.
    mStoreDamaged = error != nullptr;
    // The lists show what was read whole, also after damaged data.
    CError* updated = onPresetUpdate();
    if (error != nullptr) {
        reportError(updated);
        return traceError(error, getFullName());
    }
    return traceError(updated, getFullName());
}

void CPresetManager::saveBanks() {
    if (mStoreName.isEmpty()) return;
    CAppData& data = scope();
    if (mStoreDamaged) {
        // The first rewrite after damaged data keeps the damaged item beside the store, so that
        // the banks behind the damage are not lost for good.
        CByteBuffer raw;
        data.read(mStoreName, raw, kPresetStoreTag, false);
        if (raw.size() > 0) data.write(mStoreName + CString(".damaged"), raw, this, kPresetStoreTag);
        mStoreDamaged = false;
    }
    CByteBuffer bytes;
    // When the banks cannot be serialised, the error is reported and the stored item stays as it
    // was.
    if (CError* error = serialisePresetStore(mUserBanks, bytes)) {
        reportError(error);
        return;
    }
    data.write(mStoreName, bytes, this, kPresetStoreTag);
}

CError* CPresetManager::onSharedBanksUpdate() {
    reportError(loadBanks(false));
    return nullptr;
}

void CPresetManager::saveSelection() {
    // Example: bank row 3 and preset row 1 are stored as "3 1".
    CString text(static_cast<int>(bankRow()));
    text.append(" ");
    text.append(CString(static_cast<int>(presetRow())));
    writeAppDataString(&CAppData::localScope(), CString(kSelectionItem), text, this);
}

CError* CPresetManager::restoreSelection() {
    const CString text = readAppDataString(&CAppData::localScope(), CString(kSelectionItem), CString());
    CStringList pieces;
    text.split(pieces, ' ', true, true);
    // Anything other than exactly two pieces leaves the selection as it is.
    if (pieces.count() != 2 || mBankList == nullptr) return nullptr;
    const std::int32_t a = parseInt(pieces[0], 0);
    const std::int32_t b = parseInt(pieces[1], 0);
    mBankList->textWrapper()->updateLayout();
    // The bank row must exist now; the preset row is checked against the list only when
    // onPresetUpdate applies it.
    if (a < 0 || a >= mBankList->textWrapper()->paragraphCount() || b < 0) return nullptr;
    selectRow(mBankList, a);
    mPendingPresetSelection = b;
    return traceError(onPresetUpdate(), getFullName());
}

void CPresetManager::storeDefaultPreset(const CByteBuffer& bytes) {
    // The item name is the same text as CPluginControl::defaultPresetName, and the write goes to
    // this manager's scope.
    scope().write(CString("default-preset"), bytes, this, kTagPreset);
}

CError* CPresetManager::runErrorCommands(const char* name) { return traceError(runCommand(CString(name), nullptr), getFullName()); }

CError* CPresetManager::writeBankFile(const CString& path, const CByteBuffer& bytes) {
    // The write error is dropped and the "error-bank-save" commands run in its place; their error,
    // if any, is returned.
    if (CError* error = writeRecordFile(path, bytes, kTagBank)) {
        delete error;
        return runErrorCommands("error-bank-save");
    }
    return nullptr;
}

CError* CPresetManager::writePresetFile(const CString& path, const CByteBuffer& bytes) {
    if (CError* error = writeRecordFile(path, bytes, kTagPreset)) {
        delete error;
        return runErrorCommands("error-preset-save");
    }
    return nullptr;
}

// --- banks ---

CError* CPresetManager::onBankAdd(CAttrMap& args) {
    if (mBankList == nullptr) return nullptr;
    const std::int32_t row = bankRow();
    std::int32_t r = 0;
    auto* bank = new CAudioPresetBank;
    bank->setName(getTextAttr("defbankname"));
    // Example: with bank row 4 selected, an insert puts the new bank at row 4 and moves the
    // selected one down; from rows 0 to 2 it goes to row 2. Otherwise the new bank is appended.
    if (convertedBoolArg(args, "is-insert")) {
        r = row >= 3 ? row : 2;
        mUserBanks.insertAt(r - 2, bank);
    } else {
        r = mUserBanks.count() + 2;
        mUserBanks.add(bank);
    }
    saveBanks();
    // The first update creates the new row so that it can be selected; the second then starts
    // renaming it.
    if (CError* error = onPresetUpdate()) return traceError(error, getFullName());
    selectRow(mBankList, r);
    mPendingBankRename = true;
    return traceError(onPresetUpdate(), getFullName());
}

CError* CPresetManager::onBankCanRename() {
    if (mBankList == nullptr || bankRow() < 2) return nullptr;
    return traceError(mBankList->beginEditParagraph(-1, false), getFullName());
}

CError* CPresetManager::onBankRename() {
    if (mBankList == nullptr) return nullptr;
    CAudioPresetBank* bank = userBank();
    if (bank == nullptr) return nullptr;
    mBankList->textWrapper()->updateLayout();
    const std::int32_t row = bankRow();
    // The name comes from the edited text of the selected bank row.
    bank->setName(mBankList->textWrapper()->paragraph(row).text);
    saveBanks();
    return nullptr;
}

CError* CPresetManager::onBankDelete() {
    if (mBankList == nullptr) return nullptr;
    const std::int32_t index = userBankIndex();
    if (index < 0 || index >= mUserBanks.count()) return nullptr;
    delete mUserBanks[index];
    mUserBanks.removeAt(index);
    saveBanks();
    return traceError(onPresetUpdate(), getFullName());
}

CError* CPresetManager::onBankSort() {
    CAudioPresetBank* bank = userBank();
    if (bank == nullptr) return nullptr;
    CAudioPresetBank sorted;
    bank->copySorted(sorted);
    bank->swap(sorted);
    saveBanks();
    return traceError(onPresetUpdate(), getFullName());
}

// --- presets ---

CError* CPresetManager::onPresetActivate() {
    if (mRegistryHandle == -1) return nullptr;
    CParamInterfaceClient* client = mInterfaceClient.resolve();
    if (client == nullptr) return nullptr;
    const std::int32_t row = bankRow();
    const std::int32_t preset = presetRow();
    // Factory presets are activated by index and session presets by program number; a user bank's
    // preset is sent whole, for the current group (-1 without a group selector).
    if (mBankList != nullptr && row == 1) {
        client->activateFactoryPreset(mRegistryHandle, preset);
    } else if (mBankList != nullptr && row == 0) {
        client->setCurrentProgram(mRegistryHandle, preset);
    } else if (CAudioPresetBank* bank = userBank(); bank != nullptr && preset >= 0 && preset < bank->getCount()) {
        (void)client->activatePreset(mRegistryHandle, *bank->getPreset(preset), group());
    }
    return nullptr;
}

CError* CPresetManager::onPresetCanRename() {
    // Factory presets cannot be renamed.
    if (mBankList != nullptr && bankRow() == 1) return nullptr;
    return traceError(mPresetList->beginEditParagraph(-1, false), getFullName());
}

CError* CPresetManager::onPresetRename(CAttrMap& args) {
    CAttrValue* value = args.findValue("paragraph-index");
    const std::int32_t i = value != nullptr && value->convert(CAttrValue::kInt) ? value->asInt() : -1;
    if (i < 0) return nullptr;
    mPresetList->textWrapper()->updateLayout();
    if (i >= mPresetList->textWrapper()->paragraphCount()) return nullptr;
    const CString text = mPresetList->textWrapper()->paragraph(i).text;
    const std::int32_t row = bankRow();
    // Session presets are renamed on the audio side by list index. User presets keep their id
    // part, so "abc:Old" edited to "New" becomes "abc:New".
    if (mBankList != nullptr && row == 0) {
        if (mRegistryHandle != -1)
            if (CParamInterfaceClient* client = mInterfaceClient.resolve()) client->renamePreset(mRegistryHandle, i, text);
        return nullptr;
    }
    CAudioPresetBank* bank = userBank();
    if (bank == nullptr || i >= bank->getCount()) return nullptr;
    CAudioPreset& preset = *bank->getPreset(i);
    preset.setName(idPart(preset.getName()) + CString(":") + text);
    saveBanks();
    return nullptr;
}

CError* CPresetManager::onPresetDelete() {
    // Only presets in user banks can be deleted.
    if (mBankList != nullptr && bankRow() < 2) return nullptr;
    CAudioPresetBank* bank = userBank();
    const std::int32_t preset = presetRow();
    if (bank == nullptr || preset < 0 || preset >= bank->getCount()) return nullptr;
    bank->removePreset(preset);
    saveBanks();
    if (CError* error = onPresetUpdate()) return traceError(error, getFullName());
    if (mBankList != nullptr) return traceError(mBankList->clampSelection(true), getFullName());
    return nullptr;
}

CError* CPresetManager::onPresetAdd(CAttrMap& args) { return requestCapture(convertedBoolArg(args, "is-insert"), false); }

CError* CPresetManager::onPresetReplace() { return requestCapture(false, true); }

CError* CPresetManager::requestCapture(bool insert, bool replace) {
    // Capturing needs the registry, its id and a user bank as the target; when there is no bank at
    // all, a first one is made, except for a replace.
    if (mRegistryHandle == -1 || mRegistryId.isEmpty() || (mBankList != nullptr && bankRow() < 2)) return nullptr;
    if (!replace && mUserBanks.count() == 0) {
        auto* bank = new CAudioPresetBank;
        bank->setName(getTextAttr("defbankname"));
        mUserBanks.add(bank);
    }
    CAudioPresetBank* bank = userBank();
    CParamInterfaceClient* client = mInterfaceClient.resolve();
    if (bank == nullptr || client == nullptr) return nullptr;
    CPresetManagerEntry* entry = nullptr;
    const std::int32_t id = newRequest(entry);
    // The entry records the bank by index and name, together with its length and the selected row,
    // so that storeCapturedPreset can tell whether they still hold when the preset arrives.
    entry->storeInUserBank = true;
    entry->insert = insert;
    entry->replace = replace;
    entry->userBank = userBankIndex();
    entry->bankName = bank->getName();
    entry->bankCount = bank->getCount();
    entry->presetRow = presetRow();
    client->requestPreset(mRegistryHandle, id, false, -1, group());
    return nullptr;
}

CError* CPresetManager::onPresetSetDefault() {
    const std::int32_t preset = presetRow();
    if (preset == -1) return nullptr;
    CPresetManagerEntry request;
    request.setDefault = true;
    CByteBuffer bytes;
    // A user bank preset is stored at once; a session or factory preset is requested, and
    // onPresetData stores it through the setDefault flag.
    if (takeSelectedPreset(preset, request, bytes) == PresetSource::bytes)
        storeDefaultPreset(bytes);
    return nullptr;
}

CPresetManager::PresetSource CPresetManager::takeSelectedPreset(std::int32_t preset,
                                                                const CPresetManagerEntry& request, CByteBuffer& bytes) {
    // Session and factory presets live on the audio side, so they are requested, with the
    // request's flags copied into a new entry; user bank presets are serialised right away.
    const std::int32_t row = bankRow();
    if (mBankList != nullptr && (row == 0 || row == 1)) {
        CParamInterfaceClient* client = mInterfaceClient.resolve();
        if (mRegistryHandle == -1 || client == nullptr) return PresetSource::none;
        CPresetManagerEntry* entry = nullptr;
        const std::int32_t id = newRequest(entry);
        *entry = request;
        client->requestPreset(mRegistryHandle, id, row == 1, preset, -1);
        return PresetSource::requested;
    }
    CAudioPresetBank* bank = userBank();
    if (bank == nullptr || preset >= bank->getCount()) return PresetSource::none;
    if (CError* error = serialise(*bank->getPreset(preset), bytes)) {
        reportError(error);
        return PresetSource::none;
    }
    return PresetSource::bytes;
}

// --- files ---

CError* CPresetManager::openFileDialog(std::int32_t mode, const char* extension, const char* description,
                                       const char* resultEvent, const char* folderKey, const CString& suggested) {
    CFileDialogParams params;
    // Load handlers pass mode 0 and save handlers pass mode 1.
    params.mode = mode;
    params.suggestedName = suggested;
    // The dialog offers one filter: the extension with its description.
    params.filters.findOrAdd(CString(extension))->value = CString(description);
    params.resultEvent = CString(resultEvent);
    params.folderKey = CString(folderKey);
    return traceError(CFileDialog::open(this, params), getFullName());
}

CError* CPresetManager::onBankLoad() {
    return openFileDialog(0, "cbf", "Compressed bank files", "on-bank-load", "defpath-bank", CString());
}

CError* CPresetManager::onBankSave() {
    // The suggested name is "filename-prefix" followed by the text of the selected bank row.
    return openFileDialog(1, "cbf", "Compressed bank files", "on-bank-save", "defpath-bank",
                          getTextAttr("filename-prefix") + rowText(mBankList, bankRow()));
}

CError* CPresetManager::onPresetLoad() {
    return openFileDialog(0, "cpf", "Compressed preset files", "on-preset-load", "defpath-preset", CString());
}

CError* CPresetManager::onPresetSave() {
    return openFileDialog(1, "cpf", "Compressed preset files", "on-preset-save", "defpath-preset",
                          getTextAttr("filename-prefix") + rowText(mPresetList, presetRow()));
}

bool CPresetManager::adoptPresetId(CAudioPreset& preset) {
    const CString id = idPart(preset.getName());
    const CString& compatible = getTextAttr("preset-id-compat");
    // Example: with "preset-id-compat" set to "old", "old:Pad" is renamed to the registry id plus
    // ":Pad" and accepted; other presets are accepted only when they carry the registry id itself.
    if (!compatible.isEmpty() && id == compatible) {
        preset.setName(mRegistryId + CString(":") + getPresetDisplayName(preset.getName()));
        return true;
    }
    return id == mRegistryId;
}

bool CPresetManager::adoptPresetIds(CAudioPresetBank& bank) {
    for (int i = 0; i < bank.getCount(); ++i)
        if (!adoptPresetId(*bank.getPreset(i))) return false;
    return true;
}

CError* CPresetManager::onPerformBankLoad(CAttrMap& args) {
    const CString filename = argText(args, "filename");
    if (filename.isEmpty()) return nullptr;
    const std::int32_t a = mBankList != nullptr ? bankRow() - 2 : 0;
    const std::int32_t n = mUserBanks.count();
    CAudioPresetBank loaded;
    if (CError* error = loaded.loadResource(argText(args, "path") + filename)) {
        delete error;
        return runErrorCommands("error-bank-load");
    }
    if (!adoptPresetIds(loaded)) return runErrorCommands("error-bank-load");
    // The new bank goes right after the selected user bank, or first when a fixed row is selected.
    // Example: bank row 3 with 4 banks gives a = 1 and k = 1, so the bank is inserted at index 2,
    // which is row 4; the session row gives a = -2, k = -1 and index 0.
    const std::int32_t k = std::min(std::max(a, -1), n - 1);
    auto* bank = new CAudioPresetBank;
    bank->setName(loaded.getName());
    bank->copyPresets(loaded);
    mUserBanks.insertAt(k + 1, bank);
    saveBanks();
    if (CError* error = onPresetUpdate()) return traceError(error, getFullName());
    if (mBankList != nullptr) {
        // Row k + 3 is user bank k + 1, the inserted one.
        selectRow(mBankList, k + 3);
        return traceError(onPresetUpdate(), getFullName());
    }
    return nullptr;
}

CError* CPresetManager::onPerformBankSave(CAttrMap& args) {
    const CString filename = argText(args, "filename");
    if (filename.isEmpty()) return nullptr;
    const CString path = argText(args, "path") + filename;
    // A user bank is written at once; session and factory banks are requested and written in
    // onBankData.
    if (CAudioPresetBank* bank = userBank()) {
        CByteBuffer bytes;
        if (CError* error = serialise(*bank, bytes)) {
            reportError(error);
            return nullptr;
        }
        return traceError(writeBankFile(path, bytes), getFullName());
    }
    const std::int32_t row = bankRow();
    CParamInterfaceClient* client = mInterfaceClient.resolve();
    if (mBankList == nullptr || (row != 0 && row != 1) || mRegistryHandle == -1 || client == nullptr) return nullptr;
    CPresetManagerEntry* entry = nullptr;
    const std::int32_t id = newRequest(entry);
    entry->saveBankToFile = true;
    entry->path = path;
    client->requestBank(mRegistryHandle, id, row == 1);
    return nullptr;
}

CError* CPresetManager::onPerformPresetLoad(CAttrMap& args) {
    const CString filename = argText(args, "filename");
    if (filename.isEmpty()) return nullptr;
    CAudioPreset loaded;
    if (CError* error = loaded.loadResource(argText(args, "path") + filename)) {
        delete error;
        return runErrorCommands("error-preset-load");
    }
    if (!adoptPresetId(loaded)) return runErrorCommands("error-preset-load");
    mPresetList->textWrapper()->updateLayout();
    std::int32_t p = presetRow();
    // A list that is empty or shows no items counts as having no selection.
    if (mPresetList->showsNoItems() || mPresetList->textWrapper()->paragraphCount() == 0) p = -1;
    const std::int32_t row = bankRow();
    if (mBankList != nullptr && row == 0) {
        CParamInterfaceClient* client = mInterfaceClient.resolve();
        if (mRegistryHandle == -1 || client == nullptr) return nullptr;
        // On the session row the preset is activated on the audio side instead of being stored; a
        // refusal runs the "error-preset-type" commands.
        if (!client->activatePreset(mRegistryHandle, loaded, -1)) return runErrorCommands("error-preset-type");
        return nullptr;
    }
    CAudioPresetBank* bank = userBank();
    if (bank == nullptr) return nullptr;
    // The preset is inserted after the selected one: at 0 with no selection, and with row 3 of 4
    // presets at 4, the end.
    const std::int32_t at = std::min(p + 1, static_cast<std::int32_t>(bank->getCount()));
    bank->insertPreset(at)->copyFrom(loaded);
    saveBanks();
    if (CError* error = onPresetUpdate()) return traceError(error, getFullName());
    selectRow(mPresetList, at);
    return traceError(onPresetUpdate(), getFullName());
}

CError* CPresetManager::onPerformPresetSave(CAttrMap& args) {
    const CString filename = argText(args, "filename");
    const std::int32_t preset = presetRow();
    if (filename.isEmpty() || preset == -1) return nullptr;
    const CString path = argText(args, "path") + filename;
    CPresetManagerEntry request;
    request.savePresetToFile = true;
    request.path = path;
    CByteBuffer bytes;
    // Only a user bank preset is written here; a requested preset is written by onPresetData.
    if (takeSelectedPreset(preset, request, bytes) != PresetSource::bytes)
        return nullptr;
    return traceError(writePresetFile(path, bytes), getFullName());
}

} // namespace tal
