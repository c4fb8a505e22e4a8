/*
 * Tests a registered "core:attr-doubler" object that copies its "value" attribute into the
 * attribute named by "attr" on each object listed in "target". The fixture registers the creator
 * table once per process, rebuilds the root with an event registry and two recording children "a"
 * and "b", and clears the journal. addDoubler sets attr, value and target deferred and then runs
 * init. Each test checks the results in the recording journal, which lists writes as
 * "name.attr=value", or reads the targets' attribute values directly. The first copy waits for
 * createChilds, while later immediate sets copy at once.
 */
#include "Core/CAttrDoubler.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "support/CObjectTreeTest.h"

#include <gmock/gmock.h>

namespace tal {
namespace {

using ::testing::ElementsAre;

class CAttrDoublerTest : public CObjectTreeTest {
protected:
    void SetUp() override {
        CObjectTreeTest::SetUp();
        // The static lambda runs the registration only on the first SetUp, and every later test
        // reuses its result. registerTable returning 0 means no entry of the table was refused.
        static const bool registered = [] {
            // The table is closed by an entry with an empty tag and null functions, as every table
            // in these tests is.
            static const CCreatorTableEntry table[] = {
                {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::initScheme},
                {"", nullptr, nullptr},
            };
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        ASSERT_TRUE(registered);
        // A tree with object ids, as editor trees are, so a replaced target can be told apart.
        root->release();
        root = new CObject;
        root->initRoot(new CEventRegistry);
        a = buildChild(*root, "test:rec", "a");
        b = buildChild(*root, "test:rec", "b");
        // Building a and b writes to the journal, so clearing it here lets every test start from
        // an empty log.
        CRecordingObject::journal().clear();
    }
    // Adds a doubler with its attributes set deferred and runs init; returns init's error.
    CError* addDoubler(const char* target, const char* value, CObject*& out) {
        // The trailing false stores each value without running its handler, which is why the
        // journal is still empty after init in the first test.
        EXPECT_EQ(root->addChild(out, CString("core:attr-doubler"), CString("d"), false), nullptr);
        EXPECT_EQ(out->setAttr(CString("attr"), CString("x"), false), nullptr);
        EXPECT_EQ(out->setAttr(CString("value"), CString(value), false), nullptr);
        // init resolves each name in the target list and returns an error when the list is empty
        // or a name is not found.
        EXPECT_EQ(out->setAttr(CString("target"), CString(target), false), nullptr);
        return out->init();
    }
    CObject* a = nullptr;
    CObject* b = nullptr;
};

TEST_F(CAttrDoublerTest, FirstCopyRunsAtBuildAndLaterSetsCopyAtOnceToEveryTargetInOrder) {
    CObject* d = nullptr;
    // The two spaces between the names add no empty target, and the journal keeps the listed
    // order, b before a.
    ASSERT_EQ(addDoubler("b  a", "7", d), nullptr);
    EXPECT_TRUE(CRecordingObject::journal().empty());  // the value handler waits for createChilds
    ASSERT_EQ(d->createChilds(), nullptr);
    EXPECT_THAT(CRecordingObject::journal(), ElementsAre("b.x=7", "a.x=7"));
    // With true the set is immediate and copies at once. A real 120.5 arrives in the target as the
    // text "120.5000", the four-decimal form CAttrValue gives reals.
    ASSERT_EQ(d->setDoubleAttr(CString("value"), 120.5, true), nullptr);
    EXPECT_EQ(str(a->attrs().findValue("x")->asText()), "120.5000");
    EXPECT_EQ(a->attrs().findValue("x")->type(), CAttrValue::kText);
    // An int is copied as an int and the text "true" as a bool, so apart from reals the copy keeps
    // the type the value was detected as.
    ASSERT_EQ(d->setIntAttr(CString("value"), 120, true), nullptr);
    EXPECT_EQ(a->attrs().findValue("x")->type(), CAttrValue::kInt);
    ASSERT_EQ(d->setAttr(CString("value"), CString("true"), true), nullptr);
    EXPECT_EQ(b->attrs().findValue("x")->type(), CAttrValue::kBool);
}

TEST_F(CAttrDoublerTest, InitErrorsNameTheMissingTargets) {
    struct Case { const char* target; const char* message; };
    // A blank list and an empty list give the same message. A list with one unknown name names
    // that name, even though a and b exist.
    for (const Case& c : {Case{" ", "No target objects specified."}, Case{"", "No target objects specified."},
                          Case{"a nowhere b", "Target object 'nowhere' not found."}}) {
        SCOPED_TRACE(c.target);
        CObject* d = nullptr;
        CError* err = addDoubler(c.target, "1", d);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(str(err->message()), c.message);
        // The error's second line is a trace line that ends with the doubler's name "d".
        EXPECT_THAT(str(err->line(1)), ::testing::EndsWith(" // d"));
        delete err;
        // The failed doubler is released so that each case adds a fresh "d" to the root.
        d->release();
    }
}

TEST_F(CAttrDoublerTest, TargetReleasedOrReplacedBeforeTheCopyIsSkipped) {
    CObject* d = nullptr;
    ASSERT_EQ(addDoubler("a b", "1", d), nullptr);
    ASSERT_EQ(d->createChilds(), nullptr);
    CRecordingObject::journal().clear();
    a->release();
    b->release();
    // The newcomer has the full name "b" but is not written below, so a target is not looked up
    // again by its name at copy time.
    CObject* newcomer = buildChild(*root, "test:rec", "b");  // same full name, another object
    CRecordingObject::journal().clear();
    ASSERT_EQ(d->setAttr(CString("value"), CString("2"), true), nullptr);
    EXPECT_TRUE(CRecordingObject::journal().empty());
    EXPECT_EQ(newcomer->attrs().findValue("x"), nullptr);
}

TEST_F(CAttrDoublerTest, UnnamedChildrenTheirChildrenAndSharedObjectsAreWritten) {
    // Full names that do not find their object again: "a." (finds a), "" (finds nothing), "a..c"
    // (finds nothing), and a shared object's name read from this tree.
    CObject* first = buildChild(*a, "test:rec", "");
    CObject* second = buildChild(*a, "test:rec", "");
    CObject* top = buildChild(*root, "test:rec", "");
    CObject* inner = buildChild(*first, "test:rec", "c");
    CObject* inShared = buildChild(*shared, "test:rec", "s");
    ASSERT_EQ(str(first->getFullName()), "a.");
    CObject* d = nullptr;
    // The #n form picks an unnamed child by its index among the unnamed ones: a.#1 is the second,
    // and #0 is the root's only unnamed child. shared::s reaches into the shared tree, and all
    // five names resolve at init.
    ASSERT_EQ(addDoubler("a.#0 a.#1 #0 a.#0.c shared::s", "5", d), nullptr);
    ASSERT_EQ(d->createChilds(), nullptr);
    ASSERT_EQ(d->setAttr(CString("value"), CString("6"), true), nullptr);
    const std::pair<const char*, CObject*> targets[] = {
        {"first unnamed", first}, {"second unnamed", second}, {"root's unnamed", top},
        {"below an unnamed", inner}, {"shared", inShared}};
    for (const auto& [what, target] : targets) {
        SCOPED_TRACE(what);
        CAttrValue* x = target->attrs().findValue("x");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(str(x->asText()), "6");
    }
    EXPECT_EQ(a->attrs().findValue("x"), nullptr);   // never written in place of its first unnamed child
}

TEST_F(CAttrDoublerTest, FailingTargetStopsTheCopyWithTraceLines) {
    CObject* d = nullptr;
    EXPECT_EQ(root->addChild(d, CString("core:attr-doubler"), CString("d"), false), nullptr);
    // Writing the attribute "fail" makes the recording object's handler return an error, which the
    // expected "Handler failed." message reflects.
    ASSERT_EQ(d->setAttr(CString("attr"), CString("fail"), false), nullptr);
    ASSERT_EQ(d->setAttr(CString("target"), CString("a b"), false), nullptr);
    ASSERT_EQ(d->init(), nullptr);
    // With no value given before init, this immediate set is the first copy. It stops at the
    // failing target and returns the message followed by at least three trace lines.
    CError* err = d->setAttr(CString("value"), CString("1"), true);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(str(err->message()), "Handler failed.");
    EXPECT_GE(err->lineCount(), 4);
    delete err;
}

// With "min-value", values below it (an index of -1 for "none") leave the targets as they were;
// values at or above it, and texts that are no number, are copied.
TEST_F(CAttrDoublerTest, AMinimumKeepsTheTargetsOnValuesBelowIt) {
    CObject* d = nullptr;
    EXPECT_EQ(root->addChild(d, CString("core:attr-doubler"), CString("d"), false), nullptr);
    ASSERT_EQ(d->setAttr(CString("attr"), CString("x"), false), nullptr);
    ASSERT_EQ(d->setAttr(CString("target"), CString("a"), false), nullptr);
    ASSERT_EQ(d->setAttr(CString("min-value"), CString("0"), false), nullptr);
    ASSERT_EQ(d->init(), nullptr);
    struct Step {
        const char* value;
        const char* expected;   // a's "x" afterwards
    };
    // Worked through: 3 is copied. -1 is below 0, so x stays 3. 0 is at the minimum and is copied.
    // -0.5 is below it, so x stays 0. 7.25 is copied, and "none" is no number, so it is copied
    // too. The last -1 leaves "none".
    for (const Step& s : {Step{"3", "3"}, Step{"-1", "3"}, Step{"0", "0"}, Step{"-0.5", "0"}, Step{"7.25", "7.25"},
                          Step{"none", "none"}, Step{"-1", "none"}}) {
        SCOPED_TRACE(s.value);
        ASSERT_EQ(d->setAttr(CString("value"), CString(s.value), true), nullptr);
        CAttrValue* x = a->attrs().findValue("x");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(str(x->asText()), s.expected);
    }
}

} // namespace
} // namespace tal
