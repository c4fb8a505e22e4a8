/*
 * Holds, builds, queries and stores the definition of one audio parameter. Builders set layout,
 * flags and names, then resolve the converter names through parseConverterNames; for float data
 * this must happen before parseMinMaxValues, because each component's range text is read by that
 * component's converter. State names come either from inline text or from application-data bytes
 * read as a preset bank record. save writes a versioned record in a fixed field order that load
 * reads back into a scratch info, checks, resolves converters for, and only then takes over.
 */
#include "Audio/CAudioParamInfo.h"


#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAppData.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/NumberText.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"

#include <cmath>

namespace tal {

namespace {

// load rejects any record whose version differs from this value.
constexpr std::int32_t kRecordVersion = 1;
constexpr double kItemRangeMaximum = 8388608.0;   // 2^23: the id range of string and raw values
constexpr std::uint32_t kListTag = 0x74736c61;     // "alst"

// Writes nothing once an earlier step has failed, so a chain of calls keeps the first error; a
// flag is stored as a 32-bit 1 or 0.
void writeBool(COutputStream& out, bool v, CError*& err) {
    if (!err) err = out.write32(v ? 1 : 0);
}

// The full and short name of one state name item "full|short" (blanks trimmed, short cut to 7).
void splitStateName(const CString& item, CString& fullName, CString& shortName) {
    // When the split yields no pieces, the whole item becomes the full name and the short name
    // stays empty. Example: "Frequency" gives full "Frequency" and short "Frequen"; "Left|L" gives
    // "Left" and "L".
    CStringList pieces;
    item.split(pieces, '|', true, true);
    if (pieces.count() == 0) {
        fullName = item;
        shortName = CString();
        return;
    }
    fullName = pieces[0].trim();
    shortName = CString(pieces.count() >= 2 ? pieces[1].trim() : fullName, 0, CAudioParamInfo::kShortNameLength);
}

// Reads the preset names of a bank record: name, count, then per preset its name and entries.
CError* readBankPresetNames(CInputStream& in, CStringList& names) {
    // Names are appended to the caller's list, not replacing it; on a read error the names read so
    // far stay in it. Entry names are read and dropped and their byte buffers skipped, so only
    // preset names are kept.
    CString bankName;
    std::int32_t presetCount = 0;
    if (CError* err = in.readString(bankName)) return traceError(err);
    if (CError* err = in.read32(presetCount)) return traceError(err);
    // A negative or zero preset count reads no presets.
    for (std::int32_t p = 0; p < presetCount; ++p) {
        std::int32_t entryCount = 0;
        if (CError* err = in.readString(*names.addEmpty())) return traceError(err);
        if (CError* err = in.read32(entryCount)) return traceError(err);
        for (std::int32_t e = 0; e < entryCount; ++e) {
            CString entryName;
            if (CError* err = in.readString(entryName)) return traceError(err);
            if (CError* err = in.skipByteBuffer()) return traceError(err);
        }
    }
    return nullptr;
}

} // namespace

// --- building ---

void CAudioParamInfo::setLayout(int elementSize, int dataType, bool singleGroup, bool singleElement) {
    mElementSize = elementSize;
    mDataType = dataType;
    mSingleGroup = singleGroup;
    mSingleElement = singleElement;
}

void CAudioParamInfo::setFlags(bool isGlobal, bool isStorable, bool isPersistent) {
    mIsGlobal = isGlobal;
    mIsStorable = isStorable;
    mIsPersistent = isPersistent;
}

void CAudioParamInfo::setNames(const CString& visualName, const CString& name, const CString& paramRegistry) {
    mVisualName = visualName;
    mName = name;
    mParamRegistry = paramRegistry;
}

void CAudioParamInfo::setRange(int component, double minimum, double maximum) {
    // A negative component is ignored; a larger one pads both arrays with 0.0. Example:
    // setRange(2, -1, 1) on empty arrays leaves components 0 and 1 at 0 to 0.
    if (component < 0) return;
    while (mMinValues.count() <= component) mMinValues.add(0.0);
    while (mMaxValues.count() <= component) mMaxValues.add(0.0);
    mMinValues[component] = minimum;
    mMaxValues[component] = maximum;
}

void CAudioParamInfo::addStateName(const CString& fullName, const CString& shortName) {
    mStateNames.add(fullName);
    mStateShortNames.add(shortName);
}

CError* CAudioParamInfo::parseConverterNames() {
    // Clearing first means a failure leaves only the converters resolved before the failing name.
    mConverters.clear();
    CObject* shared = CObject::sharedObject();
    for (int k = 0; k < mConverterNames.count(); ++k) {
        const CString& name = mConverterNames[k];
        // An empty name, or no shared object, counts as not found.
        CObject* object = name.length() > 0 && shared ? shared->findObject(name) : nullptr;
        CAudioParamConverter* converter = dynamic_cast<CAudioParamConverter*>(object);
        if (!converter)
            return newError("@talstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter "
                            "'%1' not found.",
                            CString::emptyString, name);
        mConverters.add(converter);
    }
    // More converters than components are accepted; fewer is an error.
    if (mConverters.count() < mElementSize)
        return newError("@talstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined "
                        "%1 (should be %2).",
                        CString::emptyString, CString(mConverters.count()), CString(mElementSize));
    return nullptr;
}

CError* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText) {
    mMinValues.clear();
    mMaxValues.clear();
    // String and raw data ignore both texts and get one 0 to kItemRangeMaximum range per
    // component.
    if (mDataType != CAudioParamStorage::kTypeFloat) {
        for (int k = 0; k < mElementSize; ++k) {
            mMinValues.add(0.0);
            mMaxValues.add(kItemRangeMaximum);
        }
        return nullptr;
    }
    // Float ranges need the converters already resolved, since converter k parses piece k.
    if (mConverters.count() < mElementSize)
        return newError("@talstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined "
                        "%1 (should be %2).",
                        CString::emptyString, CString(mConverters.count()), CString(mElementSize));
    CStringList pieces;
    minText.split(pieces, ' ', true, true);
    // Extra pieces beyond the element size are ignored.
    if (pieces.count() < mElementSize)
        return newError("@talstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined %1 "
                        "(should be %2).",
                        CString::emptyString, CString(pieces.count()), CString(mElementSize));
    for (int k = 0; k < mElementSize; ++k) mMinValues.add(mConverters[k]->parseTextRaw(*this, k, pieces[k], nullptr));
    maxText.split(pieces, ' ', true, true);
    if (pieces.count() < mElementSize)
        return newError("@talstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 "
                        "(should be %2).",
                        CString::emptyString, CString(pieces.count()), CString(mElementSize));
    for (int k = 0; k < mElementSize; ++k) mMaxValues.add(mConverters[k]->parseTextRaw(*this, k, pieces[k], nullptr));
    // Only an exactly zero span is rejected, checked after both arrays are filled; on any error
    // the arrays may hold a partial set.
    for (int k = 0; k < mElementSize; ++k)
        if (mMaxValues[k] - mMinValues[k] == 0.0)
            return newError("@talstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference "
                            "detected in element %1.",
                            CString::emptyString, CString(k));
    return nullptr;
}

