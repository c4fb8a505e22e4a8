/*
 * Implements a test object that writes each life-cycle call and each attribute it handles as one
 * line of text into a single static journal, so tests can check the order of calls. The tags
 * "test:rec" and "test:rec2" both create this object with the same scheme. buildChild drives a new
 * child through setAttr, init, createChilds and initChilds in that order, checking each step with
 * gtest.
 */
#include "support/CRecordingObject.h"

#include "Core/CError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace tal {

namespace {

// Appends "<short name>.<attribute>=<value text>"; for example, setting "a" to "5" on an object
// named "n" gives "n.a=5". It returns no error, so the attribute set succeeds.
CError* record(CObject* o, const char* name, CAttrValue* v) {
    CRecordingObject::journal().push_back(str(o->getShortName()) + "." + name + "=" + str(v->asText()));
    return nullptr;
}

} // namespace

CRecordingObject::~CRecordingObject() { journal().push_back("destroy " + label()); }

// A function-local static, so every instance and test shares one list; fixtures clear it
// themselves.
std::vector<std::string>& CRecordingObject::journal() {
    static std::vector<std::string> lines;
    return lines;
}

void CRecordingObject::initRecordingScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    scheme->addAttrHandler(CString("a")) = [](CObject* o, CAttrValue* v) { return record(o, "a", v); };
    scheme->addAttrHandler(CString("b")) = [](CObject* o, CAttrValue* v) { return record(o, "b", v); };
    scheme->addAttrHandler(CString("c")) = [](CObject* o, CAttrValue* v) { return record(o, "c", v); };
    scheme->addAttrHandler(CString("y")) = [](CObject* o, CAttrValue* v) { return record(o, "y", v); };
    // Besides recording, "x" counts its runs in xRuns so tests can see repeated handling.
    scheme->addAttrHandler(CString("x")) = [](CObject* o, CAttrValue* v) {
        ++static_cast<CRecordingObject*>(o)->xRuns;
        return record(o, "x", v);
    };
    // Always fails, and records nothing.
    scheme->addAttrHandler(CString("fail")) = [](CObject*, CAttrValue*) -> CError* {
        return newError("@talstr_CRecordingObject_fail_Failed Handler failed.");
    };
    // Releases the object found under the value's path, if there is one; a path that finds nothing
    // is ignored and not an error.
    scheme->addAttrHandler(CString("kill")) = [](CObject* o, CAttrValue* v) -> CError* {
        if (CObject* victim = o->findObject(v->asText())) victim->release();
        return nullptr;
    };
}

void CRecordingObject::registerTags() {
    // The static initialiser runs once per process, so repeated calls never register the table
    // twice; a result of 0 from registerTable counts as success, and the empty entry ends the
    // table.
    static const bool registered = [] {
        static const CCreatorTableEntry table[] = {
            {"test:rec", [] { return static_cast<CObject*>(new CRecordingObject); }, &CRecordingObject::initRecordingScheme},
            {"test:rec2", [] { return static_cast<CObject*>(new CRecordingObject); }, &CRecordingObject::initRecordingScheme},
            {"", nullptr, nullptr},
        };
        return CCreatorRegistry::instance().registerTable(table) == 0;
    }();
    EXPECT_TRUE(registered);
}

std::string CRecordingObject::label() const {
    const std::string name = str(getShortName());
    // The root's short name is empty, so it is logged as "<root>".
    return name.empty() ? "<root>" : name;
}

CError* CRecordingObject::init() {
    journal().push_back("init " + label());
    return CObject::init();
}

CError* CRecordingObject::createChilds() {
    journal().push_back("createChilds " + label());
    return CObject::createChilds();
}

CError* CRecordingObject::initChilds() {
    journal().push_back("initChilds " + label());
    return CObject::initChilds();
}

CError* CRecordingObject::onChildAdded(CObject* child) {
    journal().push_back("added " + str(child->getShortName()) + " to " + label());
    return CObject::onChildAdded(child);
}

void CRecordingObject::releaseLinks() {
    journal().push_back("links " + label());
    CObject::releaseLinks();
}

CObject* buildChild(CObject& parent, const char* tag, const char* name,
                    std::initializer_list<std::pair<const char*, const char*>> attrs) {
    CObject* child = nullptr;
    EXPECT_EQ(parent.addChild(child, CString(tag), CString(name), true), nullptr);
    // A failed add has already been reported by the expectation above; returning null skips the
    // remaining steps.
    if (child == nullptr) return nullptr;
    for (const auto& [key, value] : attrs) EXPECT_EQ(child->setAttr(CString(key), CString(value), false), nullptr);
    EXPECT_EQ(child->init(), nullptr);
    EXPECT_EQ(child->createChilds(), nullptr);
    EXPECT_EQ(child->initChilds(), nullptr);
    return child;
}

} // namespace tal
