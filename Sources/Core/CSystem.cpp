/*
 * Converts between the framework's strings and POSIX path bytes, and wraps file, folder,
 * environment and process calls around those conversions. Path strings pass through toSystemPath
 * to become NUL-terminated byte buffers for the C calls, and names read back from the system come
 * in through fromSystemPath, which keeps high bytes that are not valid UTF-8 as escaped code
 * points that toSystemPath writes back as the same bytes. initBundlePaths fills the shared
 * bundlePath and bundleFolder from the location of the loaded binary. Dialogs are shown by
 * spawning zenity or kdialog through a replaceable runner, and a log line is written when neither
 * can start.
 */
#include "Core/CSystem.h"

#include "Core/CError.h"

#include "Core/Log.h"
#include "Core/Utf8.h"

#include <dirent.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tal {

// Both are set by initBundlePaths; bundleFolder is only written there while it is still empty, so
// a value stored earlier survives.
CString CSystem::bundlePath;
CString CSystem::bundleFolder;

namespace {

// When non-empty, getUserPreferencesFolder returns it as is; the setter stores it with a trailing
// slash.
CString gPreferencesOverride;   // tests only

// A byte of a name that is no part of UTF-8 stands in a string as this plus the byte (a low
// surrogate, which no decoded text holds).
constexpr std::uint32_t kEscapedByte = 0xDC00;

// Position of the last '/' in text, or -1.
int lastSlash(const CString& text) { return text.findLast(CString("/")); }

bool endsWith(const CString& text, const char* suffix) {
    const int n = int(std::strlen(suffix));
    return text.length() >= n && CString(text, text.length() - n, n).equals(suffix);
}

// An empty folder stays empty rather than becoming "/"; for example "/home/a" gives "/home/a/" and
// "/home/a/" is returned unchanged.
CString withTrailingSlash(const CString& folder) {
    if (folder.isEmpty() || folder.charAt(folder.length() - 1) == '/')
        return folder;
    return CString(folder, "/");
}

// Matches p against s[pos, length), where '*' stands for any run of characters (none included) and
// '?' for exactly one, comparing code point values. At a star, runs of stars count as one, a
// trailing star accepts the rest, and otherwise each later position whose character fits the next
// pattern character is tried by recursion. Example: "a*c" against "abc" matches 'a', skips i=1
// ('b' is not 'c'), recurses at i=2 and ends with pos 3 and the pattern exhausted, so the result
// is true.
template <class StrChar, class PatChar>
bool matchFrom(const StrChar* s, int length, int pos, const PatChar* p) {
    for (;;) {
        if (*p == 0)
            return pos == length;
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == 0)
                return true;
            if (pos == length)
                return false;
            for (int i = pos; i < length; ++i)
                if ((*p == '?' || std::uint32_t(s[i]) == std::uint32_t(*p)) && matchFrom(s, length, i, p))
                    return true;
            return false;
        }
        if (pos == length)
            return false;
        if (*p != '?' && std::uint32_t(s[pos]) != std::uint32_t(*p))
            return false;
        ++pos;
        ++p;
    }
}

// A start outside 0 to length gives false. A start equal to the length is accepted, so there only
// patterns made of stars match. 8-bit text is read as unsigned char, so bytes above 127 compare as
// 128 to 255.
template <class PatChar>
bool matchAny(const CString& text, const PatChar* pattern, int start) {
    if (start < 0 || start > text.length())
        return false;
    if (text.isWide())
        return matchFrom(text.chars32(), text.length(), start, pattern);
    return matchFrom(reinterpret_cast<const unsigned char*>(text.chars8()), text.length(), start, pattern);
}

// Value 0 to 15 of a hex digit in either case, or -1 for any other character.
int hexDigit(std::uint32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

} // namespace

// Each character is written as UTF-8, except escaped bytes (0xDC80 to 0xDCFF), which become the
// raw byte 0x80 to 0xFF. Afterwards every backslash turns into '/'. The buffer size counts the
// terminator taken from c_str.
CByteBuffer CSystem::toSystemPath(const CString& path) {
    std::string bytes;
    bytes.reserve(std::size_t(path.length()) + 1);
    for (int i = 0; i < path.length(); ++i) {
        const std::uint32_t c = path.charAt(i);
        if (c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF) {
            bytes += char(c - kEscapedByte);
            continue;
        }
        std::uint8_t utf8[4];
        bytes.append(reinterpret_cast<const char*>(utf8), std::size_t(encodeUtf8(c, utf8)));
    }
    for (char& c : bytes)
        if (c == '\\')
            c = '/';
    return CByteBuffer(bytes.c_str(), std::int32_t(bytes.size() + 1));
}

