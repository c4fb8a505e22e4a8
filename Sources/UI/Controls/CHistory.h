#pragma once
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace tal {

class CAudioInterfaceClient;
class CObjectScheme;
class CValueList;

// "ui:history": holds the editor's undo and redo buttons and follows the audio side's undo history
// as the interface client reports it: the step names go into the child value list "history-list",
// the buttons "button-undo" and "button-redo" are enabled by the history position, and clicks or a
// chosen history entry move the position. With "is-log-enabled" a child "button-select" shows the
// position as its "selected-item". Draws nothing itself.
// The children belong to the object tree; UI thread.
class CHistory : public CView {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    ~CHistory() override;

    [[nodiscard]] CError* initChilds() override;
    // Moves the position to the chosen entry ("index", 0 when missing); no forwarding, no closing.
    [[nodiscard]] CError* onPopupResult(CAttrMap& args) override;

    // "history-change": the list and the buttons from the client's history.
    [[nodiscard]] virtual CError* onHistoryChange();
    // "redo-clicked" and "undo-clicked": one step forward or back from the stored position.
    [[nodiscard]] virtual CError* onRedoClicked();
    [[nodiscard]] virtual CError* onUndoClicked();

    // "is-disabled" of redo, then undo, by the list's count and the position.
    [[nodiscard]] CError* updateButtons(std::int32_t position);

    CValueList* historyList() const noexcept { return mHistoryList; }

private:
    // Sends "set-undo-history-pos" when the client is there.
    void moveTo(std::int32_t position);

    CObject* mUndoButton = nullptr;     // owned by the tree
    CObject* mSelectButton = nullptr;   // owned by the tree
    CObject* mRedoButton = nullptr;     // owned by the tree
    CValueList* mHistoryList = nullptr; // owned by the tree
    CTarget<CAudioInterfaceClient> mInterfaceClient;
};

} // namespace tal
