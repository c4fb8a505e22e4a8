/*
 * Builds an object subtree from a compiled description: a string table followed by node bytes.
 * loadXMLData opens a resource and uses either its in-memory image (loadImage, where template
 * bodies may borrow the image's bytes) or the stream (loadStream, which copies the remaining bytes
 * into a buffer), and on success logs the load time. Both paths read the string table, and
 * buildRoot then wraps the node bytes in a cursor for buildFromXML. buildFromXML reads one node
 * recursively: a kind byte, then either a template body or attributes, initialisation, children
 * and initChilds. Every read is checked against the end of the bytes, every string index against
 * the table, and nesting depth is limited per thread.
 */
#include "Core/CXMLLoader.h"

#include "Core/ByteOrder.h"
#include "Core/CApplication.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CXMLStringTable.h"
#include "Core/CXMLTemplateBody.h"
#include "Core/Log.h"
#include "Platform/CMonotonicClock.h"

#include <cstdio>

namespace tal {

namespace {

// A kind byte of 0 marks an element node; any other value marks a template body.
constexpr std::uint8_t kKindElement = 0;

// Counted per thread, so loads running on different threads do not share the depth limit.
thread_local int tDepth = 0;

// Counts one level of nesting for as long as it lives.
struct CDepthGuard {
    // The increment and decrement are paired, so every return path of buildFromXML restores the
    // depth.
    CDepthGuard() noexcept { ++tDepth; }
    ~CDepthGuard() { --tDepth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;
};

// The offset from the start of the node bytes, not from the start of the whole image.
CString offsetText(const CXMLCursor& c) { return CString(std::int64_t(c.pos - c.base)); }

CError* truncated(const CXMLCursor& c, const CString& objectName) {
    return newError("@talstr_CXMLLoader_buildFromXML_Truncated The description ends inside a node (offset %1).",
                    objectName, offsetText(c));
}

// A negative count, or one past the end, returns false and leaves the cursor unmoved; for example,
// with 3 bytes left take(c, 4) fails.
bool take(CXMLCursor& c, std::int64_t n) noexcept {
    if (n < 0 || c.end - c.pos < n)
        return false;
    c.pos += n;
    return true;
}

bool read8(CXMLCursor& c, std::uint8_t& v) noexcept {
    if (c.end - c.pos < 1)
        return false;
    v = c.pos[0];
    c.pos += 1;
    return true;
}

bool read16(CXMLCursor& c, std::uint16_t& v) noexcept {
    if (c.end - c.pos < 2)
        return false;
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    v = std::uint16_t(c.pos[0] | c.pos[1] << 8);
    c.pos += 2;
    return true;
}

bool read32(CXMLCursor& c, std::uint32_t& v) noexcept {
    if (c.end - c.pos < 4)
        return false;
    v = loadLE32(c.pos);
    c.pos += 4;
    return true;
}

// String index of the table; an error for an index at or above its count.
CError* lookup(const CXMLStringTable& table, const CXMLCursor& c, std::uint16_t index, const CString*& out,
               const CString& objectName) {
    // The table returns null for an index it does not hold; out then stays null and the error is
    // returned.
    out = table.string(index);
    if (out != nullptr)
        return nullptr;
    return newError("@talstr_CXMLLoader_buildFromXML_BadIndex The description refers to string %1 of %2 (offset %3).",
                    objectName, CString(int(index)), CString(table.count()), offsetText(c));
}

void logLoad(const CString& name, const CObject& target, std::uint64_t startNs) {
    const std::uint64_t now = getMonotonicNanos();
    // Two times are logged: the seconds this load took, and the seconds since the application
    // started.
    const double loadSeconds = double(now - startNs) * 1e-9;
    const double sinceStart = double(now - CApplication::startTimeNs()) * 1e-9;
    const CString name8 = name.narrowed(), full8 = target.getFullName().narrowed();
    char line[1024];
    if (full8.isEmpty())
        std::snprintf(line, sizeof line, "loadXMLData \"%s\" init time: %.4f s @ %.4f s", name8.chars8(), loadSeconds,
                      sinceStart);
    else
        std::snprintf(line, sizeof line, "loadXMLData \"%s\" init time: %.4f s @ %.4f s // %s", name8.chars8(),
                      loadSeconds, sinceStart, full8.chars8());
    writeLog(line, true);
}

// Builds the root node that follows the string table.
CError* buildRoot(CObject& target, const std::uint8_t* nodes, std::int32_t size, CXMLStringTable& table, bool borrowed,
                  bool runInit) {
    // The cursor starts at the first node byte, which also serves as the base for offsets in error
    // texts.
    CXMLCursor cursor{nodes, nodes + size, nodes};
    // For the root, the 4 bytes before its kind byte are skipped, and both its attributes and its
    // children are read.
    return CXMLLoader::buildFromXML(target, cursor, table, borrowed, runInit, true, false, false);
}

} // namespace

CError* CXMLLoader::loadImage(CObject& target, const std::uint8_t* image, std::int32_t size, bool borrowed,
                              bool runInit) {
    const CString& self = target.getFullName();
    CXMLStringTable* table = new CXMLStringTable;
    std::int32_t nodesOffset = 0;
    // readImage reports where the nodes begin, and the nodes receive the size minus that offset.
    CError* err = table->readImage(image, size, nodesOffset);
    if (err == nullptr)
        err = buildRoot(target, image + nodesOffset, size - nodesOffset, *table, borrowed, runInit);
    // The table is released rather than deleted, whether or not the build succeeded.
    table->release();
    return traceError(err, self);
}

CError* CXMLLoader::loadStream(CObject& target, CPosInputStream& stream, bool runInit) {
    const CString& self = target.getFullName();
    CXMLStringTable* table = new CXMLStringTable;
    CByteBuffer nodes;
    std::int32_t position = 0, size = 0;
    CError* err = table->read(stream);
    if (err == nullptr)
        err = stream.getPositionInt(position);
    if (err == nullptr)
        err = stream.getSizeInt(size);
    // The nodes are the bytes from the current position to the end. When none remain the buffer
    // stays empty, and the root fails as truncated because its 4 leading bytes cannot be skipped.
    if (err == nullptr && size > position) {
        nodes.alloc(size - position);
        err = stream.read(nodes.data(), nodes.size());
    }
    if (err == nullptr)
        err = buildRoot(target, nodes.data(), nodes.size(), *table, false, runInit);
    table->release();
    return traceError(err, self);
}

CError* CXMLLoader::loadXMLData(CObject& target, const CString& name, bool runInit) {
    const std::uint64_t startNs = getMonotonicNanos();
    const CString& self = target.getFullName();
    CResourceReader reader;
    if (CError* err = reader.open(name))
        return traceError(err, self);
    CError* err = nullptr;
    // A non-null data pointer means the whole resource is in memory; otherwise it is read as a
    // stream.
    if (const std::uint8_t* image = reader.getDataPtr()) {
        const std::int64_t size = reader.getRemainingSize();
        // loadImage takes a 32-bit size, so anything above 0x7FFFFFFF bytes is rejected first.
        if (size > 0x7FFFFFFF)
            err = newError("@talstr_CXMLLoader_loadXMLData_TooLarge The size of the stream is above allowed 2 GB.");
        else
            err = loadImage(target, image, std::int32_t(size), true, runInit);
    } else {
        err = loadStream(target, reader, runInit);
    }
    if (err != nullptr)
        return traceError(err, self);
    logLoad(name, target, startNs);
    return nullptr;
}

CError* CXMLLoader::buildFromXML(CObject& target, CXMLCursor& cursor, CXMLStringTable& table, bool borrowed,
                                 bool runInit, bool skipLeadingIndex, bool skipAttributes, bool skipChildren) {
    const CString& self = target.getFullName();
    CDepthGuard depth;
    // The guard has already counted this node, so the root is level 1, kMaxDepth levels pass, and
    // level kMaxDepth + 1 fails.
    if (tDepth > kMaxDepth)
        return newError("@talstr_CXMLLoader_buildFromXML_TooDeep The description nests objects deeper than %1 levels "
                        "(offset %2).",
                        self, CString(kMaxDepth), offsetText(cursor));
    std::uint8_t kind = 0;
    // Short-circuit: a failed skip or a missing kind byte both report truncation.
    if ((skipLeadingIndex && !take(cursor, 4)) || !read8(cursor, kind))
        return truncated(cursor, self);

    if (kind != kKindElement) {
        // A template body: this object is its placeholder.
        if (skipAttributes || skipChildren)
            return newError("@talstr_CXMLLoader_buildFromXML_BodyNotElement A template body does not start with an "
                            "element (offset %1).",
                            self, offsetText(cursor));
        // Body layout: a 16-bit tag index, a 32-bit byte length, then that many body bytes.
        std::uint16_t tagIndex = 0;
        std::uint32_t length = 0;
        if (!read16(cursor, tagIndex) || !read32(cursor, length))
            return truncated(cursor, self);
        const CString* tag = nullptr;
        if (CError* err = lookup(table, cursor, tagIndex, tag, self))
            return err;
        const std::uint8_t* body = cursor.pos;
        if (!take(cursor, length))
            return newError("@talstr_CXMLLoader_buildFromXML_BodyLength A template body of %1 bytes runs past the end of "
                            "the description (offset %2).",
                            self, CString(std::int64_t(length)), offsetText(cursor));
        // The body points into the node bytes, and borrowed is passed on with it. The placeholder
        // creates and initialises its children from the body and reaches life stage 4 without
        // regard to runInit.
        target.setTemplateBody(new CXMLTemplateBody(table, *tag, body, std::int32_t(length), borrowed));
        if (CError* err = target.createChilds())
            return traceError(err, self);
        if (CError* err = target.initChilds())
            return traceError(err, self);
        target.setLifeStage(4);
        return nullptr;
    }

    std::uint16_t attrCount = 0;
    if (!read16(cursor, attrCount))
        return truncated(cursor, self);
    if (skipAttributes) {
        // Each attribute is two 16-bit indices, so 3 attributes skip 12 bytes; the 64-bit product
        // cannot overflow.
        if (!take(cursor, 4 * std::int64_t(attrCount)))
            return truncated(cursor, self);
    } else {
        for (int i = 0; i < attrCount; ++i) {
            std::uint16_t nameIndex = 0, valueIndex = 0;
            if (!read16(cursor, nameIndex) || !read16(cursor, valueIndex))
                return truncated(cursor, self);
            const CString *name = nullptr, *value = nullptr;
            if (CError* err = lookup(table, cursor, nameIndex, name, self))
                return err;
            if (CError* err = lookup(table, cursor, valueIndex, value, self))
                return err;
            if (value->isEmpty() || value->equals("false"))
                continue;   // not set: the class default applies
            // Attributes are set in description order, before init runs.
            if (CError* err = target.setAttr(*name, *value, false))
                return traceError(err, self);
        }
    }

    // init and createChilds run before the described children are read, so the class's own
    // children exist first; without runInit neither these nor initChilds run.
    if (runInit) {
        if (CError* err = target.init())
            return traceError(err, self);
        if (CError* err = target.createChilds())
            return traceError(err, self);
    }

    // With skipChildren the child count is not read, and the cursor stays just after the
    // attributes.
    if (!skipChildren) {
        std::uint16_t childCount = 0;
        if (!read16(cursor, childCount))
            return truncated(cursor, self);
        // Each child record is a tag index and a name index, followed at once by the child's own
        // node, with no leading 4 bytes.
        for (int i = 0; i < childCount; ++i) {
            std::uint16_t tagIndex = 0, nameIndex = 0;
            if (!read16(cursor, tagIndex) || !read16(cursor, nameIndex))
                return truncated(cursor, self);
            const CString *tag = nullptr, *name = nullptr;
            if (CError* err = lookup(table, cursor, tagIndex, tag, self))
                return err;
            if (CError* err = lookup(table, cursor, nameIndex, name, self))
                return err;
            CObject* child = nullptr;
            if (CError* err = target.addChild(child, *tag, *name, false))
                return traceError(err, self);
            if (CError* err = buildFromXML(*child, cursor, table, borrowed, true, false, false, false)) {
                // A child that fails is released before the error is returned; children added
                // earlier stay.
                child->release();
                return traceError(err, self);
            }
            // Children that became template placeholders are registered under their short names.
            if (child->templateBody() != nullptr)
                target.addTemplate(child->getShortName(), child);
        }
    }

    if (runInit) {
        // initChilds runs only after every described child has been built.
        if (CError* err = target.initChilds())
            return traceError(err, self);
        target.setLifeStage(4);
    }
    return nullptr;
}

} // namespace tal
