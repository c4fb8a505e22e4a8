#pragma once

#include "Core/CConsole.h"
#include "Core/CRecursiveMutex.h"
#include "Core/CStringList.h"
#include "Core/CThread.h"

#include <cstdint>

namespace tal {

// A log console that keeps the last 250 lines it was given, for a developer build that registers
// it as the console sink (setConsoleSink) and shows or saves what the framework logged. Its thread,
// named "console", only waits for its stop. Any thread may write, clear and read.
class CConsoleWindow : public CConsole, public CThread {
public:
    static constexpr int kMaxLines = 250;

    explicit CConsoleWindow(std::int32_t value = 0);
    ~CConsoleWindow() override;

    // --- CConsole ---
    // Deletes every line.
    void clear() override;
    // Appends the text as a line; the oldest line goes when there would be more than 250.
    void write(const char* text) override;

    // --- queries ---
    int lineCount();
    // Replaces out with a copy of the lines, oldest first.
    void copyLines(CStringList& out);
    std::int32_t value() const noexcept { return mValue; }

protected:
    // Waits for wake-ups until a stop is asked; returns null.
    CError* run() override;

private:
    std::int32_t mValue;
    CRecursiveMutex mMutex;
    CStringList mLines;   // under mMutex
};

} // namespace tal
