#pragma once
#include <string>
#include <string_view>

namespace tal {
class CError;
}

// Framework errors said as the tool says things to a command-line user: one line, the system's
// words for its error numbers, no trace lines unless asked for.
namespace delmaro_tool {

// The error's message line, with each "(error N)" turned into the system's text for N (strerror),
// and a file that ends early or whose parts claim more bytes than it holds ("Data composition
// error (left N, required M).") said as such. "" for null.
std::string plainErrorText(const tal::CError* error);
// The system's text for the last "(error N)" in the error's message; "" when it has none.
std::string systemReasonOf(const tal::CError* error);
// Why a write failed: the system's reason; for a write that stopped without one, that not all of
// the data could be written; else the error's own line (plainErrorText: data that could not be put
// into the file's form).
std::string writeReasonOf(const tal::CError* error);
// Every line of the error, message and trace lines, one per line (for --verbose).
std::string errorLinesOf(const tal::CError* error);

// A text as one line of a terminal shows it: valid UTF-8 kept; control characters written as \n,
// \r, \t or \xHH, and every byte that is not UTF-8 as \xHH; with quoteMarks '"' and '\' as \"
// and \\ too (the form of a quoted text, which reads back unambiguously).
std::string escapedText(std::string_view text, bool quoteMarks = false);

// The error's one line for a command-line user (plainErrorText); its every line is kept for the
// next `fail` to print under --verbose. Frees the error.
std::string takeErrorText(tal::CError* error);
// Keeps lines (errorLinesOf) for the next `fail` to print under --verbose, in place of any kept.
void keepErrorDetail(std::string lines);
// The lines kept, and nothing kept from now on.
std::string takeErrorDetail();

} // namespace delmaro_tool