// The first pass counts characters and checks that every sequence is valid UTF-8. Only then is
// setUTF8 used; otherwise a 32-bit string of exactly that many characters is filled, with each
// invalid byte stored as kEscapedByte plus the byte, so a lone 0xE9 becomes U+DCE9. bytes must not
// be null.
CString CSystem::fromSystemPath(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t count = std::strlen(bytes);
    std::size_t characters = 0;
    bool utf8 = true;
    for (std::size_t i = 0; i < count; ++characters) {
        // An invalid byte moves on by one and counts as one character, just as the second loop
        // writes one character for it.
        const int n = utf8SequenceLength(b + i, count - i);
        utf8 = utf8 && n > 0;
        i += n > 0 ? std::size_t(n) : 1;
    }
    CString s;
    if (utf8) {
        s.setUTF8(bytes, int(count));
        return s;
    }
    // setLength never changes the mode, so the empty string is switched to 32-bit first; keep is
    // false because nothing has been written yet.
    s.widen(0);
    char32_t* out = static_cast<char32_t*>(s.setLength(int(characters), false));
    for (std::size_t i = 0; i < count;) {
        std::uint32_t c = 0;
        const int n = utf8SequenceLength(b + i, count - i, &c);
        *out++ = char32_t(n > 0 ? c : kEscapedByte + b[i]);
        i += n > 0 ? std::size_t(n) : 1;
    }
    return s;
}

// dladdr on one of this binary's own functions finds the file that holds this code, and realpath
// resolves links, falling back to the raw name when it fails. Example:
// "/x/P.vst3/Contents/x86_64-linux/P.so" loses three components to give "/x/P.vst3", and
// bundleFolder becomes "/x/". With fewer levels, or a result that does not end in ".vst3",
// bundlePath is the binary's own path.
void CSystem::initBundlePaths() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CSystem::initBundlePaths), &info) == 0 || info.dli_fname == nullptr)
        return;
    char* resolved = realpath(info.dli_fname, nullptr);
    CString object = fromSystemPath(resolved ? resolved : info.dli_fname);
    std::free(resolved);
    // <bundle>.vst3/Contents/<arch>/<binary>: the bundle is three levels up.
    CString bundle = object;
    for (int level = 0; level < 3; ++level) {
        const int slash = lastSlash(bundle);
        // A slash at index 0 is not stripped, so reaching the root also falls back to the binary's
        // path.
        if (slash <= 0) {
            bundle = object;
            break;
        }
        bundle = CString(bundle, 0, slash);
    }
    bundlePath = endsWith(bundle, ".vst3") ? bundle : object;
    const int slash = lastSlash(bundlePath);
    if (bundleFolder.isEmpty() && slash >= 0)
        bundleFolder = CString(bundlePath, 0, slash + 1);
}

// Tried in order: the test override, XDG_CONFIG_HOME (only if absolute), HOME plus ".config/", and
// otherwise an empty string. Every non-empty result ends with '/'.
CString CSystem::getUserPreferencesFolder() {
    if (!gPreferencesOverride.isEmpty())
        return gPreferencesOverride;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return withTrailingSlash(fromSystemPath(xdg));
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return CString(withTrailingSlash(fromSystemPath(home)), ".config/");
    return CString();
}

CString CSystem::getLocalPreferencesFolder() { return CString("/etc/xdg/"); }

void CSystem::setUserPreferencesFolderForTest(const CString& folder) { gPreferencesOverride = withTrailingSlash(folder); }

// An empty path counts as an existing folder. Otherwise the folder exists when opendir can open
// it.
bool CSystem::folderExists(const CString& path) {
    if (path.isEmpty())
        return true;
    DIR* dir = opendir(reinterpret_cast<const char*>(toSystemPath(path).data()));
    if (dir == nullptr)
        return false;
    closedir(dir);
    return true;
}

// An empty path counts as existing. access with F_OK is also true for folders.
bool CSystem::fileExists(const CString& path) {
    return path.isEmpty() || access(reinterpret_cast<const char*>(toSystemPath(path).data()), F_OK) == 0;
}

