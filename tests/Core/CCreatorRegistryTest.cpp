/*
 * Tests CCreatorRegistry, which maps a tag to a create function and to an object scheme filled by
 * an init function. registerCreator refuses a tag that is already held and returns an error.
 * registerTable registers a table closed by an empty tag, logs each refusal and returns how many
 * entries were refused. newScheme hands out schemes that the registry keeps. The local create and
 * handler functions differ only by address, so the tests can tell which one a tag holds.
 */
#include "Core/CCreatorRegistry.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CObjectScheme.h"
#include "support/CLogCapture.h"
#include "support/TestText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace tal;
using ::testing::MatchesRegex;

namespace {

CObject* createA() { return new CObject; }
CObject* createB() { return new CObject; }

CError* handlerBase(CObject*, CAttrValue*) { return nullptr; }
CError* handlerDerived(CObject*, CAttrValue*) { return nullptr; }

void initBase(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // addAttrHandler returns the handler slot for the attribute, and the handler is assigned
    // through it.
    scheme->addAttrHandler(CString("offset-y")) = &handlerBase;
}

void initDerived(CObjectScheme* scheme) {
    initBase(scheme);
    scheme->addAttrHandler(CString("offset-y")) = &handlerDerived;  // replaces the inherited handler
}

} // namespace

TEST(CCreatorRegistry, SecondRegistrationOfATagFailsAndTheFirstStays) {
    CCreatorRegistry registry;
    CObjectScheme* first = registry.newScheme();
    ASSERT_EQ(registry.registerCreator(CString("ui:knob"), &createA, first), nullptr);
    // The refused call still takes a scheme from newScheme, so the scheme count reaches 2 although
    // only one tag is held.
    CError* err = registry.registerCreator(CString("ui:knob"), &createB, registry.newScheme());
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->lineCount(), 2);
    EXPECT_EQ(str(err->line(0)), "Creator for 'ui:knob' has already been registered.");
    // The second line is a trace line: a source path under Core/ and a number in "( n )" form.
    EXPECT_THAT(str(err->line(1)), MatchesRegex("Core/[A-Za-z]+\\( [0-9]+ \\)"));
    delete err;
    const CCreatorEntry* entry = registry.find(CString("ui:knob"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->create, &createA);
    EXPECT_EQ(entry->scheme, first);
    EXPECT_EQ(registry.schemeCount(), 2);  // the refused scheme stays owned by the list
}

TEST(CCreatorRegistry, DuplicateInATableIsLoggedAndTheRestStillRegisters) {
    const CCreatorTableEntry table[] = {
        {"a:one", &createA, &CObject::initScheme},
        {"a:two", &createB, &CObject::initScheme},
        {"a:one", &createB, &CObject::initScheme},
        {"a:three", &createA, &CObject::initScheme},
        {"", nullptr, nullptr},
    };
    CCreatorRegistry registry;
    CLogCapture log;
    // The duplicate "a:one" is the only failure. The entries after it still register, and the
    // first create function stays.
    EXPECT_EQ(registry.registerTable(table), 1);
    for (const char* tag : {"a:one", "a:two", "a:three"}) {
        SCOPED_TRACE(tag);
        EXPECT_NE(registry.find(CString(tag)), nullptr);
    }
    EXPECT_EQ(registry.find(CString("a:one"))->create, &createA);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);  // the message and two trace lines
    EXPECT_EQ(lines[0], "Creator for 'a:one' has already been registered.");
}

// A table registered again (an application started a second time in one process) is registered
// already: no error, no log line, no new scheme, the first entries stay; a tag of it that another
// create function holds still fails.
TEST(CCreatorRegistry, ATableRegisteredAgainChangesNothing) {
    const CCreatorTableEntry table[] = {
        {"a:one", &createA, &initBase},
        {"a:two", &createB, &initDerived},
        {"", nullptr, nullptr},
    };
    CCreatorRegistry registry;
    ASSERT_EQ(registry.registerTable(table), 0);
    // A copy of the entry is taken before the repeat so that its scheme can be compared
    // afterwards.
    const CCreatorEntry first = *registry.find(CString("a:one"));
    const int schemes = registry.schemeCount();
    {
        CLogCapture log;
        // The same table with the same create functions counts as already registered, so there are
        // 0 failures and nothing is logged.
        EXPECT_EQ(registry.registerTable(table), 0);
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(registry.schemeCount(), schemes);
    EXPECT_EQ(registry.find(CString("a:one"))->scheme, first.scheme);
    // registerCreator with the same create function also succeeds, and the tag keeps its first
    // scheme.
    EXPECT_EQ(registry.registerCreator(CString("a:one"), &createA, registry.newScheme()), nullptr);
    EXPECT_EQ(registry.find(CString("a:one"))->scheme, first.scheme);
    const CCreatorTableEntry other[] = {{"a:two", &createA, &initBase}, {"", nullptr, nullptr}};
    CLogCapture log;
    // A different create function for "a:two" is refused and logged, and createB stays.
    EXPECT_EQ(registry.registerTable(other), 1);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "Creator for 'a:two' has already been registered.");
    EXPECT_EQ(registry.find(CString("a:two"))->create, &createB);
}

TEST(CCreatorRegistry, TagsAreExactAndCaseSensitive) {
    CCreatorRegistry registry;
    ASSERT_EQ(registry.registerCreator(CString("ui:knob"), &createA, registry.newScheme()), nullptr);
    EXPECT_EQ(registry.find(CString("ui:Knob")), nullptr);
    EXPECT_EQ(registry.find(CString("ui:kno")), nullptr);
    CString wide("ui:knob");
    // widen turns the tag into wide characters, and the lookup still matches it.
    wide.widen(wide.length());
    EXPECT_NE(registry.find(wide), nullptr);
}

TEST(CCreatorRegistry, EveryTagGetsItsOwnScheme) {
    const CCreatorTableEntry table[] = {
        {"ui:frame-base", &createA, &initBase},
        {"ui:shadow", &createA, &initBase},
        {"ui:multichange-display", &createA, &initDerived},
        {"", nullptr, nullptr},
    };
    CCreatorRegistry registry;
    ASSERT_EQ(registry.registerTable(table), 0);
    const CObjectScheme* frame = registry.find(CString("ui:frame-base"))->scheme;
    const CObjectScheme* shadow = registry.find(CString("ui:shadow"))->scheme;
    const CObjectScheme* derived = registry.find(CString("ui:multichange-display"))->scheme;
    EXPECT_NE(frame, shadow);
    // Although the two schemes are distinct objects, both were filled by initBase and hold the
    // same number of handlers.
    EXPECT_EQ(frame->attrHandlers().count(), shadow->attrHandlers().count());
    EXPECT_EQ(frame->attrHandlers().find(CString("offset-y"))->value, &handlerBase);
    EXPECT_EQ(shadow->attrHandlers().find(CString("offset-y"))->value, &handlerBase);
    // initDerived runs initBase first, and its own handler then replaces the base one in its
    // scheme only.
    EXPECT_EQ(derived->attrHandlers().find(CString("offset-y"))->value, &handlerDerived);
    // Each scheme has the plain object's event.
    for (const CObjectScheme* s : {frame, shadow, derived}) {
        // "release-child-bridged" comes from CObject::initScheme, which is reached through
        // initBase. It is registered with arguments: withArgs is set and plain is null.
        auto* node = s->eventHandlers().find(CString("release-child-bridged"));
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->value.hasArgs);
        EXPECT_NE(node->value.withArgs, nullptr);
        EXPECT_EQ(node->value.plain, nullptr);
    }
}
