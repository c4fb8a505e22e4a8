#pragma once
// The product's editor description loaded as the plug-in loads it: the product's tags, the product's
// shared description (image sets, fonts), a stand-in instance for its client connector, main-loop
// timers and a headless screen for its windows. find() looks below the main window's root view;
// make() builds a child of "ui.main-window.top-bar" from a template of the description. A fixture
// that sets withEvents before SetUp gets a root with an event registry and a pumped event bridge,
// as the editor's root has: events then reach their listeners, and run() delivers bridged ones.
#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CPumpedEventBridge.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CXMLLoader.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "PaletteSheet.h"
#include "ProductCreators.h"
#include "UI/CDynamicPalette.h"
#include "support/StreamTestHelpers.h"
#include "support/UserSettingsSandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tal {

class CProductDescriptionTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const CCreatorTableEntry* const* table = productCreatorTables(); *table != nullptr; ++table)
            CCreatorRegistry::instance().registerTable(*table);
        ASSERT_EQ(test::takeMessage(delmaro_tool::loadProductSharedObject(shared)), "");
        CMainLoopTimers::setCurrent(&loop);
        CWindowBackend::setCurrent(&screen);
        if (withEvents) {
            auto* handler = new CObjectEventBridgeHandler;
            root = handler;
            root->initRoot(new CEventRegistry);
            bridge = std::make_unique<CPumpedEventBridge>(*handler);
        } else {
            root = new CObject;
            root->initRoot(nullptr);
        }
        ASSERT_EQ(test::takeMessage(delmaro_tool::setStandInInstance(*root)), "");
        CError* error = CXMLLoader::loadXMLData(*root, CString(TAL_DEFAULT_UI_DESCRIPTION), true);
        ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
    }
    void TearDown() override {
        bridge.reset();
        root->release();
        CWindowBackend::setCurrent(nullptr);
        CMainLoopTimers::setCurrent(nullptr);
        shared->release();
        CObject::setSharedObject(nullptr);
    }
    // Gives every colour of "ui.palette" its description's values (a palette item without entries),
    // as the editor's start does, so that pictures of the tree show the product's colours.
    void readyPalette() {
        auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
        CWriteSeqBuffer body;
        delete body.write32(1);
        delete body.writeString(CString());
        CByteBuffer item;
        body.moveTo(item);
        ASSERT_EQ(test::takeMessage(palette->applyPaletteItem(item)), "");
    }
    template <class T>
    T* make(const char* tag, const char* name) {
        CObject* bar = root->findObject(CString("ui.main-window.top-bar"));
        EXPECT_NE(bar, nullptr);
        T* made = nullptr;
        CError* error = bar != nullptr ? bar->createChild(made, CString(tag), CString(name), true, nullptr, nullptr) : nullptr;
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message().narrowed().chars8() : "");
        delete error;
        return made;
    }
    template <class T>
    T* find(const std::string& path) {
        return dynamic_cast<T*>(root->findObject(CString(("ui.main-window." + path).c_str())));
    }
    static std::string textOf(const CObject* object, const char* name) {
        CAttrValue* value = object != nullptr ? object->attrs().findValue(name) : nullptr;
        return value != nullptr ? std::string(value->asText().narrowed().chars8()) : std::string("<none>");
    }

    // Runs the editor for seconds in frames of 25 ms, delivering bridged events after each.
    void run(double seconds) {
        for (double t = 0.0; t < seconds; t += 0.025) {
            loop.advance(0.025);
            if (bridge != nullptr)
                bridge->pump();
        }
    }

    bool withEvents = false;
    std::unique_ptr<CPumpedEventBridge> bridge;
    test::UserSettingsSandbox settings;
    CPumpedMainLoopTimers loop;
    CHeadlessWindowBackend screen;
    CObject* shared = nullptr;
    CObject* root = nullptr;
};

} // namespace tal
