#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CDeferredRelease.h"
#include "Core/CError.h"
#include "Core/Log.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CColor.h"
#include "Other/CImageDraw.h"
#include "Other/CLinearBitmap.h"
#include "UI/CView.h"
#include "UI/Resources/CDeferredDataPrefetch.h"
#include "UI/Resources/CDeferredDataSet.h"
#include "UI/Resources/ResourceCreators.h"
#include "support/CLogCapture.h"
#include "support/CObjectTreeTest.h"
#include "support/TempFolder.h"
#include "support/ThreadMarks.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tal {
namespace {

// A set whose image i carries tone i in its one pixel, at the given indices, with ranges.
void fillSet(CImageSet& set, std::initializer_list<int> indices) {
    for (int i : indices) {
        auto* layer = new CImageLayer;
        const std::uint8_t pixel[2] = {std::uint8_t(i), 255};
        layer->init(0, 1, 1, 0, 0, 2.0, 0.0, 0, 0, 0, 2, -1, pixel, 16);
        layer->assignBlock(pixel, 2, false);
        auto* image = new CImage;
        image->addLayer(layer);
        set.setImage(i, image);
    }
}

int toneOf(const CImage* image) { return image->layer(0)->block()[0]; }

class ResourceObjectTest : public CObjectTreeTest {
protected:
    void SetUp() override {
        CObjectTreeTest::SetUp();
        // Another suite of the program may have registered the tags already.
        if (CCreatorRegistry::instance().find(CString("font")) == nullptr) {
            ASSERT_EQ(CCreatorRegistry::instance().registerTable(kResourceCreatorTable), 0);
        }
        CImageSet set;
        fillSet(set, {1, 2, 33});
        set.setRange(CString(""), 1, 2);
        set.setRange(CString("ArrowSm"), 33, 33);
        ASSERT_EQ(set.save(CString(folder.file("button.is").c_str())), nullptr);
        CFont font;
        fillSet(font, {65, 164});
        font.setMetrics(14.5, 3.25, 3.0, 10.5);
        ASSERT_EQ(font.save(CString(folder.file("base.fnt").c_str())), nullptr);
    }

    CImageSetObject* addSet(CObject* parent, const char* name) {
        auto* object = dynamic_cast<CImageSetObject*>(add(parent, name, "imageset"));
        EXPECT_NE(object, nullptr);
        return object;
    }
    CError* setFile(CObject* object, const std::string& file) {
        return object->setAttr(CString("file"), CString(file.c_str()), true);
    }
    CObject* addStyle(CObject* family, const char* name, const std::string& file) {
        CObject* style = add(family, name);
        EXPECT_EQ(style->setAttr(CString("is-font-style"), CString("true"), true), nullptr);
        EXPECT_EQ(style->setAttr(CString("file"), CString(file.c_str()), true), nullptr);
        return style;
    }

    // The shared sets of the tests below: "is.button" from button.is and the family "font.base"
    // with its regular style from base.fnt.
    void addButtonAndBase(CImageSetObject*& button, CFontObject*& base) {
        button = addSet(add(shared, "is"), "button");
        ASSERT_EQ(setFile(button, folder.file("button.is")), nullptr);
        CObject* family = add(add(shared, "font"), "base", "font");
        addStyle(family, "regular", folder.file("base.fnt"));
        ASSERT_EQ(family->initChilds(), nullptr);
        base = static_cast<CFontObject*>(family);
    }
    // A copy of a file of the folder without its last `cut` bytes.
    std::string truncatedCopy(const std::string& name, std::size_t cut) {
        const std::string bytes = test::readWholeFile(folder.file(name));
        EXPECT_GT(bytes.size(), cut);
        const std::string copy = folder.file("cut-" + name);
        test::writeWholeFile(copy, bytes.substr(0, bytes.size() - std::min(cut, bytes.size())));
        return copy;
    }

