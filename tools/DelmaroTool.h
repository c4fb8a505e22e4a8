#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The developer tool's subcommands. Each is a thin front on framework code, prints a clear message
// and returns non-zero on any error; it never crashes on bad input.
namespace delmaro_tool {

using CommandFn = int (*)(std::span<const char* const> args);   // args: after the subcommand name

struct Command {
    std::string_view name;
    std::string_view usage;    // one line: arguments and what it does
    CommandFn run;
};

// Prints "delmaro-tool: <message>" to standard error as one line (escapedText: a path's newline or
// escape sequence never reaches the terminal raw) and returns 1, for `return fail(...)`. With
// --verbose (taken out of every command's arguments) the lines of the framework error kept last
// (takeErrorText, keepErrorDetail) follow it, each escaped the same way. A usage text (the
// command's own lines) follows the message as it is.
int fail(std::string_view message, std::string_view usage = {});

// Why an argument a command's options cannot take is refused, for the parsers that read options
// (each in `valued` followed by its value) after their file names: "option 'ARG' needs a value" for
// one of `valued` at the end, "unknown option 'ARG'" for another argument that starts with '-', and
// for any other "one file name too many: 'ARG'".
std::string unusableArgument(std::string_view arg, std::initializer_list<std::string_view> valued);
// Whether arg is one of names.
bool isOneOf(std::string_view arg, std::initializer_list<std::string_view> names);

// Writes a whole text to standard output (stdio's printf may write there too), keeping the
// system's reason when it is refused for finishStandardOutput.
void printStandardOutput(std::string_view text);
// Flushes standard output: an error line ("cannot write WHAT to standard output: REASON") when
// anything printed there since the start could not be written (a full disk, a closed stream, a
// reader gone), else empty. Every command's listing is checked this way when it ends with 0.
std::string finishStandardOutput(std::string_view what);

} // namespace delmaro_tool
