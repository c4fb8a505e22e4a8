/*
 * Parses the line-based event scripts described in EventScript.h into steps, and manages the
 * output files that playing a script writes. parseEventScript reads the text line by line and
 * splits each line into a verb and words. It then either appends one step or returns a message
 * that names the file and line and quotes the line. The helpers above it turn words into numbers,
 * modifiers, keys and native events. One ScriptState lives across all the lines of a parse, so a
 * button pressed on one line stays held, and is carried by moves, until a later line releases it.
 * CScriptOutputs holds one COutputFile per distinct shot path beside the picture; check tests them
 * all before anything is written, and shot looks them up while the script plays.
 */
#include "EventScript.h"

#include "DescriptionDump.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace delmaro_tool {

using tal::CNativeEvent;

namespace {

struct KeyName {
    const char* name;
    int code;
};
// Looked up before the single-character and numeric forms in parseKey, so a word such as "end" is
// a name and not a number. "return" and "enter" give the same code.
constexpr KeyName kKeyNames[] = {
    {"escape", 0xE001}, {"insert", 0xE002}, {"delete", 0xE003}, {"backspace", 0xE004}, {"tab", 0xE005},
    {"return", 0xE006}, {"enter", 0xE006}, {"home", 0xE007},  {"end", 0xE008},       {"pageup", 0xE009},
    {"pagedown", 0xE00A}, {"left", 0xE00B}, {"right", 0xE00C}, {"up", 0xE00D},        {"down", 0xE00E},
    {"space", ' '},
};

// The state the lines share: the buttons held, for the moves.
struct ScriptState {
    // Held-button bits, OR-ed into the modifiers of every move and button event while they are
    // set.
    std::uint32_t held = 0;
};

// strtod must consume the whole word: "12" gives 12, while "12px" fails, and an empty word fails
// on the first test. strtod also accepts forms such as "1e3", "inf" and "nan".
bool parseNumber(const std::string& word, double& out) {
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return !word.empty() && end != nullptr && *end == 0;
}

// "ctrl+shift+double" and the like; false for an unknown word.
bool parseModifiers(const std::string& text, std::uint32_t& modifiers, bool& doubleClick) {
    // Both outputs are reset first, so an empty text means no modifiers and no double click.
    modifiers = 0;
    doubleClick = false;
    if (text.empty())
        return true;
    std::istringstream words(text);
    std::string word;
    // Words are split on '+': "ctrl+shift+double" sets two bits and doubleClick. An empty word, as
    // in "ctrl++shift", matches nothing and fails.
    while (std::getline(words, word, '+')) {
        if (word == "ctrl")
            modifiers |= CNativeEvent::kCtrl;
        else if (word == "shift")
            modifiers |= CNativeEvent::kShift;
        else if (word == "alt")
            modifiers |= CNativeEvent::kAlt;
        else if (word == "double")
            doubleClick = true;
        else
            return false;
    }
    return true;
}

// A key: a name, a single character, or a number (decimal or 0x...).
bool parseKey(const std::string& word, int& code) {
    for (const KeyName& k : kKeyNames)
        if (word == k.name) {
            code = k.code;
            return true;
        }
    // A one-character word is its own byte value, and this test comes before the number form, so
    // "1" gives 49, not 1.
    if (word.size() == 1) {
        code = static_cast<unsigned char>(word[0]);
        return true;
    }
    char* end = nullptr;
    // Base 0 lets strtol read decimal, "0x" hex and leading-zero octal: "0x41" and "65" both give
    // 65, and "010" gives 8. The whole word must be used, and the value must lie in 1 to 0xFFFF.
    const long value = std::strtol(word.c_str(), &end, 0);
    if (end == word.c_str() || *end != 0 || value < 1 || value > 0xFFFF)
        return false;
    code = int(value);
    return true;
}

CNativeEvent pointerEvent(CNativeEvent::Type type, double x, double y, std::uint32_t modifiers) {
    CNativeEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    return e;
}

std::uint32_t buttonBit(const std::string& name) {
    // Maps L, R and M to their held-button bits. Any other name, including X1 and X2, gives 0, so
    // those buttons never enter ScriptState::held.
    return name == "L" ? CNativeEvent::kLeftButton : name == "R" ? CNativeEvent::kRightButton
                                                   : name == "M" ? CNativeEvent::kMiddleButton : 0;
}

// The press or release of a button: a move to the place first, then the button.
bool addButton(const std::string& name, bool down, double x, double y, std::uint32_t modifiers, bool doubleClick,
               ScriptState& state, std::vector<CNativeEvent>& out) {
    // The modifiers given here as 0 are overwritten below, once held has been updated.
    CNativeEvent e = pointerEvent(CNativeEvent::Type::MouseButton, x, y, 0);
    if (name == "L" || name == "R" || name == "M") {
        // Button indices 0, 1 and 2 stand for L, R and M.
        e.button = name == "L" ? 0 : name == "R" ? 1 : 2;
    } else if (name == "X1" || name == "X2") {
        e.type = CNativeEvent::Type::MouseXButton;
        e.button = name == "X1" ? 2 : 1;   // extra button 1 is forward, 2 is back
    } else {
        return false;
    }
    // The move carries the buttons held before this press or release.
    out.push_back(pointerEvent(CNativeEvent::Type::MouseMove, x, y, modifiers | state.held));
    // held gains a button before a press is sent and loses it after a release is sent, so both
    // events carry the button itself. Pressing L with nothing held gives a move with no button bit
    // and a press with kLeftButton; releasing it gives a release that still has kLeftButton, and
    // held ends empty.
    if (down)
        state.held |= buttonBit(name);
    e.modifiers = modifiers | state.held;
    e.down = down;
    e.doubleClick = doubleClick;
    out.push_back(e);
    if (!down)
        state.held &= ~buttonBit(name);
    return true;
}

// A key becomes a press followed by an identical release, with the same code and modifiers.
void addKey(int code, std::uint32_t modifiers, std::vector<CNativeEvent>& out) {
    CNativeEvent press;
    press.type = CNativeEvent::Type::KeyPress;
    press.keycode = code;
    press.modifiers = modifiers;
    CNativeEvent release = press;
    release.type = CNativeEvent::Type::KeyRelease;
    out.push_back(press);
    out.push_back(release);
}

} // namespace

