/*
 * Parses and formats the values of an enumerating parameter through indexes into name lists. A
 * text is tried first as a whole number, then as a boolean word, then as a full name and finally
 * as a short name, each without regard to case, with the converter's own list searched before the
 * definition's. formatValue maps a value back to an index, counted from the rounded minimum of the
 * component, and picks the full or the short list by mode. The scheme handlers pass the
 * "is-boolean" and "state-names" attributes to the setters that fill these lists.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/NumberText.h"
#include "Core/CObjectScheme.h"

namespace tal {

namespace {

// Index of the first name whose lower-case form equals text, or -1.
int findLowered(const CStringList& names, const CString& text) {
    // Only each name is lowered here, so text must already be lower case, as lookupName makes it.
    for (int i = 0; i < names.count(); ++i)
        if (compareStrings(names[i].toLower(), text) == 0) return i;
    return -1;
}

CError* handleIsBoolean(CObject* object, CAttrValue* value) {
    static_cast<CAudioParamConverterEnum*>(object)->attrIsBoolean(value->asBool());
    return nullptr;
}

CError* handleStateNames(CObject* object, CAttrValue* value) {
    static_cast<CAudioParamConverterEnum*>(object)->attrStateNames(value->asText());
    return nullptr;
}

} // namespace

void CAudioParamConverterEnum::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    scheme->addAttrHandler("is-boolean") = &handleIsBoolean;
    scheme->addAttrHandler("state-names") = &handleStateNames;
}

void CAudioParamConverterEnum::attrIsBoolean(bool value) {
    mIsBoolean = value;
}

void CAudioParamConverterEnum::attrStateNames(const CString& text) {
    // The ';' split fills mFullNames directly, and each entry is then split on '|'. For example,
    // "Off|O;Low" gives full names "Off" and "Low" and short names "O" and "Low".
    text.split(mFullNames, ';', true, true);
    // Short names are rebuilt in step with the full names, so both lists keep the same count and
    // the same indexes.
    mShortNames.clear();
    CStringList pieces;
    for (int i = 0; i < mFullNames.count(); ++i) {
        CString& full = mFullNames[i];
        full.split(pieces, '|', true, true);
        // Pieces after the second are dropped.
        if (pieces.count() >= 2) {
            mShortNames.add(CString(pieces[1], 0, CAudioParamInfo::kShortNameLength));
            full = pieces[0];
        } else {
            mShortNames.add(CString(full, 0, CAudioParamInfo::kShortNameLength));
        }
    }
}

bool CAudioParamConverterEnum::lookupName(const CString& text, const CAudioParamInfo& info, double base,
                                          double& out) const {
    const CString t = text.trim().toLower();
    // Boolean words are tried before names, so with is-boolean set, a name spelled "true" at
    // another index never matches.
    if (mIsBoolean) {
        if (compareStrings(t, CString("false")) == 0 || compareStrings(t, CString("0")) == 0) {
            out = 0.0;
            return true;
        }
        if (compareStrings(t, CString("true")) == 0 || compareStrings(t, CString("1")) == 0) {
            out = 1.0;
            return true;
        }
    }
    int i = findLowered(mFullNames, t);
    // The definition's names are searched only when the converter's own give no match, and their
    // index is also counted from base.
    if (i < 0) i = findLowered(info.getStateNames(), t);
    if (i < 0) {
        // Short names are compared with the text cut to kShortNameLength characters, so a longer
        // text still matches a short name that equals its first characters.
        const CString t7(t, 0, CAudioParamInfo::kShortNameLength);
        i = findLowered(mShortNames, t7);
        if (i < 0) i = findLowered(info.getStateShortNames(), t7);
    }
    if (i < 0) return false;
    // For example, base 1 and a match at index 2 give 3.
    out = base + i;
    return true;
}

double CAudioParamConverterEnum::parseWithBase(const CAudioParamInfo& info, const CString& text, double base,
                                               bool* ok) const {
    bool isInteger = false;
    // A whole number is returned as typed, not offset by base: "2" means value 2, while the third
    // name means base + 2.
    const int n = parseInt(text, 0, &isInteger);
    if (isInteger) {
        setOk(ok, true);
        return n;
    }
    // When nothing matches, value stays at base, so a failed parse returns the rounded minimum, or
    // 0 from the raw parse.
    double value = base;
    setOk(ok, lookupName(text, info, base, value));
    return value;
}

double CAudioParamConverterEnum::parseText(const CAudioParamInfo& info, int component, const CString& text,
                                           bool* ok) const {
    // Names count from the component's rounded minimum, and the result, whether number or name, is
    // clamped to the range. The raw form counts from 0 and is not clamped.
    const double base = static_cast<double>(roundToInt(minimumOf(info, component)));
    return clampToRange(info, component, parseWithBase(info, text, base, ok));
}

double CAudioParamConverterEnum::parseTextRaw(const CAudioParamInfo& info, int, const CString& text, bool* ok) const {
    return parseWithBase(info, text, 0.0, ok);
}

bool CAudioParamConverterEnum::hasOwnText(const CAudioParamInfo& info, int component, double value) const {
    const int defCount = info.getStateNames().count();
    if (mFullNames.count() == 0 && defCount == 0) return true;
    // For example, value 5 with minimum 3 gives index 2. A value below the minimum gives a
    // negative index and false.
    const std::int64_t i = roundToInt(value) - roundToInt(minimumOf(info, component));
    // An index inside either list is enough, so the longer of the two lists sets the limit.
    return i >= 0 && (i < mFullNames.count() || i < defCount);
}

CString CAudioParamConverterEnum::formatValue(const CAudioParamInfo& info, int component, const CAudioParamData*,
                                              int mode, double value) const {
    const CStringList& defNames = info.getStateNames();
    // Without names of either kind, every value shows as its whole number.
    if (mFullNames.count() == 0 && defNames.count() == 0) return integerText(value);
    if (!hasOwnText(info, component, value)) return CString(mode == kPrecisionCompact ? "Rsv" : "Reserve");
    const std::int64_t i = roundToInt(value) - roundToInt(minimumOf(info, component));
    // The converter's own name wins where it has one. Past the end of its list, the definition's
    // name at the same index is used, so own names override only a leading part of the
    // definition's.
    const bool useOwn = i < mFullNames.count();
    const CStringList& full = useOwn ? mFullNames : defNames;
    const CStringList& shortNames = useOwn ? mShortNames : info.getStateShortNames();
    const int index = static_cast<int>(i);
    // Any mode other than normal and compact shows the full name.
    if (mode != kPrecisionNormal && mode != kPrecisionCompact) return full[index];
    // A loaded definition may carry fewer short names than full names.
    const CString& shortName = index < shortNames.count() ? shortNames[index] : CString::emptyString;
    // Compact mode shows at most the first three characters of the short name.
    return mode == kPrecisionNormal ? shortName : CString(shortName, 0, 3);
}

} // namespace tal
