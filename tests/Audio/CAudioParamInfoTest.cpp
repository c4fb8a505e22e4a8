/*
 * Tests CAudioParamInfo's binary record and its name parsers against expectations built by hand.
 * Definitions are built from attribute lists in a CParamTestTree. Their info is saved through
 * infoRecord and compared byte for byte with LeBytes sequences, and records are read back through
 * loadNew or load to check round trips and refusals. Other tests feed list records and
 * application-data items to the state-name parsers and probe how closely the switch lookups must
 * match. The application-data test redirects the preferences folder and resets both scopes, then
 * undoes both so later tests start from an empty store.
 */
#include "Audio/CAudioParamInfo.h"

#include "Audio/CAudioParamDef.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LeBytes.h"
#include "support/ParamTestTree.h"
#include "support/RecordBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tal {
namespace {

// Builds one audio:param definition under the tree's audio node and expects no error message; the
// cast yields null when the built object is not a CAudioParamDef, which every caller checks with
// ASSERT_NE before use.
const CAudioParamDef* define(CParamTestTree& tree, const char* name, AttrList attrs) {
    CObject* object = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, tree.audio(), "audio:param", name, attrs)), "");
    return dynamic_cast<const CAudioParamDef*>(object);
}

// Serialises an info into a sequential buffer and returns its bytes, failing the test on any save
// error, so records can be compared as plain vectors.
std::vector<std::uint8_t> infoRecord(const CAudioParamInfo& info) {
    CWriteSeqBuffer out;
    EXPECT_EQ(takeMessage(info.save(out)), "");
    return bytesOf(out);
}

// Reads a whole byte vector through loadNew, which fills or empties the caller's slot; the
// reader's size is narrowed to 32 bits, which these short records fit.
CError* loadInto(CAudioParamInfo*& slot, const std::vector<std::uint8_t>& bytes) {
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return CAudioParamInfo::loadNew(slot, in);
}

TEST(CAudioParamInfo, GainDefinitionRecordIsByteExact) {
    CParamTestTree tree;
    const CAudioParamDef* def = define(tree, "gain", {{"element-size", "1"},
                                                      {"converter", "shared::audio.paramcvt.gain"},
                                                      {"min-values", "-30"},
                                                      {"max-values", "30"},
                                                      {"def-values", "0"},
                                                      {"visual-name", "Gain"},
                                                      {"is-storable", "true"},
                                                      {"is-single-group", "true"}});
    ASSERT_NE(def, nullptr);
    // The bounds in the record are the converter's mapped forms of -30 and 30, computed here as
    // exp(-30 / 8.685889638065037) and exp(30 / 8.685889638065037), not the attribute text; the
    // three strings are the visual name, the definition's full name and an empty string.
    const LeBytes expected = LeBytes()
                                 .i32(1)                                   // version
                                 .i32(1).i32(1).i32(0)                     // global, storable, persistent
                                 .str("Gain").str(textOf(def->getFullName())).str("")
                                 .i32(1).i32(0).i32(1).i32(0)              // element size, type, layout
                                 .str("shared::audio.paramcvt.gain")
                                 .f64(std::exp(-30 / 8.685889638065037)).f64(std::exp(30 / 8.685889638065037))
                                 .i32(0)                                   // state names
                                 .i32(0)                                   // switch values
                                 .i32(1).i32(1).i32(0).i32(1).i32(1).f64(1.0);   // default storage
    EXPECT_EQ(infoRecord(def->getInfo()), expected.bytes());
}

TEST(CAudioParamInfo, StringDefinitionRecordCarriesTheItemRange) {
    CParamTestTree tree;
    const CAudioParamDef* def = define(tree, "names", {{"element-size", "1"},
                                                       {"data-type", "string"},
                                                       {"converter", "shared::audio.paramcvt.text"},
                                                       {"def-values", "L,R"},
                                                       {"is-persistent", "true"}});
    ASSERT_NE(def, nullptr);
    // No bounds were given, yet the text converter writes 0 and 8388608; is-persistent lands in
    // the fourth 32-bit field, after the version and the global and storable flags. The two
    // comma-separated defaults L and R are written as two items before group 0's record.
    const LeBytes expected = LeBytes()
                                 .i32(1).i32(1).i32(0).i32(1)
                                 .str("").str(textOf(def->getFullName())).str("")
                                 .i32(1).i32(1).i32(0).i32(0)
                                 .str("shared::audio.paramcvt.text").f64(0.0).f64(8388608.0)
                                 .i32(0).i32(0)
                                 .i32(1).i32(1).i32(1).i32(1)                                 // storage header
                                 .i32(2).i32(1).i32(1).str("L").i32(2).i32(1).str("R")         // its items
                                 .i32(2).i32(1).i32(2);                                       // group 0
    EXPECT_EQ(infoRecord(def->getInfo()), expected.bytes());
}

