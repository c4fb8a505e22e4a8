// The user's settings (the application data every instance shares) seen through `delmaro-tool host
// info`, which loads the bundle and makes, sets up and releases an instance as a host does: a new
// instance writes nothing, and leaves what the user stored as it was.
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RecordTags.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// The bundle's folder, from the path of its shared object.
std::string bundlePath() {
    const std::string so = TAL_PLUGIN_MODULE;
    return so.substr(0, so.find("/Contents/"));
}

// Runs `host info` with the configuration folder `config`, restoring the program's own afterwards.
tal::test::ToolRun hostInfoWith(const std::string& config) {
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was != nullptr ? was : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    tal::test::ToolRun run = tal::test::runTool(TAL_TOOL_PATH, "host info '" + bundlePath() + "'");
    if (was != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    return run;
}

// The files below a folder (path relative to it) with their bytes; empty when it does not exist.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        out[fs::relative(it->path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Stores an item as the plug-in stores one: a compressed record of the tag in a file of the name.
void storeItem(const fs::path& folder, const char* name, const tal::CByteBuffer& body, std::uint32_t tag) {
    tal::CFileWriter writer;
    const std::string path = (folder / name).string();
    ASSERT_EQ(tal::test::takeMessage(writer.open(tal::CString(path.c_str()))), "") << name;
    ASSERT_EQ(tal::test::takeMessage(writer.writeCompressedData(body, tag)), "") << name;
    ASSERT_EQ(tal::test::takeMessage(writer.close()), "") << name;
}

// The product's local settings folder below a configuration folder.
fs::path productFolder(const tal::test::TempFolder& config) {
    return fs::path(config.path()) / "Talmero" / "Audio Plug-Ins" / "Delmaro";
}

TEST(HostSettings, ANewInstanceWritesNoSettings) {
    tal::test::TempFolder config;
    const tal::test::ToolRun run = hostInfoWith(config.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(filesBelow(config.path()), (std::map<std::string, std::string>{}));
}

// A colour scheme the user chose (its name and its palette item) and a meter setting stay as they
// were stored: the instance's first program does not replace them.
TEST(HostSettings, ANewInstanceKeepsTheStoredSettings) {
    tal::test::TempFolder config;
    const fs::path folder = productFolder(config);
    fs::create_directories(folder);
    tal::CWriteSeqBuffer palette, name, meter;
    // A palette item naming one colour: version 1, "Panel", brightness, contrast, opacity, three tones, end.
    ASSERT_EQ(tal::test::takeMessage(palette.write32(1)), "");
    ASSERT_EQ(tal::test::takeMessage(palette.writeString(tal::CString("Panel"))), "");
    for (double v : {10.0, 0.5, 1.0})
        ASSERT_EQ(tal::test::takeMessage(palette.writeDouble(v)), "");
    for (std::uint32_t tone : {0x305070u, 0xFFFFFFFFu, 0xFFFFFFFFu})
        ASSERT_EQ(tal::test::takeMessage(palette.write32(tone)), "");
    ASSERT_EQ(tal::test::takeMessage(palette.writeString(tal::CString())), "");
    ASSERT_EQ(tal::test::takeMessage(name.writeString(tal::CString("Midnight"))), "");
    ASSERT_EQ(tal::test::takeMessage(meter.writeString(tal::CString("1.20 s"))), "");
    const struct {
        const char* item;
        tal::CWriteSeqBuffer& body;
        std::uint32_t tag;
    } items[] = {{"uicolor-palette", palette, tal::kTagAppData},
                 {"uicolor-name", name, tal::kTagAppString},
                 {"integration-time", meter, tal::kTagAppString}};
    for (const auto& item : items) {
        tal::CByteBuffer bytes;
        item.body.moveTo(bytes);
        storeItem(folder, item.item, bytes, item.tag);
    }
    const std::map<std::string, std::string> stored = filesBelow(config.path());
    ASSERT_EQ(stored.size(), 3u);
    const tal::test::ToolRun run = hostInfoWith(config.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(filesBelow(config.path()), stored);
}

} // namespace