    test::TempFolder folder;
};

TEST_F(ResourceObjectTest, FindImageResolvesRangesFromTheSharedObject) {
    CObject* is = add(shared, "is");
    CImageSetObject* button = addSet(is, "button");
    ASSERT_EQ(setFile(button, folder.file("button.is")), nullptr);
    ASSERT_NE(button->imageSet(), nullptr);

    EXPECT_EQ(toneOf(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), false)), 33);
    EXPECT_EQ(toneOf(CImageSetObject::findImage(CString("is.button"), CString(""), false)), 1);
    // An unknown range gives index 0, which this set (starting at 1) does not hold, fall back or not.
    EXPECT_EQ(CImageSetObject::findImage(CString("is.button"), CString("Nope"), false), nullptr);
    EXPECT_EQ(CImageSetObject::findImage(CString("is.button"), CString("Nope"), true), nullptr);
    // Not an image-set object, or no such object.
    EXPECT_EQ(CImageSetObject::findImage(CString("is"), CString(""), true), nullptr);
    EXPECT_EQ(CImageSetObject::findImage(CString("is.knob"), CString(""), true), nullptr);
}

TEST_F(ResourceObjectTest, FallBackGivesImageZeroOfASetThatHoldsIt) {
    CImageSet set;
    fillSet(set, {0, 5});
    set.setRange(CString("far"), 40, 41);
    ASSERT_EQ(set.save(CString(folder.file("zero.is").c_str())), nullptr);
    CImageSetObject* object = addSet(shared, "zero");
    ASSERT_EQ(setFile(object, folder.file("zero.is")), nullptr);
    EXPECT_EQ(toneOf(CImageSetObject::findImage(CString("zero"), CString("far"), true)), 0);
    EXPECT_EQ(CImageSetObject::findImage(CString("zero"), CString("far"), false), nullptr);
}

TEST_F(ResourceObjectTest, AFailedLoadKeepsTheCurrentSetAndNamesTheObject) {
    CImageSetObject* object = addSet(shared, "button");
    ASSERT_EQ(setFile(object, folder.file("button.is")), nullptr);
    CImageSet* loaded = object->imageSet();
    ASSERT_NE(loaded, nullptr);
    CError* err = setFile(object, folder.file("missing.is"));
    ASSERT_NE(err, nullptr);
    EXPECT_NE(std::string(joinErrorLines(err).narrowed().chars8()).find("button"), std::string::npos);
    delete err;
    EXPECT_EQ(object->imageSet(), loaded);
}

TEST_F(ResourceObjectTest, ReadOnlyObjectIgnoresTheFile) {
    CObject::setSharedObject(nullptr);   // objects initialised without a shared object become read-only
    CObject* holder = add(root, "holder");
    CImageSetObject* object = addSet(holder, "button");
    ASSERT_EQ(object->initChilds(), nullptr);
    CObject::setSharedObject(shared);
    ASSERT_TRUE(object->isReadOnly());
    ASSERT_EQ(setFile(object, folder.file("button.is")), nullptr);
    EXPECT_EQ(object->imageSet(), nullptr);
}

TEST_F(ResourceObjectTest, FontFamilyLoadsItsStylesIntoTheirSlots) {
    CObject* family = add(shared, "base", "font");
    addStyle(family, "regular", folder.file("base.fnt"));
    addStyle(family, "superscript", folder.file("base.fnt"));
    add(family, "notes");   // not a style: skipped
    ASSERT_EQ(family->initChilds(), nullptr);
    auto* fonts = static_cast<CFontObject*>(family);
    EXPECT_EQ(fonts->font(CFontObject::kBold), nullptr);
    ASSERT_NE(fonts->font(CFontObject::kRegular), nullptr);
    EXPECT_NE(fonts->font(CFontObject::kSuperscript), nullptr);
    EXPECT_EQ(fonts->font(CFontObject::kRegular)->ascent(), 14.5);
    EXPECT_EQ(toneOf(fonts->font(CFontObject::kRegular)->image(CFont::kFallbackGlyph)), 164);
}

TEST_F(ResourceObjectTest, StyleNamesMatchExactly) {
    CObject* family = add(shared, "base", "font");
    addStyle(family, "regular", folder.file("base.fnt"));
    addStyle(family, "Bold", folder.file("base.fnt"));
    addStyle(family, "bold", folder.file("base.fnt"));
    CError* err = family->initChilds();
    ASSERT_NE(err, nullptr);
    const std::string text = joinErrorLines(err).narrowed().chars8();
    delete err;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Unknown font style 'Bold'.");
    auto* fonts = static_cast<CFontObject*>(family);
    EXPECT_NE(fonts->font(CFontObject::kRegular), nullptr);
    EXPECT_EQ(fonts->font(CFontObject::kBold), nullptr);   // after the failing child: not looked at
}

