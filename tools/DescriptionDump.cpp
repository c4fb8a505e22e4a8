/*
 * Turns a loaded object tree into the text form that DescriptionDump.h specifies. dumpObject
 * prints an object's line, then its attributes in the order the attribute list yields them, then
 * recurses into its children, so the output runs depth-first with each parent before its children.
 * utf8 and typeName turn framework strings and value types into std::string text, and quoted
 * applies the escaping that the tool's messages also use. dumpTemplates builds each template
 * instance under its own scratch root, prints it with dumpTree and then releases that root.
 */
#include "DescriptionDump.h"

#include "ToolErrorText.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CTemplateBody.h"
#include "Core/Log.h"
#include "Core/Utf8.h"

#include <cstdio>

namespace delmaro_tool {

namespace {

using namespace tal;

// Encodes one character at a time with encodeUtf8 and appends the n bytes it reports, at most
// four, which is the size of the buffer.
std::string utf8(const CString& s) {
    std::string out;
    for (int i = 0; i < s.length(); ++i) {
        std::uint8_t bytes[4];
        const int n = encodeUtf8(s.charAt(i), bytes);
        out.append(reinterpret_cast<const char*>(bytes), std::size_t(n));
    }
    return out;
}

const char* typeName(CAttrValue::Type t) {
    switch (t) {
    case CAttrValue::kBool: return "bool";
    case CAttrValue::kReal: return "real";
    case CAttrValue::kInt: return "int";
    case CAttrValue::kText: return "text";
    case CAttrValue::kPointer: return "pointer";
    case CAttrValue::kNone: return "none";
    }
    // Reached only for a type value outside the listed enumerators.
    return "?";
}

void dumpObject(CObject& object, std::string& out) {
    out += quoted(utf8(object.getFullName())) + " tag " + quoted(utf8(object.tag()));
    if (CTemplateBody* body = object.templateBody())
        out += " template body " + quoted(utf8(body->bodyTag()));
    out += "\n";
    for (auto* node = object.attrs().first(); node != nullptr; node = object.attrs().next(node)) {
        // Skipped because the object's full name already heads its line.
        if (node->key.equals("full-name"))
            continue;
        CAttrValue& v = node->value;
        out += "    " + utf8(node->key) + " " + typeName(v.type());
        // Pointer and none values print only their type name, with no text.
        if (v.type() != CAttrValue::kPointer && v.type() != CAttrValue::kNone)
            out += " " + quoted(utf8(v.asText()));
        out += "\n";
    }
    for (int i = 0; i < object.childCount(); ++i)
        dumpObject(*object.child(i), out);
}

} // namespace

std::string quoted(const std::string& text) { return "\"" + escapedText(text, true) + "\""; }

std::string dumpTree(CObject& root) {
    std::string out;
    dumpObject(root, out);
    return out;
}

std::string dumpTemplates(CObject& root) {
    std::string out;
    for (int i = 0; i < root.childCount(); ++i) {
        CObject* placeholder = root.child(i);
        if (placeholder->templateBody() == nullptr)
            continue;
        const CString name = placeholder->getShortName();
        // A scratch root finds the template through the shared object, so the instance's full
        // name is the template name itself.
        CObject* scratch = new CObject;
        scratch->initRoot(nullptr);
        // Stays null unless createChild sets it. An instance made alongside an error is still
        // dumped, below the error line.
        CObject* instance = nullptr;
        out += "template " + quoted(utf8(name)) + "\n";
        if (CError* err = scratch->createChild(instance, name, name, true, nullptr, nullptr)) {
            out += "    error: " + utf8(joinErrorLines(err));
            delete err;
        }
        if (instance != nullptr)
            out += dumpTree(*instance);
        // The scratch root is released on every round, whether createChild failed or not.
        scratch->release();
    }
    return out;
}

} // namespace delmaro_tool
