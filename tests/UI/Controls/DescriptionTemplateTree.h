#pragma once
// The product description's tree (ProductDescriptionTree.h) with its main window's top bar at hand,
// where the template tests build their children.
#include "UI/Controls/ProductDescriptionTree.h"

namespace tal {

class CDescriptionTemplateTree : public CProductDescriptionTree {
protected:
    void SetUp() override {
        CProductDescriptionTree::SetUp();
        bar = root->findObject(CString("ui.main-window.top-bar"));
        ASSERT_NE(bar, nullptr);
    }

    CObject* bar = nullptr;
};

} // namespace tal
