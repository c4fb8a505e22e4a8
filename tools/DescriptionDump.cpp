#include "DescriptionDump.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CTemplateBody.h"
#include "Core/Log.h"
#include "Core/Utf8.h"

#include <cstdio>

namespace delmaro_tool {

namespace {

using namespace tal;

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
    return "?";
}

void dumpObject(CObject& object, std::string& out) {
    out += quoted(utf8(object.getFullName())) + " tag " + quoted(utf8(object.tag()));
    if (CTemplateBody* body = object.templateBody())
        out += " template body " + quoted(utf8(body->bodyTag()));
    out += "\n";
    for (auto* node = object.attrs().first(); node != nullptr; node = object.attrs().next(node)) {
        if (node->key.equals("full-name"))
            continue;
        CAttrValue& v = node->value;
        out += "    " + utf8(node->key) + " " + typeName(v.type());
        if (v.type() != CAttrValue::kPointer && v.type() != CAttrValue::kNone)
            out += " " + quoted(utf8(v.asText()));
        out += "\n";
    }
    for (int i = 0; i < object.childCount(); ++i)
        dumpObject(*object.child(i), out);
}

} // namespace

namespace {

// The length of the UTF-8 sequence at text[i] (of a code point encodeUtf8 writes, in its shortest
// form); 0 where the bytes there are not one.
std::size_t utf8SequenceAt(const std::string& text, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || n > text.size() - i)
        return 0;
    std::uint32_t c = lead & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (b & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    return c >= kLeast[n] && isEncodableCodePoint(c) ? n : 0;
}

} // namespace

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const std::size_t n = utf8SequenceAt(text, i); n > 0) {
                out.append(text, i, n);
                i += n - 1;
                continue;
            }
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {   // (a byte from 0x80 on here is not UTF-8)
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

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
        CObject* instance = nullptr;
        out += "template " + quoted(utf8(name)) + "\n";
        if (CError* err = scratch->createChild(instance, name, name, true, nullptr, nullptr)) {
            out += "    error: " + utf8(joinErrorLines(err));
            delete err;
        }
        if (instance != nullptr)
            out += dumpTree(*instance);
        scratch->release();
    }
    return out;
}

} // namespace delmaro_tool
