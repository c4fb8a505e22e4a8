/*
 * Keeps the palette's colours and their built ramps, and ties them to a stored UI parameter and a
 * local cache. init loads cached CDynamicColorData records by colour name and registers the
 * parameter slot. The child colours then take their records and register, and initChilds applies
 * the stored parameter, which readies and rebuilds every colour, and fills the colour list. A
 * colour edit reaches onColorChanged, which writes the editable colours back into the parameter.
 * An outside change of the parameter is read back through applyPaletteParam. The cache is written
 * at detach only when it is dirty.
 */
#include "UI/CDynamicPalette.h"

#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Core/RecordTags.h"
#include "Platform/CMonotonicClock.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/HexColor.h"

#include <cstdio>
#include <string>

namespace tal {

namespace {

const CString kCacheName("ui-palette-cache");
// A cache of another version is ignored and every record is rebuilt. A palette item of another
// item version applies nothing, so every editable colour returns to its defaults.
constexpr std::uint32_t kCacheVersion = 2;
constexpr std::uint32_t kItemVersion = 1;

// Colours renamed since earlier versions stored their items (states, presets, colour schemes):
// the old name still sets the renamed colour, unless the same item names that colour itself.
constexpr struct {
    const char* former;
    const char* current;
} kFormerColorNames[] = {{"EqSpectrum", "CustomSpec1"}};

} // namespace

CObject* CDynamicPalette::create() { return new CDynamicPalette(); }

void CDynamicPalette::initScheme(CObjectScheme* scheme) { CObject::initScheme(scheme); }

CDynamicPalette::~CDynamicPalette() = default;

// --- life cycle ---

void CDynamicPalette::logTime(const char* what, std::uint64_t since) {
    // Logs the seconds elapsed from the given start and from application start, followed by the
    // palette's full name when it has one.
    const std::uint64_t now = getMonotonicNanos();
    char line[160];
    std::snprintf(line, sizeof line, "Dynamic palette init time %s: %.4f s @ %.4f s", what,
                  nanosToSeconds(now - since), nanosToSeconds(now - CApplication::startTimeNs()));
    const CString& fullName = getFullName();
    const std::string text = fullName.isEmpty() ? std::string(line) : std::string(line) + " // " + fullName.chars8();
    writeLog(text.c_str(), true);
}

CError* CDynamicPalette::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    const std::uint64_t t0 = getMonotonicNanos();
    mCacheDirty = false;
    mIsApplying = false;
    if (CError* error = loadCache()) {
        // A damaged cache would otherwise stop every editor from opening, and is only rewritten
        // after a successful close: drop it and rebuild everything.
        logError(traceError(error, getFullName()));
        delete error;
        mData.clear();
        // Marked dirty so that the rebuilt records replace the damaged cache at close, even when
        // nothing is edited.
        mCacheDirty = true;
    }
    // The slot id identifies later changes of this parameter in onRegisteredUIParamChanged.
    mPaletteSlotId = registerUIParam(CString(".ui-param-palette"), true);
    logTime("1", t0);
    // The fallback ramp is built once here. It is returned for unknown names and for colours whose
    // ramp is not built.
    mFallback.buildToneRamp(69, 69, 69, 0.5, 1.0, 0.0);
    return nullptr;
}

CError* CDynamicPalette::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    const std::uint64_t t0 = getMonotonicNanos();
    // Runs after every child colour has initialised and registered, so the stored values reach all
    // of them; the colour list is built afterwards.
    if (CError* error = applyPaletteParam())
        return traceError(error, getFullName());
    if (CError* error = buildColorList())
        return traceError(error, getFullName());
    logTime("2", t0);
    return nullptr;
}

void CDynamicPalette::detachFromParent() {
    // The cache is written while the palette is still attached.
    saveCache();
    CObject::detachFromParent();
}

