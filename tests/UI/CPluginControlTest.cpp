/*
 * Tests the plug-in control's registry commands, undo/redo and default-preset handling against the
 * recording client. SetUp clears the bundle folder and points the user preferences at a temporary
 * folder, resetting the local app data before and after the base tree. TearDown undoes these steps
 * in reverse order. Requests the control sends are read from `connector->take()`. Default-preset
 * changes written with `store()` reach the controls only when `pumped()` delivers the bridge's
 * queued events.
 */
#include "UI/CPluginControl.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RecordTags.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "support/BindingTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tal {
namespace {

// Plug-in controls on the recording client, with the application data in a folder of the test.
class CPluginControlTest : public CRecordingBindingTree {
protected:
    void SetUp() override {
        // Saved so TearDown can restore the global bundle folder for later tests.
        mSavedBundleFolder = CSystem::bundleFolder;
        CSystem::bundleFolder = CString();
        CSystem::setUserPreferencesFolderForTest(CString(mTemp.path().c_str()));
        CAppData::localScope().resetForTest();
        CRecordingBindingTree::SetUp();
    }
    void TearDown() override {
        // The base tree is torn down first, while the test's preferences folder and app data are
        // still in place.
        CRecordingBindingTree::TearDown();
        CAppData::localScope().resetForTest();
        CSystem::setUserPreferencesFolderForTest(CString());
        CSystem::bundleFolder = mSavedBundleFolder;
    }
    // An empty registry builds a control that has no registry to talk to.
    CPluginControl* control(const char* name, const char* registry) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:plugin-control", name,
                                                    {{"interface-client", "^client"}, {"param-registry", registry}})),
                  "");
        return dynamic_cast<CPluginControl*>(object);
    }
    // Stores a default preset of that name with one entry per byte text (no entries: the bytes of
    // the record are damaged instead when damaged is set).
    static void store(const char* presetName, std::vector<const char*> entries, bool damaged = false) {
        CAudioPreset preset;
        preset.setName(CString(presetName));
        // Entries are named "p0", "p1", …; the count appears as "n2" and so on in
        // "set-default-preset".
        int n = 0;
        for (const char* entry : entries) {
            CByteBuffer bytes;
            bytes.assign(entry, std::int32_t(std::string(entry).size()));
            preset.setEntry(CString(("p" + std::to_string(n++)).c_str()), bytes);
        }
        CWriteSeqBuffer out;
        ASSERT_EQ(takeMessage(preset.save(out)), "");
        CByteBuffer data;
        out.moveTo(data);
        // Cutting the last 3 bytes leaves a record that no longer reads back whole.
        if (damaged)
            data.resize(data.size() - 3);
        // Written as the local default-preset item; this write is what the listening controls are
        // notified about.
        CAppData::localScope().write(CPluginControl::defaultPresetName(), data, nullptr, kTagPreset);
    }
    // Sends every event the bridge holds and returns the requests recorded meanwhile.
    std::vector<std::string> pumped() {
        bridge->pump();
        return connector->take();
    }

    test::TempFolder mTemp;
    CString mSavedBundleFolder;
};

TEST_F(CPluginControlTest, WithoutARegistryTheCommandsSendNothing) {
    CPluginControl* c = control("plugin-control", "");
    for (const char* command : {"on-ab", "on-copy", "on-reset", "default-preset-update"})
        ASSERT_EQ(takeMessage(c->runEvent(CString(command))), "") << command;
    EXPECT_TRUE(connector->take().empty());
}

TEST_F(CPluginControlTest, TheCommandsGoToTheRegistry) {
    CPluginControl* c = control("plugin-control", "plugin.param-registry");
    // Starting to listen sends only "listen-registry"; a default preset follows it only when one
    // is stored.
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"listen-registry"}));  // nothing stored: no preset
    ASSERT_EQ(takeMessage(c->runEvent(CString("on-ab"))), "");
    ASSERT_EQ(takeMessage(c->runEvent(CString("on-copy"))), "");
    ASSERT_EQ(takeMessage(c->runEvent(CString("on-reset"))), "");
    ASSERT_EQ(takeMessage(c->runEvent(CString("default-preset-update"))), "");
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"exchange-shadow-preset", "update-shadow-preset",
                                                           "activate-default-preset"}));
}

