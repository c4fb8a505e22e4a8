/*
 * Tests core CObject behaviour on the CObjectTreeTest tree. It covers how requested names become
 * unique full names, and the staged life cycle of init, createChilds, initChilds and release. It
 * also covers read-only objects made while no shared object is set, template placeholders and
 * their bodies, and the hook table through which CObject calls the event system. CTestTemplateBody
 * supplies a tag, attribute values and "test:rec" children, and addTemplate hangs one under a
 * parent and registers it under its name. CRecordingObject's journal records the order of handler
 * and life-cycle calls, which the tests match exactly.
 */
#include "Core/CObject.h"

#include "Core/CError.h"
#include "Core/CObjectEventHooks.h"
#include "Core/CTemplateBody.h"
#include "support/CLogCapture.h"
#include "support/CObjectTreeTest.h"
#include "support/CRecordingObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tal;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

// A template body made in the test: a tag, attributes set deferred, and named children.
class CTestTemplateBody : public CTemplateBody {
public:
    CTestTemplateBody(const char* tag, std::vector<std::pair<const char*, const char*>> attrs,
                      std::vector<const char*> children = {})
        : mTag(tag), mAttrs(std::move(attrs)), mChildren(std::move(children)) {}
    const CString& bodyTag() const override { return mTag; }
    // Sets each pair on the target in order with the third argument false, and stops at the first
    // error, returning it.
    CError* buildAttrs(CObject& target) override {
        for (const auto& [k, v] : mAttrs)
            if (CError* err = target.setAttr(CString(k), CString(v), false)) return err;
        return nullptr;
    }
    CError* buildChildren(CObject& target) override {
        // Every listed name becomes a "test:rec" child built under the target.
        for (const char* name : mChildren) buildChild(target, "test:rec", name);
        return nullptr;
    }

private:
    CString mTag;
    std::vector<std::pair<const char*, const char*>> mAttrs;
    std::vector<const char*> mChildren;
};

// Adds a template placeholder "name" with the given body under parent.
CObject* addTemplate(CObject* parent, const char* name, CTemplateBody* body) {
    CObject* placeholder = nullptr;
    // The placeholder is an ordinary child with tag "template"; the body attached next is what
    // makes objects from it.
    EXPECT_EQ(parent->addChild(placeholder, CString("template"), CString(name), false), nullptr);
    placeholder->setTemplateBody(body);
    // Registration under the name is what lets addChild with useTemplates find this placeholder by
    // tag.
    parent->addTemplate(CString(name), placeholder);
    return placeholder;
}

std::string errorText(CError* err) {
    std::string s;
    // A null error yields the empty string. Otherwise each line ends with a newline and the error
    // is freed.
    if (err == nullptr) return s;
    for (int i = 0; i < err->lineCount(); ++i) s += str(err->line(i)) + "\n";
    delete err;
    return s;
}

} // namespace

using CObjectNames = CObjectTreeTest;

// --- unique names and full names ---

TEST_F(CObjectNames, ChildNamesFollowTheNumberingRules) {
    CObject* ui = add(root, "ui");
    // Traced: "knob" is taken, so the next one gets "#1". "knob#5" keeps 5. "knob#1" is taken, so
    // it gets one past the highest, "#6". "knob#0" is the bare "knob", which is taken, so it gets
    // "#7". "a#b#3" becomes plain "a". "row#-1" is kept whole and leaves "row" free. "Knob"
    // differs from "knob" by case.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"knob", "ui.knob"},     {"knob", "ui.knob#1"}, {"knob#5", "ui.knob#5"}, {"knob#1", "ui.knob#6"},
        {"knob#0", "ui.knob#7"}, {"", "ui."},           {"", "ui.#1"},           {"", "ui.#2"},
        {"a#b#3", "ui.a"},       {"row#-1", "ui.row#-1"}, {"row", "ui.row"},    {"row", "ui.row#1"},
        {"Knob", "ui.Knob"},
    };
    for (const auto& [requested, fullName] : rows) {
        SCOPED_TRACE(requested);
        CObject* child = add(ui, requested);
        EXPECT_EQ(str(child->getFullName()), fullName);
    }
}

TEST_F(CObjectNames, ChildrenOfARootHaveOneComponentNames) {
    EXPECT_EQ(str(add(root, "plugin")->getFullName()), "plugin");
    // A root adds no prefix, so the first empty name gives the empty full name and the second
    // gives "#1".
    EXPECT_EQ(str(add(root, "")->getFullName()), "");
    EXPECT_EQ(str(add(root, "")->getFullName()), "#1");
    EXPECT_TRUE(root->getFullName().isEmpty());
}

