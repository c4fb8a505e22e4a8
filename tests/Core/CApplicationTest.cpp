/*
 * Tests application start-up and shutdown: creating the shared object and root objects,
 * registering creator tables, indexing embedded resources, finding the bundle folders and loading
 * the shared description. The fixture asserts that no shared object exists before each test and
 * calls finishApplication after it, so every test starts from the same process state. Other tests
 * check that an embedded description and the same description read from a file build equal trees,
 * that embedded template bodies borrow the resource bytes, and that several threads can read the
 * shared tree at once.
 */
#include "Core/CApplication.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/CXMLLoader.h"
#include "Core/CXMLTemplateBody.h"
#include "support/CLogCapture.h"
#include "support/ErrorText.h"
#include "support/TestText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The embedded resources the tests index; they include the description named "test/sample.xml".
extern const tal::CResourceEntry talDescriptionTestResources[];

using namespace tal;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// A distinct subclass, so the creator table registers a type of its own.
class CAppTestObject : public CObject {};

// The entry with an empty tag and null functions ends the table.
const CCreatorTableEntry kTestTable[] = {
    {"test:app-object", [] { return static_cast<CObject*>(new CAppTestObject); }, &CObject::initScheme},
    {"", nullptr, nullptr},
};
// The list of tables ends with a null pointer.
const CCreatorTableEntry* const kTestTables[] = {kTestTable, nullptr};

// Every test leaves the process without application and shared object.
class CApplicationTest : public ::testing::Test {
protected:
    // Fails early if an earlier test left a shared object behind, which would change every result
    // here.
    void SetUp() override { ASSERT_EQ(CApplication::sharedObject(), nullptr); }
    // Also runs after tests that never started an application, so it must clear a shared object
    // made by initSharedObject alone.
    void TearDown() override { CApplication::finishApplication(); }

    // Creator tables, embedded resources and the name of the shared description, all the start
    // needs.
    static CApplicationSetup sampleSetup() {
        CApplicationSetup setup;
        setup.creatorTables = kTestTables;
        setup.resources = talDescriptionTestResources;
        setup.sharedDataName = "test/sample.xml";
        return setup;
    }
};

TEST_F(CApplicationTest, RootsNeedTheSharedObjectWhichIsMadeOnce) {
    CObject* root = nullptr;
    // Roots need the shared object: before it exists the call returns an error and leaves root
    // unchanged.
    EXPECT_EQ(takeFirstLine(CApplication::initRootObject(root, CString())), "No shared object created.");
    EXPECT_EQ(root, nullptr);

    // A null error means success; an empty name creates the object without loading a description.
    ASSERT_EQ(CApplication::initSharedObject(CString()), nullptr);
    CObject* shared = CApplication::sharedObject();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->root(), shared);
    // Stage 3 is reached without loading; test 497 shows that loading the shared description
    // reaches 4.
    EXPECT_EQ(shared->lifeStage(), 3);
    // A second call is refused and the first object is kept.
    EXPECT_EQ(takeFirstLine(CApplication::initSharedObject(CString())), "Shared object already exists.");
    EXPECT_EQ(CApplication::sharedObject(), shared);

    ASSERT_EQ(CApplication::initRootObject(root, CString()), nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, shared);
    EXPECT_EQ(root->root(), root);
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->lifeStage(), 3);
    EXPECT_NE(root->eventRegistry(), nullptr) << "every new root has its own event registry";
    // Only roots get an event registry; the shared object has none.
    EXPECT_EQ(shared->eventRegistry(), nullptr);
    EXPECT_FALSE(root->isReadOnly());
    root->release();

    // A description that cannot be opened releases the new root and reports the file error.
    root = nullptr;
    // The error names the path that could not be opened.
    EXPECT_THAT(takeFirstLine(CApplication::initRootObject(root, CString("no/such/description"))),
                HasSubstr("no/such/description"));
    EXPECT_EQ(root, nullptr);
}

