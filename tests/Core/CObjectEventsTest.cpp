// Events on objects: running handlers by name, listening, posting and releasing through the bridge.
#include "Core/CObject.h"

#include "Core/CError.h"
#include "support/CEventTestTree.h"
#include "support/CLogCapture.h"

#include <gmock/gmock.h>

namespace tal {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

using CObjectEvents = CEventTestTree;

// Running a name that has no handler returns an error with two lines. The first is the message,
// the second a trace line naming a source location and the object's full name "ui.a". The caller
// frees the error.
TEST_F(CObjectEvents, RunEventWithAnUnknownNameGivesTheErrorAndATraceLine) {
    CEventTestObject* a = addListener(ui, "a");
    CError* err = a->runEvent(CString("nope"));
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->lineCount(), 2);
    EXPECT_EQ(text(err->line(0)), "Unknown event 'nope'.");
    EXPECT_THAT(text(err->line(1)), MatchesRegex("Core/[A-Za-z]+\\( [0-9]+ \\) // ui\\.a"));
    delete err;
}

TEST_F(CObjectEvents, RunEventWithoutMapGivesAHandlerWithArgumentsAnEmptyMap) {
    CEventTestObject* a = addListener(ui, "a");
    int entries = -1;
    // The handler counts the entries of the map it is handed, then adds one. This shows that
    // runEvent without a map passes a writable map that starts empty.
    a->action = [&](CEventTestObject&, CAttrMap& args) {
        entries = args.count();
        args.findOrAdd("scratch")->value.setInt(1);
        return nullptr;
    };
    // "on" and "plain" are both handler names, and each run raises calls, so two runs give 2.
    ASSERT_EQ(a->runEvent(CString("on")), nullptr);
    EXPECT_EQ(entries, 0);
    ASSERT_EQ(a->runEvent(CString("plain")), nullptr);
    EXPECT_EQ(a->calls, 2);
}

TEST_F(CObjectEvents, HandlerErrorGetsTheObjectsTraceLine) {
    CEventTestObject* a = addListener(ui, "a");
    // The "fail" handler returns its own error. runEvent then appends the object's trace line as
    // the last line, while message() stays the handler's text.
    CError* err = a->runEvent(CString("fail"));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(text(err->message()), "Handler failed.");
    EXPECT_THAT(text(err->line(err->lineCount() - 1)), ::testing::EndsWith(" // ui.a"));
    delete err;
}

TEST_F(CObjectEvents, FireInATreeWithoutRegistryDoesNothing) {
    CObject* plain = nullptr;
    // The object is added under shared, whose tree has no event registry. fireEvent there returns
    // null and does not even add "sender" or "event-name" to args.
    ASSERT_EQ(shared->addChild(plain, CString("test:listener"), CString("x"), false), nullptr);
    CAttrMap args;
    EXPECT_EQ(plain->fireEvent(CString("change"), &args, false), nullptr);
    EXPECT_TRUE(args.isEmpty());
}

TEST_F(CObjectEvents, FireWithoutMapReachesItsListenersWithTheSenderAndEventName) {
    CEventTestObject* sender = addListener(ui, "s");
    CEventTestObject* a = addListener(ui, "a");
    std::string seen;
    // Even when fireEvent gets a null map, each listener receives "sender", set to the sender's
    // full name, and "event-name".
    a->action = [&](CEventTestObject&, CAttrMap& args) {
        seen = text(args.findValue(CString("sender"))->asText()) + " " +
               text(args.findValue(CString("event-name"))->asText());
        return nullptr;
    };
    // a registers on sender path "ui.s" for event "change", to run its own handler "on".
    a->listenObject(CString("ui.s"), CString("change"), CString("on"));
    ASSERT_EQ(sender->fireEvent(CString("change"), nullptr, false), nullptr);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(seen, "ui.s change");
}

TEST_F(CObjectEvents, ListenWithAnUnknownHandlerLogsAndRegistersNothing) {
    CLogCapture log;
    CEventTestObject* sender = addListener(ui, "s");
    CEventTestObject* a = addListener(ui, "a");
    // The handler name is checked when listening, so an unknown one is logged with a's trace
    // suffix and nothing is registered.
    a->listenObject(CString("ui.s"), CString("change"), CString("missing"));
    EXPECT_THAT(log.lines(), ElementsAre("Event handler 'missing' not found in listenObject(). // ui.a"));
    EXPECT_TRUE(a->listenRegistrations().isEmpty());
    ASSERT_EQ(sender->fireEvent(CString("change"), false), nullptr);
    EXPECT_EQ(a->calls, 0);
}

TEST_F(CObjectEvents, FirstRegistrationOfASenderAndEventStays) {
    CEventTestObject* sender = addListener(ui, "s");
    CEventTestObject* a = addListener(ui, "a");
    a->listenObject(CString("ui.s"), CString("change"), CString("plain"));
    // A second registration for the same sender and event is ignored rather than replacing the
    // first. Only "plain" runs, recorded in the journal as "a:plain".
    a->listenObject(CString("ui.s"), CString("change"), CString("on"));
    ASSERT_EQ(sender->fireEvent(CString("change"), false), nullptr);
    EXPECT_THAT(CEventTestObject::journal(), ElementsAre("a:plain"));
}

