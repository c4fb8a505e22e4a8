#include "DescriptionCompiler.h"

#include "Core/CXMLLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace delmaro_tool {

namespace {

constexpr const char* kNameAttr = "_name";          // reserved: the child's name
constexpr const char* kTemplateTag = "template";
constexpr const char* kContentTag = "content";
constexpr const char* kContentValue = "value";
constexpr std::uint8_t kKindElement = 0;
constexpr std::uint8_t kKindTemplate = 1;
constexpr std::size_t kMaxStrings = 65536;           // indexes are 16 bits
constexpr std::size_t kMaxCount = 65535;             // attribute and child counts are 16 bits

struct CompileError {
    std::string message;
};

// Where an element sits, for messages: the chain of tags and names from the root.
std::string describe(const pugi::xml_node& node) {
    std::string path;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        std::string part = "<" + std::string(n.name());
        if (const char* name = n.attribute(kNameAttr).value(); *name != 0)
            part += " " + std::string(kNameAttr) + "=\"" + name + "\"";
        part += ">";
        path = path.empty() ? part : part + " / " + path;
    }
    return path;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && isBlank(text[a])) ++a;
    while (b > a && isBlank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

// Whether a node of the XML is written as a node of the compiled form: an element, a CDATA
// section, or text that is not blank (not a comment nor a processing instruction).
bool isWritten(const pugi::xml_node& n) {
    return n.type() == pugi::node_element || n.type() == pugi::node_cdata ||
           (n.type() == pugi::node_pcdata && !trimmed(n.value()).empty());
}

// The first written node from n on among its siblings, or null.
pugi::xml_node nextWritten(pugi::xml_node n) {
    while (n && !isWritten(n))
        n = n.next_sibling();
    return n;
}

// The first node nested deeper than the loader builds (CXMLLoader::kMaxDepth; the root element at
// level 1, each written child a level below its parent, a template's body below its template), or
// null. Walks the tree without recursion: no nesting exhausts the stack here.
pugi::xml_node nestedTooDeep(const pugi::xml_node& root) {
    int depth = 1;
    pugi::xml_node n = root;
    for (;;) {
        if (pugi::xml_node child = n.type() == pugi::node_element ? nextWritten(n.first_child()) : pugi::xml_node()) {
            if (++depth > tal::CXMLLoader::kMaxDepth)
                return child;
            n = child;
            continue;
        }
        for (;;) {
            if (n == root)
                return {};
            if (pugi::xml_node next = nextWritten(n.next_sibling())) {
                n = next;
                break;
            }
            n = n.parent();
            --depth;
        }
    }
}

// The line of an offset into the text, counted from 1.
long lineAt(const std::string& text, std::ptrdiff_t offset) {
    const auto upTo = text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, std::ptrdiff_t(text.size()));
    return 1 + std::count(text.begin(), upTo, '\n');
}

// Writes the node stream and numbers the strings in order of first use.
class Writer {
public:
    std::vector<std::uint8_t> nodes;
    std::vector<std::string> strings;   // by index

    std::uint16_t index(const std::string& s) {
        auto [it, added] = mIndexes.try_emplace(s, std::uint32_t(strings.size()));
        if (added) {
            if (strings.size() >= kMaxStrings)
                throw CompileError{"more than 65536 distinct strings"};
            strings.push_back(s);
        }
        return std::uint16_t(it->second);
    }