TEST_F(CObjectNames, FreedNumbersAreTakenAgainAndTheBareNameFindsTheLowest) {
    CObject* ui = add(root, "ui");
    CObject* first = add(ui, "knob");
    add(ui, "knob");
    first->release();
    // After "knob" is released, the bare name finds the lowest remaining number, "#1".
    EXPECT_EQ(str(ui->findChild(CString("knob"))->getFullName()), "ui.knob#1");
    // "knob#0" is free again and keeps its number.
    EXPECT_EQ(str(add(ui, "knob#0")->getFullName()), "ui.knob");
    EXPECT_EQ(ui->childCount(), 2);
}

TEST_F(CObjectNames, NumericNameIsStoredAsInt) {
    CObject* child = add(root, "12");
    // The name "12" is kept as an integer value but still reads back as the text "12".
    CAttrValue* fullName = child->attrs().findValue("full-name");
    ASSERT_NE(fullName, nullptr);
    EXPECT_EQ(fullName->type(), CAttrValue::kInt);
    EXPECT_EQ(str(child->getFullName()), "12");
}

// --- life cycle ---

using CObjectLifeCycle = CObjectTreeTest;

TEST_F(CObjectLifeCycle, HandlersRunAtCreateChildsAfterInitInReverseOrder) {
    CObject* p = nullptr;
    ASSERT_EQ(root->addChild(p, CString("test:rec"), CString("p"), false), nullptr);
    EXPECT_EQ(p->lifeStage(), 0);
    ASSERT_EQ(p->setAttr(CString("a"), CString("1"), false), nullptr);
    ASSERT_EQ(p->setAttr(CString("b"), CString("2"), false), nullptr);
    // Setting "a" again does not queue a second call. The one handler call sees "3".
    ASSERT_EQ(p->setAttr(CString("a"), CString("3"), false), nullptr);  // queued once, sees the latest
    EXPECT_TRUE(CRecordingObject::journal().empty());
    ASSERT_EQ(p->init(), nullptr);
    EXPECT_EQ(p->lifeStage(), 1);
    ASSERT_EQ(p->createChilds(), nullptr);
    EXPECT_EQ(p->lifeStage(), 2);
    buildChild(*p, "test:rec", "c", {{"c", "4"}});
    ASSERT_EQ(p->initChilds(), nullptr);
    EXPECT_EQ(p->lifeStage(), 3);
    EXPECT_FALSE(p->isReadOnly());
    // Queued attribute handlers run after createChilds, with b before a although a was set first.
    // The child goes through its whole cycle inside p's stage 2, and p's initChilds comes last.
    EXPECT_THAT(CRecordingObject::journal(),
                ElementsAre("init p", "createChilds p", "p.b=2", "p.a=3", "added c to p", "init c", "createChilds c",
                            "c.c=4", "initChilds c", "initChilds p"));
}

TEST_F(CObjectLifeCycle, ReleaseDropsLinksTopDownAndDestroysBottomUp) {
    CObject* p = buildChild(*root, "test:rec", "p");
    CObject* c1 = buildChild(*p, "test:rec", "c1");
    buildChild(*c1, "test:rec", "g");
    buildChild(*p, "test:rec", "c2");
    CRecordingObject::journal().clear();
    p->release();
    // Each object drops its links before its children are visited, and is destroyed only after its
    // children. Children are visited last-added first, so c2 comes before c1.
    EXPECT_THAT(CRecordingObject::journal(), ElementsAre("links p", "links c2", "destroy c2", "links c1", "links g",
                                                         "destroy g", "destroy c1", "destroy p"));
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(root->findChild(CString("p")), nullptr);
}

TEST_F(CObjectLifeCycle, ObjectsInitialisedWithoutSharedObjectAreReadOnly) {
    // An object whose initChilds runs while no shared object is set ends up read-only.
    CObject::setSharedObject(nullptr);
    CObject* ui = add(root, "ui");
    ASSERT_EQ(ui->initChilds(), nullptr);
    // The shared object is put back before any checks, so later steps and teardown see it.
    CObject::setSharedObject(shared);
    EXPECT_TRUE(ui->isReadOnly());

    CObject* out = reinterpret_cast<CObject*>(this);  // must stay untouched
    CError* err = ui->addChild(out, CString("core:object"), CString("x"), false);
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->lineCount(), 2);
    EXPECT_EQ(str(err->line(0)), "Error adding child to read-only object.");
    EXPECT_THAT(str(err->line(1)), MatchesRegex("Core/CObject\\( [0-9]+ \\) // ui"));
    delete err;
    EXPECT_EQ(out, reinterpret_cast<CObject*>(this));
    EXPECT_EQ(ui->childCount(), 0);

    // On a read-only object setAttr still returns null but stores nothing.
    EXPECT_EQ(ui->setAttr(CString("a"), CString("1"), true), nullptr);
    EXPECT_EQ(ui->attrs().findValue("a"), nullptr);
}