CError* CAudioParamInfo::parseStateNames(const CString& text) {
    mStateNames.clear();
    mStateShortNames.clear();
    // Empty text leaves the parameter with no state names and is not an error.
    if (text.length() == 0) return nullptr;
    if (text.charAt(0) != '@') {
        CStringList items;
        // Inline form: each ";" item is split by splitStateName. Example: "Off|O;Frequency" gives
        // ("Off", "O") and ("Frequency", "Frequen").
        text.split(items, ';', true, true);
        for (int i = 0; i < items.count(); ++i) splitStateName(items[i], *mStateNames.addEmpty(), *mStateShortNames.addEmpty());
        return nullptr;
    }

    CByteBuffer bytes;
    if (CError* err = readStateNameItem(text, bytes)) return traceError(err);
    // Unlike empty text, a "@..." reference that yields no bytes is an error; a lone "@" also ends
    // here, because readStateNameItem returns no bytes for texts shorter than two characters.
    if (bytes.isEmpty())
        return newError("@talstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.",
                        CString::emptyString, text);
    // The item bytes are read as a list record by parseStateNameList.
    CMemoryReader in(bytes.data(), bytes.size());
    if (CError* err = parseStateNameList(in)) return traceError(err);
    return nullptr;
}

CError* CAudioParamInfo::readStateNameItem(const CString& text, CByteBuffer& bytes) {
    // "@/item" names an item of the global application-data scope, "@item" one of the local scope,
    // stored with the record tag "alst". An absent item leaves bytes empty.
    bytes.resize(0);
    if (text.length() < 2 || text.charAt(0) != '@') return nullptr;
    // Example: "@/modes" reads item "modes" of the global scope and "@modes" item "modes" of the
    // local scope.
    if (text.charAt(1) == '/')
        CAppData::globalScope().read(CString(text, 2, -1), bytes, kListTag, false);
    else
        CAppData::localScope().read(CString(text, 1, -1), bytes, kListTag, false);
    return nullptr;
}