std::string parseEventScript(const std::string& text, const std::string& name, std::vector<EventScriptStep>& steps) {
    std::istringstream in(text);
    std::string line;
    ScriptState state;
    // Lines count from 1 with blank lines included, so the number in a message matches the line in
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string verb;
        // A line with no word, or whose first word begins with '#', is skipped but still counted.
        if (!(words >> verb) || verb[0] == '#')
            continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        // A prefix such as "s.txt:7: " for every message about this line.
        const std::string where = name + ":" + std::to_string(number) + ": ";
        // The line in double quotes, its control characters escaped: a script from another system
        // may hold a carriage return, which would overwrite the message on a terminal.
        auto bad = [&](const char* why) { return where + why + " in " + delmaro_tool::quoted(line); };
        // Parses count words starting at index from into out. It fails when there are too few
        // words or when any of them is not a whole number.
        auto numbers = [&](std::size_t from, std::size_t count, double* out) {
            if (args.size() < from + count)
                return false;
            for (std::size_t i = 0; i < count; ++i)
                if (!parseNumber(args[from + i], out[i]))
                    return false;
            return true;
        };
        EventScriptStep step;
        std::uint32_t modifiers = 0;
        bool doubleClick = false;
        double n[4] = {0, 0, 0, 0};
        if (verb == "move") {
            if (args.size() != 2 || !numbers(0, 2, n))
                return bad("'move X Y' wanted");
            step.events.push_back(pointerEvent(CNativeEvent::Type::MouseMove, n[0], n[1], state.held));
        } else if (verb == "press" || verb == "release" || verb == "click") {
            if (args.size() < 3 || args.size() > 4 || !numbers(1, 2, n))
                return bad("'press|release|click BUTTON X Y [MODIFIERS]' wanted");
            if (!parseModifiers(args.size() == 4 ? args[3] : "", modifiers, doubleClick))
                return bad("unknown modifier (ctrl, shift, alt, double)");
            // A click is a press followed by a release at the same place. The && stops before the
            // release when the button name is refused, and only the press may carry a double
            // click.
            const bool ok = verb == "release"
                                ? addButton(args[0], false, n[0], n[1], modifiers, false, state, step.events)
                                : addButton(args[0], true, n[0], n[1], modifiers, doubleClick, state, step.events) &&
                                      (verb == "press" ||
                                       addButton(args[0], false, n[0], n[1], modifiers, false, state, step.events));
            if (!ok)
                return bad("unknown button (L, M, R, X1, X2)");
        } else if (verb == "down" || verb == "up") {
            // The older spelling: left, or right with the word "right".
            if (args.size() < 2 || !numbers(0, 2, n))
                return bad("'down|up X Y [right]' wanted");
            // The button name is always L or R here, so addButton cannot fail and its result is
            // not needed. No modifiers are given.
            addButton(args.size() > 2 && args[2] == "right" ? "R" : "L", verb == "down", n[0], n[1], 0, false, state,
                      step.events);
        } else if (verb == "drag") {
            if (args.size() < 4 || args.size() > 5 || !numbers(0, 4, n) ||
                !parseModifiers(args.size() == 5 ? args[4] : "", modifiers, doubleClick))
                return bad("'drag X1 Y1 X2 Y2 [MODIFIERS]' wanted");
            // From (0,0) to (80,40), the press at (0,0) is followed by eight moves at (10,5),
            // (20,10) and so on to (80,40). The release at (80,40) then adds its own move first.
            // All these moves carry the left button.
            addButton("L", true, n[0], n[1], modifiers, false, state, step.events);
            for (int k = 1; k <= 8; ++k)
                step.events.push_back(pointerEvent(CNativeEvent::Type::MouseMove, n[0] + (n[2] - n[0]) * k / 8,
                                                   n[1] + (n[3] - n[1]) * k / 8, modifiers | state.held));
            addButton("L", false, n[2], n[3], modifiers, false, state, step.events);
        } else if (verb == "wheel") {
            if (args.size() < 3 || args.size() > 4 || !numbers(0, 3, n) || n[2] == 0.0 ||
                !parseModifiers(args.size() == 4 ? args[3] : "", modifiers, doubleClick))
                return bad("'wheel X Y STEPS [MODIFIERS]' wanted (STEPS not 0)");
            step.events.push_back(pointerEvent(CNativeEvent::Type::MouseMove, n[0], n[1], modifiers | state.held));
            CNativeEvent e = pointerEvent(CNativeEvent::Type::MouseWheel, n[0], n[1], modifiers | state.held);
            // delta is the STEPS number exactly as written, with its sign and any fraction kept.
            e.delta = n[2];
            step.events.push_back(e);
        } else if (verb == "key") {
            int code = 0;
            if (args.empty() || args.size() > 2 || !parseKey(args[0], code))
                return bad("'key KEY [MODIFIERS]' wanted (a name, a character or a code)");
            if (!parseModifiers(args.size() == 2 ? args[1] : "", modifiers, doubleClick))
                return bad("unknown modifier (ctrl, shift, alt)");
            addKey(code, modifiers, step.events);
        } else if (verb == "text") {
            // The rest of the line after one space, each character (UTF-8 bytes above 127 are not
            // decoded: ASCII only) as a key.
            const std::size_t at = line.find("text") + 5;
            if (at > line.size())
                return bad("'text WORDS' wanted");
            for (unsigned char ch : line.substr(at)) {
                if (ch >= 128)
                    return bad("text is ASCII only");
                // Each byte, spaces included, becomes a key press and release with that byte as
                // its code and no modifiers.
                addKey(ch, 0, step.events);
            }
        } else if (verb == "wait") {
            // Written as !(a && b) so that NaN, which fails every comparison, is refused along
            // with out-of-range values.
            if (args.size() != 1 || !numbers(0, 1, n) || !(n[0] >= 0.0 && n[0] <= 60.0))
                return bad("'wait SECONDS' wanted (0 to 60)");
            step.kind = EventScriptStep::Kind::Wait;
            step.seconds = n[0];
        } else if (verb == "wait-size") {
            // The floor tests also demand whole numbers: 640.5 is refused.
            if (args.size() != 2 || !numbers(0, 2, n) || !(n[0] >= 1.0 && n[0] <= 8192.0) || !(n[1] >= 1.0 && n[1] <= 8192.0) ||
                n[0] != std::floor(n[0]) || n[1] != std::floor(n[1]))
                return bad("'wait-size WIDTH HEIGHT' wanted (whole points, 1 to 8192)");
            step.kind = EventScriptStep::Kind::WaitSize;
            step.width = int(n[0]);
            step.height = int(n[1]);
        } else if (verb == "wait-popup") {
            if (args.size() != 2 || !numbers(0, 2, n))
                return bad("'wait-popup X Y' wanted");
            step.kind = EventScriptStep::Kind::WaitPopup;
            step.x = n[0];
            step.y = n[1];
        } else if (verb == "signal") {
            if (args.size() != 1 || (args[0] != "silence" && args[0] != "noise"))
                return bad("'signal silence|noise' wanted");
            step.kind = EventScriptStep::Kind::Signal;
            step.isNoise = args[0] == "noise";
        } else if (verb == "shot") {
            if (args.size() != 1)
                return bad("'shot FILE' wanted");
            step.kind = EventScriptStep::Kind::Shot;
            step.file = args[0];
        } else {
            return bad("unknown step");
        }
        // Reached only when the line parsed. An error returned earlier leaves the steps of all
        // previous lines in steps.
        steps.push_back(std::move(step));
    }
    return {};
}