TEST_F(CObjectLifeCycle, OnChildAddedErrorKeepsTheChild) {
    class CRefusingObject : public CObject {
    public:
        CError* onChildAdded(CObject*) override { return newError("@talstr_Test_onChildAdded_No Refused."); }
    };
    // This parent is a root of its own with no event registry, outside the fixture's tree. That is
    // why the test releases it at the end.
    CRefusingObject* parent = new CRefusingObject;
    parent->initRoot(nullptr);
    CObject* out = nullptr;
    const std::string text = errorText(parent->addChild(out, CString("core:object"), CString("x"), false));
    // The returned error has the handler's message and then two more lines. The child stays
    // attached and out is filled anyway.
    EXPECT_THAT(text, MatchesRegex("Refused\\.\n[^\n]+\n[^\n]+\n"));
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(parent->childCount(), 1);
    parent->release();
}

TEST_F(CObjectLifeCycle, UnregisteredTagMakesAPlainObjectAndLogsIt) {
    CLogCapture log;
    CObject* ui = add(root, "ui");
    // Tags match case-sensitively, so "test:Rec" is not registered; it yields a plain CObject that
    // keeps the requested tag.
    CObject* k = add(ui, "k", "test:Rec");  // tags are case-sensitive
    EXPECT_EQ(dynamic_cast<CRecordingObject*>(k), nullptr);
    EXPECT_EQ(str(k->tag()), "test:Rec");
    add(ui, "t", "template");
    add(ui, "c", "content");
    // Only the two plain objects are logged. The tags "template" and "content" produce no line,
    // and the root-level "ui" carries no " // name" suffix.
    EXPECT_THAT(log.lines(), ElementsAre("Creating CObject 'ui' (tag 'core:object')",
                                         "Creating CObject 'k' (tag 'test:Rec') // ui"));
}

TEST_F(CObjectLifeCycle, ReleaseChildBridgedReleasesOnlyAChild) {
    CObject* ui = add(root, "ui");
    add(ui, "");  // full name "ui.", which as a path designates ui itself
    add(ui, "k");
    CAttrMap args;
    // "ui." is the empty-named child's full name, but as a path it designates ui itself, so
    // nothing is released.
    args.findOrAdd("sender")->value.setText(CString("ui."));
    EXPECT_EQ(ui->onReleaseChildBridged(args), nullptr);
    EXPECT_EQ(ui->childCount(), 2);
    args.findOrAdd("sender")->value.setText(CString("ui.k"));
    EXPECT_EQ(ui->onReleaseChildBridged(args), nullptr);
    EXPECT_EQ(ui->childCount(), 1);
    EXPECT_EQ(ui->findChild(CString("k")), nullptr);
    args.findOrAdd("sender")->value.setText(CString("ui.nothing"));
    // An unknown sender path is ignored without an error.
    EXPECT_EQ(ui->onReleaseChildBridged(args), nullptr);
    EXPECT_EQ(ui->childCount(), 1);
}

TEST_F(CObjectLifeCycle, ReleaseBridgedWithoutBridgeKeepsTheObject) {
    CObject* k = add(add(root, "ui"), "k");
    // With no bridge above the object, the call leaves it in place.
    k->releaseBridged();
    EXPECT_EQ(root->findObject(CString("ui.k")), k);
}

// --- templates ---

using CObjectTemplates = CObjectTreeTest;

