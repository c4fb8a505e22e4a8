// The product's editor description checked against the code that reads it: loaded as the plug-in
// loads it, with its main window painted, its settings popup and the scale drop-down's list open,
// every object path, template tag and palette colour it names resolves. Path lookups, image ranges
// and colour names that do not resolve are logged by the framework, so the log of the whole run must
// hold none of them; full-name paths, template tags and the colours of non-view objects are checked
// one by one.
#include "Core/CAttrMap.h"
#include "Core/CCreatorRegistry.h"
#include "UI/CDynamicPalette.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewState.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/ProductDescriptionTree.h"
#include "support/CLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

// Log lines that tell of a name the description gave and nothing answered.
constexpr const char* kUnresolved[] = {"not found", "does not exist", "IS NULL", "refers to", "Invalid", "invalid"};

class ProductDescriptionLint : public CProductDescriptionTree {
protected:
    void SetUp() override {
        log = std::make_unique<CLogCapture>();
        CProductDescriptionTree::SetUp();
    }
    void TearDown() override {
        CProductDescriptionTree::TearDown();
        log.reset();
    }

    static void forEachObject(CObject* object, const std::function<void(CObject*)>& visit) {
        visit(object);
        for (int i = 0; i < object->childCount(); ++i)
            forEachObject(object->child(i), visit);
    }
    // Opens the settings popup from the top bar and the scale drop-down's list inside it, as a user
    // does, and lets the windows open and paint.
    void openThePopups() {
        loop.advance(0.1);
        auto* settings = find<CButton>("top-bar.settings");
        ASSERT_NE(settings, nullptr);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(settings->runCommand(CString("mouse-press"), &none)), "");
        loop.advance(0.1);
        CView* dropdown = nullptr;
        forEachObject(settings, [&](CObject* o) {
            if (o->getShortName() == CString("dropdown"))
                dropdown = dynamic_cast<CView*>(o);
        });
        ASSERT_NE(dropdown, nullptr);
        ASSERT_EQ(test::takeMessage(dropdown->runCommand(CString("mouse-press"), &none)), "");
        loop.advance(0.1);
        auto* windows = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
        ASSERT_NE(windows, nullptr);
        ASSERT_NE(windows->getPopup(), nullptr);
        EXPECT_TRUE(windows->getPopup()->isBelow(dropdown->getFullName()));
    }
    std::vector<std::string> unresolvedLines() const {
        std::vector<std::string> found;
        for (const std::string& line : log->lines())
            for (const char* mark : kUnresolved)
                if (line.find(mark) != std::string::npos) {
                    found.push_back(line);
                    break;
                }
        return found;
    }

    std::unique_ptr<CLogCapture> log;
};

// Every view's colours in every colour state its description or its class selects: the view-state
// children's "color-state", the scroll bar's hover and highlight, the readouts' hover.
TEST_F(ProductDescriptionLint, EveryPathRangeAndViewColourResolves) {
    openThePopups();
    int tables = 0;
    forEachObject(root, [&](CObject* object) {
        auto* view = dynamic_cast<CView*>(object);
        CViewColorTable* table = view != nullptr && !view->sharesColorTable() ? view->colorTable() : nullptr;
        if (table == nullptr)
            return;
        for (int i = 0; i < view->childCount(); ++i)
            if (auto* state = dynamic_cast<CViewState*>(view->child(i)))
                if (!state->getTextAttr("color-state").isEmpty())
                    table->addState(state->getTextAttr("color-state"));
        if (dynamic_cast<CScrollerBar*>(view) != nullptr)
            for (const char* state : {"Hilite", "Hover"})
                table->addState(CString(state));
        if (dynamic_cast<CReadOutAlt*>(view) != nullptr)
            table->addState(CString("Hover"));
        table->refresh();
        ++tables;
    });
    EXPECT_GT(tables, 50);
    for (const std::string& line : unresolvedLines())
        ADD_FAILURE() << line;
}

// Attributes naming palette colours by full name ("/Name") on objects that are no views (the graph's
// curves, the surface's segments, text views' selection), and the colour swatches' entries.
TEST_F(ProductDescriptionLint, EveryColourNamedByFullNameIsInThePalette) {
    openThePopups();
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    int names = 0;
    forEachObject(root, [&](CObject* object) {
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const std::string key = n->key.narrowed().chars8();
            const std::string value = n->value.asText().narrowed().chars8();
            const bool fullName = key.size() >= 5 && key.compare(key.size() - 5, 5, "color") == 0 && value.size() > 1 &&
                                  value[0] == '/';
            const bool swatchEntry = key == "color" && object->getBoolAttr("is-color");
            if (!fullName && !swatchEntry)
                continue;
            ++names;
            // The palette logs a name it does not hold (a colour not built yet is no fault here).
            const std::size_t before = log->lines().size();
            palette->getColor(CString(fullName ? value.substr(1).c_str() : value.c_str()), 0.0);
            EXPECT_EQ(log->lines().size(), before) << object->getFullName().narrowed().chars8() << " " << key << "=" << value;
        }
    });
    EXPECT_GT(names, 20);
    for (const std::string& line : unresolvedLines())
        ADD_FAILURE() << line;
}

// Every attribute naming an object of the editor's tree by its full name ("ui." or "/ui."), or of
// the shared description ("shared::"), names one that exists, whether or not the code has looked it
// up yet.
TEST_F(ProductDescriptionLint, EveryObjectPathResolves) {
    openThePopups();
    int paths = 0;
    forEachObject(root, [&](CObject* object) {
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const std::string value = n->value.asText().narrowed().chars8();
            const bool editor = value.rfind("ui.", 0) == 0 || value.rfind("/ui.", 0) == 0;
            const bool shared = value.rfind("shared::", 0) == 0;
            if ((!editor && !shared) || value.find_first_of("{ ;,") != std::string::npos)
                continue;
            ++paths;
            const CObject* found = shared ? CObject::sharedObject()->findObject(CString(value.substr(8).c_str()))
                                          : root->findObject(CString(value[0] == '/' ? value.substr(1).c_str() : value.c_str()));
            EXPECT_NE(found, nullptr) << object->getFullName().narrowed().chars8() << " "
                                      << n->key.narrowed().chars8() << "=" << value;
        }
    });
    EXPECT_GT(paths, 100);
}

// Every attribute naming a template ("...-tag", and the "popup-tag" a command passes) names one the
// object reaches, or a class tag its code may create directly.
TEST_F(ProductDescriptionLint, EveryTemplateTagResolves) {
    openThePopups();
    int tags = 0;
    forEachObject(root, [&](CObject* object) {
        std::vector<std::pair<std::string, CString>> named;
        for (auto* n = object->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
            const std::string key = n->key.narrowed().chars8();
            if (key.size() > 4 && key.compare(key.size() - 4, 4, "-tag") == 0)
                named.emplace_back(key, n->value.asText());
        }
        const std::string attr = object->getTextAttr("attr").narrowed().chars8();
        if (attr.size() > 4 && attr.compare(attr.size() - 4, 4, "-tag") == 0)
            named.emplace_back(attr, object->getTextAttr("value"));
        for (const auto& [key, tag] : named) {
            if (tag.isEmpty() || tag.charAt(0) == '{')
                continue;
            ++tags;
            EXPECT_TRUE(object->hasTemplate(tag) || CCreatorRegistry::instance().find(tag) != nullptr)
                << object->getFullName().narrowed().chars8() << " " << key << "=" << tag.narrowed().chars8();
        }
    });
    EXPECT_GT(tags, 30);
}

} // namespace
} // namespace tal
