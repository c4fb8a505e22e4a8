#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>

namespace tal::test {

// The exit status and output (standard output and error) of one run of a command-line tool.
struct ToolRun {
    int status = -1;   // -1 when the tool did not exit normally
    std::string output;
};

// A path or argument in single quotes, as one word of the shell's command line.
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs "'tool' arguments" through the shell and collects what it prints.
inline ToolRun runTool(const char* tool, const std::string& arguments) {
    ToolRun run;
    std::ostringstream text;   // (not a chain of std::string +, which GCC 12 warns about wrongly)
    text << "'" << tool << "' " << arguments << " 2>&1";
    const std::string command = text.str();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Spawn attributes that start a child with the default action for the signals a test sends it and
// nothing blocked, whatever the test program inherited: a script's background job runs with
// SIGINT ignored, and the tool keeps a signal ignored that it was started with ignored, so a test
// that interrupts it would wait for ever.
class CSpawnWithDefaultSignals {
public:
    CSpawnWithDefaultSignals() {
        ::posix_spawnattr_init(&mAttributes);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&mAttributes, &none);
        sigset_t sent = none;
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&sent, signalNumber);
        ::posix_spawnattr_setsigdefault(&mAttributes, &sent);
        ::posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~CSpawnWithDefaultSignals() { ::posix_spawnattr_destroy(&mAttributes); }
    CSpawnWithDefaultSignals(const CSpawnWithDefaultSignals&) = delete;
    CSpawnWithDefaultSignals& operator=(const CSpawnWithDefaultSignals&) = delete;

    const posix_spawnattr_t* get() const { return &mAttributes; }

private:
    posix_spawnattr_t mAttributes;
};

} // namespace tal::test