TEST_F(CObjectTemplates, TemplateAttributesComeFirstAndInitialAttributesOverride) {
    CObject* placeholder =
        addTemplate(root, "knob-t", new CTestTemplateBody("test:rec", {{"a", "tmpl"}, {"b", "tmpl"}}, {"inner"}));
    CObject* ui = add(root, "ui");
    CObject* k = nullptr;
    // With useTemplates set, "knob-t" resolves to the placeholder, and the new object takes the
    // body's tag.
    ASSERT_EQ(ui->addChild(k, CString("knob-t"), CString("k"), true), nullptr);
    EXPECT_EQ(str(k->tag()), "test:rec");
    EXPECT_EQ(k->templateSource(), placeholder);
    CAttrMap initial;
    initial.findOrAdd("a")->value.setText(CString("init"));
    // The initial attributes must be set before init so they can override the template's values.
    k->setInitialAttrs(&initial);
    ASSERT_EQ(k->init(), nullptr);
    ASSERT_EQ(k->createChilds(), nullptr);
    ASSERT_EQ(k->initChilds(), nullptr);
    EXPECT_EQ(str(k->getTextAttr("a")), "init");
    EXPECT_EQ(str(k->getTextAttr("b")), "tmpl");
    ASSERT_NE(k->findChild(CString("inner")), nullptr);
    // The handler of "a" ran once, with the overriding value, before the template's children.
    EXPECT_THAT(CRecordingObject::journal(), ::testing::Contains("k.a=init"));
    EXPECT_THAT(CRecordingObject::journal(), ::testing::Not(::testing::Contains("k.a=tmpl")));
}