TEST_F(ResourceObjectTest, AMissingStyleFileFails) {
    CObject* family = add(shared, "title", "font");
    addStyle(family, "regular", folder.file("none.fnt"));
    CError* err = family->initChilds();
    ASSERT_NE(err, nullptr);
    EXPECT_NE(std::string(joinErrorLines(err).narrowed().chars8()).find("title"), std::string::npos);
    delete err;
    EXPECT_NE(static_cast<CFontObject*>(family)->font(CFontObject::kRegular), nullptr);
}

// Naming a set or a font decodes nothing. The first request decodes it; it stays while a view
// exists and goes with the last view; the next request decodes the same name again.
TEST_F(ResourceObjectTest, SetsAndFontsAreDecodedOnRequestAndFreedWithTheLastView) {
    ASSERT_EQ(CDeferredDataSet::viewUsers(), 0);
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    EXPECT_FALSE(button->isDecoded());
    EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CObject* first = CView::create();
        CObject* second = CView::create();
        EXPECT_EQ(CDeferredDataSet::viewUsers(), 2);
        EXPECT_FALSE(button->isDecoded());
        EXPECT_EQ(toneOf(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), false)), 33);
        EXPECT_TRUE(button->isDecoded());
        EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));   // each item on its own request
        ASSERT_NE(base->font(CFontObject::kRegular), nullptr);
        EXPECT_EQ(toneOf(base->font(CFontObject::kRegular)->image(CFont::kFallbackGlyph)), 164);
        EXPECT_EQ(base->font(CFontObject::kRegular)->ascent(), 14.5);
        EXPECT_EQ(base->font(CFontObject::kBold), nullptr);
        first->release();
        EXPECT_TRUE(button->isDecoded());
        EXPECT_TRUE(base->isDecoded(CFontObject::kRegular));
        second->release();
        EXPECT_EQ(CDeferredDataSet::viewUsers(), 0);
        EXPECT_FALSE(button->isDecoded());
        EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
    }
}

// A file that opens is taken when the attribute is set; damage inside it is found at the first
// request: the error is logged once, naming the object, and later requests do not decode again. A
// damaged set leaves no set (findImage finds nothing); a damaged font stays as far as it was read.
// Once the views have gone, a new request tries again and reports again.
TEST_F(ResourceObjectTest, DamageIsReportedAtTheFirstRequestNamingTheObject) {
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    ASSERT_EQ(setFile(button, truncatedCopy("button.is", 40)), nullptr);
    // Without its last metric: the glyphs and the first three metrics are read.
    const std::string cutFont = truncatedCopy("base.fnt", 8);
    CObject* family = add(add(shared, "font-cut"), "base", "font");
    addStyle(family, "regular", cutFont);
    ASSERT_EQ(family->initChilds(), nullptr);
    auto* cut = static_cast<CFontObject*>(family);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CLogCapture log;
        CObject* view = CView::create();
        for (int request = 0; request < 2; ++request) {
            EXPECT_EQ(button->imageSet(), nullptr);
            EXPECT_EQ(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), true), nullptr);
            const CFont* font = cut->font(CFontObject::kRegular);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(toneOf(font->image(CFont::kFallbackGlyph)), 164);
            EXPECT_EQ(font->ascent(), 14.5);
            EXPECT_EQ(font->metrics()[3], 0.0);
        }
        EXPECT_EQ(log.countContaining("// is.button"), 1);
        EXPECT_EQ(log.countContaining("// font-cut.base"), 1);
        view->release();
    }
}

// Editors open and close on several threads while their paint jobs ask for the sets: every thread
// that holds a view finds the set and the font whole, whether it decoded them or another thread did,
// and when the last view has gone nothing stays decoded.
TEST_F(ResourceObjectTest, ConcurrentViewsDecodeOnceAndFreeWithTheLast) {
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    constexpr int kThreads = 4, kRounds = 40;
    std::vector<int> whole(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                CObject* view = CView::create();
                const CImage* arrow = CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), false);
                const CFont* font = base->font(CFontObject::kRegular);
                if (arrow != nullptr && toneOf(arrow) == 33 && font != nullptr && font->ascent() == 14.5 &&
                    toneOf(font->image('A')) == 'A')
                    ++whole[std::size_t(t)];
                view->release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(whole[std::size_t(t)], kRounds) << t;
    EXPECT_EQ(CDeferredDataSet::viewUsers(), 0);
    EXPECT_FALSE(button->isDecoded());
    EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
}

