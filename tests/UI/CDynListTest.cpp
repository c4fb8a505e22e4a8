/*
 * Tests the dynamic-list adapters and the cache they share. One adapter splits each value-list
 * item at a separator into display text and a number. The base class caches each list's values and
 * disabled flags and empties that cache on notification. Binding an owner's list attribute either
 * points it straight at a dynamic list or wraps a value list in one adapter child. The
 * colour-swatch and release-notes lists are checked too. The fixture registers its test creators
 * once per process; each test builds objects under the tree's ui root by tag and name and reads
 * them through getItems, getItemValue, getItemIndex and isItemDisabled.
 */
#include "UI/CDynListValueList.h"

#include "Core/CCreatorRegistry.h"
#include "Other/CColorSwatch.h"
#include "UI/CDynListColorSwatch.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CValueList.h"
#include "support/BindingTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

// A dynamic list over a vector that counts how often it lists ("test:counting-dynlist").
class CCountingDynList : public CDynListObject {
public:
    // Each listing also fills the cache for listId: index i gets values[i]. The counter lets a
    // test prove that several queries cost a single listing.
    void getItems(std::int32_t listId, CStringList& out) override {
        ++listings;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // A negative value marks the entry disabled, so {-2} later reads back as a disabled
            // item 0.
            setCacheEntry(listId, std::int32_t(i), values[i], values[i] < 0);
            out.add(("item" + std::to_string(i)).c_str());
        }
    }
    // The source of both the item count and the values; the texts are only "item0", "item1", … by
    // position.
    std::vector<int> values;
    int listings = 0;
};

// A control that binds its item list ("test:list-owner"); "item-list-update" counts and reads list 0.
class CListOwner : public CObject {
public:
    // Filled by bindDynList from the owner's "item-list" attribute; ownerUpdate reads through it.
    CTarget<CDynListObject> items;
    int updates = 0;
    std::vector<int> seenValues;
};

// The plain handler of "item-list-update". Each call is counted and, when the target resolves, the
// value of item 0 of list 0 is recorded, so a test sees what a listener saw at the moment of
// notification.
CError* ownerUpdate(CObject* object) {
    auto* owner = static_cast<CListOwner*>(object);
    ++owner->updates;
    // With no bound list only the counter moves.
    if (CDynListObject* list = owner->items.resolve())
        owner->seenValues.push_back(list->getItemValue(0, 0));
    return nullptr;
}

class CDynListTest : public CBindingTestTree {
protected:
    void SetUp() override {
        CBindingTestTree::SetUp();
        // Static so the entries outlive SetUp; the table ends with an entry of empty tag and null
        // functions.
        static const CCreatorTableEntry table[] = {
            {"test:counting-dynlist", [] { return static_cast<CObject*>(new CCountingDynList); }, &CObject::initScheme},
            {"test:list-owner", [] { return static_cast<CObject*>(new CListOwner); },
             [](CObjectScheme* scheme) {
                 CObject::initScheme(scheme);
                 // The owner's scheme gets the event that bindDynList is told to raise;
                 // ownerUpdate answers it.
                 CEventHandler& h = scheme->addEventHandler(CString("item-list-update"));
                 h.plain = &ownerUpdate;
             }},
            {"test:color-swatch", [] { return static_cast<CObject*>(new CColorSwatch); }, &CObject::initScheme},
            {"", nullptr, nullptr},
        };
        // A static local runs registerTable only on the first SetUp of the process; the comma
        // expression just turns the call into true.
        static const bool registered = (CCreatorRegistry::instance().registerTable(table), true);
        ASSERT_TRUE(registered);
    }
    // Builds a manual value list "ui.<name>" with the given separator character and sets its
    // items; any error text fails the test through EXPECT_EQ, "" meaning success.
    CValueList* valueList(const char* name, const char* separator, std::vector<const char*> items) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:value-list-manual", name,
                                                    {{"separator-char", separator}})),
                  "");
        auto* list = dynamic_cast<CValueList*>(object);
        CStringList texts;
        for (const char* item : items)
            texts.add(item);
        EXPECT_EQ(takeMessage(list->setItems(texts)), "");
        return list;
    }
    CObject* build(const char* tag, const char* name, AttrList attrs) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, tag, name, attrs)), "");
        return object;
    }
    // Copies the output texts into std strings so a whole list compares in one expectation.
    static std::vector<std::string> itemsOf(CDynList& list, std::int32_t listId = 0) {
        CStringList out;
        list.getItems(listId, out);
        std::vector<std::string> texts;
        for (int i = 0; i < out.count(); ++i)
            texts.push_back(text(out[i]));
        return texts;
    }
};

