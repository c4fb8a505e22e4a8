/*
 * Tests the application-data store, in which each scope saves items as tagged, zlib-compressed
 * record files under a preferences folder and keeps an in-memory cache, embedded defaults and
 * listeners beside them. The helpers build the expected record bytes with zlib directly, so the
 * tests can compare files byte for byte instead of trusting the store's own reader. The fixture
 * points the preferences folder at a temporary folder and clears the bundle folder, then restores
 * both afterwards. The tests cover the exact file format, round trips, replacement under
 * concurrent processes and threads, fallbacks for damaged or non-regular files, folder precedence,
 * name checks, id order and notifications.
 */
#include "Core/CAppData.h"

#include "Core/AppDataText.h"
#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataListener.h"
#include "Core/CAppDataLocal.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/RecordTags.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tal {
namespace {

using test::readWholeFile;
using test::TempFolder;
using test::writeWholeFile;
namespace fs = std::filesystem;

// A zlib compressed record built with zlib itself: tag, length, Adler-32 of the four length
// bytes, then the data deflated at level 5.
std::string recordBytes(const std::string& tag, const std::string& data) {
    // The tag is copied verbatim, and every caller passes four characters, so the header is always
    // 12 bytes: tag, length, checksum.
    std::string out = tag;
    const std::uint32_t n = std::uint32_t(data.size());
    // The length is stored little-endian, so a length of 7 becomes {7, 0, 0, 0}.
    const unsigned char len[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
    // adler32(0, nullptr, 0) returns zlib's initial Adler value, and the checksum covers only the
    // four length bytes, never the compressed data.
    const std::uint32_t check = std::uint32_t(adler32(adler32(0, nullptr, 0), len, 4));
    out.append(reinterpret_cast<const char*>(len), 4);
    // The checksum is also written low byte first, which gives the 0x08, 0x00, 0x20, 0x00 bytes
    // checked in the first test.
    for (int i = 0; i < 4; ++i) out.push_back(char(std::uint8_t(check >> (8 * i))));
    // compressBound is the worst-case deflate size, so compress2 always has room; it then
    // overwrites packedSize with the real size, which the resize below keeps.
    uLongf packedSize = compressBound(uLong(data.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 5);
    packed.resize(packedSize);
    return out + packed;
}

// The stream-string form of an 8-bit text.
std::string streamString(const std::string& text) {
    // A little-endian u32 length followed by the raw bytes, so "1.5" becomes 3, 0, 0, 0, '1', '.',
    // '5', which is seven bytes and matches the length 7 in the first test.
    const std::uint32_t n = std::uint32_t(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
}

// Copies exactly size() bytes, so embedded zero bytes survive and EXPECT_EQ prints readable text
// on a mismatch.
std::string bufferText(const CByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), std::size_t(b.size())); }

// The buffer holds the string's bytes without a terminating zero.
CByteBuffer bufferOf(const std::string& s) { return CByteBuffer(s.data(), std::int32_t(s.size())); }

// Embedded defaults for the tests: blobs (u32 length, then the payload) that live for the process.
void embedDefault(const char* name, const std::string& payload) {
    // Both vectors are allocated once and never freed, so the blobs and tables indexed into the
    // resource map outlive every test that reads them.
    static std::vector<std::string>* blobs = new std::vector<std::string>;
    static std::vector<std::vector<CResourceEntry>>* tables = new std::vector<std::vector<CResourceEntry>>;
    const std::uint32_t n = std::uint32_t(payload.size());
    blobs->push_back(std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + payload);
    // Each table is one entry followed by a null entry that ends it. The tests name defaults
    // "AppDataLocal_" plus the item name, which is how a local scope finds them.
    tables->push_back({{reinterpret_cast<const std::uint8_t*>(blobs->back().data()), name}, {nullptr, nullptr}});
    // Once the table is indexed, a read of an item with no usable file can answer with this blob.
    CResourceMap::indexTable(tables->back().data());
}

// Keeps a copy of every update record, so tests can check how many arrived, their sender and their
// key.
class CRecordingAppDataListener : public CAppDataListener<CRecordingAppDataListener> {
public:
    // Detaches before the records vector is destroyed, so the scope stops notifying this listener.
    ~CRecordingAppDataListener() override { detach(); }
    void update(const CUpdateRecord* record) override { records.push_back(*record); }
    std::vector<CUpdateRecord> records;
};

// A local scope of its own vendor, with the preferences folder in a temporary folder and no
// plug-in folder unless a test sets one.
class CAppDataTest : public ::testing::Test {
protected:
    // Runs after mScope has been constructed, because members initialize first, so the scope must
    // resolve its folders later, at first use.
    CAppDataTest() {
        CSystem::setUserPreferencesFolderForTest(CString((mTemp.path() + "/prefs").c_str()));
        mSavedBundleFolder = CSystem::bundleFolder;
        // With an empty bundle folder there is no plug-in-side folder, so only the preferences
        // folder is searched.
        CSystem::bundleFolder = CString();
    }
    // Restores both globals so that later tests and other suites see the process settings again.
    ~CAppDataTest() override {
        CSystem::setUserPreferencesFolderForTest(CString());
        CSystem::bundleFolder = mSavedBundleFolder;
    }
    // Items of mScope live under prefs/Vend/Cat/Prod. An empty name gives the folder itself with a
    // trailing slash.
    std::string itemPath(const std::string& name) const { return mTemp.path() + "/prefs/Vend/Cat/Prod/" + name; }
    std::vector<std::string> itemFolderNames() const {
        std::vector<std::string> names;
        // Listing the folder lets tests prove that a save left no temporary file beside the item.
        for (const auto& entry : fs::directory_iterator(itemPath(""))) names.push_back(entry.path().filename());
        return names;
    }

    TempFolder mTemp;
    CString mSavedBundleFolder;
    // Vendor, category and product become the three folder levels under the preferences folder.
    CAppDataLocal mScope{"Vend", "Cat", "Prod"};
};

TEST_F(CAppDataTest, WrittenTextItemHasTheExactRecordBytes) {
    // A null sender. No listener is attached here.
    writeAppDataString(&mScope, CString("ui-scale"), CString("1.5"), nullptr);
    const std::string bytes = readWholeFile(itemPath("ui-scale"));
    const std::string data = streamString("1.5");
    // "dstr", length 7, Adler-32 of {7, 0, 0, 0}: a = 8, b = 4 * 8 = 32, so 0x00200008.
    ASSERT_GE(bytes.size(), 12u);
    // The length 12 is given explicitly because the expected bytes contain zeros that would
    // otherwise end the literal.
    EXPECT_EQ(bytes.substr(0, 12), std::string("dstr\x07\0\0\0\x08\0\x20\0", 12));
    // The whole-file comparison holds only if the store deflates with the same zlib settings as
    // recordBytes, level 5.
    EXPECT_EQ(bytes, recordBytes("dstr", data));
    EXPECT_THAT(itemFolderNames(), ::testing::ElementsAre("ui-scale"));   // no temporary file left
}

TEST_F(CAppDataTest, TextRoundTripsAndAbsentItemGivesTheDefault) {
    CString wide;
    wide.setUTF8("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5");  // characters above 255
    // Guards the case list: without a wide string the test would not exercise the wide storage
    // form.
    ASSERT_TRUE(wide.isWide());
    struct Case { const char* name; CString text; };
    for (const Case& c : {Case{"plain", CString("0.5")}, Case{"wide", wide}, Case{"empty", CString()}}) {
        SCOPED_TRACE(c.name);
        writeAppDataString(&mScope, CString(c.name), c.text, nullptr);
        // This includes the empty case: an item written as empty text reads back as empty, not as
        // the default, so empty and absent stay distinct.
        EXPECT_EQ(compareStrings(readAppDataString(&mScope, CString(c.name), CString("default")), c.text), 0);
    }
    EXPECT_TRUE(readAppDataString(&mScope, CString("never-written"), CString("default")).equals("default"));
    // A null scope gives the default rather than failing.
    EXPECT_TRUE(readAppDataString(nullptr, CString("plain"), CString("default")).equals("default"));
}

TEST_F(CAppDataTest, RewriteReplacesTheFileAtomically) {
    writeAppDataString(&mScope, CString("item"), CString("first"), nullptr);
    writeAppDataString(&mScope, CString("item"), CString("second"), nullptr);
    // The second, shorter record replaces the file completely, with no tail left over from
    // "first".
    EXPECT_EQ(readWholeFile(itemPath("item")), recordBytes("dstr", streamString("second")));
    // Only the item remains, so the rename of the temporary file consumed it.
    EXPECT_THAT(itemFolderNames(), ::testing::ElementsAre("item"));
}

// Hosts run plug-ins in separate processes, so two of them can save one item at the same moment.
// Each saves through a temporary file of its own: whatever a reader sees while both write is one
// writer's whole record, and the last rename leaves a whole one.
TEST_F(CAppDataTest, TwoProcessesSavingOneItemLeaveOnlyWholeVersions) {
    // 400 saves per process gives the reader many chances to catch a partly written file.
    constexpr int kWrites = 400;
    std::string texts[2];
    std::uint32_t seed = 12345;
    for (std::string& text : texts) {
        for (int i = 0; i < 6000; ++i) {   // text that does not compress away, so each save has bytes to tear
            // A fixed-seed linear congruential generator keeps the text the same on every run. The
            // top byte modulo 26 picks a lowercase letter.
            seed = seed * 1664525u + 1013904223u;
            text.push_back(char('a' + (seed >> 24) % 26));
        }
    }
    // The two whole records that are the only bytes a read may return once the file exists.
    const std::string versions[2] = {recordBytes("dstr", streamString(texts[0])), recordBytes("dstr", streamString(texts[1]))};
    ASSERT_NE(versions[0].size(), 0u);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        // Each child inherits a copy of the fixture and its scope, so the two writers share only
        // the file on disk.
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            for (int i = 0; i < kWrites; ++i)
                writeAppDataString(&mScope, CString("shared"), CString(texts[w].c_str()), nullptr);
            // _exit skips the fixture destructor, static destructors and gtest's reporting in the
            // child, which would otherwise run twice.
            _exit(0);
        }
    }
    int reads = 0, torn = 0;
    std::string firstTorn;
    bool seen = false;
    // The loop keeps reading the file until both children are reaped, so reads overlap with saves
    // for the whole run.
    for (int running = 2; running > 0;) {
        for (pid_t& pid : writers) {
            int status = 0;
            // WNOHANG keeps the parent polling the file instead of blocking on a child.
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                // A zero pid marks a reaped writer, so it is neither waited on again nor counted
                // twice.
                pid = 0;
                --running;
            }
        }
        const std::string bytes = readWholeFile(itemPath("shared"));
        // An empty read is skipped only until the first non-empty one; after that, an empty read
        // counts as torn.
        if (bytes.empty() && !seen) continue;   // no save has finished yet
        seen = true;
        ++reads;
        // Only the first torn read is kept, for the failure message; the counter still counts
        // every one.
        if (bytes != versions[0] && bytes != versions[1] && torn++ == 0) firstTorn = bytes;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; first torn version has " << firstTorn.size() << " bytes";
    EXPECT_GT(reads, 0);
    const std::string last = readWholeFile(itemPath("shared"));
    EXPECT_TRUE(last == versions[0] || last == versions[1]);
    // Neither process left a temporary file behind.
    EXPECT_THAT(itemFolderNames(), ::testing::ElementsAre("shared"));
}