// An image set that records the thread its destruction ran on.
class CRecordedImageSet : public CImageSet {
public:
    ~CRecordedImageSet() override {
        freedOn = pthread_self();
        freed.fetch_add(1);
    }
    static inline std::atomic<int> freed{0};
    static inline pthread_t freedOn{};
};

// Freeing what the last view let go costs the thread it closed on nothing: the set holds no item
// when removeViewUser returns, but the item is freed by the release thread, once that thread gets
// to it (held here until the check is made), and then the heap is trimmed.
TEST_F(ResourceObjectTest, TheLastViewLeavesFreeingTheItemsToTheReleaseThread) {
    CDeferredDataSet set([]() -> CDataSet* { return new CRecordedImageSet; }, CDeferredDataSet::OnFailure::kDiscard);
    set.setName(CString(folder.file("button.is").c_str()));
    const int freedBefore = CRecordedImageSet::freed.load();
    const std::int64_t rounds = CDeferredRelease::finishedRounds();
    test::CGate gate;
    CDeferredRelease::post([&] { gate.wait(); });
    CDeferredDataSet::addViewUser();
    ASSERT_NE(set.get(*shared), nullptr);
    CDeferredDataSet::removeViewUser();
    EXPECT_FALSE(set.isHeld());
    EXPECT_EQ(CRecordedImageSet::freed.load(), freedBefore);
    gate.open();
    CDeferredRelease::finish();
    EXPECT_EQ(CRecordedImageSet::freed.load(), freedBefore + 1);
    EXPECT_FALSE(pthread_equal(CRecordedImageSet::freedOn, pthread_self()));
    EXPECT_GT(CDeferredRelease::finishedRounds(), rounds);
}

// The last view lets the items go at once; they are freed later, on the release thread. A view made
// before that has happened (an editor opened again at once) decodes items of its own, which the
// waiting release leaves alone: they stay whole after it, until their own last view goes.
TEST_F(ResourceObjectTest, ConcurrentAViewMadeWhileTheItemsWaitToBeFreedDecodesItsOwn) {
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    test::CGate gate;
    CDeferredRelease::post([&] { gate.wait(); });   // the release thread is held until the gate opens
    CObject* first = CView::create();
    const CImageSet* firstSet = button->imageSet();
    const CFont* firstFont = base->font(CFontObject::kRegular);
    ASSERT_NE(firstSet, nullptr);
    ASSERT_NE(firstFont, nullptr);
    first->release();
    EXPECT_FALSE(button->isDecoded());
    EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
    EXPECT_TRUE(CDeferredRelease::isBusy());
    CObject* second = CView::create();
    // The first items are not freed yet, so the new ones lie elsewhere.
    EXPECT_NE(button->imageSet(), firstSet);
    EXPECT_NE(base->font(CFontObject::kRegular), firstFont);
    const CImageSet* secondSet = button->imageSet();
    const CFont* secondFont = base->font(CFontObject::kRegular);
    gate.open();
    CDeferredRelease::finish();
    EXPECT_EQ(button->imageSet(), secondSet);
    EXPECT_EQ(base->font(CFontObject::kRegular), secondFont);
    EXPECT_EQ(toneOf(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), false)), 33);
    EXPECT_EQ(toneOf(secondFont->image('A')), 'A');
    EXPECT_EQ(secondFont->ascent(), 14.5);
    second->release();
    CDeferredRelease::finish();
    EXPECT_FALSE(button->isDecoded());
    EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
}

// Decoding ahead of an editor's views: the sets are decoded on workers and the views find them
// whole; the prefetch holds them like a view, so that they stay after the views until it finishes,
// and one that finishes without any view leaves nothing decoded.
TEST_F(ResourceObjectTest, DecodingAheadHoldsTheSetsUntilItFinishes) {
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    {
        CDeferredDataPrefetch prefetch;   // asked for, never opened
        prefetch.start(*shared);
        EXPECT_EQ(CDeferredDataSet::viewUsers(), 1);
        prefetch.finish();
        EXPECT_EQ(CDeferredDataSet::viewUsers(), 0);
        EXPECT_FALSE(button->isDecoded());
        EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
    }
    CDeferredDataPrefetch prefetch;
    prefetch.start(*shared);
    CObject* view = CView::create();
    EXPECT_EQ(toneOf(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), false)), 33);
    ASSERT_NE(base->font(CFontObject::kRegular), nullptr);
    EXPECT_EQ(base->font(CFontObject::kRegular)->ascent(), 14.5);
    view->release();
    EXPECT_TRUE(button->isDecoded());
    EXPECT_TRUE(base->isDecoded(CFontObject::kRegular));
    prefetch.finish();
    EXPECT_EQ(CDeferredDataSet::viewUsers(), 0);
    EXPECT_FALSE(button->isDecoded());
    EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
}