CError* CDynamicPalette::onRegisteredUIParamChanged(const CUIParamChangeInfo& info) {
    // Nothing happens before life stage 4. After that, a change of the palette slot re-reads it
    // with emptyResets set, and a change of any registered slot fires
    // "palette-updated-from-param".
    if (lifeStage() < 4)
        return nullptr;
    if (info.slotId == mPaletteSlotId)
        if (CError* error = applyPaletteParam(true))
            return traceError(error, getFullName());
    return traceError(fireEvent(CString("palette-updated-from-param"), false), getFullName());
}

// --- lookups ---

CColor* CDynamicPalette::getColor(const CString& name, double position) {
    // Looks the name up as a gradient name, then as a hover name, then as a literal "#rrggbb". An
    // unknown name is logged on every call and drawn with the fallback.
    CColor* color = nullptr;
    if (auto* node = mColors.find(name))
        color = node->value->getGradientColor(position);
    else if (auto* hover = mHovers.find(name))
        color = hover->value->getHoverColor(position);
    else if (CColor* literal = literalColor(name))
        return literal;
    else {
        const CString& fullName = getFullName();
        std::string line = std::string("Color not found: '") + name.chars8() + "'";
        if (!fullName.isEmpty())
            line += std::string(" // ") + fullName.chars8();
        writeLog(line.c_str(), true);
        return &mFallback;
    }
    // A colour whose ramp is not built yet (no cache, parameter not applied) is never drawn.
    return color != nullptr && color->toneTable() != nullptr ? color : &mFallback;
}

// Accepts only "#" followed by six hex digits: "#FF8000" gives red 255, green 128 and blue 0. Each
// literal is built once and kept in mLiteralColors for later calls.
CColor* CDynamicPalette::literalColor(const CString& name) {
    if (name.length() != 7 || name.charAt(0) != '#')
        return nullptr;
    const std::int32_t rgb = parseHexColor(CString(name, 1, -1));
    if (rgb < 0)
        return nullptr;
    bool added = false;
    auto* node = mLiteralColors.findOrAdd(name, &added);
    if (added) {
        node->value = std::make_unique<CColor>();
        node->value->buildToneRamp((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0.5, 1.0, 0.0);
    }
    return node->value.get();
}

CDynamicColor* CDynamicPalette::findColor(const CString& name) const {
    // Searches only gradient names, not hover names. An alias is found under its own name but
    // gives its parent.
    auto* node = mColors.find(name);
    return node != nullptr ? node->value : nullptr;
}

// --- used by the colours ---

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, std::int32_t n, bool hoverable) {
    // A kept record, for example one read from the cache, is reused only when its entry count and
    // hover setting match. Otherwise it is replaced by an empty record and its cached ramps are
    // lost.
    auto* node = mData.findOrAdd(name);
    std::unique_ptr<CDynamicColorData>& record = node->value;
    if (record == nullptr || record->entryCount() != n || record->hasHover() != hoverable)
        record = std::make_unique<CDynamicColorData>(n, hoverable);
    return record.get();
}

void CDynamicPalette::registerColor(CDynamicColor* owner, const CString& name, const CString& hoverName) {
    // A later registration under the same name replaces the earlier one.
    mColors.findOrAdd(name)->value = owner;
    if (!hoverName.isEmpty())
        mHovers.findOrAdd(hoverName)->value = owner;
}

void CDynamicPalette::unregisterColor(CDynamicColor* color) {
    for (CSortedMap<CString, CDynamicColor*>* map : {&mColors, &mHovers}) {
        // The next node is taken first, because the current node may be removed.
        for (auto* node = map->first(); node != nullptr;) {
            auto* next = map->next(node);
            if (node->value == color)
                map->removeNode(node);
            node = next;
        }
    }
    // An alias registered its parent, so the value match above does not find it; its own names are
    // removed by name instead.
    if (color->isAlias()) {
        mColors.remove(color->name());
        mHovers.remove(color->hoverName());
    }
}