// Builds the path component by component with '/' separators and creates each missing level with
// mode 0755. A component ending in ':' is treated as a drive and never created, and a trailing
// separator adds nothing. The first mkdir failure returns false, leaving the levels made so far.
// Example: "/tmp/x/y" checks "/tmp", then "/tmp/x", then "/tmp/x/y".
bool CSystem::createFolders(const CString& path) {
    if (path.isEmpty())
        return false;
    CString running;
    int start = 0;
    const int n = path.length();
    for (int i = 0; i <= n; ++i) {
        const std::uint32_t c = i < n ? path.charAt(i) : 0;
        if (i < n && c != '/' && c != '\\')
            continue;
        if (i == start) {   // a leading or doubled separator
            if (i < n)
                running.append("/");
            start = i + 1;
            continue;
        }
        running.append(CString(path, start, i - start));
        const bool drive = running.charAt(running.length() - 1) == ':';
        if (drive)
            running.append("/");
        if (!drive && !folderExists(running) &&
            mkdir(reinterpret_cast<const char*>(toSystemPath(running).data()), 0755) != 0)
            return false;
        if (!drive)
            running.append("/");
        start = i + 1;
    }
    return true;
}

// Takes the text after the last '.' anywhere in name, lower-cased, or an empty string when there
// is no dot.
CString CSystem::getFileExt(const CString& name) {
    const int dot = name.findLast(CString("."));
    if (dot < 0)
        return CString();
    return CString(name, dot + 1, -1).toLower();
}

// Reads the first 36 characters as 8-4-4-4-12 hex digits. Positions 8, 13, 18 and 23 are skipped
// without being checked. The 32 digits fill 16 bytes high nibble first, so "12…" gives byte 0 =
// 0x12. The bytes are zeroed first and keep whatever was filled before a bad digit.
bool CSystem::parseUUID(const CString& text, std::uint8_t bytes[16]) {
    std::memset(bytes, 0, 16);
    if (text.length() < 36)
        return false;
    int digit = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        const int v = hexDigit(text.charAt(i));
        if (v < 0)
            return false;
        bytes[digit / 2] = std::uint8_t(bytes[digit / 2] | (digit % 2 == 0 ? v << 4 : v));
        ++digit;
    }
    return true;
}

// Returns an empty string when getcwd fails, for example when the path does not fit in the
// 4096-byte buffer.
CString CSystem::getCurrentFolder() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return CString();
    return withTrailingSlash(fromSystemPath(buffer));
}

bool CSystem::removeFile(const CString& path) {
    return std::remove(reinterpret_cast<const char*>(toSystemPath(path).data())) == 0;
}

bool CSystem::renameFile(const CString& oldPath, const CString& newPath) {
    return std::rename(reinterpret_cast<const char*>(toSystemPath(oldPath).data()),
                       reinterpret_cast<const char*>(toSystemPath(newPath).data())) == 0;
}

// The pattern bytes are read unsigned so they compare as 0 to 255, the same way as the text's
// 8-bit characters.
bool matchWildcard(const CString& text, const char* pattern, int start) {
    return matchAny(text, reinterpret_cast<const unsigned char*>(pattern), start);
}

bool matchWildcard(const CString& text, const char32_t* pattern, int start) { return matchAny(text, pattern, start); }

// A relative path gets the current folder, which ends in '/', put in front. Backslashes become
// '/', each "/./" becomes "/", and each "/../" removes the component before it. Example:
// "/a/b/../c" finds "/../" at 4, the previous slash at 2, and removes "b/../" to give "/a/c". At
// the root, "/../" just becomes "/".
CString CSystem::makeAbsolutePath(const CString& path) {
    if (path.isEmpty())
        return CString();
    CString text;
    const std::uint32_t first = path.charAt(0);
    if (first != '/' && first != '\\')
        text = getCurrentFolder();
    text.append(path);
    for (int i = 0; i < text.length(); ++i)
        if (text.charAt(i) == '\\')
            text.replace(i, 1, CString("/"));
    const CString dot("/./"), dotDot("/../"), slash("/");
    for (int at = text.find(dot); at >= 0; at = text.find(dot))
        text.replace(at, 3, slash);
    for (int at = text.find(dotDot); at >= 0; at = text.find(dotDot)) {
        // at 0 means the "/../" starts the text and has no component before it.
        const int before = at > 0 ? text.findLast(slash, at - 1) : -1;
        if (before < 0)
            text.replace(at, 4, slash);
        else
            text.replace(before + 1, at + 4 - (before + 1), CString());
    }
    return text;
}

