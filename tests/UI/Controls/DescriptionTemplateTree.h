#pragma once
// The product's description loaded with every product tag registered, the product's shared
// description, a stand-in instance, a pumped main loop, a headless screen and sandboxed user
// settings; make() builds a child of "ui.main-window.top-bar" from a template of the description.
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CXMLLoader.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "PaletteSheet.h"
#include "ProductCreators.h"
#include "support/StreamTestHelpers.h"
#include "support/UserSettingsSandbox.h"

#include <gtest/gtest.h>

namespace tal {

class CDescriptionTemplateTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const CCreatorTableEntry* const* table = productCreatorTables(); *table != nullptr; ++table)
            CCreatorRegistry::instance().registerTable(*table);
        // The product's shared description: the buttons and scroll bars name its image sets, the
        // display its fonts.
        ASSERT_EQ(test::takeMessage(delmaro_tool::loadProductSharedObject(shared)), "");
        CMainLoopTimers::setCurrent(&loop);
        CWindowBackend::setCurrent(&screen);
        root = new CObject;
        root->initRoot(nullptr);
        ASSERT_EQ(test::takeMessage(delmaro_tool::setStandInInstance(*root)), "");
        CError* error = CXMLLoader::loadXMLData(*root, CString(TAL_DEFAULT_UI_DESCRIPTION), true);
        ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
        bar = root->findObject(CString("ui.main-window.top-bar"));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        root->release();
        CWindowBackend::setCurrent(nullptr);
        CMainLoopTimers::setCurrent(nullptr);
        shared->release();
        CObject::setSharedObject(nullptr);
    }
    template <class T>
    T* make(const char* tag, const char* name) {
        T* made = nullptr;
        CError* error = bar->createChild(made, CString(tag), CString(name), true, nullptr, nullptr);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message().narrowed().chars8() : "");
        delete error;
        return made;
    }

    test::UserSettingsSandbox settings;
    CPumpedMainLoopTimers loop;
    CHeadlessWindowBackend screen;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CObject* bar = nullptr;
};

} // namespace tal
