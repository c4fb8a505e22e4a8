#pragma once
// The product's shipped colour schemes as the build captured them (the palette-schemes output the
// colour preset bank is made from), for tests that draw or measure the editor in each scheme.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tal::test {

// One scheme: its name and its palette item (what the palette parameter holds for it).
struct CShippedScheme {
    std::string name;
    std::vector<std::uint8_t> item;
};

// The schemes of TAL_COLOR_SCHEMES in their order ("Dark", "Midnight", "High contrast"); empty
// when the file cannot be read.
inline std::vector<CShippedScheme> readShippedSchemes() {
    std::vector<CShippedScheme> schemes;
    std::ifstream in(TAL_COLOR_SCHEMES);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("preset ", 0) == 0) {
            schemes.push_back({line.substr(7), {}});
        } else if (const std::string key = "palette = hex:"; line.rfind(key, 0) == 0 && !schemes.empty()) {
            for (std::size_t i = key.size(); i + 1 < line.size(); i += 2)
                schemes.back().item.push_back(std::uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
    }
    return schemes;
}

// The scheme of that name; an empty one (no item) when the build has none of it.
inline CShippedScheme shippedScheme(const std::string& name) {
    for (CShippedScheme& scheme : readShippedSchemes())
        if (scheme.name == name)
            return scheme;
    return {};
}

} // namespace tal::test