// Spaces before the first separator are dropped, and backslashes and runs of separators become a
// single '/'. After that, a '/' is made to follow the last ':', or else the result is made to
// start with '/'; an empty result becomes "/". Example: " C:foo\\bar" gives "C:foo/bar" and then
// "C:/foo/bar".
void CSystem::normalizePath(CString& path, bool trailingSlash) {
    CString out;
    bool separatorWritten = false;
    int lastColon = -1;
    for (int i = 0; i < path.length(); ++i) {
        const std::uint32_t c = path.charAt(i);
        if (c == ' ' && !separatorWritten)
            continue;
        if (c == '/' || c == '\\') {
            if (out.length() > 0 && out.charAt(out.length() - 1) == '/')
                continue;
            out.append("/");
            separatorWritten = true;
            continue;
        }
        if (c == ':')
            lastColon = out.length();
        out.appendSub(path, i, 1);
    }
    if (!out.isEmpty() && lastColon >= 0) {
        if (lastColon + 1 >= out.length())
            out.append("/");
        else if (out.charAt(lastColon + 1) != '/')
            out.replace(lastColon + 1, 0, CString("/"));
    } else if (!out.isEmpty() && out.charAt(0) != '/') {
        out.replace(0, 0, CString("/"));
    } else if (out.isEmpty()) {
        out = "/";
    }
    if (trailingSlash && out.charAt(out.length() - 1) != '/')
        out.append("/");
    path = out;
}

// Gives the modification time in seconds; on failure, seconds is left unchanged.
bool CSystem::getFileTime(const CString& path, std::int64_t& seconds) {
    struct stat info {};
    if (stat(reinterpret_cast<const char*>(toSystemPath(path).data()), &info) != 0)
        return false;
    seconds = std::int64_t(info.st_mtime);
    return true;
}

// A time that cannot be read on either side gives true; equal times give false.
bool CSystem::isOlder(const CString& a, const CString& b) {
    std::int64_t ta = 0, tb = 0;
    if (!getFileTime(a, ta) || !getFileTime(b, tb))
        return true;
    return ta < tb;
}

// rmdir removes only empty folders.
bool CSystem::removeFolder(const CString& path) {
    return rmdir(reinterpret_cast<const char*>(toSystemPath(path).data())) == 0;
}

namespace {

// Each pattern is matched in its own mode, and an empty list gives false. collectFiles passes the
// name lower-cased, so upper-case ASCII letters in a pattern never match there.
bool matchesAny(const CString& name, const CStringList& patterns) {
    for (int i = 0; i < patterns.count(); ++i) {
        const CString& pattern = patterns[i];
        const bool match = pattern.isWide() ? matchWildcard(name, pattern.chars32()) : matchWildcard(name, pattern.chars8());
        if (match)
            return true;
    }
    return false;
}

} // namespace

// Adds files, and with includeFolders also folders, to map, keyed by full path; folder keys have
// no trailing slash. Names starting with '.' are skipped. The patterns apply to files only:
// exclude is checked first, and an empty include list admits every file. Subfolders are entered
// only when recursive. The first error from a subfolder ends the scan and is returned traced, and
// the entries added before it stay in map.
CError* CSystem::collectFiles(const CString& folder, bool recursive, bool includeFolders,
                              CSortedMap<CString, CSystemFileEntry>& map, const CStringList& includePatterns,
                              const CStringList& excludePatterns) {
    // An empty folder means "./", and a separator is added at the end when missing so names can be
    // appended directly.
    CString base = folder.isEmpty() ? CString("./") : folder;
    const std::uint32_t last = base.charAt(base.length() - 1);
    if (last != '/' && last != '\\')
        base.append("/");
    DIR* dir = opendir(reinterpret_cast<const char*>(toSystemPath(base).data()));
    if (dir == nullptr)
        return newError("@talstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", CString::emptyString, base);
    CError* result = nullptr;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '\0' || entry->d_name[0] == '.')
            continue;
        const CString name = fromSystemPath(entry->d_name);
        CString path = base;
        path.append(name);
        if (entry->d_type & 8) {
            const CString lower = name.toLower();
            if (matchesAny(lower, excludePatterns))
                continue;
            if (includePatterns.count() > 0 && !matchesAny(lower, includePatterns))
                continue;
            map.findOrAdd(path)->value = CSystemFileEntry{name, false};
        } else if ((entry->d_type & 4) && recursive) {
            if (includeFolders)
                map.findOrAdd(path)->value = CSystemFileEntry{name, true};
            path.append("/");
            if (CError* err = collectFiles(path, recursive, includeFolders, map, includePatterns, excludePatterns)) {
                result = traceError(err);
                break;
            }
        }
    }
    closedir(dir);
    return result;
}

