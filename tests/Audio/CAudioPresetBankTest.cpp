/*
 * These tests cover how a preset bank is saved, loaded and copied. A bank record holds the bank
 * name, a preset count, and then each preset's own record in index order: its name, its entry
 * count and its entries, as laid out by LeBytes and appendEntry. The load tests check a byte-exact
 * round trip, that a zero count leaves only the name, and that damaged input returns an error and
 * leaves the bank unchanged. Other tests cover case-insensitive copySorted, resize, deep
 * copyPresets, and the tagged compressed container.
 */
#include "Audio/CAudioPresetBank.h"

#include "Audio/CAudioPreset.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LeBytes.h"
#include "support/PresetBytes.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tal;
using namespace tal::test;

namespace {

// Gathers every preset name as UTF-8 in index order, so a whole bank can be compared in one
// expectation.
std::vector<std::string> presetNames(const CAudioPresetBank& bank) {
    std::vector<std::string> names;
    for (int i = 0; i < bank.getCount(); ++i) names.push_back(utf8Of(bank.getPreset(i)->getName()));
    return names;
}

// Loads a bank from an in-memory byte image and returns the CError from load, null on success. The
// tests delete any non-null error themselves.
CError* loadBank(CAudioPresetBank& bank, const LeBytes& bytes) {
    CMemoryReader reader(bytes.data(), bytes.size());
    return bank.load(reader);
}

// Appends a preset with the given name and one entry "m" that holds the four little-endian bytes
// of marker, so each preset can still be told apart after a load or a copy.
void addNamed(CAudioPresetBank& bank, const char* name, std::int32_t marker) {
    CAudioPreset* p = bank.addPreset();
    p->setName(name);
    const LeBytes state = LeBytes().i32(marker);
    p->setEntry("m", CByteBuffer(state.data(), state.size()));
}

} // namespace

TEST(CAudioPresetBank, RecordLayoutAndRoundTrip) {
    CAudioPresetBank bank;
    bank.setName("Factory ROM");
    addNamed(bank, "DLMR:One", 1);
    addNamed(bank, "DLMR:Two", 2);
    LeBytes expected;
    // The expected image starts with the bank name and a preset count of 2. Each preset record
    // follows with its name, an entry count of 1, and entry "m" holding that preset's marker.
    expected.str("Factory ROM").i32(2);
    appendEntry(expected.str("DLMR:One").i32(1), "m", LeBytes().i32(1));
    appendEntry(expected.str("DLMR:Two").i32(1), "m", LeBytes().i32(2));
    EXPECT_EQ(written([&](COutputStream& out) { ASSERT_EQ(bank.save(out), nullptr); }), expected.bytes());

    CAudioPresetBank back;
    // The same image loads back into a fresh bank, which shows that save and load agree on the
    // layout.
    ASSERT_EQ(loadBank(back, expected), nullptr);
    EXPECT_EQ(utf8Of(back.getName()), "Factory ROM");
    EXPECT_EQ(presetNames(back), (std::vector<std::string>{"DLMR:One", "DLMR:Two"}));
    EXPECT_EQ(bytesOf(*back.getPreset(1)->findEntry("m")), LeBytes().i32(2).bytes());
}

TEST(CAudioPresetBank, ZeroCountGivesNameAndNoPresets) {
    CAudioPresetBank bank;
    // The bank already holds a preset, so a count of zero has to replace the old contents, not add
    // to them.
    addNamed(bank, "old", 1);
    ASSERT_EQ(loadBank(bank, LeBytes().str("Empty").i32(0)), nullptr);
    EXPECT_EQ(utf8Of(bank.getName()), "Empty");
    EXPECT_EQ(bank.getCount(), 0);
}