TEST_F(CPluginControlTest, UndoAndRedoStepThroughTheHistoryTheClientHeardWithinItsEnds) {
    struct Case {
        std::int32_t position;
        std::int32_t steps;   // names after the start entry
        std::vector<std::string> undo, redo;
    };
    const Case cases[] = {
        {0, 0, {}, {}},                                                   // empty history
        {0, 2, {}, {"set-undo-history-pos 1"}},                            // nothing applied yet
        {1, 2, {"set-undo-history-pos 0"}, {"set-undo-history-pos 2"}},    // in the middle
        {2, 2, {"set-undo-history-pos 1"}, {}},                            // at the newest step
    };
    CPluginControl* c = control("plugin-control", "");   // undo needs no registry
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        CParamInterfaceMessageWriter writer("update-undo-history");
        writer.i32(k.position);
        // The count includes the start entry, so 2 steps give 3 names and valid positions 0…2.
        writer.i32(k.steps + 1);
        writer.string(CString("Undo history start"));
        for (std::int32_t i = 0; i < k.steps; ++i)
            writer.string(CString(("step " + std::to_string(i)).c_str()));
        connector->reply(writer);
        // Discards anything the reply itself caused, so only the undo and redo requests are
        // compared.
        connector->take();
        // Undo asks for position − 1 only above 0, and redo asks for position + 1 only below the
        // last step. The position moves only with the next history reply: in the middle case, undo
        // asks for 0 and redo still asks for 2.
        ASSERT_EQ(takeMessage(c->runEvent(CString("on-undo"))), "");
        EXPECT_EQ(connector->take(), k.undo);
        ASSERT_EQ(takeMessage(c->runEvent(CString("on-redo"))), "");
        EXPECT_EQ(connector->take(), k.redo);
    }
}

TEST_F(CPluginControlTest, AStoredPresetIsSentOnListeningAndEveryEditorSendsANewOne) {
    store("Mine", {"a", "b"});
    control("first", "plugin.param-registry");
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"listen-registry", "set-default-preset 'Mine' n2"}));
    control("second", "plugin.param-registry");
    // The second control's listen requests are not under test.
    connector->take();

    store("Newer", {"c"});
    EXPECT_TRUE(connector->take().empty());  // the write only posts to the editors' thread
    // Each control sends its own request, so two editors give two identical lines.
    EXPECT_EQ(pumped(), (std::vector<std::string>{"set-default-preset 'Newer' n1", "set-default-preset 'Newer' n1"}));
}

TEST_F(CPluginControlTest, AnEmptyOrDamagedStoreKeepsThePresetLoadedBefore) {
    store("Mine", {"a"});
    control("plugin-control", "plugin.param-registry");
    connector->take();
    store("Broken", {"x", "y"}, true);
    // Neither a damaged record nor an empty one replaces the loaded preset. Each notice re-sends
    // the earlier 'Mine'.
    EXPECT_EQ(pumped(), (std::vector<std::string>{"set-default-preset 'Mine' n1"}));
    CAppData::localScope().write(CPluginControl::defaultPresetName(), CByteBuffer(), nullptr, kTagPreset);
    EXPECT_EQ(pumped(), (std::vector<std::string>{"set-default-preset 'Mine' n1"}));
}

TEST_F(CPluginControlTest, ReleasingStopsListeningAndWatching) {
    CPluginControl* c = control("plugin-control", "plugin.param-registry");
    connector->take();
    c->release();
    // Releasing sends "unlisten-registry"; after that a new store reaches no control.
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"unlisten-registry"}));
    store("After", {"a"});
    EXPECT_TRUE(pumped().empty());
}

TEST_F(CPluginControlTest, ConcurrentStoreOnAnotherThreadReachesTheEditorThroughItsBridge) {
    control("plugin-control", "plugin.param-registry");
    connector->take();
    std::thread writer([] { store("Elsewhere", {"a", "b", "c"}); });
    // Joined before checking, so the write is complete. Its notice is only queued until the pump
    // runs.
    writer.join();
    EXPECT_TRUE(connector->take().empty());  // nothing ran on the writing thread
    EXPECT_EQ(pumped(), (std::vector<std::string>{"set-default-preset 'Elsewhere' n3"}));
}

} // namespace
} // namespace tal