    static void put8(std::vector<std::uint8_t>& to, std::uint8_t v) { to.push_back(v); }
    static void put16(std::vector<std::uint8_t>& to, std::uint16_t v) {
        to.push_back(std::uint8_t(v));
        to.push_back(std::uint8_t(v >> 8));
    }
    static void put32(std::vector<std::uint8_t>& to, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) to.push_back(std::uint8_t(v >> (8 * i)));
    }

    // One child of a parent's list: tag, name, then the node.
    struct Child {
        std::string tag, name;
        pugi::xml_node element;   // null for a text node
        std::string text;         // the text of a text node
    };

    std::vector<Child> childrenOf(const pugi::xml_node& element) {
        std::vector<Child> list;
        for (pugi::xml_node n = nextWritten(element.first_child()); n; n = nextWritten(n.next_sibling())) {
            if (n.type() == pugi::node_element) {
                list.push_back({n.name(), n.attribute(kNameAttr).value(), n, {}});
            } else {   // text: a CDATA section as it is
                list.push_back({kContentTag, kContentTag, pugi::xml_node(),
                                n.type() == pugi::node_pcdata ? trimmed(n.value()) : std::string(n.value())});
            }
        }
        if (list.size() > kMaxCount)
            throw CompileError{"more than 65535 children in " + describe(element)};
        checkNamesDiffer(list);
        return list;
    }

    // Two named elements of one parent with one name: the framework would rename the second
    // ("x#1") and every path naming it would reach the first, so the second would be lost without a
    // word. Names are compared as the framework numbers them ("x" and "x#0" are one name). Unnamed
    // elements and text nodes (always "content", numbered by the framework) are not compared.
    static void checkNamesDiffer(const std::vector<Child>& list) {
        std::map<std::pair<std::string, unsigned long>, pugi::xml_node> seen;
        for (const Child& c : list) {
            if (!c.element || c.name.empty())
                continue;
            const auto [it, isNew] = seen.emplace(numberedName(c.name), c.element);
            if (!isNew)
                throw CompileError{"two children named '" + c.name + "': " + describe(it->second) + " and " +
                                   describe(c.element)};
        }
    }

    // A name as the framework numbers siblings: the text before the first "#" and the decimal
    // number after it (0 without "#" or when the rest is not a number).
    static std::pair<std::string, unsigned long> numberedName(const std::string& name) {
        const std::size_t hash = name.find('#');
        if (hash == std::string::npos)
            return {name, 0};
        const std::string digits = name.substr(hash + 1);
        const bool isNumber = !digits.empty() && digits.size() <= 9 &&
                              std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        return {name.substr(0, hash), isNumber ? std::stoul(digits) : 0};
    }

    void writeElement(std::vector<std::uint8_t>& to, const pugi::xml_node& element) {
        std::vector<std::pair<std::string, std::string>> attrs;
        for (pugi::xml_attribute a : element.attributes()) {
            if (std::strcmp(a.name(), kNameAttr) == 0)
                continue;
            for (const auto& seen : attrs)
                if (seen.first == a.name())
                    throw CompileError{"attribute '" + seen.first + "' given twice in " + describe(element)};
            attrs.emplace_back(a.name(), a.value());
        }
        if (attrs.size() > kMaxCount)
            throw CompileError{"more than 65535 attributes in " + describe(element)};
        put8(to, kKindElement);
        put16(to, std::uint16_t(attrs.size()));
        for (const auto& [name, value] : attrs) {
            put16(to, index(name));
            put16(to, index(value));
        }
        const std::vector<Child> children = childrenOf(element);
        put16(to, std::uint16_t(children.size()));
        for (const Child& c : children) {
            put16(to, index(c.tag));
            put16(to, index(c.name));
            if (!c.element)
                writeText(to, c.text);
            else if (c.tag == kTemplateTag)
                writeTemplate(to, c.element);
            else
                writeElement(to, c.element);
        }
    }

    void writeText(std::vector<std::uint8_t>& to, const std::string& text) {
        put8(to, kKindElement);
        put16(to, 1);
        put16(to, index(kContentValue));
        put16(to, index(text));
        put16(to, 0);
    }

    void writeTemplate(std::vector<std::uint8_t>& to, const pugi::xml_node& templ) {
        for (pugi::xml_attribute a : templ.attributes())
            if (std::strcmp(a.name(), kNameAttr) != 0)
                throw CompileError{"a template takes no attribute but '" + std::string(kNameAttr) + "': " +
                                   describe(templ)};
        if (*templ.attribute(kNameAttr).value() == 0)
            throw CompileError{"a template needs a name: " + describe(templ)};
        pugi::xml_node body;
        for (pugi::xml_node n : templ.children()) {
            if (n.type() == pugi::node_element) {
                if (body)
                    throw CompileError{"a template holds exactly one element, its body: " + describe(templ)};
                body = n;
            } else if (isWritten(n)) {
                throw CompileError{"a template holds no text: " + describe(templ)};
            }
        }
        if (!body)
            throw CompileError{"a template needs a body element: " + describe(templ)};
        const std::uint16_t bodyTag = index(body.name());
        std::vector<std::uint8_t> bytes;
        put32(bytes, bodyTag);
        writeElement(bytes, body);
        if (bytes.size() > 0xFFFFFFFFu)
            throw CompileError{"template body too large: " + describe(templ)};
        put8(to, kKindTemplate);
        put16(to, bodyTag);
        put32(to, std::uint32_t(bytes.size()));
        to.insert(to.end(), bytes.begin(), bytes.end());
    }

private:
    std::map<std::string, std::uint32_t> mIndexes;
};

} // namespace

bool compileDescription(const std::string& xmlText, std::vector<std::uint8_t>& out, std::string& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default | pugi::parse_cdata, pugi::encoding_utf8);
    if (!parsed) {
        error = "XML error at line " + std::to_string(lineAt(xmlText, parsed.offset)) + ": " + parsed.description();
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        error = "no root element";
        return false;
    }
    // The writer recurses once per level; a description the loader refuses is never written.
    if (const pugi::xml_node deep = nestedTooDeep(root)) {
        std::ptrdiff_t at = deep.offset_debug();
        if (deep.type() == pugi::node_pcdata)   // where its text starts, after the line ends before it
            for (const char* c = deep.value(); isBlank(*c); ++c)
                ++at;
        error = "line " + std::to_string(lineAt(xmlText, at)) + ": nested deeper than the " +
                std::to_string(tal::CXMLLoader::kMaxDepth) + " levels the loader takes";
        return false;
    }
    try {
        if (!root.attribute(kNameAttr).empty())
            throw CompileError{"the root element has no name ('" + std::string(kNameAttr) + "')"};
        Writer w;
        w.index("");   // the root tag: read and ignored by the loader, written empty
        w.writeElement(w.nodes, root);

        // The string area: offset table by index, the bytes in ascending byte order.
        const std::size_t n = w.strings.size();
        std::vector<std::uint32_t> order(n);
        for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return w.strings[a] < w.strings[b]; });
        std::vector<std::uint32_t> offsets(n);
        std::vector<std::uint8_t> bytes;
        std::size_t at = 4 * n;
        for (std::uint32_t i : order) {
            offsets[i] = std::uint32_t(at);
            bytes.insert(bytes.end(), w.strings[i].begin(), w.strings[i].end());
            bytes.push_back(0);
            at += w.strings[i].size() + 1;
        }
        if (at > 0x7FFFFFFF)
            throw CompileError{"string area above 2 GB"};
        out.clear();
        Writer::put32(out, std::uint32_t(n));
        Writer::put32(out, std::uint32_t(at));
        for (std::uint32_t o : offsets) Writer::put32(out, o);
        out.insert(out.end(), bytes.begin(), bytes.end());
        Writer::put32(out, 0);   // the root tag's index: the empty string came first
        out.insert(out.end(), w.nodes.begin(), w.nodes.end());
        return true;
    } catch (const CompileError& e) {
        error = e.message;
        return false;
    }
}

} // namespace delmaro_tool
