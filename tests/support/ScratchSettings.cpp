#include "support/ScratchSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace tal::test {

namespace {

// The vendor's folder below a configuration folder: where the product keeps its settings.
constexpr const char* kVendorFolder = "Talmero";

std::string gScratch, gStart;

// The configuration folder the product reads from the environment, with a trailing '/':
// XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (empty without either).
std::string configurationFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::string(xdg).ends_with('/') ? xdg : std::string(xdg) + "/";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return std::string(home) + (std::string(home).ends_with('/') ? "" : "/") + ".config/";
    return std::string();
}

// What is known of a file: its size and its time of last change.
struct FileState {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed{};
    bool operator==(const FileState&) const = default;
};
using FolderState = std::map<std::string, FileState>;

// Every file below the folder (none when it does not exist or cannot be read).
FolderState stateOf(const std::filesystem::path& folder) {
    FolderState out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError))
            continue;
        FileState state;
        state.size = it->file_size(fileError);
        state.changed = it->last_write_time(fileError);
        out[it->path().string()] = state;
    }
    return out;
}

class ScratchSettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A death test's child (the program run again for one statement) keeps its parent's folder:
        // it ends without tearing down.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty())
            return;
        gStart = configurationFolder();
        std::string pattern = (std::filesystem::temp_directory_path() / "tal-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch folder for the tests' settings";
            return;
        }
        gScratch = pattern;
        if (!gStart.empty()) {
            mWatched = std::filesystem::path(gStart) / kVendorFolder;
            mBefore = stateOf(mWatched);
        }
        // The tests, the tools they run and the plug-in they load know the scratch folder only: a
        // program that ignored XDG_CONFIG_HOME and took $HOME/.config would land there too.
        setenv("XDG_CONFIG_HOME", gScratch.c_str(), 1);
        setenv("HOME", gScratch.c_str(), 1);
    }
    void TearDown() override {
        if (gScratch.empty())
            return;
        std::string changed;
        const FolderState after = mWatched.empty() ? FolderState{} : stateOf(mWatched);
        for (const auto& [path, state] : after)
            if (auto found = mBefore.find(path); found == mBefore.end() || !(found->second == state))
                changed += "\n  " + path;
        for (const auto& [path, state] : mBefore)
            if (after.count(path) == 0)
                changed += "\n  " + path + " (removed)";
        EXPECT_TRUE(changed.empty()) << "settings in " << mWatched.string()
                                     << " changed while the tests ran (a test or a tool it ran wrote there instead "
                                        "of into the scratch folder, or another program did):"
                                     << changed;
        std::error_code ec;
        std::filesystem::remove_all(gScratch, ec);
    }

private:
    std::filesystem::path mWatched;
    FolderState mBefore;
};

// gtest takes the environment over; it runs before the first test and after the last.
[[maybe_unused]] const ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new ScratchSettingsEnvironment);

} // namespace

const std::string& scratchSettingsFolder() { return gScratch; }
const std::string& startSettingsFolder() { return gStart; }

} // namespace tal::test