TEST_F(CDynListTest, AValueListItemIsItsTextBeforeTheSeparatorWithTheNumberAfterItAsValue) {
    // Traced: "80%;0.8" gives "80%" with value 0; "plain" has no separator and keeps its position
    // 2; "hex;0x10" gives 16; "a;b;-3" splits at the last separator, keeping "a;b" and value -3.
    valueList("scales", ";", {"80%;0.8", "Mid;7", "plain", "hex;0x10", "a;b;-3"});
    auto* adapter = dynamic_cast<CDynListValueList*>(build("ui:dynlist-value-list", "adapter", {{"value-list", "ui.scales"}}));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(itemsOf(*adapter), (std::vector<std::string>{"80%", "Mid", "plain", "hex", "a;b"}));
    const int expected[] = {0, 7, 2, 16, -3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(adapter->getItemValue(0, i), expected[i]) << i;
    // Index 5 is past the five items, so the value is -1.
    EXPECT_EQ(adapter->getItemValue(0, 5), -1);
}

// Channel groups come numbered from 1 ("name;n"); with an offset of -1 a choice names the 0-based
// group, while items without a number keep their position.
TEST_F(CDynListTest, AnItemValueOffsetShiftsOnlyTheNumbersAfterTheSeparator) {
    // Only the first two items carry a number; "plain" is valued by its position.
    CValueList* list = valueList("groups", ";", {"L/R;1", "Surround;3", "plain"});
    // Set before the adapter is built, so the adapter reads shifted values: 1-1=0, 3-1=2, while
    // "plain" stays 2.
    ASSERT_EQ(takeMessage(list->setAttr(CString("item-value-offset"), CString("-1"), true)), "");
    auto* adapter = dynamic_cast<CDynListValueList*>(build("ui:dynlist-value-list", "adapter", {{"value-list", "ui.groups"}}));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(itemsOf(*adapter), (std::vector<std::string>{"L/R", "Surround", "plain"}));
    const int expected[] = {0, 2, 2};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(adapter->getItemValue(0, i), expected[i]) << i;
    // Items 1 and 2 both have value 2; the lower index is returned.
    EXPECT_EQ(adapter->getItemIndex(0, 2), 1);   // the first item of that value
}

TEST_F(CDynListTest, TheCacheIsFilledOnceAndEmptiedBeforeListenersHearOfAChange) {
    auto* list = dynamic_cast<CCountingDynList*>(build("test:counting-dynlist", "counting", {}));
    // List id 3 is only a key into the cache; the values are read lazily on the first query below.
    list->values = {4, 9, 4};
    EXPECT_EQ(list->getItemValue(3, 1), 9);
    // Value 4 sits at indices 0 and 2; value 5 is absent, hence -1.
    EXPECT_EQ(list->getItemIndex(3, 4), 0);  // the smaller of two indices
    EXPECT_EQ(list->getItemIndex(3, 5), -1);
    // One listing served all three queries.
    EXPECT_EQ(list->listings, 1);
    CString item;
    // Index 3 is past the three items and -1 is below them; both leave the text empty.
    list->getItemText(item, 3, 3, false);
    EXPECT_TRUE(item.isEmpty());
    list->getItemText(item, 3, -1, false);
    EXPECT_TRUE(item.isEmpty());
    list->getItemText(item, 3, 2, false);
    EXPECT_EQ(text(item), "item2");

    // "ui.counting" names the counting list itself, built above.
    CObject* owner = build("test:list-owner", "owner", {{"item-list", "ui.counting"}});
    auto* listOwner = static_cast<CListOwner*>(owner);
    // Required binding (true) of "item-list"; changes of the list are to raise "item-list-update"
    // on the owner.
    ASSERT_EQ(takeMessage(CDynListValueList::bindDynList(owner, listOwner->items, CString("item-list"),
                                                         CString("item-list-update"), true)),
              "");
    list->values = {5};
    // The listener runs during notifyListUpdated and must read 5, not a cached value of the old
    // {4, 9, 4}.
    ASSERT_EQ(takeMessage(list->notifyListUpdated()), "");
    EXPECT_EQ(listOwner->seenValues.back(), 5);  // the listener sees the new items
    // Cache of list 0 rebuilt from {5}: not disabled.
    EXPECT_TRUE(list->isItemDisabled(0, 0) == false);
    list->values = {-2};
    ASSERT_EQ(takeMessage(list->notifyListUpdated()), "");
    // After the next notification the negative value -2 disables item 0, so the cache was emptied
    // again.
    EXPECT_TRUE(list->isItemDisabled(0, 0));
}

TEST_F(CDynListTest, BindingAValueListMakesOneWrapperChild) {
    // An empty separator keeps each item whole.
    CValueList* rates = valueList("rates", "", {"20", "30"});
    // "dynlist-value-list-tag" names the adapter type to create when the bound name is a value
    // list rather than a dynamic list.
    CObject* owner = build("test:list-owner", "owner",
                           {{"item-list", "ui.rates"}, {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    auto* listOwner = static_cast<CListOwner*>(owner);
    ASSERT_EQ(takeMessage(CDynListValueList::bindDynList(owner, listOwner->items, CString("item-list"),
                                                         CString("item-list-update"), true)),
              "");
    // Binding made exactly one child, named "dynlist-value-list", and the target resolves to it.
    EXPECT_EQ(owner->childCount(), 1);
    ASSERT_NE(owner->findChild(CString("dynlist-value-list")), nullptr);
    CDynListObject* bound = listOwner->items.resolve();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(itemsOf(*bound), (std::vector<std::string>{"20", "30"}));
    const int before = listOwner->updates;
    CStringList texts;
    texts.add("40");
    // Changing the source value list reaches the owner through the wrapper: its update count grows
    // and the bound list lists the new item.
    ASSERT_EQ(takeMessage(rates->setItems(texts)), "");
    EXPECT_GT(listOwner->updates, before);
    EXPECT_EQ(itemsOf(*bound), (std::vector<std::string>{"40"}));
}

TEST_F(CDynListTest, ARequiredBindingToNothingFails) {
    CObject* owner = build("test:list-owner", "owner", {{"item-list", "ui.missing"}});
    auto* listOwner = static_cast<CListOwner*>(owner);
    // A required binding to a name that resolves to nothing returns this message, naming the
    // attribute, the target and the owner.
    EXPECT_EQ(takeMessage(CDynListValueList::bindDynList(owner, listOwner->items, CString("item-list"),
                                                         CString("item-list-update"), true)),
              "Name attribute 'item-list' refers to invalid dynamic/value list 'ui.missing' (in 'ui.owner').");
    // The same missing target with required false is accepted without an error.
    EXPECT_EQ(takeMessage(CDynListValueList::bindDynList(owner, listOwner->items, CString("item-list"),
                                                         CString("item-list-update"), false)),
              "");
}

TEST_F(CDynListTest, ASwatchListsItsColoursByIndex) {
    CObject* swatch = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(swatch, CString("test:color-swatch"), CString("swatch"), false)), "");
    // The swatch is initialised before its colour children exist.
    ASSERT_EQ(takeMessage(swatch->init()), "");
    const std::pair<const char*, const char*> colours[] = {{"5", "Teal"}, {"0", "Red"}, {"2", "Blue"}};
    for (const auto& [index, colour] : colours) {
        CObject* c = nullptr;
        // Each child is a plain object named by its colour, flagged "is-color" and given an index;
        // they are added in index order 5, 0, 2.
        ASSERT_EQ(takeMessage(swatch->addChild(c, CString("core:object"), CString(colour), false)), "");
        ASSERT_EQ(takeMessage(c->setAttr(CString("is-color"), CString("true"), true)), "");
        ASSERT_EQ(takeMessage(c->setAttr(CString("index"), CString(index), true)), "");
        ASSERT_EQ(takeMessage(c->setAttr(CString("color"), CString(colour), true)), "");
    }
    // Children are initialised only after their attributes are set.
    ASSERT_EQ(takeMessage(swatch->initChilds()), "");
    auto* list = dynamic_cast<CDynListColorSwatch*>(build("ui:dynlist-color-swatch", "colours", {{"color-swatch", "ui.swatch"}}));
    ASSERT_NE(list, nullptr);
    // List id 4 is arbitrary; items come ordered by index (0 Red, 2 Blue, 5 Teal), not by
    // insertion order.
    EXPECT_EQ(itemsOf(*list, 4), (std::vector<std::string>{"[IMG=is.button#Color:Red]", "[IMG=is.button#Color:Blue]",
                                                           "[IMG=is.button#Color:Teal]"}));
    // An item's value is its colour's index: item 1 is Blue at 2, item 2 is Teal at 5.
    EXPECT_EQ(list->getItemValue(4, 1), 2);
    EXPECT_EQ(list->getItemValue(4, 2), 5);
    EXPECT_FALSE(list->isItemDisabled(4, 0));
}

TEST_F(CDynListTest, ReleaseNotesHaveHeadingsMarkedParagraphsAndSeparatorsBetween) {
    auto* notes = dynamic_cast<CDynListWhatsNew*>(build("ui:dynlist-whats-new", "notes", {}));
    ASSERT_NE(notes, nullptr);
    // Built with no attributes, the notes list draws from the shared object tree.
    EXPECT_TRUE(itemsOf(*notes).empty());  // the test's shared tree holds no notes

    // A shared tree of its own: another object, notes, another object, older notes.
    CObject* saved = CObject::sharedObject();
    // A root owned by the test; it replaces the shared object until the end of the test.
    CObject* sharedRoot = new CObject;
    sharedRoot->initRoot(nullptr);
    CObject::setSharedObject(sharedRoot);
    // Adds a named object with "version" and "date" and one child "p<n>" per paragraph, whose
    // child "content" holds the text as "value".
    auto addNotes = [&](const char* name, const char* version, std::vector<const char*> paragraphs) {
        CObject* notesObject = nullptr;
        ASSERT_EQ(takeMessage(sharedRoot->addChild(notesObject, CString("core:object"), CString(name), false)), "");
        ASSERT_EQ(takeMessage(notesObject->setAttr(CString("version"), CString(version), true)), "");
        ASSERT_EQ(takeMessage(notesObject->setAttr(CString("date"), CString("1-jan-2026"), true)), "");
        int n = 0;
        for (const char* paragraph : paragraphs) {
            CObject* p = nullptr;
            CObject* content = nullptr;
            ASSERT_EQ(takeMessage(notesObject->addChild(p, CString("core:object"),
                                                        CString(("p" + std::to_string(n++)).c_str()), false)),
                      "");
            ASSERT_EQ(takeMessage(p->addChild(content, CString("core:object"), CString("content"), false)), "");
            ASSERT_EQ(takeMessage(content->setAttr(CString("value"), CString(paragraph), true)), "");
        }
    };
    // As in the product, the notes follow other objects: no separator comes before the first heading.
    addNotes("project", "9.9", {"Not a note."});
    addNotes("whatsnew", "2.0", {"Faster.", "Smaller."});
    addNotes("other", "9.9", {"Not a note."});
    addNotes("whatsnew-old", "1.0", {"First."});
    // Every paragraph item starts with this marker image and a space.
    const std::string marker = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    // Each notes object gives a bold heading "Version <version>, <date>", then one marked item per
    // paragraph; the value list's separator item appears only between groups.
    EXPECT_EQ(itemsOf(*notes), (std::vector<std::string>{"[B]Version 2.0, 1-jan-2026[/B]", marker + "Faster.",
                                                         marker + "Smaller.", text(CValueList::separatorItem()),
                                                         "[B]Version 1.0, 1-jan-2026[/B]", marker + "First."}));
    // A paragraph item has value -1 and is still enabled.
    EXPECT_EQ(notes->getItemValue(0, 1), -1);
    EXPECT_FALSE(notes->isItemDisabled(0, 1));
    // The saved shared object is restored before the private root is released, so no later code
    // sees a released root.
    CObject::setSharedObject(saved);
    sharedRoot->release();
}

} // namespace
} // namespace tal