TEST_F(CApplicationTest, StartRegistersTagsIndexesResourcesAndLoadsTheSharedTree) {
    CLogCapture log;
    ASSERT_EQ(CApplication::startApplication(sampleSetup()), nullptr);
    EXPECT_NE(CApplication::theApplication(), nullptr);
    // A second start is refused while the first is still active.
    EXPECT_THAT(takeFirstLine(CApplication::startApplication(sampleSetup())), HasSubstr("already been started"));

    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Initializing application...");
    // The init time and the time since start are printed with four decimal places.
    EXPECT_THAT(lines, Contains(MatchesRegex("loadXMLData \"test/sample.xml\" init time: [0-9]+\\.[0-9]{4} s @ "
                                             "[0-9]+\\.[0-9]{4} s")));
    // Start registered the creator tables, added the default scheme's handlers and indexed the
    // resources.
    EXPECT_NE(CCreatorRegistry::instance().find(CString("test:app-object")), nullptr);
    EXPECT_NE(CObject::defaultScheme().eventHandlers().find(CString("release-child-bridged")), nullptr);
    EXPECT_NE(CResourceMap::find(CString("test/sample.xml")), nullptr);

    CObject* shared = CApplication::sharedObject();
    ASSERT_NE(shared, nullptr);
    // Loading the shared description moved it from stage 3 to stage 4.
    EXPECT_EQ(shared->lifeStage(), 4);
    EXPECT_NE(shared->findObject(CString("audio.gain#1")), nullptr);
    EXPECT_TRUE(shared->hasTemplate(CString("plugin")));

    log.clear();
    // An explicit finish; TearDown calls finishApplication again, so finishing without an
    // application must be harmless.
    CApplication::finishApplication();
    EXPECT_THAT(log.lines(), Contains("Finalizing application..."));
    EXPECT_EQ(CApplication::theApplication(), nullptr);
    EXPECT_EQ(CApplication::sharedObject(), nullptr);
}

// The start finds the bundle's folders before the application exists: outside a bundle the
// bundle is the program itself, and a plug-in folder given before stays.
TEST_F(CApplicationTest, StartFindsTheBundleFolders) {
    const CString savedPath = CSystem::bundlePath, savedFolder = CSystem::bundleFolder;
    // readlink writes no terminating zero, so the zeroed buffer and the length one short of its
    // size keep the path terminated.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string folder = std::filesystem::path(self).parent_path().string() + "/";
    struct Row {
        const char* folderBefore;
        std::string folderAfter;
    };
    // An empty plug-in folder becomes the program's own folder; a folder set beforehand is kept as
    // it was.
    for (const Row& row : {Row{"", folder}, Row{"/opt/plugins/", "/opt/plugins/"}}) {
        SCOPED_TRACE(row.folderBefore);
        CSystem::bundlePath = CString();
        CSystem::bundleFolder = CString(row.folderBefore);
        CLogCapture log;
        ASSERT_EQ(CApplication::startApplication(sampleSetup()), nullptr);
        EXPECT_EQ(str(CSystem::bundlePath), self);
        EXPECT_EQ(str(CSystem::bundleFolder), row.folderAfter);
        CApplication::finishApplication();
    }
    // Restores the process-wide paths for later tests.
    CSystem::bundlePath = savedPath;
    CSystem::bundleFolder = savedFolder;
}

TEST_F(CApplicationTest, AMissingSharedDescriptionIsLoggedAndStartUpGoesOn) {
    CLogCapture log;
    CApplicationSetup setup = sampleSetup();
    setup.sharedDataName = "missing/SharedData.xml";
    // A missing description is logged but not returned as an error.
    EXPECT_EQ(CApplication::startApplication(setup), nullptr);
    EXPECT_THAT(log.lines(), Contains(HasSubstr("Unable to open file 'missing/SharedData.xml'")));
    ASSERT_NE(CApplication::sharedObject(), nullptr) << "the shared object stays registered";
    // The shared object stays below stage 4 because no description was loaded.
    EXPECT_LT(CApplication::sharedObject()->lifeStage(), 4);
}