// Takes ownership of error: its lines are joined, each followed by "\n", and the error is deleted.
// Null gives an empty string.
CString CSystem::getErrorText(CError* error) {
    CString text;
    if (error != nullptr) {
        for (int i = 0; i < error->lineCount(); ++i) {
            text.append(error->line(i));
            text.append("\n");
        }
        delete error;
    }
    return text;
}

// Prints only when the first line is non-empty, but always deletes error.
void CSystem::printError(CError* error) {
    if (error == nullptr)
        return;
    if (error->lineCount() > 0 && !error->line(0).isEmpty()) {
        std::fputs("\n", stdout);
        for (int i = 0; i < error->lineCount(); ++i) {
            CByteBuffer line;
            line.initUTF8(error->line(i));
            std::fwrite(line.data(), 1, std::size_t(line.size() - 1), stdout);
            std::fputs("\n", stdout);
        }
    }
    delete error;
}

namespace {

// Null means runProgram is used; the atomic lets the test setter swap it while dialogs run.
std::atomic<CSystem::CProgramRunner> gProgramRunner{nullptr};

std::string utf8Argument(const CString& text) {
    CByteBuffer bytes;
    bytes.initUTF8(text);
    // The buffer's size includes a terminating byte, which the string leaves out.
    return std::string(reinterpret_cast<const char*>(bytes.data()), std::size_t(bytes.size() - 1));
}

// Runs the dialog with zenity, else with kdialog: the helper's exit status, or -1 when neither
// could be started.
int runDialog(const std::vector<std::string>& zenity, const std::vector<std::string>& kdialog) {
    CSystem::CProgramRunner runner = gProgramRunner.load();
    if (runner == nullptr) runner = &CSystem::runProgram;
    const int status = runner(zenity);
    // kdialog is tried only when zenity could not start. A zenity run that exits non-zero, such as
    // a cancel, is returned as is.
    return status >= 0 ? status : runner(kdialog);
}

void logUnshown(const char* kind, const CString& title, const CString& text) {
    const std::string line = std::string("No dialog program (zenity or kdialog) is installed; ") + kind + " \"" +
                             utf8Argument(title) + "\": " + utf8Argument(text);
    writeLog(line.c_str(), true);
}

} // namespace

// posix_spawnp searches PATH for argv[0] and passes on the current environment. The wait is
// retried after EINTR. The result is the exit status, 128 plus the signal number for a killed
// child, or -1 for an empty argv or a failed spawn or wait.
int CSystem::runProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // The strings in argv outlive the call, so their buffers can be passed directly.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void CSystem::setProgramRunnerForTest(CProgramRunner runner) { gProgramRunner.store(runner); }

// level 0 shows an error, 1 a warning, and any other value an info box. --no-markup makes zenity
// show the text literally.
void CSystem::showNotice(const CString& title, const CString& text, int level) {
    const std::string t = utf8Argument(title), m = utf8Argument(text);
    const char* zenityKind = level == 0 ? "--error" : level == 1 ? "--warning" : "--info";
    const char* kdialogKind = level == 0 ? "--error" : level == 1 ? "--sorry" : "--msgbox";
    if (runDialog({"zenity", zenityKind, "--no-markup", "--title", t, "--text", m},
                  {"kdialog", "--title", t, kdialogKind, m}) < 0)
        logUnshown("notice", title, text);
}

// Only exit status 0 (the default button) gives true. Any other answer, a closed dialog or no
// helper at all gives false, and the last case is also logged.
bool CSystem::askYesNo(const CString& title, const CString& text, const CString& defaultButton,
                       const CString& alternateButton) {
    const std::string t = utf8Argument(title), m = utf8Argument(text);
    const std::string yes = utf8Argument(defaultButton), no = utf8Argument(alternateButton);
    const int status = runDialog({"zenity", "--question", "--no-markup", "--title", t, "--text", m, "--ok-label", yes,
                                  "--cancel-label", no},
                                 {"kdialog", "--title", t, "--yes-label", yes, "--no-label", no, "--yesno", m});
    if (status < 0) logUnshown("question (not answered)", title, text);
    return status == 0;
}

} // namespace tal
