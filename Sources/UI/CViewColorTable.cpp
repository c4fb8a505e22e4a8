/*
 * Maps colour and slot indices to palette colours for each named colour state. Names are kept in
 * lists, and refresh() lazily resolves them into state-major arrays with one block of entries per
 * state name. Any setter that changes a name, the prefix, the disabled names or the state list
 * sets the dirty flag, as does a change of the root's palette pointer; either causes
 * re-resolution. getColor and getSlotColor read the current state's block and return the palette's
 * fallback colour, with a log line, for a bad index.
 */
#include "UI/CViewColorTable.h"

#include "Core/Log.h"
#include "UI/CDynamicPalette.h"

#include <cstdio>

namespace tal {

namespace {

// A colour name equal to this marks an entry whose colour comes from mRawColors rather than the
// palette.
const CString kRawName("RAW");

// Grows a name list to index + 1 and stores name; whether anything changed.
bool storeName(CStringList& names, int index, const CString& name) {
    // Example: with two names, index 4 grows the list to five, so the result is true even when the
    // name matches.
    bool changed = false;
    if (index >= names.count()) {
        names.resize(index + 1);
        changed = true;
    }
    if (!(names[index] == name)) {
        names[index] = name;
        changed = true;
    }
    return changed;
}

// The entry of name `index` in `state` of a names x states array (state-major); -1 when the index
// is not one of the names or the entry was never resolved. An index past the names never reaches
// into the next state's entries.
std::int64_t entryOf(int index, int nameCount, int state, int resolvedCount) {
    // Example: with 3 names, index 2 in state 1 gives 5, valid when at least six entries were
    // resolved. Index 3 gives -1 rather than state 2's first entry.
    if (index < 0 || index >= nameCount || state < 0) return -1;
    const std::int64_t k = std::int64_t(state) * nameCount + index;
    return k < resolvedCount ? k : -1;
}

} // namespace

// Each list starts with one empty entry. State 0 therefore adds no suffix to palette names.
CViewColorTable::CViewColorTable(const CString& colorPath)
    : mColorPath(colorPath), mDisabledName("Disabled"), mDisabledTextName("DisabledText") {
    mColorNames.addEmpty();
    mSlotNames.addEmpty();
    mStateNames.addEmpty();
}

CViewColorTable::~CViewColorTable() = default;

// --- resolving ---

const CColor* CViewColorTable::fallback() const noexcept {
    return mPalette != nullptr ? &mPalette->fallbackColor() : nullptr;
}

// Example: prefix "Btn", name "Face" and state "Hover" give "BtnFace_Hover", while "/Face" gives
// "Face_Hover".
CString CViewColorTable::paletteName(const CString& name, const CString& state) const {
    CString result;
    if (name.length() > 0 && name.charAt(0) == '/')
        result = CString(name, 1, -1);
    else
        result = mPrefix + name;
    if (!state.isEmpty()) result.append("_").append(state);
    return result;
}

// Entry s*n+i holds name i in state s. RAW entries use the raw colour of the same index, or the
// fallback when none was stored.
void CViewColorTable::resolve(CArray<const CColor*>& resolved, const CStringList& names, bool useRaw) {
    const int n = names.count();
    resolved.setCount(n * mStateNames.count());
    for (int s = 0; s < mStateNames.count(); ++s) {
        for (int i = 0; i < n; ++i) {
            const CColor* color = nullptr;
            if (useRaw && names[i] == kRawName)
                color = i < mRawColors.count() ? mRawColors[i] : fallback();
            else
                color = mPalette->getColor(paletteName(names[i], mStateNames[s]), mGradientPosition);
            resolved[s * n + i] = color;
        }
    }
}

void CViewColorTable::refresh() {
    if (mRootColors == nullptr) {
        writeLog("RootColors IS NULL", true);
        return;
    }
    // The work is skipped when nothing is dirty and the root still holds the same palette pointer.
    if (!mIsDirty && mPalette == mRootColors->mPalette) return;
    mIsDirty = false;
    mPalette = mRootColors->mPalette;
    if (mPalette == nullptr) {
        writeLog("PALETTE IS NULL", true);
        return;
    }
    resolve(mColors, mColorNames, true);
    resolve(mSlotColors, mSlotNames, false);
    // The disabled colours are looked up without a state suffix, prefix or gradient position.
    mDisabledColor = mPalette->getColor(mDisabledName, 0.0);
    mDisabledTextColor = mPalette->getColor(mDisabledTextName, 0.0);
}

const CColor* CViewColorTable::getColor(int index) {
    refresh();
    const std::int64_t k = entryOf(index, mColorNames.count(), mCurrentState, mColors.count());
    if (k >= 0) return mColors[int(k)];
    char line[64];
    std::snprintf(line, sizeof line, "WRONG COLOR INDEX %i", index);
    writeLog(line, true);
    return fallback();
}

const CColor* CViewColorTable::getSlotColor(int slot) {
    refresh();
    const std::int64_t k = entryOf(slot, mSlotNames.count(), mCurrentState, mSlotColors.count());
    if (k >= 0) return mSlotColors[int(k)];
    char line[96];
    std::snprintf(line, sizeof line, "WRONG SLOT INDEX %i (state %i) // %p", slot, int(mCurrentState),
                  static_cast<const void*>(this));
    writeLog(line, true);
    return fallback();
}

const CColor* CViewColorTable::colorInState(int index, int state) const noexcept {
    const std::int64_t k = entryOf(index, mColorNames.count(), state, mColors.count());
    return k >= 0 ? mColors[int(k)] : nullptr;
}

const CColor* CViewColorTable::slotColorInState(int slot, int state) const noexcept {
    const std::int64_t k = entryOf(slot, mSlotNames.count(), state, mSlotColors.count());
    return k >= 0 ? mSlotColors[int(k)] : nullptr;
}

// --- names ---

void CViewColorTable::setColorName(int index, const CString& name) {
    if (index < 0) return;
    if (storeName(mColorNames, index, name)) mIsDirty = true;
}

void CViewColorTable::setRawColor(int index, const CColor* color) {
    if (index < 0) return;
    setColorName(index, kRawName);
    // The list is grown so that the raw colour shares its name's index.
    if (index >= mRawColors.count()) mRawColors.setCount(index + 1);
    mRawColors[index] = color;
    mIsDirty = true;
}

void CViewColorTable::setSlotName(int index, const CString& name) {
    if (index < 0) return;
    if (storeName(mSlotNames, index, name)) mIsDirty = true;
}

void CViewColorTable::setPrefix(const CString& prefix) {
    if (mPrefix == prefix) return;
    mPrefix = prefix;
    mIsDirty = true;
}

void CViewColorTable::setDisabledNames(const CString& name) {
    mDisabledName = name;
    mDisabledTextName = name;
    mIsDirty = true;
}

// --- colour states ---

int CViewColorTable::findState(const CString& name) const noexcept { return mStateNames.indexOf(name); }

int CViewColorTable::addState(const CString& name) {
    int index = mStateNames.indexOf(name);
    if (index < 0) {
        mStateNames.add(name);
        index = mStateNames.count() - 1;
        mIsDirty = true;
    }
    return index;
}

int CViewColorTable::selectState(const CString& name) {
    // An unknown name is added and marks the table dirty, so the next lookup resolves a block for
    // it.
    mCurrentState = addState(name);
    return mCurrentState;
}

void CViewColorTable::setPalette(CDynamicPalette* palette) {
    if (mPalette == palette) return;
    mPalette = palette;
    mIsDirty = true;
}

} // namespace tal
