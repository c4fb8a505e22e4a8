/*
 * Tests the VST3 program-change parameter against a fake program source. It covers the mapping
 * between program indices and normalized values, rounding, display names with the registry prefix
 * hidden, reading typed names back, and the single-program case. Each test wraps a CTestPrograms
 * in a parameter created with new and ends with release(). CTestPrograms records each
 * setCurrentProgram call in switches, so a test can check exactly which switches a call caused.
 */
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"

#include "Audio/CAudioProgramSource.h"
#include "Core/CString.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tal;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Programs named "TLMR:<name>" (the last one without a registry id), recording switches.
class CTestPrograms : public CAudioProgramSource {
public:
    explicit CTestPrograms(int count) : mCount(count) {}
    std::int32_t getProgramCount() override { return mCount; }
    std::int32_t getCurrentProgram() override { return current; }
    tal::CString getProgramName(std::int32_t index) override {
        if (index < 0 || index >= mCount)
            return tal::CString();
        // With 11 programs, index 10 is "Plain" and the rest are "TLMR:Preset N". A single program
        // (mCount 1) is "TLMR:Preset 0", because "Plain" needs mCount > 1.
        const std::string name = index == mCount - 1 && mCount > 1 ? "Plain" : "TLMR:Preset " + std::to_string(index);
        return tal::CString(name.c_str());
    }
    // Only records the index and leaves current unchanged, so getCurrentProgram keeps returning
    // what the test set.
    void setCurrentProgram(std::int32_t index) override { switches.push_back(index); }

    std::int32_t current = 0;
    std::vector<std::int32_t> switches;

private:
    int mCount;
};

// Narrows each UTF-16 unit to char and stops at the first zero or after 128 units, which is enough
// for the ASCII names used here.
std::string shownText(const CAudioWrapperVST3ProgramParameter& p, double normalized) {
    String128 s {};
    p.toString(normalized, s);
    std::string out;
    for (int i = 0; i < 128 && s[i] != 0; ++i)
        out.push_back(char(s[i]));
    return out;
}

TEST(CAudioWrapperVST3ProgramParameter, ElevenProgramsMapToTenthsAndRoundToTheNearest) {
    CTestPrograms programs(11);
    programs.current = 4;
    auto* p = new CAudioWrapperVST3ProgramParameter(programs, 999);
    EXPECT_EQ(p->getInfo().id, 999u);
    // Eleven programs give ten steps, so program i sits at i/10.
    EXPECT_EQ(p->getInfo().stepCount, 10);
    EXPECT_EQ(p->getInfo().flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
    EXPECT_DOUBLE_EQ(p->getNormalized(), 0.4);   // starts on the current program
    EXPECT_DOUBLE_EQ(p->toNormalized(3), 0.3);
    // 0.34 scales to 3.4 and rounds to 3, while 0.36 scales to 3.6 and rounds to 4.
    EXPECT_EQ(p->programOf(0.34), 3);
    EXPECT_EQ(p->programOf(0.36), 4);
    EXPECT_EQ(p->programOf(1.0), 10);
    p->setNormalized(0.36);
    p->setNormalized(0.7);
    // Each setNormalized switches to its rounded program: 0.36 gives 4 and 0.7 gives 7.
    EXPECT_EQ(programs.switches, (std::vector<std::int32_t>{4, 7}));
    p->release();
}

// A host shows each program by its name without the registry id and reads that name back as the
// program (blanks around and case aside); a text that names no program is refused, the value kept.
TEST(CAudioWrapperVST3ProgramParameter, NamesHideTheRegistryIdAndReadBackAsTheirProgram) {
    CTestPrograms programs(11);
    auto* p = new CAudioWrapperVST3ProgramParameter(programs, 999);
    EXPECT_EQ(shownText(*p, p->toNormalized(2)), "Preset 2");
    EXPECT_EQ(shownText(*p, 1.0), "Plain");   // a name without ':' shows whole
    // "Preset 10" is refused because index 10 is named "Plain". Full "TLMR:" names and bare
    // numbers match no shown name either.
    const struct {
        const char* text;
        int program;   // -1: refused
    } rows[] = {{"Preset 2", 2}, {"Preset 10", -1}, {" preset 7 ", 7}, {"Plain", 10}, {"Preset 0", 0},
                {"TLMR:Preset 2", -1}, {"2", -1}, {"Preset", -1}, {"", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // 0.55 lies between two program values, so a refused text visibly leaves v untouched.
        ParamValue v = 0.55;
        String128 typed {};
        UString(typed, 128).fromAscii(row.text);
        EXPECT_EQ(p->fromString(typed, v), row.program >= 0);
        EXPECT_EQ(v, row.program >= 0 ? p->toNormalized(row.program) : 0.55);
    }
    EXPECT_TRUE(programs.switches.empty());   // reading a text switches nothing
    p->release();
}

TEST(CAudioWrapperVST3ProgramParameter, OneProgramIsNotSteppedAndNeverDividesByZero) {
    CTestPrograms programs(1);
    auto* p = new CAudioWrapperVST3ProgramParameter(programs, 999);
    // With no steps, every normalized value below maps to program 0.
    EXPECT_EQ(p->getInfo().stepCount, 0);
    EXPECT_EQ(p->getNormalized(), 0.0);
    for (double v : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(p->toPlain(v), 0.0);
        EXPECT_EQ(p->programOf(v), 0);
    }
    EXPECT_EQ(p->toNormalized(0.0), 0.0);
    // 0.7 still shows program 0's name, because only one program exists.
    EXPECT_EQ(shownText(*p, 0.7), "Preset 0");
    p->setNormalized(1.0);
    EXPECT_EQ(programs.switches, (std::vector<std::int32_t>{0}));
    p->release();
}

} // namespace