CError* CAudioParamInfo::parseStateNameList(CInputStream& in) {
    mStateNames.clear();
    mStateShortNames.clear();
    std::int32_t flag = 0;
    if (CError* err = in.read32(flag)) return traceError(err);
    // A zero flag means an empty list and is not an error.
    if (flag == 0) return nullptr;
    CStringList presetNames;
    if (CError* err = readBankPresetNames(in, presetNames)) return traceError(err);
    for (int p = 0; p < presetNames.count(); ++p) {
        CString head, rest;
        // Only the part after the colon is used. Example: "3:Low Cut;LC" gives full "Low Cut" and
        // short "LC".
        presetNames[p].splitAtColon(head, rest);
        CStringList pieces;
        rest.split(pieces, ';', true, true);
        // Both entries are added before the pieces are checked, so a preset whose rest has no
        // pieces still adds an empty pair and the two lists stay the same length.
        CString& fullName = *mStateNames.addEmpty();
        CString& shortName = *mStateShortNames.addEmpty();
        if (pieces.count() == 1) {
            fullName = rest.trim();
            shortName = CString(fullName, 0, CAudioParamInfo::kShortNameLength);
        } else if (pieces.count() >= 2) {
            fullName = pieces[0].trim();
            shortName = CString(pieces[1].trim(), 0, CAudioParamInfo::kShortNameLength);
        }
    }
    return nullptr;
}

void CAudioParamInfo::parseSwitchValues(const CString& valuesText, const CString& namesText) {
    mSwitchValues.clear();
    mSwitchNames.clear();
    if (valuesText.length() == 0) return;
    CStringList pieces;
    // Any piece that readNumber rejects clears all values and returns; the names were already
    // cleared, so both lists end empty.
    valuesText.split(pieces, ',', true, true);
    for (int i = 0; i < pieces.count(); ++i) {
        bool ok = false;
        const double v = CAudioParamConverter::readNumber(pieces[i], &ok);
        if (!ok) {
            mSwitchValues.clear();
            return;
        }
        mSwitchValues.add(v);
    }
    if (mSwitchValues.isEmpty()) return;
    // Names are padded with empty strings up to the value count; extra names are kept. Example:
    // values "0,1" with names "Off" give names "Off" and "".
    namesText.split(mSwitchNames, ',', true, true);
    while (mSwitchNames.count() < mSwitchValues.count()) mSwitchNames.addEmpty();
}

// --- queries ---

CAudioParamConverter* CAudioParamInfo::getConverter(int component) const {
    return component >= 0 && component < mConverters.count() ? mConverters[component] : nullptr;
}

double CAudioParamInfo::getMinimum(int component) const {
    return component >= 0 && component < mMinValues.count() ? mMinValues[component] : 0.0;
}