TEST(CAudioPresetBank, DamagedRecordsFailAndLeaveTheBankAsItWas) {
    LeBytes secondCut;
    secondCut.str("B").i32(2);
    appendEntry(secondCut.str("P:1").i32(1), "m", LeBytes().i32(1));
    secondCut.str("P:2").i32(1).str("m");   // the second preset ends inside its entry
    struct Case {
        const char* what;
        LeBytes bytes;
    };
    // The count -2 is negative. The count 2^30 arrives with only 8 bytes after it. The third image
    // fails partway through the second preset. The last image ends before the count.
    const Case cases[] = {
        {"negative preset count", LeBytes().str("B").i32(-2)},
        {"count beyond the bytes left", LeBytes().str("B").i32(1 << 30).i32(0).i32(0)},
        {"second preset truncated", secondCut},
        {"count missing", LeBytes().str("B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioPresetBank bank;
        bank.setName("Session Bank");
        addNamed(bank, "X:keep", 3);
        // Every case has to fail. Its error belongs to the test, which deletes it next.
        CError* err = loadBank(bank, c.bytes);
        ASSERT_NE(err, nullptr);
        delete err;
        // Nothing changes on failure, not even in the truncated case where the first preset was
        // read without error.
        EXPECT_EQ(utf8Of(bank.getName()), "Session Bank");
        EXPECT_EQ(presetNames(bank), std::vector<std::string>{"X:keep"});
    }
}

TEST(CAudioPresetBank, CopySortedIgnoresLetterCase) {
    CAudioPresetBank bank;
    bank.setName("Mine");
    // A byte-order sort would give A, B2, b, c, because 'B' is 0x42 and 'b' is 0x62. Ignoring case
    // gives A, b, B2, c, which is what the test expects.
    for (const char* name : {"c", "b", "A", "B2"}) addNamed(bank, name, 0);
    CAudioPresetBank sorted;
    // This preset must not survive, because copySorted replaces the target's presets instead of
    // merging with them.
    addNamed(sorted, "dropped", 0);
    bank.copySorted(sorted);
    EXPECT_EQ(utf8Of(sorted.getName()), "Mine");
    EXPECT_EQ(presetNames(sorted), (std::vector<std::string>{"A", "b", "B2", "c"}));
    EXPECT_EQ(presetNames(bank), (std::vector<std::string>{"c", "b", "A", "B2"}));
    EXPECT_NE(sorted.getPreset(0), bank.getPreset(2));   // copies, not shared presets
}

TEST(CAudioPresetBank, ResizeAndCopyPresets) {
    CAudioPresetBank bank;
    bank.setName("Kept");
    addNamed(bank, "a", 1);
    // Growing the bank adds presets with an empty name and no entries after the existing one.
    bank.resize(3);
    EXPECT_EQ(presetNames(bank), (std::vector<std::string>{"a", "", ""}));
    EXPECT_EQ(bank.getPreset(2)->getEntryCount(), 0);
    // A negative size empties the bank, and getPreset on an index past the end returns null.
    bank.resize(-1);
    EXPECT_EQ(bank.getCount(), 0);
    EXPECT_EQ(bank.getPreset(0), nullptr);

    CAudioPresetBank source;
    addNamed(source, "x", 7);
    addNamed(source, "y", 8);
    // copyPresets takes the source's presets but keeps this bank's name, while copySorted takes
    // the source's name as well.
    bank.copyPresets(source);
    EXPECT_EQ(utf8Of(bank.getName()), "Kept");
    EXPECT_EQ(presetNames(bank), (std::vector<std::string>{"x", "y"}));
    // Clearing the source's entries after the copy leaves the copy's entry in place, so each
    // preset is copied in depth.
    source.getPreset(0)->clearEntries();
    EXPECT_EQ(bank.getPreset(0)->getEntryCount(), 1);
}

TEST(CAudioPresetBank, CompressedRoundTrip) {
    CAudioPresetBank bank;
    bank.setName("B");
    addNamed(bank, "P:1", 5);
    CWriteSeqBuffer out;
    ASSERT_EQ(bank.saveCompressed(out), nullptr);
    CByteBuffer bytes;
    // moveTo hands the written bytes to a CByteBuffer so that a CMemoryReader can read them back.
    out.moveTo(bytes);
    CAudioPresetBank back;
    CMemoryReader reader(bytes.data(), bytes.size());
    ASSERT_EQ(back.loadCompressed(reader), nullptr);
    EXPECT_EQ(presetNames(back), std::vector<std::string>{"P:1"});

    // A preset file is refused as a bank by its record tag.
    CAudioPreset preset;
    CWriteSeqBuffer presetOut;
    ASSERT_EQ(preset.saveCompressed(presetOut), nullptr);
    CByteBuffer presetBytes;
    presetOut.moveTo(presetBytes);
    CMemoryReader wrong(presetBytes.data(), presetBytes.size());
    // The refused load leaves the bank's earlier preset in place.
    CError* err = back.loadCompressed(wrong);
    ASSERT_NE(err, nullptr);
    delete err;
    EXPECT_EQ(presetNames(back), std::vector<std::string>{"P:1"});
}
