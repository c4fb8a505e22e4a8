#pragma once
// The product's editor description in its XML form with some of its texts replaced, written into a
// folder for `delmaro-tool shot --description`: variants that switch on what the product leaves
// off, or off what would hide what a test looks at. Only for the tools' tests (TAL_SHOT_FIXTURES).
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tal::test {

// The description with the first occurrence of each `from` text replaced by its `to` text, in turn,
// written into folder; the path of the file. A text that is not in the description fails the test
// and gives the empty path.
inline std::string productDescriptionVariant(const TempFolder& folder,
                                             const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::ifstream in(std::string(TAL_SHOT_FIXTURES) + "/../../Gfx/UserInterface.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (const auto& [from, to] : replacements) {
        const std::size_t at = s.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "not in the description: " << from;
            return {};
        }
        s.replace(at, from.size(), to);
    }
    const std::string path = folder.file("description.xml");
    std::ofstream(path) << s;
    return path;
}

} // namespace tal::test
