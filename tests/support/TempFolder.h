#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
namespace tal::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Reads in large pieces: a byte at a time costs seconds for a program's copy under the sanitizers.
inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece), in.gcount() > 0)
        bytes.append(piece, std::size_t(in.gcount()));
    return bytes;
}

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a folder holds, below it too: each entry's name with its kind and, for a regular file, its
// bytes; two states compare equal when nothing was added, removed or changed.
inline std::map<std::string, std::string> folderState(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            out[name] = "link";
        else if (entry.is_regular_file())
            out[name] = "file:" + readWholeFile(entry.path().string());
        else
            out[name] = entry.is_directory() ? "folder" : "special";
    }
    return out;
}

} // namespace tal::test
