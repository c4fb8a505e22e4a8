#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tal::bench {

// Points XDG_CONFIG_HOME at a scratch folder of the benchmark's run, so that the plug-in it loads
// keeps its settings there and not in the user's; removes the folder when it goes. One per program
// (a function-local static), made before the first instance. `folder` is empty when none was made.
struct CScratchSettings {
    std::string folder;

    explicit CScratchSettings(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
    }
    ~CScratchSettings() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    CScratchSettings(const CScratchSettings&) = delete;
    CScratchSettings& operator=(const CScratchSettings&) = delete;
};

} // namespace tal::bench