// Before any view asked for a set, every named set is decoded ahead (the first editor of a
// process); afterwards only the sets that views asked for, which the next editor asks for again.
// Unnamed font styles are passed over.
TEST_F(ResourceObjectTest, DecodingAheadTakesTheSetsViewsAskedForOnceAnyWas) {
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    ASSERT_EQ(setFile(addSet(shared->findObject(CString("is")), "spare"), folder.file("button.is")), nullptr);
    CDeferredDataPrefetch prefetch;
    prefetch.start(*shared);
    EXPECT_EQ(prefetch.chosenCount(), 3);   // is.button, is.spare and the regular style of font.base
    prefetch.finish();
    CObject* view = CView::create();
    EXPECT_NE(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), false), nullptr);
    view->release();
    prefetch.start(*shared);
    EXPECT_EQ(prefetch.chosenCount(), 1);
    prefetch.finish();
    EXPECT_FALSE(button->isDecoded());
}

// A set of `count` images of 48 x 48 pixels, image i of tone i % 251: enough to decode that the
// workers are still at it while the views ask.
void fillLargeSet(CImageSet& set, int count) {
    std::vector<std::uint8_t> pixels(48 * 48 * 2);
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < pixels.size(); p += 2) {
            pixels[p] = std::uint8_t(i % 251);
            pixels[p + 1] = std::uint8_t(p * 7 + std::size_t(i));
        }
        auto* layer = new CImageLayer;
        layer->init(0, 48, 48, 0, 0, 2.0, 0.0, 0, 0, 0, 2, -1, pixels.data(), 16);
        layer->assignBlock(pixels.data(), std::int32_t(pixels.size()), false);
        auto* image = new CImage;
        image->addLayer(layer);
        set.setImage(i, image);
    }
    set.setRange(CString("Last"), count - 1, count - 1);
}

// Editors are asked for and go while their views, on other threads, ask for the sets that the
// workers are decoding: each view finds every set whole (decoded by a worker or by itself), an
// editor that goes while its workers decode waits for them, and once the views and the editors
// have gone nothing stays decoded.
TEST_F(ResourceObjectTest, ConcurrentViewsAskWhileTheSetsAreDecodedAhead) {
    CImageSetObject* button = nullptr;
    CFontObject* base = nullptr;
    ASSERT_NO_FATAL_FAILURE(addButtonAndBase(button, base));
    CObject* is = shared->findObject(CString("is"));
    std::vector<CImageSetObject*> large;
    for (int i = 0; i < 4; ++i) {
        CImageSet set;
        fillLargeSet(set, 60 + i);
        const std::string file = folder.file("large" + std::to_string(i) + ".is");
        ASSERT_EQ(set.save(CString(file.c_str())), nullptr);
        large.push_back(addSet(is, ("large" + std::to_string(i)).c_str()));
        ASSERT_EQ(setFile(large.back(), file), nullptr);
    }
    constexpr int kThreads = 3, kRounds = 12;
    std::vector<int> whole(kThreads, 0);
    for (int round = 0; round < kRounds; ++round) {
        CDeferredDataPrefetch prefetch;
        prefetch.start(*shared);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                CObject* view = CView::create();
                bool all = true;
                for (int i = 0; i < 4; ++i) {
                    const std::string path = "is.large" + std::to_string((i + t) % 4);
                    const CImage* last = CImageSetObject::findImage(CString(path.c_str()), CString("Last"), false);
                    all = all && last != nullptr && toneOf(last) == 59 + (i + t) % 4;
                }
                const CFont* font = base->font(CFontObject::kRegular);
                all = all && font != nullptr && font->ascent() == 14.5;
                whole[std::size_t(t)] += all ? 1 : 0;
                view->release();
            });
        if (round % 2 == 0)
            prefetch.finish();   // the editor goes while its views and workers are at work
        for (std::thread& thread : threads)
            thread.join();
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(whole[std::size_t(t)], kRounds) << t;
    EXPECT_EQ(CDeferredDataSet::viewUsers(), 0);
    for (const CImageSetObject* set : large)
        EXPECT_FALSE(set->isDecoded());
    EXPECT_FALSE(base->isDecoded(CFontObject::kRegular));
}

