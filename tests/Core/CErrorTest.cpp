/*
 * Checks how makeError, newError and traceError build an error as a list of text lines. The first
 * call makes a message line, with a leading @-word removed and %n placeholders filled, followed by
 * a trace line "path( line )", which gets " // name" when an object name is given. Passing the
 * returned error back in appends to that same error. The tests also cover formatText with wide
 * text and how sourcePathOf shortens a file path.
 */
#include "Core/CError.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

using namespace tal;

namespace {

// The characters of s, each cast to a byte (the error texts are ASCII).
std::string asciiText(const CString& s) {
    // Error lines are compared as std::string, so each character from charAt is narrowed to one
    // byte.
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += char(s.charAt(i));
    return out;
}

// Lets a unique_ptr free an error once a test has finished reading it.
struct ErrorDeleter {
    void operator()(CError* e) const { delete e; }
};
using ErrorPtr = std::unique_ptr<CError, ErrorDeleter>;

// Source path given to makeError, which shows up in trace lines as "Core/CThread( n )".
const CString kPath("Core/CThread");

} // namespace

TEST(CError, MessageIdIsStrippedAndTraceLineAppended) {
    ErrorPtr e(makeError(nullptr, kPath, 38, CString(), CString("@talstr_CThread_runThread_AlreadyRunning Thread is already running.")));
    ASSERT_EQ(e->lineCount(), 2);
    EXPECT_EQ(asciiText(e->line(0)), "Thread is already running.");
    EXPECT_EQ(asciiText(e->line(1)), "Core/CThread( 38 )");
}

// Worked case: "%1 of %2 in %3%%" with arguments a to e gives "a of b in c%". A number with no
// argument (%7, %9), a % before a non-digit (%x) and a trailing % all become empty. Text without a
// blank keeps its @, and "@id " leaves an empty line.
TEST(CError, MessageLineRules) {
    struct Case { const char* message; const char* line0; };
    const Case cases[] = {
        {"@NoBlankAtAll", "@NoBlankAtAll"},
        {"@id ", ""},
        {"Plain message keeps its first word", "Plain message keeps its first word"},
        {"@id Value %1 of %2 in %3%%", "Value a of b in c%"},
        {"@id %7 and %x vanish; end %", " and  vanish; end "},
        {"@id five: %5, nine: %9.", "five: e, nine: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ErrorPtr e(makeError(nullptr, kPath, 1, CString(), CString(c.message), CString("a"), CString("b"),
                             CString("c"), CString("d"), CString("e")));
        EXPECT_EQ(asciiText(e->line(0)), c.line0);
    }
}

TEST(CError, PassingOnAddsOnlyATraceLineWithObjectName) {
    CError* e = makeError(nullptr, kPath, 5, CString(), CString());
    ASSERT_EQ(e->lineCount(), 2);
    EXPECT_EQ(asciiText(e->line(0)), "");
    // With an existing error, makeError returns that same pointer. An empty message adds only the
    // trace line, here with the object name after "//".
    EXPECT_EQ(makeError(e, CString("Core/CWorkerThreadPool"), 52, CString("plugin.timer"), CString()), e);
    (void)makeError(e, CString("Core/CObject"), -3, CString(), CString("second message"));
    // Ownership is taken only after the last makeError, since each call hands back the same
    // pointer.
    ErrorPtr owned(e);
    ASSERT_EQ(e->lineCount(), 5);
    EXPECT_EQ(asciiText(e->line(2)), "Core/CWorkerThreadPool( 52 ) // plugin.timer");
    EXPECT_EQ(asciiText(e->line(3)), "second message");
    EXPECT_EQ(asciiText(e->line(4)), "Core/CObject( -3 )");
}

TEST(CError, WideArgumentsAndPatternsMakeWideLines) {
    CString arg("x");
    arg.widen(1);
    arg.appendChar('y');
    CString wideArg = arg;
    // Changes only the copy, so wideArg starts with a character that does not fit in 8 bits and
    // the line made from it must be wide.
    wideArg.chars32()[0] = 0x141;
    ErrorPtr e(makeError(nullptr, kPath, 1, CString(), CString("@id File '%1' failed."), wideArg));
    EXPECT_TRUE(e->line(0).isWide());
    // "File '" is six characters, so index 6 is the first character of the argument.
    EXPECT_EQ(e->line(0).charAt(6), 0x141u);
    const CString* args[] = {&wideArg};
    // There is only one argument, so %2 becomes empty and the result is just the two characters of
    // wideArg.
    EXPECT_EQ(formatText(CString("%2%1"), args).length(), 2);
}

TEST(CError, HelpersNameTheCallersSourceFileAndLine) {
    // newError is on the next line, and the trace line must record that line, not this one.
    const int line = __LINE__ + 1;
    CError* e = newError("@talstr_Test_Bad Bad count %1.", CString("root.child"), CString(7));
    const int traceLine = __LINE__ + 1;
    ErrorPtr owned(traceError(e));
    ASSERT_EQ(e->lineCount(), 3);
    EXPECT_EQ(asciiText(e->line(0)), "Bad count 7.");
    EXPECT_EQ(asciiText(e->line(1)), "tests/Core/CErrorTest( " + std::to_string(line) + " ) // root.child");
    EXPECT_EQ(asciiText(e->line(2)), "tests/Core/CErrorTest( " + std::to_string(traceLine) + " )");
    // Tracing a null error does nothing and gives back null.
    EXPECT_EQ(traceError(nullptr), nullptr);
}

TEST(CError, SourcePathIsBelowTheSourceRootWithoutExtension) {
    EXPECT_EQ(asciiText(sourcePathOf("/home/x/Sources/Core/CObject.cpp")), "Core/CObject");
    EXPECT_EQ(asciiText(sourcePathOf("/w/Sources/Audio/VST/CAudioWrapperVST3.h")), "Audio/VST/CAudioWrapperVST3");
    EXPECT_EQ(asciiText(sourcePathOf("CFile.cpp")), "CFile");
    // A dot in a folder name is not taken as an extension. Without a Sources folder, only the file
    // name is kept.
    EXPECT_EQ(asciiText(sourcePathOf("/elsewhere/dir.d/CFile")), "CFile");
}