TEST_F(CObjectEvents, UnlistenDropsTheSenderWithItsLastEventAndAllowsListeningAgain) {
    CEventTestObject* sender = addListener(ui, "s");
    CEventTestObject* a = addListener(ui, "a");
    a->unlistenObject(CString("ui.s"), CString("change"));  // nothing registered: nothing happens
    a->listenObject(CString("ui.s"), CString("change"), CString("on"));
    a->listenObject(CString("ui.s"), CString("other"), CString("on"));
    // Registrations are kept per sender path. The entry for "ui.s" stays while "other" is still
    // registered, and only unlistening the last event removes it from a and from the registry.
    a->unlistenObject(CString("ui.s"), CString("change"));
    EXPECT_TRUE(a->listenRegistrations().contains(CString("ui.s")));
    a->unlistenObject(CString("ui.s"), CString("other"));
    EXPECT_FALSE(a->listenRegistrations().contains(CString("ui.s")));
    EXPECT_FALSE(registry().hasSender(CString("ui.s")));

    a->listenObject(CString("ui.s"), CString("change"), CString("on"));
    // unlistenAll drops every registration, and a later listenObject works as before.
    a->unlistenAll();
    ASSERT_EQ(sender->fireEvent(CString("change"), false), nullptr);
    EXPECT_EQ(a->calls, 0);
    a->listenObject(CString("ui.s"), CString("change"), CString("on"));
    ASSERT_EQ(sender->fireEvent(CString("change"), false), nullptr);
    EXPECT_EQ(a->calls, 1);
}

TEST_F(CObjectEvents, PostWithoutBridgeAboveDoesNothing) {
    CEventTestObject* outside = addListener(root, "outside");
    CAttrMap args;
    // root has no bridge above it, so nothing is queued and args stays empty.
    outside->postBridgedEvent(CString("x"), CString("on"), args);
    EXPECT_TRUE(args.isEmpty());
    EXPECT_EQ(bridge->pendingCount(), 0);
}

TEST_F(CObjectEvents, PostedHandlerRunsAtThePumpWithTheSenderName) {
    CEventTestObject* a = addListener(ui, "a");
    std::string sender;
    a->action = [&](CEventTestObject&, CAttrMap& args) {
        sender = text(args.findValue("sender")->asText());
        return nullptr;
    };
    CAttrMap args;
    // Posting only queues the call. The handler runs at pump(), which returns how many queued
    // calls it ran. "sender" holds the text given here, which need not name an object.
    a->postBridgedEvent(CString("somebody"), CString("on"), args);
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(bridge->pump(), 1);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(sender, "somebody");
}

TEST_F(CObjectEvents, PostedUnknownHandlerIsLogged) {
    CLogCapture log;
    CEventTestObject* a = addListener(ui, "a");
    CAttrMap args;
    a->postBridgedEvent(CString("x"), CString("nope"), args);
    // An unknown handler found at pump time is logged as three lines: the message first, and a
    // last line ending with " // ui".
    bridge->pump();
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], "Unknown event 'nope'.");
    EXPECT_THAT(log.lines()[2], ::testing::EndsWith(" // ui"));
}

struct ReleaseCase {
    const char* parent;  // empty: a child of "ui"
    // An empty child name gives a child whose full name ends in ".".
    const char* child;
};

class CObjectReleaseBridged : public CEventTestTree, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(CObjectReleaseBridged, ReleasesExactlyTheChildAtThePump) {
    const ReleaseCase& c = GetParam();
    CObject* parent = *c.parent ? static_cast<CObject*>(addListener(ui, c.parent)) : ui;
    CEventTestObject* sibling = addListener(parent, "sibling");
    CEventTestObject* child = addListener(parent, c.child);
    const int before = parent->childCount();
    // releaseBridged only queues the release. pump removes exactly that child and leaves the
    // sibling at index 0, even in the "p" plus "" case, where "ui.p." as a path would designate p
    // itself.
    child->releaseBridged();
    EXPECT_EQ(parent->childCount(), before);  // still there until the bridge runs the call
    EXPECT_EQ(bridge->pump(), 1);
    EXPECT_EQ(parent->childCount(), before - 1);
    EXPECT_EQ(parent->child(0), sibling);
}

INSTANTIATE_TEST_SUITE_P(Children, CObjectReleaseBridged,
                         ::testing::Values(ReleaseCase{"", "named"}, ReleaseCase{"p", "named"},
                                           ReleaseCase{"p", ""}));  // "ui.p." designates p itself

TEST_F(CObjectEvents, ReleaseBridgedSparesANewcomerOfTheSameName) {
    CEventTestObject* a = addListener(ui, "a");
    a->releaseBridged();
    // a is released directly while its bridged release is still queued, and a newcomer takes the
    // name "a". The pending call must not release the newcomer.
    a->release();
    CEventTestObject* newcomer = addListener(ui, "a");
    bridge->pump();
    EXPECT_EQ(ui->findChild(CString("a")), newcomer);
}

} // namespace
} // namespace tal
