/*
 * Tests CTextWriter against a file in a fresh temporary folder. The file is written to as UTF-8,
 * either opened by path or taken over from an open CFileReader. The fixture's ok() turns any
 * returned error into a test failure and frees it, so a test keeps running after a failed step.
 */
#include "Core/CTextWriter.h"

#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "support/TempFolder.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <string>

using namespace tal;

namespace {

class CTextWriterTest : public ::testing::Test {
protected:
    std::string readFile() { return test::readWholeFile(mPath); }
    // Reports only the error's first line, then deletes the error.
    static void ok(CError* error) {
        if (error != nullptr) {
            ADD_FAILURE() << error->line(0).chars8();
            delete error;
        }
    }

    test::TempFolder mFolder;
    std::string mPath = mFolder.file("out.txt");
};

} // namespace

// The boolean on writeLine ends the line: the wide text is written without a newline, so "!"
// follows on the same line.
TEST_F(CTextWriterTest, WritesLinesAsUtf8) {
    CTextWriter writer;
    ok(writer.open(CString(mPath.c_str())));
    ok(writer.writeLine(CString("caf\xE9"), true));          // an 8-bit text with a Latin-1 character
    ok(writer.writeLine(wideOf(U"\u0141\U0001F600"), false));
    ok(writer.writeLine(CString("!"), true));
    ok(writer.close(false));
    EXPECT_EQ(readFile(), "caf\xC3\xA9\n\xC5\x81\xF0\x9F\x98\x80!\n");
}

// The writer starts at offset 0 over the old bytes: "new\n" replaces "a mu", and without
// truncation the rest, "ch longer old content\n", survives.
TEST_F(CTextWriterTest, TakenOverFileIsCutAtTheWrittenEndOnlyWhenAsked) {
    for (const bool truncate : {true, false}) {
        SCOPED_TRACE(truncate);
        test::writeWholeFile(mPath, "a much longer old content\n");
        CFileReader file;
        ok(file.open(CString(mPath.c_str()), true));
        CTextWriter writer;
        ok(writer.open(file));
        EXPECT_FALSE(file.isOpen());                          // taken over
        ok(writer.writeLine(CString("new"), true));
        ok(writer.close(truncate));
        EXPECT_EQ(readFile(), truncate ? "new\n" : "new\nch longer old content\n");
    }
}

// The writer leaves scope without close, and its text still reaches the file.
TEST_F(CTextWriterTest, DestructionClosesTheFile) {
    {
        CTextWriter writer;
        ok(writer.open(CString(mPath.c_str())));
        ok(writer.writeLine(CString("kept"), true));
    }
    EXPECT_EQ(readFile(), "kept\n");
}