TEST_F(CAppDataTest, EmbeddedDefaultIsReadCachedAndReplacedByAWrite) {
    // The payload is a full "adat" record, the same form as a saved file.
    embedDefault("AppDataLocal_test-default-a", recordBytes("adat", "factory"));
    CByteBuffer out;
    // The final false means no reload. With no file on disk, the embedded default answers.
    mScope.read(CString("test-default-a"), out, kTagAppData, false);
    EXPECT_EQ(bufferText(out), "factory");
    // A write replaces the default in the cache as well as on disk.
    mScope.write(CString("test-default-a"), bufferOf("mine"), nullptr, kTagAppData);
    // Removing the file proves the next read is served from the cache.
    fs::remove(itemPath("test-default-a"));  // the cache answers without the disk
    mScope.read(CString("test-default-a"), out, kTagAppData, false);
    EXPECT_EQ(bufferText(out), "mine");
}

TEST_F(CAppDataTest, DamagedOrForeignFileFallsThroughToTheEmbeddedDefault) {
    embedDefault("AppDataLocal_test-default-b", recordBytes("adat", "factory"));
    const std::string good = recordBytes("adat", "user data");
    struct Case { const char* what; std::string bytes; };
    // A 15-byte prefix keeps the 12-byte header plus 3 deflate bytes. A 12-byte prefix is the
    // header alone. The bad-checksum case replaces bytes 8 to 11.
    const Case cases[] = {
        {"truncated in the deflate data", good.substr(0, 15)},
        {"header only", good.substr(0, 12)},
        {"bad header checksum", good.substr(0, 8) + "\x01\x02\x03\x04" + good.substr(12)},
        {"other tag", recordBytes("alst", "user data")},
        {"empty file", ""},
        {"garbage", "not a record at all"},
    };
    // No write has run yet, so the item folder must be created before files are placed in it.
    fs::create_directories(mTemp.path() + "/prefs/Vend/Cat/Prod");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the cache so each case is read from disk instead of from the previous case's
        // result.
        mScope.resetForTest();
        writeWholeFile(itemPath("test-default-b"), c.bytes);
        CByteBuffer out;
        mScope.read(CString("test-default-b"), out, kTagAppData, false);
        EXPECT_EQ(bufferText(out), "factory");
    }
    // A control case: a good file is read, which shows the cases above fell through because their
    // bytes were rejected, not because the file was ignored.
    mScope.resetForTest();
    writeWholeFile(itemPath("test-default-b"), good);
    CByteBuffer out;
    mScope.read(CString("test-default-b"), out, kTagAppData, false);
    EXPECT_EQ(bufferText(out), "user data");
}

