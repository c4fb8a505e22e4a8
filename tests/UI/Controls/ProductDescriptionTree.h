#pragma once
// The product's editor description loaded as the plug-in loads it: the product's tags, a shared
// object with empty stand-ins for the shared image sets and fonts the description names, a stand-in
// instance for its client connector, main-loop timers and a headless screen for its windows. find()
// looks below the main window's root view.
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CXMLLoader.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "ProductCreators.h"
#include "support/UserSettingsSandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace tal {

// The editor's client connector joins an instance's base connector, which it finds through the
// editor root's "BaseConnectorRootPtr": a stand-in instance root holding only that connector (nothing
// is ever sent) lets the description load without the plug-in's audio side. Made once, after the
// product's tags are registered, and kept for the whole run, as editors may outlive a test's scope.
[[nodiscard]] inline CError* attachStandInInstance(CObject& editorRoot) {
    static CObject* const instanceRoot = [] {
        auto* object = new CObject;
        object->initRoot(nullptr);
        CObject* plugin = nullptr;
        CObject* connector = nullptr;
        EXPECT_EQ(object->addChild(plugin, CString("core:object"), CString("plugin"), true), nullptr);
        EXPECT_EQ(plugin->addChild(connector, CString("other:param-interface-base-connector-uni"),
                                   CString("interface-base-connector"), true),
                  nullptr);
        return object;
    }();
    static CObject* location = instanceRoot;
    return editorRoot.setPtrAttr(CString("BaseConnectorRootPtr"), &location, false);
}

// Empty stand-ins for the shared image sets and font families the description names.
inline void addSharedStandIns(CObject& shared) {
    CObject* sets = nullptr;
    ASSERT_EQ(shared.addChild(sets, CString("core:object"), CString("is"), false), nullptr);
    for (const char* name : {"button", "knob4", "csurface", "scroller", "frame", "shadow"}) {
        CObject* set = nullptr;
        ASSERT_EQ(sets->addChild(set, CString("imageset"), CString(name), false), nullptr);
    }
    CObject* fonts = nullptr;
    ASSERT_EQ(shared.addChild(fonts, CString("core:object"), CString("font"), false), nullptr);
    for (const char* name : {"base", "micro", "micro-sm", "micro-sm2", "small", "title", "compact"}) {
        CObject* font = nullptr;
        ASSERT_EQ(fonts->addChild(font, CString("font"), CString(name), false), nullptr);
    }
}

class CProductDescriptionTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const CCreatorTableEntry* const* table = productCreatorTables(); *table != nullptr; ++table)
            CCreatorRegistry::instance().registerTable(*table);
        shared = new CObject;
        shared->initRoot(nullptr);
        CObject::setSharedObject(shared);
        addSharedStandIns(*shared);
        CMainLoopTimers::setCurrent(&loop);
        CWindowBackend::setCurrent(&screen);
        root = new CObject;
        root->initRoot(nullptr);
        ASSERT_EQ(attachStandInInstance(*root), nullptr);
        CError* error = CXMLLoader::loadXMLData(*root, CString(TAL_DEFAULT_UI_DESCRIPTION), true);
        ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
    }
    void TearDown() override {
        root->release();
        CWindowBackend::setCurrent(nullptr);
        CMainLoopTimers::setCurrent(nullptr);
        shared->release();
        CObject::setSharedObject(nullptr);
    }
    template <class T>
    T* find(const std::string& path) {
        return dynamic_cast<T*>(root->findObject(CString(("ui.main-window." + path).c_str())));
    }
    static std::string textOf(const CObject* object, const char* name) {
        CAttrValue* value = object != nullptr ? object->attrs().findValue(name) : nullptr;
        return value != nullptr ? std::string(value->asText().narrowed().chars8()) : std::string("<none>");
    }

    test::UserSettingsSandbox settings;
    CPumpedMainLoopTimers loop;
    CHeadlessWindowBackend screen;
    CObject* shared = nullptr;
    CObject* root = nullptr;
};

} // namespace tal
