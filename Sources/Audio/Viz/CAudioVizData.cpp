/*
 * Reads, writes, copies and frees visualisation frames. To read a record, readFromStream takes the
 * type and length, bounds the stream to that many payload bytes, makes the subclass for the type
 * and lets its virtual load read the payload. Writing goes the other way, through writeRecord and
 * the virtual save and savedLength. The common fields go through save and load in the same order,
 * and subclasses call these first, then append their own. Shared frames are freed through
 * releaseUse, and chained frames through deleteChain.
 */
#include "Audio/Viz/CAudioVizData.h"

#include "Audio/Viz/CAudioVizDataInfo.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CAudioVizDataVScope.h"
#include "Audio/Viz/CVizPayloadReader.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>

namespace tal {

// Field order must match load exactly: channel, group, position, time, export slot (4 + 4 + 4 + 8
// + 4 = 24 bytes, kCommonBytes). Each write runs only if the previous one succeeded, so the first
// error is the one returned.
CError* CAudioVizData::save(COutputStream& out) const {
    CError* err = out.write32(std::uint32_t(channel));
    if (err == nullptr) err = out.write32(std::uint32_t(group));
    if (err == nullptr) err = out.write32(std::uint32_t(position));
    if (err == nullptr) err = out.writeDouble(time);
    if (err == nullptr) err = out.write32(std::uint32_t(exportSlot));
    return traceError(err);
}

CError* CAudioVizData::load(CInputStream& in) {
    CError* err = in.read32(channel);
    if (err == nullptr) err = in.read32(group);
    if (err == nullptr) err = in.read32(position);
    if (err == nullptr) err = in.readDouble(time);
    if (err == nullptr) err = in.read32(exportSlot);
    return traceError(err);
}

// A negative getRemainingSize means the stream does not know its size, and then only the sign of
// count is checked. Example: count 10 of 8 bytes with 28 trailing and 100 left fails, since 80 >
// 72.
CError* CAudioVizData::readCount(CInputStream& in, std::int32_t& count, std::int32_t elementBytes,
                                 std::int32_t trailing) {
    if (CError* err = in.read32(count))
        return traceError(err);
    const std::int64_t left = in.getRemainingSize();
    if (count < 0 || (left >= 0 && std::int64_t(count) * elementBytes > left - trailing))
        return newError("@talstr_CAudioVizData_BadCount Invalid count %1 in a visualisation frame (%2 bytes left).",
                        CString::emptyString, CString(count), CString(std::int64_t(left)));
    return nullptr;
}

void CAudioVizData::copyCommon(const CAudioVizData& other) noexcept {
    channel = other.channel;
    group = other.group;
    position = other.position;
    time = other.time;
    exportSlot = other.exportSlot;
}

// A use count of 0 or 1 means this is the last holder, so the frame is deleted instead of counted
// down.
void CAudioVizData::releaseUse() noexcept {
    if (useCount < 2)
        delete this;
    else
        --useCount;
}

void CAudioVizData::deleteChain(CAudioVizData* first) noexcept {
    while (first != nullptr) {
        // next is taken before the delete because first's link cannot be read once first is freed.
        CAudioVizData* next = first->link;
        delete first;
        first = next;
    }
}

namespace {

// Type 2 and unknown codes give null, which readFromStream treats as a payload to skip.
CAudioVizData* newFrameOfType(std::int32_t type) {
    switch (type) {
    case CAudioVizData::kTypeMeter: return new CAudioVizDataMeter;
    case CAudioVizData::kTypeInfo: return new CAudioVizDataInfo;
    case CAudioVizData::kTypeSpectrum: return new CAudioVizDataSpectrum;
    case CAudioVizData::kTypeVScope: return new CAudioVizDataVScope;
    default: return nullptr;
    }
}

} // namespace

CError* CAudioVizData::readFromStream(CInputStream& in, CAudioVizData*& holder) {
    std::int32_t type = 0;
    std::int32_t length = 0;
    if (CError* err = in.read32(type))
        return traceError(err);
    if (CError* err = in.read32(length))
        return traceError(err);
    const std::int64_t left = in.getRemainingSize();
    // This check runs before any payload is read, so a damaged length fails without touching
    // holder.
    if (length < 0 || (left >= 0 && length > left))
        return newError("@talstr_CAudioVizData_BadLength Invalid visualisation frame length %1 (type %2).",
                        CString::emptyString, CString(length), CString(type));
    CVizPayloadReader payload(in, length);
    CAudioVizData* frame = newFrameOfType(type);
    if (frame == nullptr) {
        // The unread payload is settled through the bounded reader so that the stream stands after
        // this record; a failure there leaves holder as it was.
        if (CError* err = payload.finish())
            return traceError(err);
        delete holder;
        holder = nullptr;
        return nullptr;
    }
    CError* err = frame->load(payload);
    if (err == nullptr)
        err = payload.finish();
    // On any failure the partly loaded frame is deleted and holder keeps its previous frame.
    if (err != nullptr) {
        delete frame;
        return traceError(err);
    }
    delete holder;
    holder = frame;
    return nullptr;
}

CError* CAudioVizData::writeRecord(COutputStream& out, CWriteSeqBuffer& scratch) const {
    // Long spectra are written once, not copied through scratch.
    const std::int64_t length = savedLength();
    // Example: a spectrum of 1000 bins gives 24 + 32 + 8000 = 8056 bytes, which go straight to
    // out; a length of -1, or one past INT32_MAX, takes the scratch path.
    if (length >= 0 && length <= std::int64_t(INT32_MAX)) {
        CError* err = out.write32(std::uint32_t(type));
        if (err == nullptr) err = out.write32(std::uint32_t(length));
        if (err == nullptr) err = save(out);
        return traceError(err);
    }
    scratch.clear();
    CError* err = save(scratch);
    if (err == nullptr) err = out.write32(std::uint32_t(type));
    if (err == nullptr) err = out.write32(std::uint32_t(scratch.getSize()));
    if (err == nullptr) err = scratch.writeTo(out);
    // Clearing again leaves scratch empty after the call, whether or not the write succeeded.
    scratch.clear();
    return traceError(err);
}

CAudioVizData* CAudioVizData::clone(const CAudioVizData& frame) {
    switch (frame.type) {
    case kTypeMeter:
        // The dynamic_cast guards against a type code that disagrees with the object's class; a
        // mismatch falls through to the bare copy.
        if (auto* meter = dynamic_cast<const CAudioVizDataMeter*>(&frame)) return meter->cloneMeter();
        break;
    case kTypeInfo:
        if (auto* info = dynamic_cast<const CAudioVizDataInfo*>(&frame)) return info->cloneInfo();
        break;
    case kTypeSpectrum:
        if (auto* spectrum = dynamic_cast<const CAudioVizDataSpectrum*>(&frame)) return spectrum->cloneSpectrum();
        break;
    case kTypeVScope:
        if (auto* scope = dynamic_cast<const CAudioVizDataVScope*>(&frame)) return scope->cloneVScope();
        break;
    default:
        break;
    }
    // Type 2, unknown types and mismatched classes get a new bare frame holding only the common
    // fields.
    auto* bare = new CAudioVizData;
    bare->copyCommon(frame);
    return bare;
}

} // namespace tal