// Something in the settings folder that is no regular file, under an item's name, is passed over
// at once: a FIFO without a writer would otherwise hold the read (and the instance that reads the
// item at its creation) for ever. The embedded default answers.
TEST_F(CAppDataTest, AFifoOrFolderInPlaceOfAnItemIsPassedOver) {
    embedDefault("AppDataLocal_test-default-c", recordBytes("adat", "factory"));
    fs::create_directories(mTemp.path() + "/prefs/Vend/Cat/Prod");
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        mScope.resetForTest();
        // Removes the previous case's FIFO or folder before this case creates its own.
        fs::remove_all(itemPath("test-default-c"));
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(itemPath("test-default-c").c_str(), 0644), 0);
        else
            fs::create_directory(itemPath("test-default-c"));
        CByteBuffer out;
        mScope.read(CString("test-default-c"), out, kTagAppData, false);   // returns: nothing waits
        EXPECT_EQ(bufferText(out), "factory");
    }
}

TEST_F(CAppDataTest, ReloadSeesAFileReplacedByAnotherProcess) {
    mScope.write(CString("shared"), bufferOf("old"), nullptr, kTagAppData);
    // The file is replaced behind the scope's back, as another process would do.
    writeWholeFile(itemPath("shared"), recordBytes("adat", "new"));
    CByteBuffer out;
    mScope.read(CString("shared"), out, kTagAppData, false);
    // Without reload, the cached bytes win over the newer file.
    EXPECT_EQ(bufferText(out), "old");
    mScope.read(CString("shared"), out, kTagAppData, true);
    EXPECT_EQ(bufferText(out), "new");
    // A reload that finds nothing readable keeps the cached bytes.
    writeWholeFile(itemPath("shared"), "damaged");
    mScope.read(CString("shared"), out, kTagAppData, true);
    EXPECT_EQ(bufferText(out), "new");
}