// A template's references see the initial attributes of the object being made from it, before
// the parent's: a popup template's width="{popup-width?compact}" takes the opener's width.
TEST_F(CObjectTemplates, TemplateReferencesSeeTheInitialAttributes) {
    addTemplate(root, "popup-t",
                new CTestTemplateBody("test:rec", {{"width", "{popup-width?compact}"},
                                                   {"own", "{@popup-width?none}"},
                                                   {"at-self", "{/. popup-width?none}"},
                                                   {"align", "{?left}"},
                                                   {"label", "{title?untitled} {popup-width?-}"}}));
    struct Case {
        const char* initialWidth;  // null: not among the initial attributes
        const char* parentWidth;   // null: the parent has no "popup-width"
        const char* align;         // null: no initial "align"
        const char* width;
        const char* own;
        const char* atSelf;
        const char* label;
    };
    // Case 3: the parent has 50 and nothing is given initially, so width takes 50. The "@" form
    // sees only the initial attributes and falls back to "none". Case 5: the initial "compact"
    // beats the parent's 50. "{?left}" names nothing and yields "left" unless an initial "align"
    // is given.
    const Case cases[] = {
        {"110", nullptr, nullptr, "110", "110", "110", "untitled 110"},
        {nullptr, nullptr, nullptr, "compact", "none", "none", "untitled -"},
        {nullptr, "50", nullptr, "50", "none", "50", "untitled 50"},
        {"110", "50", "right", "110", "110", "110", "untitled 110"},
        {"compact", "50", nullptr, "compact", "compact", "compact", "untitled compact"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        // Each case gets a fresh parent, so a parent's "popup-width" never carries into the next
        // case.
        CObject* ui = add(root, ("ui" + std::to_string(n++)).c_str());
        if (c.parentWidth != nullptr) {
            ASSERT_EQ(ui->setAttr(CString("popup-width"), CString(c.parentWidth), true), nullptr);
        }
        CAttrMap initial;
        if (c.initialWidth != nullptr) initial.findOrAdd("popup-width")->value.setText(CString(c.initialWidth));
        if (c.align != nullptr) initial.findOrAdd("align")->value.setText(CString(c.align));
        CObject* popup = nullptr;
        ASSERT_EQ(ui->createChild(popup, CString("popup-t"), CString("popup"), true, &initial, nullptr), nullptr);
        EXPECT_EQ(str(popup->getTextAttr("width")), c.width);
        EXPECT_EQ(str(popup->getTextAttr("own")), c.own);
        EXPECT_EQ(str(popup->getTextAttr("at-self")), c.atSelf);
        EXPECT_EQ(str(popup->getTextAttr("label")), c.label);
        // The initial attributes still override the template's own values.
        EXPECT_EQ(str(popup->getTextAttr("align")), c.align != nullptr ? c.align : "left");
    }
}

// The nearest ancestor's template wins, so ui's "t" shadows root's "t". Templates held by the
// shared object are visible from any object.
TEST_F(CObjectTemplates, NearestAncestorWinsThenTheSharedObject) {
    addTemplate(root, "t", new CTestTemplateBody("test:rec", {}));
    CObject* ui = add(root, "ui");
    CObject* inner = addTemplate(ui, "t", new CTestTemplateBody("test:rec2", {}));
    addTemplate(shared, "s", new CTestTemplateBody("test:rec", {}));
    CObject* k = nullptr;
    ASSERT_EQ(ui->addChild(k, CString("t"), CString("k"), true), nullptr);
    EXPECT_EQ(k->templateSource(), inner);
    EXPECT_EQ(str(k->tag()), "test:rec2");
    EXPECT_TRUE(ui->hasTemplate(CString("s")));
    EXPECT_TRUE(shared->hasTemplate(CString("s")));
    EXPECT_FALSE(ui->hasTemplate(CString("u")));
    CObject* s = nullptr;
    ASSERT_EQ(ui->addChild(s, CString("s"), CString("s"), true), nullptr);
    EXPECT_NE(s->templateSource(), nullptr);
    // Without useTemplates the tag is looked up as it is.
    CObject* plain = nullptr;
    // With useTemplates false, "s" is taken as a creator tag, so no template source is recorded.
    ASSERT_EQ(ui->addChild(plain, CString("s"), CString("p"), false), nullptr);
    EXPECT_EQ(plain->templateSource(), nullptr);
}

TEST_F(CObjectTemplates, UnregisteredBodyTagMakesAPlainObjectWithThatTag) {
    addTemplate(root, "t", new CTestTemplateBody("test:unknown", {}));
    CObject* ui = add(root, "ui");
    CLogCapture log;
    CObject* k = nullptr;
    ASSERT_EQ(ui->addChild(k, CString("t"), CString("k"), true), nullptr);
    EXPECT_EQ(str(k->tag()), "test:unknown");
    EXPECT_EQ(dynamic_cast<CRecordingObject*>(k), nullptr);
    // The body's tag is unregistered, so a plain object is made with that tag. The creation is
    // logged with the parent's suffix.
    EXPECT_THAT(log.lines(), ElementsAre("Creating CObject 'k' (tag 'test:unknown') // ui"));
}

TEST_F(CObjectTemplates, ReleasedPlaceholderLeavesTheTemplateMap) {
    CObject* placeholder = addTemplate(root, "t", new CTestTemplateBody("test:rec", {}));
    EXPECT_TRUE(root->hasTemplate(CString("t")));
    // Releasing the placeholder also removes it from its parent's template map.
    placeholder->release();
    EXPECT_FALSE(root->hasTemplate(CString("t")));
    EXPECT_EQ(root->childCount(), 0);
}

// --- the event system's seam ---

namespace {

// Stands in for the event system: counts ids per registry and records the calls it receives.
struct CFakeEvents {
    // The counter is shared by every registry, so ids simply follow creation order across the
    // whole test.
    static inline int nextId = 0;
    static inline std::vector<std::string> calls;
    // Each object made in a tree that has a registry takes its id from this hook.
    static int takeObjectId(CEventRegistry&) { return nextId++; }
    static void destroyRegistry(CEventRegistry*) { calls.push_back("destroy registry"); }
    static void unlistenAll(CObject& o) { calls.push_back("unlisten " + str(o.getShortName())); }
    static void releaseBridged(CObject& o) { calls.push_back("post " + str(o.getFullName())); }
};

} // namespace

TEST_F(CObjectLifeCycle, EventSystemHooksTakeIdsAndDropRegistrations) {
    // The table lists the four hooks in a fixed order: take an id, destroy the registry, unlisten
    // everything, post a bridged release.
    static const CObjectEventHooks hooks{&CFakeEvents::takeObjectId, &CFakeEvents::destroyRegistry,
                                         &CFakeEvents::unlistenAll, &CFakeEvents::releaseBridged};
    CObject::setEventHooks(&hooks);
    CFakeEvents::nextId = 0;
    CFakeEvents::calls.clear();
    CEventRegistry* registry = reinterpret_cast<CEventRegistry*>(&CFakeEvents::nextId);  // opaque to CObject
    CObject* tree = new CObject;
    tree->initRoot(registry);
    CObject* a = add(tree, "a");
    CObject* b = add(a, "b");
    EXPECT_EQ(tree->objectId(), 0);
    EXPECT_EQ(a->objectId(), 1);
    EXPECT_EQ(b->objectId(), 2);
    EXPECT_EQ(b->eventRegistry(), registry);
    // A tree with no registry never calls the hook and leaves the id at -1.
    EXPECT_EQ(add(root, "plain")->objectId(), -1);  // a tree without registry
    b->releaseBridged();
    tree->release();
    // The hooks are cleared before checking, so later tests never reach the fakes.
    CObject::setEventHooks(nullptr);
    // releaseBridged posts b's full name. release then unlistens top-down, starting with the
    // root's empty short name, and destroys the registry exactly once.
    EXPECT_THAT(CFakeEvents::calls,
                ElementsAre("post a.b", "unlisten ", "unlisten a", "unlisten b", "destroy registry"));
}
