// The user's settings (the application data every instance shares) seen through `delmaro-tool host`,
// which loads the bundle and makes, sets up and releases an instance as a host does: a new instance
// writes nothing, and neither it nor a program change nor a loaded state replaces what the user
// stored.
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RecordTags.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "support/WaveBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// The bundle's folder, from the path of its shared object.
std::string bundlePath() {
    const std::string so = TAL_PLUGIN_MODULE;
    return so.substr(0, so.find("/Contents/"));
}

// Runs `host COMMAND` on the bundle with the configuration folder `config`, restoring the program's
// own afterwards. COMMAND is the subcommand, and what follows the bundle's path. A run that takes
// longer than two minutes is ended (status 124).
tal::test::ToolRun hostWith(const std::string& config, const std::string& command, const std::string& after = "") {
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was != nullptr ? was : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    tal::test::ToolRun run = tal::test::runTool(
        "timeout", "120 '" + std::string(TAL_TOOL_PATH) + "' host " + command + " '" + bundlePath() + "' " + after);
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
        out[fs::relative(it->path(), folder).string()] = tal::test::readWholeFile(it->path().string());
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
    const tal::test::ToolRun run = hostWith(config.path(), "info");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(filesBelow(config.path()), (std::map<std::string, std::string>{}));
}

// FIFOs without a writer in place of the settings an instance reads when it is made (the user's
// default preset, the controller map, the shared lists, the palette items) are passed over: the
// instance is made at once and is the instance of an empty settings folder.
TEST(HostSettings, FifosInPlaceOfSettingsDoNotHoldANewInstance) {
    tal::test::TempFolder empty, config;
    const fs::path local = productFolder(config), global = fs::path(config.path()) / "Talmero";
    fs::create_directories(local);
    for (const char* item : {"default-preset", "ccmap", "uicolor-palette", "uicolor-name", "ui-palette-cache"})
        ASSERT_EQ(mkfifo((local / item).c_str(), 0644), 0) << item;
    for (const char* item : {"uicolor-presets", "spectrum-presets", "routing-presets-sys"})
        ASSERT_EQ(mkfifo((global / item).c_str(), 0644), 0) << item;
    const tal::test::ToolRun plain = hostWith(empty.path(), "info");
    ASSERT_EQ(plain.status, 0) << plain.output;
    const tal::test::ToolRun withFifos = hostWith(config.path(), "info");
    ASSERT_EQ(withFifos.status, 0) << withFifos.output;
    EXPECT_EQ(withFifos.output, plain.output);
}

// A short silent 16-bit stereo file at 48 kHz.
void writeSilence(const std::string& path) {
    using tal::test::WaveBytes;
    WaveBytes data;
    data.zeros(4 * 4800);
    WaveBytes chunks;
    chunks.chunk("fmt ", tal::test::fmtBody(1, 2, 48000, 4, 16)).chunk("data", data);
    const WaveBytes file = tal::test::riffFile(chunks);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A colour scheme the user chose (its name and its palette item) and a meter setting stay as they
// were stored, whatever the host does: a new instance's first program, a program change and a state
// saved by an earlier build (whose program carried the colour parameters with their defaults) do
// not replace them.
TEST(HostSettings, TheStoredSettingsSurviveNewInstancesProgramsAndStates) {
    tal::test::TempFolder work;
    const std::string in = work.file("in.wav"), out = work.file("out.wav");
    writeSilence(in);
    const std::string process = "'" + in + "' '" + out + "' ";
    const std::string earlierState = std::string(TAL_SHOT_FIXTURES) + "/states/outgain-single-group.vststate";
    const struct {
        const char* what;
        std::string command, after;
    } cases[] = {{"a new instance", "info", ""},
                 {"a program change", "process", process + "--program 3"},
                 {"a state of an earlier build", "process", process + "--state-in '" + earlierState + "'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tal::test::TempFolder config;
        const fs::path folder = productFolder(config);
        fs::create_directories(folder);
        tal::CWriteSeqBuffer palette, name, meter;
        // A palette item naming one colour: version 1, "Panel", brightness, contrast, opacity, three
        // tones, end.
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
        const tal::test::ToolRun run = hostWith(config.path(), c.command, c.after);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::map<std::string, std::string> after = filesBelow(config.path());
        EXPECT_EQ(after.size(), stored.size());
        for (const auto& [file, bytes] : stored) {
            const auto found = after.find(file);
            EXPECT_TRUE(found != after.end() && found->second == bytes) << file << " was replaced";
        }
    }
}

} // namespace
