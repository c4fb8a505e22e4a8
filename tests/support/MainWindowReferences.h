#pragma once
// The states of the product's main window that reference images hold: the editor's scale and the
// host parameters set (titles and texts as a host shows them), and the reference's name under
// tests/fixtures. The headless shot and the editor opened in a host's window draw each of them and
// must match the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tal::test {

struct MainWindowReference {
    const char* name;
    double scale;
    std::vector<std::pair<std::string, std::string>> settings;   // host parameter title, text
};

inline const std::vector<MainWindowReference>& mainWindowReferences() {
    // Three bands: a bell up at 200 Hz, a dip at 3 kHz and a low shelf down at 60 Hz.
    static const std::vector<std::pair<std::string, std::string>> several = {
        {"Type1", "Peaking"}, {"Gain1", "6"},     {"Freq1", "200"},   {"Type2", "Peaking"}, {"Gain2", "-6"},
        {"Freq2", "3000"},    {"Type3", "Lo-shelf"}, {"Gain3", "-4.5"}, {"Freq3", "60"}};
    // All eight bands on, of five types.
    static const std::vector<std::pair<std::string, std::string>> eight = {
        {"Type1", "Lo-shelf"}, {"Freq1", "60"},    {"Gain1", "-4"},   {"Type2", "Peaking"},    {"Freq2", "120"},
        {"Gain2", "5"},        {"Type3", "Peaking"}, {"Freq3", "250"}, {"Gain3", "-3"},        {"Type4", "Notch"},
        {"Freq4", "500"},      {"Type5", "Peaking"}, {"Freq5", "1000"}, {"Gain5", "6"},         {"Type6", "Peaking"},
        {"Freq6", "2500"},     {"Gain6", "-6"},     {"Type7", "Hi-shelf"}, {"Freq7", "6000"},   {"Gain7", "3"},
        {"Type8", "Lo-pass 12"}, {"Freq8", "15000"}};
    static const std::vector<MainWindowReference> references = {
        {"main-window-1x", 1.0, {}},
        {"main-window-2x", 2.0, {}},
        {"main-window-band-1x", 1.0, {{"Type1", "Peaking"}, {"Gain1", "6"}, {"Freq1", "200"}}},
        {"main-window-band-2x", 2.0, {{"Type1", "Lo-shelf"}, {"Gain1", "-4.5"}, {"Freq1", "1000"}}},
        {"main-window-bands-1x", 1.0, several},
        {"main-window-bands-2x", 2.0, several},
        {"main-window-eight-bands-1x", 1.0, eight},
        {"main-window-eight-bands-2x", 2.0, eight},
    };
    return references;
}

// A reference's name as a parameterised test's name ("main_window_band_1x") and in its listings.
inline std::string mainWindowReferenceName(const ::testing::TestParamInfo<MainWindowReference>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}
inline void PrintTo(const MainWindowReference& reference, std::ostream* out) { *out << reference.name; }

// The command-line options that set a reference's state: "--scale S" (beyond 1) and one `option`
// ("--set" for the shot, "--param" for the host's editor) per setting, quoted.
inline std::string mainWindowOptions(const MainWindowReference& reference, const std::string& option) {
    std::string out = reference.scale != 1.0 ? "--scale " + std::to_string(int(reference.scale)) : "";
    for (const auto& [title, text] : reference.settings)
        out += " " + option + " '" + title + "=" + text + "'";
    return out;
}

} // namespace tal::test