double CAudioParamInfo::getMaximum(int component) const {
    return component >= 0 && component < mMaxValues.count() ? mMaxValues[component] : 0.0;
}

bool CAudioParamInfo::findSwitchValue(const CString& text, double& value) const {
    // Only the first value and name pair is consulted; compareStrings must return 0 for a match.
    if (mSwitchValues.isEmpty() || mSwitchNames.count() == 0) return false;
    if (compareStrings(text, mSwitchNames[0]) != 0) return false;
    value = mSwitchValues[0];
    return true;
}

bool CAudioParamInfo::findSwitchName(CString& name, double value) const {
    if (mSwitchValues.isEmpty() || mSwitchNames.count() == 0) return false;
    const double a = mSwitchValues[0], d = std::fabs(value - a);
    // Matches within 0.5 % of the first value or within 0.005 absolute. Example: first value 1000,
    // value 1004: d = 4 < 5, a match. For a negative first value the relative test is never true,
    // so only the absolute one applies; a NaN value fails both tests and returns false.
    if (!(a * 0.005 > d || d < 0.005)) return false;
    name = mSwitchNames[0];
    return true;
}

// --- records ---

CError* CAudioParamInfo::save(COutputStream& out) const {
    // The field order here must match load exactly: version, three flags, three names, element
    // size, data type, two layout flags, per component converter name, minimum and maximum, state
    // pairs, switch pairs, then default values.
    CError* err = out.write32(kRecordVersion);
    writeBool(out, mIsGlobal, err);
    writeBool(out, mIsStorable, err);
    writeBool(out, mIsPersistent, err);
    if (!err) err = out.writeString(mVisualName);
    if (!err) err = out.writeString(mName);
    if (!err) err = out.writeString(mParamRegistry);
    if (!err) err = out.write32(mElementSize);
    if (!err) err = out.write32(mDataType);
    writeBool(out, mSingleGroup, err);
    writeBool(out, mSingleElement, err);
    for (int k = 0; !err && k < mElementSize; ++k) {
        // Missing converter names, short names and switch names are written as empty strings, and
        // missing ranges as 0, so every per-item block keeps its full size and the record stays
        // readable.
        err = out.writeString(k < mConverterNames.count() ? mConverterNames[k] : CString());
        if (!err) err = out.writeDouble(getMinimum(k));
        if (!err) err = out.writeDouble(getMaximum(k));
    }
    if (!err) err = out.write32(mStateNames.count());
    for (int i = 0; !err && i < mStateNames.count(); ++i) {
        err = out.writeString(mStateNames[i]);
        if (!err) err = out.writeString(i < mStateShortNames.count() ? mStateShortNames[i] : CString());
    }
    const int switchCount = mSwitchValues.count();
    if (!err) err = out.write32(switchCount);
    for (int i = 0; !err && i < switchCount; ++i) {
        err = out.writeDouble(mSwitchValues[i]);
        if (!err) err = out.writeString(i < mSwitchNames.count() ? mSwitchNames[i] : CString());
    }
    if (!err) err = mDefaultValues.save(out);
    return err ? traceError(err) : nullptr;
}

