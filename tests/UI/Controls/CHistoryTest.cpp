// The undo history view against the real audio side: undoable changes fill its list, the undo and
// redo buttons follow the position, clicks and a chosen entry move it; missing children fail.
#include "UI/Controls/CHistory.h"

#include "Audio/CAudioParam.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/CValueList.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/PaletteCreators.h"
#include "UI/ViewCreators.h"
#include "support/AppDataFolder.h"
#include "support/BindingTestTree.h"
#include "support/InterfaceTestTree.h"
#include "support/ParamTestTree.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace tal {
namespace {

// The fixture builds a window with shared data and a palette under the ui node, opens an interface
// client, adds the gain parameter and listens to it; each test then builds a history view in that
// window and makes undoable gain changes through the same client.
class CHistoryTest : public CBindingTestTree {
protected:
    void SetUp() override {
        CBindingTestTree::SetUp();
        CCreatorRegistry::instance().registerTable(kViewCreatorTable);      // may be registered already
        CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
        CCreatorRegistry::instance().registerTable(kPaletteCreatorTable);   // may be registered already
        client = openClient("interface-client");
        ASSERT_NE(client, nullptr);
        // The views' shared services of the window layer.
        CObject* shared = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(shared, ui, "ui:window-shared-data", "window-shared-data", {})), "");
        CObject* palette = nullptr;
        ASSERT_EQ(test::takeMessage(ui->addChild(palette, CString("ui:dynamic-palette"), CString("palette"), false)), "");
        ASSERT_EQ(test::takeMessage(palette->init()), "");
        // The shared pointer is reused as the out argument here, so from this line it names the
        // window view, not the shared-data object built above.
        ASSERT_EQ(test::takeMessage(ui->addChild(shared, CString("ui:view"), CString("window"), false)), "");
        window = shared;
        // The window is marked as the root view before init runs, so init already sees the
        // attribute.
        ASSERT_EQ(test::takeMessage(window->setAttr(CString("is-root-view"), CString("true"), false)), "");
        ASSERT_EQ(test::takeMessage(window->init()), "");
        addParam("plugin.gain", "0");
        // The handle returned here is what step passes to changeParam, so listening must come
        // before any step.
        handle = client->listenParam(CString("plugin.gain"), &listener);
        tick();
    }

    // A history view "ui.<name>" with the children named in children (of "history-list",
    // "button-undo", "button-redo", "button-select"); the error of its initChilds.
    std::string history(const char* name, std::initializer_list<const char*> children, bool logEnabled = false,
                        const char* listTag = "ui:value-list") {
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(window->addChild(object, CString("ui:history"), CString(name), false)), "");
        // A creator that makes no CHistory yields null; the early return then reports "no view"
        // instead of dereferencing it.
        view = dynamic_cast<CHistory*>(object);
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return "no view";
        // The attribute names the client opened in SetUp, so the view follows the same undo
        // history the steps write.
        EXPECT_EQ(test::takeMessage(view->setAttr(CString("interface-client"), CString("^^interface-client"), false)), "");
        if (logEnabled) {
            EXPECT_EQ(test::takeMessage(view->setAttr(CString("is-log-enabled"), CString("true"), false)), "");
        }
        EXPECT_EQ(test::takeMessage(view->init()), "");
        // Children are added between createChilds and initChilds, and initChilds looks them up by
        // name; its error message is what history returns, empty on success.
        EXPECT_EQ(test::takeMessage(view->createChilds()), "");
        for (const char* child : children) {
            const bool isList = std::string(child) == "history-list";
            CObject* made = nullptr;
            // Only the history list gets listTag and the mode "manual"; the buttons are plain core
            // objects. The wrong-list case passes "core:object" as listTag to make the list the
            // wrong type.
            EXPECT_EQ(test::takeMessage(CParamTestTree::build(made, view, isList ? listTag : "core:object", child,
                                                              {{"mode", isList ? "manual" : ""}})),
                      "")
                << child;
            // Buttons absent from children keep their earlier pointer, null on a fresh fixture, so
            // state() needs a view built with both buttons.
            if (std::string(child) == "button-undo") undo = made;
            if (std::string(child) == "button-redo") redo = made;
            if (std::string(child) == "button-select") select = made;
        }
        return test::takeMessage(view->initChilds());
    }
    void makeView() { ASSERT_EQ(history("history", {"history-list", "button-undo", "button-redo"}), ""); }

    // One undoable change of the gain named name.
    void step(const char* name, double value) {
        // The change is recorded under the new undo id and the entry is submitted before the tick.
        // For example, three steps give four entries, counting "Undo history start".
        const std::int32_t id = client->createUndoData(CString(name), false, 0);
        client->changeParam(handle, floatChange(0, 0, {value}), id);
        client->submitUndoData(id, CString());
        tick();
    }
    // "undo-disabled redo-disabled: entries".
    std::string state() {
        // Each button's is-disabled is written as a digit, undo first. The first entry follows a
        // space and later ones follow commas, as in "01: Undo history start,Gain 1", where undo is
        // enabled and redo disabled.
        std::string out = std::to_string(undo->getIntAttr("is-disabled")) + std::to_string(redo->getIntAttr("is-disabled")) + ":";
        CValueList* list = view->historyList();
        for (int i = 0; i < list->itemCount(); ++i) out += (i ? "," : " ") + std::string(list->itemText(i).narrowed().chars8());
        return out;
    }
    // The gain is read back from the collector's parameter, not from the view, so undo and redo
    // are checked on the audio side.
    double gain() { return collector->findParam(CString("plugin.gain"))->getCurrent().getValue(0, 0, 0); }

    test::AppDataFolder appData;   // the palette's cache
    CAudioInterfaceClient* client = nullptr;
    CRecordingParamListener listener;
    std::int32_t handle = 0;
    CObject* window = nullptr;
    CHistory* view = nullptr;
    CObject* undo = nullptr;
    CObject* redo = nullptr;
    CObject* select = nullptr;
};