TEST(CAudioParamInfo, SaveLoadSaveGivesTheSameBytes) {
    CParamTestTree tree;
    const CAudioParamDef* def = define(tree, "mode", {{"element-size", "2"},
                                                      {"converter", "shared::audio.paramcvt.enum"},
                                                      {"converter2", "shared::audio.paramcvt.freq"},
                                                      {"min-values", "0 20"},
                                                      {"max-values", "3 20k"},
                                                      {"def-values", "1 1k,2 50;0 100"},
                                                      {"state-names", "A|a;Bee;Cee|c"},
                                                      {"switch-values", "0"},
                                                      {"switch-names", "Off"},
                                                      {"param-registry", "plugin.param-registry"},
                                                      {"is-single-element", "true"}});
    ASSERT_NE(def, nullptr);
    // The second save of the loaded info must match the first save exactly, so load has to restore
    // every field that save writes, including both converters, the state names and all default
    // groups.
    const std::vector<std::uint8_t> first = infoRecord(def->getInfo());
    CAudioParamInfo* loaded = nullptr;
    ASSERT_EQ(takeMessage(loadInto(loaded, first)), "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(infoRecord(*loaded), first);
    EXPECT_EQ(loaded->getConverter(1), def->getInfo().getConverter(1));   // the same shared converter objects
    // The second element's maximum was given as 20k in the definition and arrives as 20000.
    EXPECT_DOUBLE_EQ(loaded->getMaximum(1), 20000.0);
    EXPECT_EQ(loaded->getDefaultValues().getGroupCount(), 2);
    EXPECT_EQ(loaded->getDefaultValues().getDefaultCount(), 4);
    EXPECT_TRUE(loaded->getDefaultValues().equals(def->getInfo().getDefaultValues()));
    // In the state-names attribute ';' separates states and '|' adds a short name, so Cee|c yields
    // the short name c at index 2.
    EXPECT_EQ(textOf(loaded->getStateShortNames()[2]), "c");
    delete loaded;
}

TEST(CAudioParamInfo, RefusedRecordsEmptyTheSlot) {
    CParamTestTree tree;
    const CAudioParamDef* def = define(tree, "g", {{"element-size", "1"},
                                                   {"converter", "shared::audio.paramcvt.gain"},
                                                   {"min-values", "-30"},
                                                   {"max-values", "30"},
                                                   {"def-values", "0"}});
    ASSERT_NE(def, nullptr);
    // Each refused record below is one edit of this valid record, so its refusal comes from that
    // edit alone.
    const std::vector<std::uint8_t> good = infoRecord(def->getInfo());

    std::vector<std::uint8_t> version2 = good;
    // The version is the first little-endian 32-bit field, so its low byte at index 0 turns it
    // into 2.
    version2[0] = 2;
    std::vector<std::uint8_t> renamed = good;
    const std::string path = "shared::audio.paramcvt.gain";
    const std::string wrong = "shared::audio.paramcvt.gaim";
    // The converter path is overwritten in place with a misspelling of the same length, keeping
    // every length prefix valid so only the converter lookup fails.
    const auto at = std::search(renamed.begin(), renamed.end(), path.begin(), path.end());
    ASSERT_NE(at, renamed.end());
    std::copy(wrong.begin(), wrong.end(), at);
    // Dropping the last 3 bytes cuts into the final 64-bit default value; for this case only a
    // non-empty message is required, not a fixed text.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<std::uint8_t> badSize = good;
    // The offset skips four 32-bit header fields (16 bytes), the empty visual name's 4-byte
    // length, the full name's length and bytes, and the empty third string's length, landing on
    // the low byte of the element size; for a full name of 10 characters that is 16 + 4 + 4 + 10 +
    // 4 = 38.
    badSize[4 * 4 + 4 + 4 + textOf(def->getFullName()).size() + 4] = 0;   // element size 0

    struct Case {
        const char* name;
        // Held by reference: each case names one of the vectors above, which outlive the loop.
        const std::vector<std::uint8_t>& bytes;
        const char* message;
    } cases[] = {
        {"version 2", version2, "Unsupported data set version 2."},
        {"unknown converter", renamed, "Audio parameter converter 'shared::audio.paramcvt.gaim' not found."},
        {"truncated", truncated, ""},
        {"element size 0", badSize, "Invalid parameter format (esize=0, dtype=0)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot starts with a live object, so the null check below shows that a refused record
        // leaves the slot empty rather than keeping the old pointer.
        CAudioParamInfo* slot = new CAudioParamInfo();
        const std::string message = takeMessage(loadInto(slot, c.bytes));
        EXPECT_NE(message, "");
        // An empty expected message means any non-empty message is accepted.
        if (c.message[0] != 0) {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_EQ(slot, nullptr);
    }
}

TEST(CAudioParamInfo, FailedLoadLeavesAnExistingInfoUnchanged) {
    CParamTestTree tree;
    const CAudioParamDef* def = define(tree, "g", {{"element-size", "1"},
                                                   {"converter", "shared::audio.paramcvt.real"},
                                                   {"min-values", "0"},
                                                   {"max-values", "1"},
                                                   {"def-values", "0.25"}});
    ASSERT_NE(def, nullptr);
    const std::vector<std::uint8_t> good = infoRecord(def->getInfo());
    // Filled first from the valid record so that the later failed load has state to keep.
    CAudioParamInfo info;
    {
        CMemoryReader in(good.data(), std::int32_t(good.size()));
        ASSERT_EQ(takeMessage(info.load(in)), "");
    }
    // Cutting the last 8 bytes gives a record that fails partway through; the save afterwards must
    // still reproduce the valid record, so the failed load leaves every field as the first load
    // set it.
    const std::vector<std::uint8_t> cut(good.begin(), good.end() - 8);
    CMemoryReader in(cut.data(), std::int32_t(cut.size()));
    EXPECT_NE(takeMessage(info.load(in)), "");
    EXPECT_EQ(infoRecord(info), good);
}

TEST(CAudioParamInfo, StateNamesFromAListRecordOfPresetNames) {
    // A list record: a leading 32-bit 1 and the name bank, then a preset count of 4 and each
    // preset's name and entry count, where the second preset carries one entry of two raw bytes
    // that the parser has to step over. The text after the first colon up to ';' is the full name
    // and the part after that ';' the short name, both trimmed; a name without a colon is used
    // whole, and an empty remainder gives an empty name.
    const LeBytes list = LeBytes()
                             .i32(1).str("bank").i32(4)
                             .str("TLIO:Stereo").i32(0)
                             .str("TLIO: Mid side ; M/S pair ;").i32(1).str("entry").i32(2).raw({1, 2})
                             .str("NoColon").i32(0)
                             .str("TLIO:").i32(0);
    CAudioParamInfo info;
    CMemoryReader in(list.data(), list.size());
    ASSERT_EQ(takeMessage(info.parseStateNameList(in)), "");
    const char* full[] = {"Stereo", "Mid side", "NoColon", ""};
    // Short names are cut to seven characters, so M/S pair becomes M/S pai, and without a ';' the
    // short name equals the full name.
    const char* shortNames[] = {"Stereo", "M/S pai", "NoColon", ""};
    ASSERT_EQ(info.getStateNames().count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textOf(info.getStateNames()[i]), full[i]);
        EXPECT_EQ(textOf(info.getStateShortNames()[i]), shortNames[i]);
    }

    // A count of 0 is valid and replaces the four earlier names with none.
    const LeBytes none = LeBytes().i32(0);
    CMemoryReader noneIn(none.data(), none.size());
    ASSERT_EQ(takeMessage(info.parseStateNameList(noneIn)), "");
    EXPECT_EQ(info.getStateNames().count(), 0);

    // The count promises 2 presets but only one follows, so reading the second name runs past the
    // end and fails.
    const LeBytes cut = LeBytes().i32(1).str("bank").i32(2).str("A:x").i32(0);
    CMemoryReader cutIn(cut.data(), cut.size());
    EXPECT_NE(takeMessage(info.parseStateNameList(cutIn)), "");
}

TEST(CAudioParamInfo, AnAbsentStateNamesItemIsAnError) {
    CAudioParamInfo info;
    // Both the local form @item and the global form @/item report a missing item, quoting the text
    // as given.
    EXPECT_EQ(takeMessage(info.parseStateNames(CString("@no-such-item"))),
              "No state names data available in '@no-such-item'.");
    EXPECT_EQ(takeMessage(info.parseStateNames(CString("@/no-such-item"))),
              "No state names data available in '@/no-such-item'.");
}

// "@item" reads the local application-data scope, "@/item" the global one, each under the list
// tag; the item's preset names become the state names.
TEST(CAudioParamInfo, StateNamesFromApplicationDataItems) {
    test::TempFolder temp;
    // Points the preferences folder at a temporary folder and resets both scopes so the items
    // written below are the only ones present.
    CSystem::setUserPreferencesFolderForTest(CString((temp.path() + "/prefs").c_str()));
    CAppData::localScope().resetForTest();
    CAppData::globalScope().resetForTest();
    const auto bytesOf = [](const LeBytes& b) { return CByteBuffer(b.data(), b.size()); };
    const std::uint32_t listTag = 0x74736c61;  // "alst"
    CAppData::localScope().write(CString("local-states"),
                                 bytesOf(LeBytes().i32(1).str("bank").i32(2).str("A:Low shelf|x").i32(0).str("B:Peak").i32(0)),
                                 nullptr, listTag);
    CAppData::globalScope().write(CString("global-states"),
                                  bytesOf(LeBytes().i32(1).str("bank").i32(1).str("G:Global one;Glob").i32(0)), nullptr,
                                  listTag);
    // An item under a different tag, showing that the lookup also needs the list tag and not just
    // the name.
    CAppData::localScope().write(CString("other-tag"), bytesOf(LeBytes().i32(0)), nullptr, 0x12345678);

    CAudioParamInfo info;
    ASSERT_EQ(takeMessage(info.parseStateNames(CString("@local-states"))), "");
    ASSERT_EQ(info.getStateNames().count(), 2);
    // In the names of a list record '|' is no separator, unlike in the state-names attribute, so
    // it stays in the full name.
    EXPECT_EQ(textOf(info.getStateNames()[0]), "Low shelf|x");
    EXPECT_EQ(textOf(info.getStateNames()[1]), "Peak");
    ASSERT_EQ(takeMessage(info.parseStateNames(CString("@/global-states"))), "");
    ASSERT_EQ(info.getStateNames().count(), 1);
    EXPECT_EQ(textOf(info.getStateNames()[0]), "Global one");
    EXPECT_EQ(textOf(info.getStateShortNames()[0]), "Glob");
    // The global item is not in the local scope, nor the local one in the global scope, and an
    // item of another tag is no list.
    EXPECT_NE(takeMessage(info.parseStateNames(CString("@global-states"))), "");
    EXPECT_NE(takeMessage(info.parseStateNames(CString("@/local-states"))), "");
    EXPECT_NE(takeMessage(info.parseStateNames(CString("@other-tag"))), "");

    // Restores an empty store and the default preferences folder so later tests do not see these
    // items.
    CAppData::localScope().resetForTest();
    CAppData::globalScope().resetForTest();
    CSystem::setUserPreferencesFolderForTest(CString());
}

TEST(CAudioParamInfo, SwitchLookupsUseOnlyTheFirstPair) {
    CAudioParamInfo info;
    CString name;
    double value = -1;
    // Before any switch values are parsed both lookups fail.
    EXPECT_FALSE(info.findSwitchName(name, 0.0));
    EXPECT_FALSE(info.findSwitchValue(CString("Off"), value));
    info.parseSwitchValues(CString("0,100"), CString("Off,Max"));
    // Near zero the tolerance is absolute: 0.004 away from 0 matches, 0.006 does not.
    EXPECT_TRUE(info.findSwitchName(name, 0.004));
    EXPECT_EQ(textOf(name), "Off");
    EXPECT_FALSE(info.findSwitchName(name, 0.006));
    // Only the first value/name pair is used, so 100 and Max are not found; names compare
    // case-sensitively, so off fails too.
    EXPECT_FALSE(info.findSwitchName(name, 100.0));
    EXPECT_FALSE(info.findSwitchValue(CString("off"), value));
    EXPECT_FALSE(info.findSwitchValue(CString("Max"), value));
    EXPECT_TRUE(info.findSwitchValue(CString("Off"), value));
    EXPECT_DOUBLE_EQ(value, 0.0);

    CAudioParamInfo relative;
    // A larger switch value widens the match window in proportion, so 1004 is accepted for 1000
    // while 1006 is not.
    relative.parseSwitchValues(CString("1000"), CString("Top"));
    EXPECT_TRUE(relative.findSwitchName(name, 1004.0));   // within 0.5 %
    EXPECT_FALSE(relative.findSwitchName(name, 1006.0));
    CAudioParamInfo negative;
    // For a negative value the proportional window does not apply: -1004 misses, and only a
    // difference as small as the one for -1000.004 matches.
    negative.parseSwitchValues(CString("-1000"), CString("Bottom"));
    EXPECT_FALSE(negative.findSwitchName(name, -1004.0));   // only the absolute tolerance
    EXPECT_TRUE(negative.findSwitchName(name, -1000.004));
}

} // namespace
} // namespace tal