TEST_F(CAppDataTest, ItemCachedUnderAnotherTagReadsEmpty) {
    mScope.write(CString("tagged"), bufferOf("bytes"), nullptr, kTagAppData);
    // Filled in advance so the test shows that the read clears out.
    CByteBuffer out = bufferOf("old content");
    // The item is cached under kTagAppData; a read with a different tag gives empty rather than
    // the other tag's bytes.
    mScope.read(CString("tagged"), out, kTagAppString, false);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(CAppDataTest, UnwritableFolderStillCachesAndNotifies) {
    // A regular file where the prefs folder should be makes creating the item folder fail.
    writeWholeFile(mTemp.path() + "/blocker", "a file where a folder should be");
    CSystem::setUserPreferencesFolderForTest(CString((mTemp.path() + "/blocker/prefs").c_str()));
    CRecordingAppDataListener listener;
    const CString name("setting");
    // The listener's key is the address of the name object, passed as an integer.
    listener.setNotifier(&mScope, reinterpret_cast<std::intptr_t>(&name));
    writeAppDataString(&mScope, name, CString("on"), this);
    ASSERT_EQ(listener.records.size(), 1u);
    EXPECT_EQ(listener.records[0].sender, this);
    // The value comes from the cache even though nothing reached the disk.
    EXPECT_TRUE(readAppDataString(&mScope, name, CString("off")).equals("on"));
    EXPECT_FALSE(fs::exists(mTemp.path() + "/blocker/prefs"));
    // Creation is tried once per scope: a folder that appears later is not used in this session.
    fs::remove(mTemp.path() + "/blocker");
    fs::create_directories(mTemp.path() + "/blocker/prefs/Vend/Cat/Prod");
    writeAppDataString(&mScope, name, CString("off"), this);
    // The second write still notifies even though it again stores nothing.
    EXPECT_EQ(listener.records.size(), 2u);
    EXPECT_FALSE(fs::exists(mTemp.path() + "/blocker/prefs/Vend/Cat/Prod/setting"));
}

TEST_F(CAppDataTest, SettingsFolderNextToTheBundleComesFirstThenPreferencesThenProductFolder) {
    const std::string plugins = mTemp.path() + "/plugins/";
    // A "Vend Settings" folder beside the bundle folder becomes the scope's main folder.
    fs::create_directories(plugins + "Vend Settings");
    fs::create_directories(plugins + "Prod");
    fs::create_directories(mTemp.path() + "/prefs/Vend/Cat/Prod");
    // Set after the scope was built; it takes effect because the folders are looked up at first
    // use.
    CSystem::bundleFolder = CString(plugins.c_str());
    writeWholeFile(itemPath("from-prefs"), recordBytes("adat", "prefs copy"));
    writeWholeFile(plugins + "Prod/from-bundle-side", recordBytes("adat", "bundle-side copy"));
    // With the item in both places, the read below shows the preferences copy is checked before
    // the bundle-side product folder.
    writeWholeFile(itemPath("in-both"), recordBytes("adat", "prefs copy"));
    writeWholeFile(plugins + "Prod/in-both", recordBytes("adat", "bundle-side copy"));

    CByteBuffer out;
    for (const auto& [name, expect] : std::vector<std::pair<const char*, const char*>>{
             {"from-prefs", "prefs copy"}, {"from-bundle-side", "bundle-side copy"}, {"in-both", "prefs copy"}}) {
        SCOPED_TRACE(name);
        mScope.read(CString(name), out, kTagAppData, false);
        EXPECT_EQ(bufferText(out), expect);
    }
    EXPECT_TRUE(mScope.mainFolder().equals((plugins + "Vend Settings/Cat/Prod/").c_str()));
    EXPECT_TRUE(mScope.fallbackFolder().equals((mTemp.path() + "/prefs/Vend/Cat/Prod/").c_str()));
    EXPECT_TRUE(mScope.bundleSideFolder().equals((plugins + "Prod/").c_str()));

    // Writes go to the main folder only; the preferences folder does not get a copy.
    mScope.write(CString("written"), bufferOf("here"), nullptr, kTagAppData);
    EXPECT_EQ(readWholeFile(plugins + "Vend Settings/Cat/Prod/written"), recordBytes("adat", "here"));
    EXPECT_FALSE(fs::exists(itemPath("written")));
}

TEST_F(CAppDataTest, GlobalScopeUsesTheVendorFolderOnly) {
    // A global scope takes only vendor and category and stores items directly under the vendor
    // folder.
    CAppDataGlobal global("Vend", "Cat");
    global.write(CString("g"), bufferOf("x"), nullptr, kTagAppData);
    EXPECT_EQ(readWholeFile(mTemp.path() + "/prefs/Vend/g"), recordBytes("adat", "x"));
    // A global scope has no bundle-side folder.
    EXPECT_TRUE(global.bundleSideFolder().isEmpty());
}

TEST_F(CAppDataTest, ListenersOfAnItemHearEachWriteOnce) {
    CRecordingAppDataListener first, second, other;
    const CString name("colour"), otherName("size");
    // Two listeners on one name check that each hears the write once; the third, on another name,
    // checks that it hears nothing.
    first.setNotifier(&mScope, reinterpret_cast<std::intptr_t>(&name));
    second.setNotifier(&mScope, reinterpret_cast<std::intptr_t>(&name));
    other.setNotifier(&mScope, reinterpret_cast<std::intptr_t>(&otherName));
    int sender = 0;
    mScope.write(name, bufferOf("red"), &sender, kTagAppData);
    for (CRecordingAppDataListener* l : {&first, &second}) {
        ASSERT_EQ(l->records.size(), 1u);
        EXPECT_EQ(l->records[0].sender, &sender);
        // The record's key is the scope's numeric id for the name.
        EXPECT_EQ(l->records[0].key, mScope.getNameId(name));
    }
    EXPECT_TRUE(other.records.empty());
}

TEST_F(CAppDataTest, IdsFollowTheOrderOfFirstUse) {
    CByteBuffer out;
    // The first use gives "b" id 1. Ids start at 1.
    mScope.read(CString("b"), out, kTagAppData, false);
    // getNameId itself assigns an id, so "a" gets 2 here, before "c" is written.
    EXPECT_EQ(mScope.getNameId(CString("a")), 2);
    mScope.write(CString("c"), bufferOf("x"), nullptr, kTagAppData);
    EXPECT_EQ(mScope.getNameId(CString("b")), 1);
    EXPECT_EQ(mScope.getNameId(CString("c")), 3);
    // Asking again returns the same id rather than a new one.
    EXPECT_EQ(mScope.getNameId(CString("a")), 2);
}

TEST_F(CAppDataTest, NamesThatWouldLeaveTheFolderAreRefused) {
    fs::create_directories(mTemp.path() + "/prefs/Vend/Cat");
    writeWholeFile(mTemp.path() + "/prefs/Vend/Cat/outside", recordBytes("adat", "secret"));
    CRecordingAppDataListener listener;
    const CString bad("../outside");
    // A listener on a refused name proves that refused writes notify nobody.
    listener.setNotifier(&mScope, reinterpret_cast<std::intptr_t>(&bad));
    // Parent references, both slash kinds, the dot names and the empty name are all refused.
    for (const char* name : {"../outside", "a/b", "a\\b", ".", "..", ""}) {
        SCOPED_TRACE(name);
        CByteBuffer out;
        mScope.read(CString(name), out, kTagAppData, false);
        EXPECT_TRUE(out.isEmpty());
        mScope.write(CString(name), bufferOf("x"), nullptr, kTagAppData);
    }
    EXPECT_TRUE(listener.records.empty());
    // The file one level above the item folder was neither read nor overwritten.
    EXPECT_EQ(readWholeFile(mTemp.path() + "/prefs/Vend/Cat/outside"), recordBytes("adat", "secret"));
    // No subfolder was created for "a/b".
    EXPECT_FALSE(fs::exists(mTemp.path() + "/prefs/Vend/Cat/a"));
}

TEST_F(CAppDataTest, TooLongTextIsNotStored) {
    // 61441 characters, one more than the longest text stored below, is refused, and the item
    // stays absent, so the default answers.
    const std::string longText(61441, 'x');
    writeAppDataString(&mScope, CString("long"), CString(longText.c_str()), nullptr);
    EXPECT_TRUE(readAppDataString(&mScope, CString("long"), CString("default")).equals("default"));
    const std::string longest(61440, 'y');
    writeAppDataString(&mScope, CString("longest"), CString(longest.c_str()), nullptr);
    EXPECT_TRUE(readAppDataString(&mScope, CString("longest"), CString()).equals(longest.c_str()));
}

TEST(CAppDataScopes, AreChosenByExactName) {
    // Not a fixture test: it uses the process-wide scopes and touches no folder.
    EXPECT_EQ(CAppData::scopeNamed(CString("global")), &CAppData::globalScope());
    EXPECT_EQ(CAppData::scopeNamed(CString("group")), &CAppData::groupScope());
    EXPECT_EQ(CAppData::scopeNamed(CString("local")), &CAppData::localScope());
    // Matching is case-sensitive, and an empty name matches no scope.
    EXPECT_EQ(CAppData::scopeNamed(CString("Global")), nullptr);
    EXPECT_EQ(CAppData::scopeNamed(CString()), nullptr);
}

TEST_F(CAppDataTest, ConcurrentWritesReadsAndListeners) {
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::thread> threads;
    std::atomic<int> heard{0};
    // A listener that only counts, through an atomic shared by all threads.
    class CCounting : public CAppDataListener<CCounting> {
    public:
        explicit CCounting(std::atomic<int>& n) : mHeard(n) {}
        ~CCounting() override { detach(); }
        void update(const CUpdateRecord*) override { mHeard.fetch_add(1); }
    private:
        std::atomic<int>& mHeard;
    };
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Two threads share each name, so writes and listeners on one item really overlap.
            const CString name(t % 2 == 0 ? "even" : "odd");
            CCounting listener(heard);
            for (int i = 0; i < kRounds; ++i) {
                // Registers the listener again on every round, concurrently with the other
                // threads' writes.
                listener.setNotifier(&mScope, reinterpret_cast<std::intptr_t>(&name));
                writeAppDataString(&mScope, name, CString(i), nullptr);
                const CString back = readAppDataString(&mScope, name, CString("none"));
                // A read right after this thread's own write must find some value, never the
                // default.
                EXPECT_FALSE(back.equals("none"));
            }
        });
    for (std::thread& th : threads) th.join();
    // Two threads share each name, so a listener may also hear the other thread's writes, hence at
    // least rather than exactly.
    EXPECT_GE(heard.load(), kThreads * kRounds);  // each thread hears at least its own writes
    const CString last = readAppDataString(&mScope, CString("even"), CString("none"));
    // After all threads finish, the file on disk and the cached value must be the same record.
    EXPECT_EQ(readWholeFile(itemPath("even")), recordBytes("dstr", streamString(last.chars8())));
}

} // namespace
} // namespace tal