TEST_F(CApplicationTest, DuplicateTagsAreReportedAndTheFirstRegistrationStays) {
    static const CCreatorTableEntry duplicate[] = {
        {"test:app-dup", &CObject::createPlain, &CObject::initScheme},
        {"test:app-dup", [] { return static_cast<CObject*>(new CAppTestObject); }, &CObject::initScheme},
        {"test:app-after-dup", &CObject::createPlain, &CObject::initScheme},
        {"", nullptr, nullptr},
    };
    CLogCapture log;
    // Only the duplicate entry is skipped, so the count is 1.
    EXPECT_EQ(takeFirstLine(CApplication::registerCreators(duplicate)),
              "1 tags of a creator table were not registered.");
    EXPECT_THAT(log.lines(), Contains("Creator for 'test:app-dup' has already been registered."));
    const CCreatorEntry* entry = CCreatorRegistry::instance().find(CString("test:app-dup"));
    ASSERT_NE(entry, nullptr);
    // The first registration stays; the second entry's creator is ignored.
    EXPECT_EQ(entry->create, &CObject::createPlain);
    // Registration goes on past the duplicate.
    EXPECT_NE(CCreatorRegistry::instance().find(CString("test:app-after-dup")), nullptr);
}

// Two trees are equal when tags, names, attributes (type and text) and children are, recursively.
void expectEqualTrees(CObject& a, CObject& b) {
    // The trace names the object path in failures. An ASSERT in a nested call ends only that call.
    SCOPED_TRACE(str(a.getFullName()));
    EXPECT_EQ(str(a.tag()), str(b.tag()));
    EXPECT_EQ(str(a.getFullName()), str(b.getFullName()));
    EXPECT_EQ(a.lifeStage(), b.lifeStage());
    ASSERT_EQ(a.attrs().count(), b.attrs().count());
    // Attributes are compared pairwise in iteration order, so the same set in a different order
    // counts as different.
    for (auto *x = a.attrs().first(), *y = b.attrs().first(); x != nullptr; x = a.attrs().next(x), y = b.attrs().next(y)) {
        EXPECT_EQ(str(x->key), str(y->key));
        EXPECT_EQ(x->value.type(), y->value.type());
        EXPECT_TRUE(x->value.asText() == y->value.asText());
    }
    auto* bodyA = dynamic_cast<CXMLTemplateBody*>(a.templateBody());
    auto* bodyB = dynamic_cast<CXMLTemplateBody*>(b.templateBody());
    ASSERT_EQ(bodyA == nullptr, bodyB == nullptr);
    if (bodyA != nullptr) {
        EXPECT_EQ(str(bodyA->bodyTag()), str(bodyB->bodyTag()));
        ASSERT_EQ(bodyA->bodyLength(), bodyB->bodyLength());
        // Template bodies must hold identical bytes, not just equal lengths.
        EXPECT_TRUE(std::equal(bodyA->bodyBytes(), bodyA->bodyBytes() + bodyA->bodyLength(), bodyB->bodyBytes()));
    }
    ASSERT_EQ(a.childCount(), b.childCount());
    for (int i = 0; i < a.childCount(); ++i) expectEqualTrees(*a.child(i), *b.child(i));
}