TEST_F(CHistoryTest, UndoableChangesFillTheListAndSetTheButtons) {
    makeView();
    EXPECT_EQ(state(), "11: Undo history start");   // the client's first report: nothing to undo or redo
    step("Gain 1", 1);
    EXPECT_EQ(state(), "01: Undo history start,Gain 1");
    step("Gain 2", 2);
    step("Gain 3", 3);
    EXPECT_EQ(state(), "01: Undo history start,Gain 1,Gain 2,Gain 3");
    // After three steps, one undo moves the gain from 3 to 2. The position is then mid-list, so
    // both buttons are enabled ("00").
    ASSERT_EQ(test::takeMessage(view->runEvent(CString("undo-clicked"))), "");
    tick();
    EXPECT_EQ(gain(), 2.0);
    EXPECT_EQ(state(), "00: Undo history start,Gain 1,Gain 2,Gain 3");
    ASSERT_EQ(test::takeMessage(view->runEvent(CString("redo-clicked"))), "");
    tick();
    EXPECT_EQ(gain(), 3.0);
    EXPECT_EQ(state(), "01: Undo history start,Gain 1,Gain 2,Gain 3");
}

TEST_F(CHistoryTest, TheButtonsFollowCountAndPosition) {
    makeView();
    for (int i = 1; i <= 3; ++i) step(("S" + std::to_string(i)).c_str(), i);
    struct Case {
        std::int32_t position;
        const char* disabled;   // undo, redo
    };
    // Count 4 (three steps and the start entry).
    const Case cases[] = {{0, "10"}, {1, "00"}, {2, "00"}, {3, "01"}, {-1, "11"}};
    for (const Case& c : cases) {
        ASSERT_EQ(test::takeMessage(view->updateButtons(c.position)), "");
        EXPECT_EQ(std::to_string(undo->getIntAttr("is-disabled")) + std::to_string(redo->getIntAttr("is-disabled")),
                  c.disabled)
            << c.position;
    }
}

TEST_F(CHistoryTest, AChosenEntryMovesThePositionAndNoIndexMeansTheStart) {
    makeView();
    for (int i = 1; i <= 3; ++i) step(("S" + std::to_string(i)).c_str(), i);
    CAttrMap args;
    args.findOrAdd("index")->value.setInt(1);
    ASSERT_EQ(test::takeMessage(view->runEvent(CString("popup-result"), &args)), "");
    tick();
    EXPECT_EQ(client->undoHistoryPosition(), 1);
    EXPECT_EQ(gain(), 1.0);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(view->runEvent(CString("popup-result"), &none)), "");
    tick();
    EXPECT_EQ(client->undoHistoryPosition(), 0);
    EXPECT_EQ(gain(), 0.0);
    EXPECT_EQ(state(), "10: Undo history start,S1,S2,S3");
}

TEST_F(CHistoryTest, TheSelectButtonShowsThePositionWhenLoggingIsOn) {
    // With logging on, the select button is required (see the no-select case), and its
    // selected-item follows the position: 2 after two steps, 1 after an undo.
    ASSERT_EQ(history("history", {"history-list", "button-undo", "button-redo", "button-select"}, true), "");
    step("S1", 1);
    step("S2", 2);
    EXPECT_EQ(select->getIntAttr("selected-item"), 2);
    ASSERT_EQ(test::takeMessage(view->runEvent(CString("undo-clicked"))), "");
    tick();
    EXPECT_EQ(select->getIntAttr("selected-item"), 1);
}

TEST_F(CHistoryTest, MissingOrWrongChildrenFailInitialisation) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> children;
        bool logEnabled;
        const char* listTag;
        const char* expected;
    };
    // Each case adds a view under its own name to the same window. The expected text only has to
    // appear somewhere in the error, since find is used rather than equality.
    const Case cases[] = {
        {"no-redo", {"history-list", "button-undo"}, false, "ui:value-list", "Unable to find object"},
        {"no-list", {"button-undo", "button-redo"}, false, "ui:value-list", "Unable to find object"},
        {"wrong-list", {"history-list", "button-undo", "button-redo"}, false, "core:object", "Incompatible type"},
        {"no-select", {"history-list", "button-undo", "button-redo"}, true, "ui:value-list", "Unable to find object"},
    };
    for (const Case& c : cases) {
        const std::string error = history(c.name, c.children, c.logEnabled, c.listTag);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
} // namespace tal
