/*
 * Turns framework error objects into the single line the tool prints for a user, and keeps their
 * full text for --verbose. plainErrorText reads the message line and rewords the two short-data
 * messages from their trailing numbers; for any other message it swaps each "(error N)" for the
 * system's text. systemReasonOf and writeReasonOf look only at the last such group. takeErrorText
 * stores the full lines behind a mutex before freeing the error, and takeErrorDetail hands them
 * over once. escapedText stands apart from the rest.
 */
#include "ToolErrorText.h"

#include "Core/CError.h"
#include "Core/Log.h"
#include "Core/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace delmaro_tool {

namespace {

// A null error gives an empty text, so the functions below return "" for a null error.
std::string messageOf(const tal::CError* error) {
    return error == nullptr ? std::string() : std::string(error->message().narrowed().chars8());
}

// The number of an "(error N)" that starts at `at`, or -1.
int errorNumberAt(const std::string& text, std::size_t at) {
    static constexpr char kOpen[] = "(error ";
    if (text.compare(at, sizeof kOpen - 1, kOpen) != 0)
        return -1;
    const char* digits = text.c_str() + at + sizeof kOpen - 1;
    char* end = nullptr;
    const long n = std::strtol(digits, &end, 10);
    // A group is accepted only when digits were read, a ')' follows them at once, and N is from 1
    // to 4095. For example, "(error 2)" gives 2, while "(error 0)" and "(error 2x)" give -1.
    return end != digits && *end == ')' && n > 0 && n < 4096 ? int(n) : -1;
}

// The numbers after the last `first` and the last `second` of a message, as in "(left 3,
// required 16)" at its end; false when they are not there.
bool twoNumbersAfter(const std::string& text, const char* first, const char* second, long& a, long& b) {
    const std::size_t i = text.rfind(first), j = text.rfind(second);
    if (i == std::string::npos || j == std::string::npos)
        return false;
    // The two searches are independent, so each number comes from the last occurrence of its own
    // word; strtol gives 0 when no digits follow.
    a = std::strtol(text.c_str() + i + std::strlen(first), nullptr, 10);
    b = std::strtol(text.c_str() + j + std::strlen(second), nullptr, 10);
    return true;
}

} // namespace

std::string plainErrorText(const tal::CError* error) {
    std::string text = messageOf(error);
    // The wave reader's word for a chunk that claims more bytes than its container holds, and the
    // file reader's for a file that ends early.
    long left = 0, required = 0;
    // "Data composition error (left 3, required 16)." sets left 3 and required 16 and yields
    // "needs 16 bytes where 3 remain". The file reader's message lists required before read, so
    // its out-parameters are passed in the other order.
    if ((text.rfind("Data composition error", 0) == 0 && twoNumbersAfter(text, "(left ", "required ", left, required)) ||
        (text.rfind("Unable to read from file", 0) == 0 && twoNumbersAfter(text, "(required ", ", read ", required, left)))
        return "the file is damaged or cut short (a part of it needs " + std::to_string(required) +
               " bytes where " + std::to_string(left) + " remain)";
    for (std::size_t at = text.find("(error "); at != std::string::npos; at = text.find("(error ", at + 1)) {
        const int code = errorNumberAt(text, at);
        if (code < 0)
            continue;
        // errorNumberAt proved that a ')' directly follows the digits, so the first ')' after at
        // closes this same group.
        const std::size_t end = text.find(')', at);
        text.replace(at, end + 1 - at, std::string("(") + std::strerror(code) + ")");
    }
    return text;
}

std::string systemReasonOf(const tal::CError* error) {
    const std::string text = messageOf(error);
    // Only the last group counts: if it is not a valid number, the result is empty even when an
    // earlier group was valid.
    const std::size_t at = text.rfind("(error ");
    const int code = at == std::string::npos ? -1 : errorNumberAt(text, at);
    return code < 0 ? std::string() : std::string(std::strerror(code));
}

std::string writeReasonOf(const tal::CError* error) {
    // The system reason wins, the short-write wording is checked only after it, and any other
    // message falls back to the plain line.
    if (std::string reason = systemReasonOf(error); !reason.empty())
        return reason;
    if (messageOf(error).rfind("Unable to write to file", 0) == 0)
        return "not all of the data could be written";
    return plainErrorText(error);
}

std::string escapedText(std::string_view text, bool quoteMarks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A valid UTF-8 sequence is copied whole and i skips its remaining bytes. A high byte that
        // starts no sequence falls through to the \xHH branch, as 0x7F does, so a lone 0xFF
        // becomes \xFF.
        if (c >= 0x80) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            const int n = tal::utf8SequenceLength(bytes + i, text.size() - i);
            if (n > 0) {
                out.append(text, i, std::size_t(n));
                i += std::size_t(n) - 1;
                continue;
            }
        }
        if (quoteMarks && (c == '"' || c == '\\')) {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {   // (a byte from 0x80 on here is not UTF-8)
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string errorLinesOf(const tal::CError* error) {
    return error == nullptr ? std::string() : std::string(tal::joinErrorLines(error).narrowed().chars8());
}

namespace {

std::mutex& detailLock() {
    static std::mutex lock;
    return lock;
}
std::string& keptDetail() {   // under detailLock
    static std::string lines;
    return lines;
}

} // namespace

std::string takeErrorText(tal::CError* error) {
    // Both texts are taken before the delete, since both read the error's message.
    std::string line = plainErrorText(error);
    keepErrorDetail(errorLinesOf(error));
    delete error;
    return line;
}

void keepErrorDetail(std::string lines) {
    const std::lock_guard hold(detailLock());
    keptDetail() = std::move(lines);
}

std::string takeErrorDetail() {
    const std::lock_guard hold(detailLock());
    // exchange hands over the lines and leaves the store empty, so a second call returns "".
    return std::exchange(keptDetail(), std::string());
}

} // namespace delmaro_tool