CError* CAudioParamInfo::load(CInputStream& in) {
    // Everything is read into this scratch info; the members of this info change only in takeFrom
    // at the very end.
    CAudioParamInfo scratch;
    std::int32_t version = 0, flags[3] = {}, layout[4] = {};
    if (CError* err = in.read32(version)) return traceError(err);
    if (version != kRecordVersion)
        return newError("@talstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.", CString(),
                        CString(version));
    for (std::int32_t& f : flags)
        if (CError* err = in.read32(f)) return traceError(err);
    CString visualName, name, paramRegistry;
    if (CError* err = in.readString(visualName)) return traceError(err);
    if (CError* err = in.readString(name)) return traceError(err);
    if (CError* err = in.readString(paramRegistry)) return traceError(err);
    for (std::int32_t& v : layout)
        if (CError* err = in.read32(v)) return traceError(err);
    const std::int32_t elementSize = layout[0], dataType = layout[1];
    // A damaged record must not produce a definition that breaks the invariants its users rely on.
    if (elementSize < 1 || elementSize > 1024 || dataType < 0 || dataType > 2 || (dataType != 0 && elementSize != 1))
        return newError("@talstr_CAudioParamInfo_load_FormatError Invalid parameter format (esize=%1, dtype=%2).",
                        CString::emptyString, CString(elementSize), CString(dataType));
    scratch.setFlags(flags[0] != 0, flags[1] != 0, flags[2] != 0);
    scratch.setNames(visualName, name, paramRegistry);
    scratch.setLayout(elementSize, dataType, layout[2] != 0, layout[3] != 0);
    // Ranges are taken as stored doubles, not re-parsed through the converters.
    for (int k = 0; k < elementSize; ++k) {
        double minimum = 0.0, maximum = 0.0;
        if (CError* err = in.readString(*scratch.mConverterNames.addEmpty())) return traceError(err);
        if (CError* err = in.readDouble(minimum)) return traceError(err);
        if (CError* err = in.readDouble(maximum)) return traceError(err);
        scratch.mMinValues.add(minimum);
        scratch.mMaxValues.add(maximum);
    }
    // Converters are resolved against the shared tree as it is at load time, so a record naming a
    // converter that is not there fails to load.
    if (CError* err = scratch.parseConverterNames()) return traceError(err);
    std::int32_t stateCount = 0, switchCount = 0;
    if (CError* err = in.read32(stateCount)) return traceError(err);
    // A negative count reads no items.
    for (std::int32_t i = 0; i < stateCount; ++i) {
        if (CError* err = in.readString(*scratch.mStateNames.addEmpty())) return traceError(err);
        if (CError* err = in.readString(*scratch.mStateShortNames.addEmpty())) return traceError(err);
    }
    if (CError* err = in.read32(switchCount)) return traceError(err);
    for (std::int32_t i = 0; i < switchCount; ++i) {
        double v = 0.0;
        if (CError* err = in.readDouble(v)) return traceError(err);
        scratch.mSwitchValues.add(v);
        if (CError* err = in.readString(*scratch.mSwitchNames.addEmpty())) return traceError(err);
    }
    // The default storage gets the layout read above before its own data is loaded from the
    // stream.
    scratch.mDefaultValues.setFormat(elementSize, dataType, layout[2] != 0, layout[3] != 0);
    if (CError* err = scratch.mDefaultValues.load(in)) return traceError(err);
    scratch.mDefaultValues.updateDefaultRow();
    takeFrom(scratch);
    return nullptr;
}

CError* CAudioParamInfo::loadNew(CAudioParamInfo*& slot, CInputStream& in) {
    if (!slot) slot = new CAudioParamInfo();
    if (CError* err = slot->load(in)) {
        delete slot;
        slot = nullptr;
        return traceError(err);
    }
    return nullptr;
}

// Converter pointers are copied as they stand, as the shared tree owns them.
void CAudioParamInfo::takeFrom(CAudioParamInfo& other) {
    mElementSize = other.mElementSize;
    mDataType = other.mDataType;
    mSingleGroup = other.mSingleGroup;
    mSingleElement = other.mSingleElement;
    mIsGlobal = other.mIsGlobal;
    mIsStorable = other.mIsStorable;
    mIsPersistent = other.mIsPersistent;
    mVisualName = other.mVisualName;
    mName = other.mName;
    mParamRegistry = other.mParamRegistry;
    mConverterNames.assign(other.mConverterNames);
    mConverters = other.mConverters;
    mMaxValues = other.mMaxValues;
    mMinValues = other.mMinValues;
    mStateNames.assign(other.mStateNames);
    mStateShortNames.assign(other.mStateShortNames);
    mSwitchValues = other.mSwitchValues;
    mSwitchNames.assign(other.mSwitchNames);
    // Default values are swapped, not copied: in load the scratch info ends up with this info's
    // previous defaults and destroys them when it goes out of scope.
    mDefaultValues.swap(other.mDefaultValues);
}

} // namespace tal