CError* CDynamicPalette::onColorChanged() {
    // Always marks the cache dirty, since the ramps changed. While an item is being applied, or
    // before life stage 4, the parameter is not rewritten; applyPaletteItem fires one event at the
    // end instead.
    mCacheDirty = true;
    if (mIsApplying || lifeStage() < 4)
        return nullptr;
    if (CError* error = storePaletteParam())
        return traceError(error, getFullName());
    return traceError(fireEvent(CString("dynamic-palette-updated"), false), getFullName());
}

// --- the palette parameter ---

CUIParam* CDynamicPalette::paletteParam() const {
    if (!hasNamedSlots() || !isUIParamActive())
        return nullptr;
    return getActiveUIParam(mPaletteSlotId);
}

// An item holds the version, then for each colour its name, brightness, contrast and opacity as
// doubles and three tones as 32-bit values, ended by an empty name. Colours that are not found are
// read past. Only editable features are set, and of the tones only the first.
CError* CDynamicPalette::readPaletteItem(const CByteBuffer& item) {
    CMemoryReader in(item.data(), item.size());
    std::uint32_t version = 0;
    if (CError* error = in.read32(version))
        return traceError(error, getFullName());
    if (version != kItemVersion)
        return nullptr;
    for (;;) {
        CString name;
        if (CError* error = in.readString(name))
            return traceError(error, getFullName());
        if (name.isEmpty())
            return nullptr;
        double brightness = 0.0, contrast = 0.0, opacity = 0.0;
        std::int32_t tone = -1, tone2 = -1, tone3 = -1;
        for (double* field : {&brightness, &contrast, &opacity})
            if (CError* error = in.readDouble(*field))
                return traceError(error, getFullName());
        for (std::int32_t* field : {&tone, &tone2, &tone3})
            if (CError* error = in.read32(*field))
                return traceError(error, getFullName());
        CDynamicColor* color = findColor(name);
        for (const auto& renamed : kFormerColorNames)
            if (color == nullptr && name == CString(renamed.former)) {
                color = findColor(CString(renamed.current));
                if (color != nullptr && color->isLoadedFromParam())
                    color = nullptr;
            }
        if (color == nullptr)
            continue;
        // Marked so that applyPaletteItem does not reset this colour to its defaults.
        color->setLoadedFromParam(true);
        if (color->isBrightnessEditable())
            if (CError* error = color->setDoubleAttr(CString("brightness"), brightness, true))
                return traceError(error, getFullName());
        if (color->isContrastEditable())
            if (CError* error = color->setDoubleAttr(CString("contrast"), contrast, true))
                return traceError(error, getFullName());
        if (color->isOpacityEditable())
            if (CError* error = color->setDoubleAttr(CString("opacity"), opacity, true))
                return traceError(error, getFullName());
        if (color->isToneEditable())
            if (CError* error = color->setAttr(CString("tone"), formatHexColor(tone), true))
                return traceError(error, getFullName());
    }
}

