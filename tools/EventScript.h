#pragma once
#include "COutputFile.h"

#include "Platform/CNativeEvent.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace delmaro_tool {

// A script of input events for an editor window, one step a line (tools/EventScripts.md):
//   move X Y | press B X Y [MODS] | release B X Y [MODS] | click B X Y [MODS] | drag X1 Y1 X2 Y2 [MODS]
//   wheel X Y STEPS [MODS] | key KEY [MODS] | text WORDS... | wait SECONDS | shot FILE
//   signal silence|noise | wait-size W H | wait-popup X Y
// with B one of L, M, R, X1, X2, MODS words joined by '+' (ctrl, shift, alt, double), positions in
// window points of the main window. Moves made while buttons are held carry them.
struct EventScriptStep {
    enum class Kind { Events, Wait, Shot, Signal, WaitSize, WaitPopup };
    Kind kind = Kind::Events;
    std::vector<tal::CNativeEvent> events;   // Events
    double seconds = 0.0;                    // Wait
    std::string file;                        // Shot
    bool isNoise = false;                    // Signal: the instance's input from now on
    int width = 0, height = 0;               // WaitSize: the window size awaited, in script points
    double x = 0.0, y = 0.0;                 // WaitPopup: the point a popup is awaited at
};

// Reads a script file; an empty result, or "FILE:LINE: what is wrong".
std::string readEventScript(const std::string& path, std::vector<EventScriptStep>& steps);
// Reads script text (name stands for the file in messages).
std::string parseEventScript(const std::string& text, const std::string& name, std::vector<EventScriptStep>& steps);

// The files a command that plays a script writes: its picture (the output file) and the script's
// shots, one output for each path the shot steps name (a later shot of a path replaces the earlier
// one). Lives as long as the command runs; main thread only.
class CScriptOutputs {
public:
    CScriptOutputs(const std::string& picture, const std::vector<EventScriptStep>& steps);
    CScriptOutputs(const CScriptOutputs&) = delete;
    CScriptOutputs& operator=(const CScriptOutputs&) = delete;

    // Before anything is written: checkOutputs of the picture, the shots and the outputs of more.
    std::string check(std::span<COutputFile* const> more, std::span<const CInputFile> inputs);
    COutputFile& picture() { return mPicture; }
    // The output of a shot step's file (one of the steps given at the construction).
    COutputFile& shot(const std::string& file);

private:
    COutputFile* findShot(const std::string& file);

    COutputFile mPicture;
    std::vector<std::unique_ptr<COutputFile>> mShots;
};

} // namespace delmaro_tool
