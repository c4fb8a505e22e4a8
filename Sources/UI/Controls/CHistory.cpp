/*
 * Mirrors the audio side's undo history in a view. initChilds finds the redo, undo and list
 * children, and the select button only when "is-log-enabled" is set, then binds the interface
 * client and routes its "undo-history-changed" event to this view's "history-change".
 * onHistoryChange copies the client's step names into the list and its position into the select
 * button, then lets updateButtons disable the buttons at either end. Undo, redo and popup choices
 * only ask the client for a new position through moveTo; the view itself changes only when the
 * client's event comes back.
 */
#include "UI/Controls/CHistory.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/CValueList.h"
#include "UI/SchemeThunks.h"

namespace tal {

CObject* CHistory::create() { return new CHistory(); }

void CHistory::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addPlainEventOf<CHistory, &CHistory::onHistoryChange>(scheme, "history-change");
    addPlainEventOf<CHistory, &CHistory::onRedoClicked>(scheme, "redo-clicked");
    addPlainEventOf<CHistory, &CHistory::onUndoClicked>(scheme, "undo-clicked");
}

CHistory::~CHistory() { mInterfaceClient.reset(); }

// Each failed lookup returns its traced error at once, so later children and the client binding
// stay unset. With logging off, mSelectButton stays null and onHistoryChange skips it.
CError* CHistory::initChilds() {
    if (CError* error = CView::initChilds()) return traceError(error, getFullName());
    if (CError* error = findObjectChecked(mRedoButton, CString(".button-redo"))) return traceError(error, getFullName());
    if (CError* error = findObjectChecked(mUndoButton, CString(".button-undo"))) return traceError(error, getFullName());
    if (CError* error = findObjectChecked(mHistoryList, CString(".history-list"))) return traceError(error, getFullName());
    if (getBoolAttr("is-log-enabled"))
        if (CError* error = findObjectChecked(mSelectButton, CString(".button-select"))) return traceError(error, getFullName());
    // Initialising runs "history-change" once, so the view shows the client's history at once.
    mInterfaceClient.init(this, CString(), CString("history-change"), nullptr, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    // The client's change event is turned into this view's own "history-change", so every later
    // change takes the same path as the first fill.
    mInterfaceClient.listenEvent(CString("undo-history-changed"), CString("history-change"));
    return nullptr;
}

CError* CHistory::onHistoryChange() {
    if (mHistoryList == nullptr) return nullptr;   // before the children were found
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    // With no client bound the list keeps its former items and the buttons keep their state.
    if (client == nullptr) return nullptr;
    const std::int32_t position = client->undoHistoryPosition();
    if (CError* error = mHistoryList->setItems(client->undoHistoryNames())) return traceError(error, getFullName());
    if (mSelectButton != nullptr)
        if (CError* error = mSelectButton->setIntAttr(CString("selected-item"), position, true))
            return traceError(error, getFullName());
    // This has to come after setItems, because updateButtons takes the count from the list and not
    // from the client.
    return traceError(updateButtons(position), getFullName());
}

// Example: with 3 items, position 2 disables redo only (2 == count - 1) and position 0 disables
// undo only; an empty list or position -1 disables both. A missing child makes this return no
// error and change nothing.
CError* CHistory::updateButtons(std::int32_t position) {
    if (mRedoButton == nullptr || mUndoButton == nullptr || mHistoryList == nullptr) return nullptr;
    const std::int32_t count = mHistoryList->itemCount();
    const bool none = count == 0 || position == -1;
    const bool redoOff = none || position == count - 1;
    const bool undoOff = none || position == 0;
    if (CError* error = mRedoButton->setIntAttr(CString("is-disabled"), redoOff ? 1 : 0, true))
        return traceError(error, getFullName());
    return traceError(mUndoButton->setIntAttr(CString("is-disabled"), undoOff ? 1 : 0, true), getFullName());
}

// The position is passed on unchanged; when no client is bound the request is dropped without an
// error.
void CHistory::moveTo(std::int32_t position) {
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve()) client->setUndoHistoryPos(position);
}

// The step is taken from the client's position at click time, so two quick clicks both start from
// whatever the client reports.
CError* CHistory::onUndoClicked() {
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve()) moveTo(client->undoHistoryPosition() - 1);
    return nullptr;
}

CError* CHistory::onRedoClicked() {
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve()) moveTo(client->undoHistoryPosition() + 1);
    return nullptr;
}

// A result without "index" moves to entry 0.
CError* CHistory::onPopupResult(CAttrMap& args) {
    CAttrValue* index = args.findValue("index");
    moveTo(index != nullptr ? index->asInt() : 0);
    return nullptr;
}

} // namespace tal