CError* CDynamicPalette::resetColor(CDynamicColor* color) {
    // When a "copy-default-from" colour is found, the editable features take that colour's current
    // values; otherwise they take the colour's own defaults. Only the first tone is reset.
    CDynamicColor* source = color->copyDefaultFrom().isEmpty() ? nullptr : findColor(color->copyDefaultFrom());
    const struct {
        bool editable;
        const char* attr;
        double defaultValue;
    } reals[] = {
        {color->isBrightnessEditable(), "brightness", color->defaultBrightness()},
        {color->isContrastEditable(), "contrast", color->defaultContrast()},
        {color->isOpacityEditable(), "opacity", color->defaultOpacity()},
    };
    for (const auto& real : reals) {
        if (!real.editable)
            continue;
        const double value = source == nullptr ? real.defaultValue
                             : real.attr[0] == 'b' ? source->getDoubleAttr("brightness")
                             : real.attr[0] == 'c' ? source->getDoubleAttr("contrast")
                                                   : source->getDoubleAttr("opacity");
        if (CError* error = color->setDoubleAttr(CString(real.attr), value, true))
            return traceError(error, getFullName());
    }
    if (color->isToneEditable()) {
        const CString tone = source != nullptr ? source->getTextAttr("tone") : formatHexColor(color->defaultTone());
        if (CError* error = color->setAttr(CString("tone"), tone, true))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CDynamicPalette::applyPaletteParam(bool emptyResets) {
    CUIParam* param = paletteParam();
    if (param == nullptr)
        return nullptr;
    const CByteBuffer* item = param->getDataItem(0, 0);
    // Undoing the first colour edit gives the parameter back its empty default: colours already
    // applied return to their defaults. Colours never applied (start-up) stay as they are.
    if (item == nullptr || item->size() == 0) {
        // Whether colours were already applied is judged by the first registered colour alone.
        const bool applied = mColors.first() != nullptr && mColors.first()->value->isReady();
        return emptyResets && applied ? traceError(applyDefaults(), getFullName()) : nullptr;
    }
    const CByteBuffer bytes(*item);   // the parameter's copy may change while colours react
    return applyPaletteItem(bytes);
}

CError* CDynamicPalette::applyPaletteItem(const CByteBuffer& bytes) {
    if (bytes.size() == 0)
        return nullptr;
    // Suppresses the store and event in onColorChanged while colours are being set, so the
    // parameter is not rewritten from partly applied values.
    mIsApplying = true;
    for (auto* node = mColors.first(); node != nullptr; node = mColors.next(node)) {
        // Colours are marked not ready so the attribute sets below do not rebuild each time. Every
        // colour is then readied and rebuilt once in the loop that follows.
        node->value->setReady(false);
        node->value->setLoadedFromParam(false);
    }
    // A truncated or damaged item (a stored state or preset file) is logged, and every colour is
    // still reset and readied below, so that later edits are stored and announced.
    if (CError* readError = readPaletteItem(bytes)) {
        logError(readError);
        delete readError;
    }
    CError* error = nullptr;
    // The first error stops the loop and leaves the remaining colours not ready. mIsApplying is
    // still cleared, and no event is fired.
    for (auto* node = mColors.first(); node != nullptr && error == nullptr; node = mColors.next(node)) {
        CDynamicColor* color = node->value;
        if (!color->isLoadedFromParam() && color->isEditable())
            error = resetColor(color);
        if (error == nullptr) {
            color->setReady(true);
            error = traceError(color->update(), getFullName());
        }
    }
    mIsApplying = false;
    if (error != nullptr)
        return error;
    return traceError(fireEvent(CString("dynamic-palette-updated"), false), getFullName());
}

// An item that holds only the version and the ending empty name loads no colour, so
// applyPaletteItem resets every editable colour to its defaults.
CError* CDynamicPalette::applyDefaults() {
    CWriteSeqBuffer item;
    CByteBuffer bytes;
    if (CError* error = item.write32(kItemVersion))
        return traceError(error, getFullName());
    if (CError* error = item.writeString(CString()))
        return traceError(error, getFullName());
    item.moveTo(bytes);
    return applyPaletteItem(bytes);
}

CError* CDynamicPalette::writePaletteItem(CByteBuffer& out) const {
    CWriteSeqBuffer buffer;
    if (CError* error = buffer.write32(kItemVersion))
        return traceError(error, getFullName());
    // Only editable colours are written, in mColors order, in the layout that readPaletteItem
    // reads. An alias whose parent is editable is written under its own name with its parent's
    // values.
    for (auto* node = mColors.first(); node != nullptr; node = mColors.next(node)) {
        CDynamicColor* color = node->value;
        if (!color->isEditable())
            continue;
        CError* error = buffer.writeString(node->key);
        for (const char* attr : {"brightness", "contrast", "opacity"})
            if (error == nullptr)
                error = buffer.writeDouble(attr[0] == 'b'   ? color->getDoubleAttr("brightness")
                                           : attr[0] == 'c' ? color->getDoubleAttr("contrast")
                                                            : color->getDoubleAttr("opacity"));
        for (const CString* tone : {&color->getTextAttr("tone"), &color->getTextAttr("tone2"), &color->getTextAttr("tone3")})
            if (error == nullptr)
                error = buffer.write32(std::uint32_t(parseHexColor(*tone)));
        if (error != nullptr)
            return traceError(error, getFullName());
    }
    if (CError* error = buffer.writeString(CString()))
        return traceError(error, getFullName());
    buffer.moveTo(out);
    return nullptr;
}

CError* CDynamicPalette::storePaletteParam() {
    CUIParam* param = paletteParam();
    if (param == nullptr)
        return nullptr;
    CByteBuffer bytes;
    if (CError* error = writePaletteItem(bytes))
        return error;
    // The whole item replaces data item 0, 0 of the parameter within one edit.
    param->beginEdit(true, -1, nullptr, false);
    param->setDataItem(0, 0, bytes);
    param->endEdit(false);
    return nullptr;
}

// --- the colour list ---

CError* CDynamicPalette::buildColorList() {
    CValueList* list = nullptr;
    if (CError* error = findObjectByAttr(list, CString("color-list"), true))
        return traceError(error, getFullName());
    CStringList items;
    // Only direct children are listed. Each editable colour gives an item made of an image, the
    // colour's "title", ';' and its short name. Plain "core:object" children with a title give a
    // disabled bold heading.
    for (int i = 0; i < childCount(); ++i) {
        CObject* object = child(i);
        if (auto* color = dynamic_cast<CDynamicColor*>(object)) {
            if (color->isEditable()) {
                const CString name = color->getShortName();
                items.add(CString("[IMG=is.button#Color:") + name + CString("] ") + color->getTextAttr("title") +
                          CString(";") + name);
            }
        } else if (object->tag() == CString("core:object") && !object->getTextAttr("title").isEmpty()) {
            items.add(CValueList::formatItemEnabled(CString("[IMG=is.button#Color:Invisible] [B]") +
                                                        object->getTextAttr("title") +
                                                        CString("[/B][IMG=is.button#IconCMD:Invisible]"),
                                                    false));
        }
    }
    return traceError(list->setItems(items), getFullName());
}

// --- the cache ---

CError* CDynamicPalette::loadCache() {
    CByteBuffer body;
    // An empty body, as when nothing was read, loads nothing.
    CAppData::localScope().read(kCacheName, body, kTagAppData, false);
    mCacheDirty = false;
    if (body.size() == 0)
        return nullptr;
    CMemoryReader in(body.data(), body.size());
    std::uint32_t version = 0;
    if (CError* error = in.read32(version))
        return traceError(error, getFullName());
    // Another cache version is ignored without an error; the records are then built fresh.
    if (version != kCacheVersion)
        return nullptr;
    std::uint32_t count = 0;
    if (CError* error = in.read32(count))
        return traceError(error, getFullName());
    for (std::uint32_t i = 0; i < count; ++i) {
        CString name;
        if (CError* error = in.readString(name))
            return traceError(error, getFullName());
        // Each record is read into the record kept under its name, which is created empty when the
        // name is new. A name repeated in the cache is read again over the same record.
        if (CError* error = getColorData(name, 0, false)->read(in))
            return traceError(error, getFullName());
    }
    return nullptr;
}

void CDynamicPalette::saveCache() {
    // Writes only when something marked the cache dirty. The flag is cleared first, so a second
    // call writes nothing until the cache is marked dirty again.
    if (!mCacheDirty)
        return;
    mCacheDirty = false;
    CWriteSeqBuffer out;
    delete out.write32(kCacheVersion);   // the sequence buffer never fails
    delete out.write32(std::uint32_t(mData.count()));
    for (auto* node = mData.first(); node != nullptr; node = mData.next(node)) {
        CError* error = out.writeString(node->key);
        if (error == nullptr && node->value != nullptr)
            error = node->value->write(out);
        // A record that fails to write is logged, and writing continues with the next record.
        if (error != nullptr) {
            logError(traceError(error, getFullName()));
            delete error;
        }
    }
    CByteBuffer body;
    out.moveTo(body);
    CAppData::localScope().write(kCacheName, body, this, kTagAppData);
}

} // namespace tal