TEST_F(CApplicationTest, EmbeddedAndFileDescriptionsBuildEqualTrees) {
    CResourceMap::indexTable(talDescriptionTestResources);
    ASSERT_EQ(CApplication::initSharedObject(CString()), nullptr);
    CObject* embedded = nullptr;
    CObject* file = nullptr;
    ASSERT_EQ(CApplication::initRootObject(embedded, CString("test/sample.xml")), nullptr);
    // The build provides the description's file path as TAL_SAMPLE_DESCRIPTION.
    ASSERT_EQ(CApplication::initRootObject(file, CString(TAL_SAMPLE_DESCRIPTION)), nullptr);
    expectEqualTrees(*embedded, *file);

    // Only the file's template bodies are copies.
    auto* embeddedBody = dynamic_cast<CXMLTemplateBody*>(embedded->findObject(CString("plugin"))->templateBody());
    auto* fileBody = dynamic_cast<CXMLTemplateBody*>(file->findObject(CString("plugin"))->templateBody());
    ASSERT_NE(embeddedBody, nullptr);
    ASSERT_NE(fileBody, nullptr);
    const CResourceMap::CPayload* payload = CResourceMap::find(CString("test/sample.xml"));
    // The embedded body points into the resource payload, between its start and its end, rather
    // than holding a copy.
    EXPECT_TRUE(embeddedBody->isBorrowed());
    EXPECT_GE(embeddedBody->bodyBytes(), payload->data);
    EXPECT_LT(embeddedBody->bodyBytes(), payload->data + payload->size);
    EXPECT_FALSE(fileBody->isBorrowed());

    // Instances made from either template are equal too.
    CObject *fromEmbedded = nullptr, *fromFile = nullptr;
    // Instances made from either template must also match, attributes and children included.
    ASSERT_EQ(embedded->createChild(fromEmbedded, CString("plugin"), CString("plugin"), true, nullptr, nullptr), nullptr);
    ASSERT_EQ(file->createChild(fromFile, CString("plugin"), CString("plugin"), true, nullptr, nullptr), nullptr);
    expectEqualTrees(*fromEmbedded, *fromFile);
    // The value 7 comes from the sample description's template.
    EXPECT_EQ(fromEmbedded->getIntAttr("level"), 7);
    EXPECT_NE(fromEmbedded->findObject(CString(".param-registry")), nullptr);

    embedded->release();
    file->release();
}

TEST_F(CApplicationTest, ConcurrentReadsOfTheSharedTree) {
    CResourceMap::indexTable(talDescriptionTestResources);
    ASSERT_EQ(CApplication::initSharedObject(CString("test/sample.xml")), nullptr);
    CObject* shared = CApplication::sharedObject();

    // What every thread must read: the values as the conversions give them.
    struct Read {
        std::string text;
        std::int32_t i;
        double d;
        bool b;
    };
    auto readAll = [shared] {
        std::vector<Read> out;
        for (const char* path : {"audio", "audio.gain", "audio.gain#1", "list.item#2", "audio.p.content"}) {
            CObject* o = shared->findObject(CString(path));
            // A missing object empties the result, so the size check below fails instead of
            // comparing partial reads.
            if (o == nullptr) return std::vector<Read>();
            for (auto* n = o->attrs().first(); n != nullptr; n = o->attrs().next(n))
                out.push_back({str(n->value.asText()), n->value.asInt(), n->value.asReal(), n->value.asBool()});
            CObject* typed = nullptr;
            CError* err = shared->findObjectChecked(typed, CString(path));
            // The checked lookup must succeed and return the same object as the plain lookup.
            if (err != nullptr || typed != o) out.clear();
            // The caller owns the returned error.
            delete err;
            out.push_back({"", o->getIntAttr("count"), o->getDoubleAttr("ratio"), o->getBoolAttr("on")});
            out.push_back({str(o->getTextAttr("label")), 0, 0.0, false});
        }
        return out;
    };
    // The expected values are computed on one thread before any reader starts.
    const std::vector<Read> expected = readAll();
    ASSERT_FALSE(expected.empty());

    std::vector<std::thread> threads;
    // One counter per thread, so no thread writes another's count.
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const std::vector<Read> got = readAll();
                bool same = got.size() == expected.size();
                for (std::size_t i = 0; same && i < got.size(); ++i)
                    same = got[i].text == expected[i].text && got[i].i == expected[i].i && got[i].d == expected[i].d &&
                           got[i].b == expected[i].b;
                if (!same) ++mismatches[std::size_t(t)];
            }
        });
    for (std::thread& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

} // namespace
