#include "DelmaroTool.h"

#include "COutputFile.h"
#include "ToolErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

namespace delmaro_tool {

namespace {
bool gVerbose = false;    // --verbose: the framework's lines under an error
int gOutputError = 0;     // the reason printStandardOutput's first refused write gave
}

int fail(std::string_view message, std::string_view usage) {
    std::fprintf(stderr, "delmaro-tool: %s\n", escapedText(message).c_str());
    if (!usage.empty())
        std::fprintf(stderr, "%.*s\n", int(usage.size()), usage.data());
    const std::string detail = takeErrorDetail();
    if (gVerbose)
        for (std::size_t at = 0; at < detail.size();) {
            const std::size_t end = std::min(detail.find('\n', at), detail.size());
            std::fprintf(stderr, "%s\n", escapedText(std::string_view(detail).substr(at, end - at)).c_str());
            at = end + 1;
        }
    return 1;
}

bool isOneOf(std::string_view arg, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), arg) != names.end();
}

std::string unusableArgument(std::string_view arg, std::initializer_list<std::string_view> valued) {
    const std::string text(arg);
    if (isOneOf(arg, valued))
        return "option '" + text + "' needs a value";
    if (!arg.empty() && arg[0] == '-')
        return "unknown option '" + text + "'";
    return "one file name too many: '" + text + "'";
}

void printStandardOutput(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && gOutputError == 0)
        gOutputError = errno;
}

std::string finishStandardOutput(std::string_view what) {
    // The stream keeps what a refused write left in its buffer and tries it again here, which gives
    // the reason; a text larger than the buffer went past it, and its reason was kept.
    int code = std::fflush(stdout) != 0 ? errno : 0;
    if (code == 0 && !std::ferror(stdout))
        return {};
    if (code == 0)
        code = gOutputError;
    return "cannot write " + std::string(what) + " to standard output: " +
           (code != 0 ? std::strerror(code) : "the stream refused it");
}

int runVersion(std::span<const char* const> args);
int runSelfcheck(std::span<const char* const> args);
int runCompile(std::span<const char* const> args);
int runDump(std::span<const char* const> args);
int runPack(std::span<const char* const> args);
int runInspect(std::span<const char* const> args);
int runHost(std::span<const char* const> args);
int runBank(std::span<const char* const> args);
int runSheet(std::span<const char* const> args);
int runPaletteDefault(std::span<const char* const> args);
int runPaletteSheet(std::span<const char* const> args);
int runPaletteSchemes(std::span<const char* const> args);
int runShot(std::span<const char* const> args);

// One line per subcommand; each lives in a file of its own.
static const Command kCommands[] = {
    {"version", "version: print the tool's version", runVersion},
    {"selfcheck", "selfcheck: print the product identity and build information, check the framework", runSelfcheck},
    {"compile", "compile INPUT.xml OUTPUT: compile a description from its XML form", runCompile},
    {"dump", "dump FILE: load a compiled description and print its object tree", runDump},
    {"pack", "pack table --output FILE.cpp --symbol NAME RESOURCE=PATH... | pack font OUT.fnt --face FILE --size PX "
             "[OPTIONS] | pack imageset MANIFEST OUT.is: embedded resource table, bitmap font, image set", runPack},
    {"inspect", "inspect FILE: print a preset file, a bank file, a saved plug-in state, an image set or a font", runInspect},
    {"host", "host info BUNDLE | host process BUNDLE IN.wav OUT.wav [OPTIONS] | host editor BUNDLE --png OUT.png [--events FILE]: run a VST 3 bundle as a host does", runHost},
    {"sheet", "sheet IN.is|IN.fnt OUT.png [--scale S] [--text TEXT] | sheet --palette OUT.png [--scale S] | "
              "sheet --description FILE.xml OUT.png [--scale S]: draw a specimen sheet of an image set or font, "
              "every palette colour as swatches on the panel colour, or the views of a description", runSheet},
    {"bank", "bank SOURCE.txt SHARED-DESCRIPTION OUTPUT [--registry NAME] [--list]: capture a preset bank", runBank},
    {"palette-default", "palette-default OUT: write the palette item the product starts from", runPaletteDefault},
    {"palette-schemes", "palette-schemes SOURCE.txt OUT.txt: the shipped colour schemes as a preset source", runPaletteSchemes},
    {"shot", "shot OUT.png [--description FILE] [--size WxH] [--scale S] [--set NAME=TEXT]... [--events FILE] "
             "[--popup VIEW] [--error VIEW=TEXT] [--clipboard] [--signal silence|noise] [--audio IN.wav]: draw the "
             "editor's main window headless into a PNG", runShot},
};

int runVersion(std::span<const char* const> args) {
    if (!args.empty())
        return fail("version takes no arguments");
    std::printf("delmaro-tool 1.0.0\n");
    return 0;
}

static void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: delmaro-tool COMMAND [ARGS...] [--verbose]\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  %.*s\n", int(c.usage.size()), c.usage.data());
    std::fprintf(to, "  --verbose, anywhere after the command: the framework's trace lines under an error\n");
}

} // namespace delmaro_tool

int main(int argc, char** argv) {
    using namespace delmaro_tool;
    // A standard stream the tool was started without (closed) gets the null device read-only: what
    // is printed there fails (EBADF, as on the closed descriptor) rather than going into the first
    // file the tool opens, which would get its number.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDONLY) != fd)
            return 2;
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(stdout);
        if (const std::string error = finishStandardOutput("the usage"); !error.empty())
            return fail(error);
        return 0;
    }
    // Every command may write files: what an interrupted run was writing goes with it.
    installInterruptCleanup();
    std::vector<const char*> args;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--verbose")
            gVerbose = true;
        else
            args.push_back(argv[i]);
    }
    for (const Command& c : kCommands) {
        if (c.name != name)
            continue;
        // A listing that could not be written all is a failure like any other.
        const int status = c.run(args);
        if (const std::string error = finishStandardOutput("the listing"); status == 0 && !error.empty())
            return fail(error);
        return status;
    }
    fail("unknown command '" + std::string(name) + "' (try 'delmaro-tool help')");
    return 2;
}