std::string readEventScript(const std::string& path, std::vector<EventScriptStep>& steps) {
    std::string text;
    if (std::string error = readWholeFile(path, "the event script ", text); !error.empty())
        return error;
    return parseEventScript(text, path, steps);
}

CScriptOutputs::CScriptOutputs(const std::string& picture, const std::vector<EventScriptStep>& steps)
    : mPicture(picture, "") {
    // Paths that are already present are skipped through findShot, so two shot steps naming
    // "a.png" share one output.
    for (const EventScriptStep& step : steps)
        if (step.kind == EventScriptStep::Kind::Shot && findShot(step.file) == nullptr)
            mShots.push_back(std::make_unique<COutputFile>(step.file, "the shot file "));
}

std::string CScriptOutputs::check(std::span<COutputFile* const> more, std::span<const CInputFile> inputs) {
    // The picture comes first, then the shots in step order, then the outputs of more.
    std::vector<COutputFile*> outputs = {&mPicture};
    for (const std::unique_ptr<COutputFile>& shot : mShots)
        outputs.push_back(shot.get());
    outputs.insert(outputs.end(), more.begin(), more.end());
    return checkOutputs(outputs, inputs);
}

COutputFile& CScriptOutputs::shot(const std::string& file) {
    COutputFile* found = findShot(file);
    // A file that no shot step named at construction gets the picture's output.
    return found != nullptr ? *found : mPicture;
}

COutputFile* CScriptOutputs::findShot(const std::string& file) {
    for (const std::unique_ptr<COutputFile>& shot : mShots)
        if (shot->path() == file)
            return shot.get();
    return nullptr;
}

} // namespace delmaro_tool