// A data set whose read waits until the test lets it end: a decode held under way.
class CHeldDecode : public CDataSet {
public:
    std::uint32_t getTag() const override { return 0; }
    CError* read(CInputStream&) override;
    CError* write(COutputStream&) const override { return nullptr; }

    static CDataSet* make() { return new CHeldDecode; }
    // Shared by the test and the decoding thread: read has begun, the test let it end, and read
    // ended without being let (the bound below ran out).
    static std::mutex lock;
    static std::condition_variable changed;
    static bool entered, released, timedOut;
};

std::mutex CHeldDecode::lock;
std::condition_variable CHeldDecode::changed;
bool CHeldDecode::entered = false, CHeldDecode::released = false, CHeldDecode::timedOut = false;

CError* CHeldDecode::read(CInputStream&) {
    std::unique_lock<std::mutex> guard(lock);
    entered = true;
    changed.notify_all();
    // Bounded only so that a build where the other set waits for this one ends with a failure
    // rather than hanging; the test releases it as soon as the other set is decoded.
    timedOut = !changed.wait_for(guard, std::chrono::seconds(20), [] { return released; });
    return nullptr;
}

// While one set is being decoded, another set decodes on another thread without waiting for it.
TEST_F(ResourceObjectTest, ConcurrentDecodesOfDifferentSetsDoNotWaitForEachOther) {
    const std::string file = folder.file("button.is");
    CDeferredDataSet held(&CHeldDecode::make, CDeferredDataSet::OnFailure::kDiscard);
    CDeferredDataSet other(+[]() -> CDataSet* { return new CImageSet; }, CDeferredDataSet::OnFailure::kDiscard);
    held.setName(CString(file.c_str()));
    other.setName(CString(file.c_str()));
    CHeldDecode::entered = CHeldDecode::released = CHeldDecode::timedOut = false;
    CObject* view = CView::create();
    std::thread decoding([&] { held.get(*shared); });
    {
        std::unique_lock<std::mutex> guard(CHeldDecode::lock);
        CHeldDecode::changed.wait(guard, [] { return CHeldDecode::entered; });
    }
    const auto* set = static_cast<const CImageSet*>(other.get(*shared));
    {
        std::lock_guard<std::mutex> guard(CHeldDecode::lock);
        CHeldDecode::released = true;
        CHeldDecode::changed.notify_all();
    }
    decoding.join();
    EXPECT_FALSE(CHeldDecode::timedOut) << "the second set waited for the first one's decode";
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(toneOf(set->image(33)), 33);
    EXPECT_TRUE(held.isHeld());
    view->release();
    EXPECT_FALSE(held.isHeld());
    EXPECT_FALSE(other.isHeld());
}

// Editors of several instances look images up in the shared sets and draw them at their window
// scales at the same time: every thread finds the same images and draws the same pixels.
TEST_F(ResourceObjectTest, ConcurrentLookupsAndScaledDraws) {
    CObject* is = add(shared, "is");
    ASSERT_EQ(setFile(addSet(is, "button"), folder.file("button.is")), nullptr);
    CColor tint;
    tint.buildLinearRamp(200, 120, 40);
    constexpr int kThreads = 4;
    std::vector<std::vector<std::uint8_t>> pixels(kThreads);
    std::vector<int> found(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CLinearBitmap bitmap;
            delete bitmap.setSize(16, 8, true);
            for (int round = 0; round < 50; ++round)
                for (const char* range : {"", "ArrowSm"}) {
                    CImage* image = CImageSetObject::findImage(CString("is.button"), CString(range), true);
                    if (image == nullptr)
                        continue;
                    ++found[std::size_t(t)];
                    CImageDraw record;
                    const double scale = (round + t) % 2 == 0 ? 1.0 : 1.5;
                    CImageDraw::init(record, image->layer(0)->getScaled(scale), &tint, false, 1.0);
                    bitmap.drawImage(record, round % 8, 2, CPixelRect{0, 0, 16, 8});
                }
            pixels[std::size_t(t)].assign(bitmap.pixels(), bitmap.pixels() + bitmap.stride() * bitmap.height());
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(found[std::size_t(t)], 100);
        if (t % 2 == 0)
            EXPECT_EQ(pixels[std::size_t(t)], pixels[0]) << t;
        else
            EXPECT_EQ(pixels[std::size_t(t)], pixels[1]) << t;
    }
}

} // namespace
} // namespace tal
