// `delmaro-tool host process` run as a user runs it: on a file whose header claims far more audio
// than the file holds, and on a short file whose streamed result must equal the same processing
// done in memory in one piece; a state saved by an earlier build; wrong invocations and paths,
// pipes and devices as outputs, runs that share an output and runs that are interrupted.
#include "CHostModule.h"
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "COutputFile.h"
#include "HostBandLevel.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Other/CWaveFile.h"
#include "support/FifoReader.h"
#include "support/NullDevice.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A namespace of its own keeps the using-directives below out of the files compiled with this one.
namespace host_process_test {

using namespace delmaro_tool;
using namespace Steinberg;
using namespace Steinberg::Vst;

using Folder = tal::test::TempFolder;

using tal::test::ToolRun;

ToolRun runTool(const std::string& arguments) { return tal::test::runTool(TAL_TOOL_PATH, arguments); }

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// A 16-bit stereo RIFF file at 44.1 kHz whose sizes claim `claimed` frames while `real` follow.
std::vector<std::uint8_t> claimingFile(std::uint32_t claimed, std::uint32_t real) {
    std::vector<std::uint8_t> b;
    const std::uint32_t dataSize = claimed * 4;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    le32(b, 4 + 24 + 8 + dataSize);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le32(b, 16);
    b.insert(b.end(), {1, 0, 2, 0});
    le32(b, 44100);
    le32(b, 44100 * 4);
    b.insert(b.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
    le32(b, dataSize);
    for (std::uint32_t i = 0; i < real; ++i) {
        const auto v = std::uint16_t(std::int16_t(8000.0 * std::sin(i * 0.03)));
        b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 8)});
    }
    return b;
}

TEST(HostProcess, HeaderClaimingHoursInASmallFileFailsAtOnceWithAClearError) {
    Folder folder;
    const std::uint32_t twoHours = 2 * 3600 * 44100;
    writeBytes(folder.file("lying.wav"), claimingFile(twoHours, 48000));
    const ToolRun run = runTool("host process '" + std::string(TAL_PLUGIN_MODULE) + "' '" + folder.file("lying.wav") + "' '" +
                            folder.file("out.wav") + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("claims " + std::to_string(twoHours) + " frames (2:00:00)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("holds 48000"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav.tmp")));
}

// The same processing done in memory: every block of the whole signal (plus latency frames of
// silence) through the plug-in, the first `latency` output frames dropped.
std::vector<std::vector<double>> processInMemory(const std::vector<std::vector<double>>& in, double rate, int block,
                                                 int program) {
    CHostModule module;
    EXPECT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CHostPlugin plugin;
    EXPECT_EQ(plugin.create(module.factory()), "");
    for (const ParameterInfo& p : plugin.parameters())
        if (p.flags & ParameterInfo::kIsProgramChange)
            plugin.controller()->setParamNormalized(p.id, double(program) / p.stepCount);
    const int channels = int(in.size());
    EXPECT_EQ(plugin.start(rate, block, kSample32, channels, channels), "");
    const std::int64_t frames = std::int64_t(in[0].size());
    const std::int64_t latency = plugin.processor()->getLatencySamples();
    std::vector<std::vector<double>> padded = in, out(std::size_t(plugin.outputChannels()));
    for (auto& c : padded)
        c.resize(std::size_t(frames + latency + block), 0.0);
    for (auto& c : out)
        c.resize(padded[0].size(), 0.0);
    CHostParameterChanges changes(1024, 4);
    for (std::int64_t pos = 0; pos < frames + latency; pos += block) {
        const int n = int(std::min<std::int64_t>(block, frames + latency - pos));
        std::vector<const double*> ins;
        std::vector<double*> outs;
        for (auto& c : padded)
            ins.push_back(c.data() + pos);
        for (auto& c : out)
            outs.push_back(c.data() + pos);
        EXPECT_EQ(plugin.processBlock(ins.data(), outs.data(), n, pos == 0 ? &changes : nullptr), kResultOk);
    }
    plugin.stop();
    for (auto& c : out)
        c = std::vector<double>(c.begin() + latency, c.begin() + latency + frames);
    return out;
}

// Stereo noise of the given frames in a 24-bit wave file.
void writeNoiseWave(const std::string& path, int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-0.7, 0.7);
    std::vector<std::vector<double>> signal(2, std::vector<double>(std::size_t(frames)));
    for (auto& c : signal)
        for (double& x : c)
            x = uniform(rng);
    tal::CWaveFile writer;
    writer.sampleRate = 48000.0;
    writer.channelCount = 2;
    writer.physicalBits = writer.realBits = 24;
    writer.blockAlign = 6;
    ASSERT_EQ(writer.create(tal::CString(path.c_str())), nullptr);
    const double* ptrs[2] = {signal[0].data(), signal[1].data()};
    ASSERT_EQ(writer.writeSamples(ptrs, frames), nullptr);
    ASSERT_EQ(writer.finishWriting(), nullptr);
}

// Every channel of a wave file (empty channels when it cannot be read whole).
std::vector<std::vector<double>> readWave(const std::string& path) {
    tal::CWaveFile reader;
    if (reader.open(tal::CString(path.c_str())) != nullptr)
        return {};
    std::vector<std::vector<double>> channels(std::size_t(reader.channelCount),
                                              std::vector<double>(std::size_t(reader.frameCount)));
    std::vector<double*> ptrs;
    for (auto& c : channels)
        ptrs.push_back(c.data());
    std::int32_t got = 0;
    const std::int32_t frames = std::int32_t(reader.frameCount);
    if (reader.readSamples(ptrs.data(), frames, got) != nullptr || got != frames)
        return {};
    return channels;
}

TEST(HostProcess, StreamedResultEqualsProcessingInOnePiece) {
    Folder folder;
    // Noise in a 24-bit file whose length is no multiple of the block or the reader's buffer.
    const int frames = 40000 + 77;
    writeNoiseWave(folder.file("in.wav"), frames, 26);
    // What the plug-in gets is what the file holds. (The plug-in's anti-denormal noise differs
    // between instances far below the tolerance of the comparison.)
    const std::vector<std::vector<double>> held = readWave(folder.file("in.wav"));
    ASSERT_EQ(held.size(), 2u);
    ASSERT_EQ(held[0].size(), std::size_t(frames));
    const int program = 6;
    const ToolRun run = runTool("host process '" + std::string(TAL_PLUGIN_MODULE) + "' '" + folder.file("in.wav") + "' '" +
                            folder.file("out.wav") + "' --block 300 --program " + std::to_string(program) + " --bands");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("1000 Hz"), std::string::npos) << run.output;
    const std::vector<std::vector<double>> expected = processInMemory(held, 48000.0, 300, program);

    tal::CWaveFile result;
    ASSERT_EQ(result.open(tal::CString(folder.file("out.wav").c_str())), nullptr);
    ASSERT_EQ(result.frameCount, frames);
    ASSERT_EQ(result.channelCount, int(expected.size()));
    std::vector<std::vector<double>> got(expected.size(), std::vector<double>(frames));
    std::vector<double*> ptrs;
    for (auto& c : got)
        ptrs.push_back(c.data());
    std::int32_t n = 0;
    ASSERT_EQ(result.readSamples(ptrs.data(), frames, n), nullptr);
    ASSERT_EQ(n, frames);
    double difference = 0.0;
    for (std::size_t c = 0; c < got.size(); ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR(got[c][std::size_t(i)], expected[c][std::size_t(i)], 1e-7) << c << ":" << i;
    for (int i = 0; i < frames; ++i)
        difference = std::max(difference, std::abs(expected[0][std::size_t(i)] - held[0][std::size_t(i)]));
    EXPECT_GT(difference, 0.01);   // the program changed the sound: the comparison means something
}

// The program parameter set as a parameter, by its number or by the name the plug-in shows for it,
// chooses the program as --program does: the same sound and the same state. After other settings it
// replaces what they set, also when it names the program already chosen (program 0 of a new
// instance): the same as no setting at all. A number beyond the programs and a name no program has
// are refused, saying what the parameter takes.
TEST(HostProcess, TheProgramParameterTakesANumberOrANameAsTheProgramOptionDoes) {
    using tal::test::quoted;
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 9600, 31);
    const int program = 6;
    std::string name;
    int programs = 0;
    {
        CHostModule module;
        ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
        CHostPlugin plugin;
        ASSERT_EQ(plugin.create(module.factory()), "");
        ParamID id = 0;
        double value = 0.0;
        ASSERT_EQ(plugin.programChoice(program, id, value), "");
        name = plugin.valueText(id, value);
        for (const ParameterInfo& p : plugin.parameters())
            if (p.flags & ParameterInfo::kIsProgramChange)
                programs = p.stepCount + 1;
    }
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(name.find('\''), std::string::npos);   // one shell word in quotes
    ASSERT_GT(programs, program);

    const std::string process =
        "host process " + quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " ";
    const auto run = [&](const std::string& tag, const std::string& options) {
        return runTool(process + quoted(folder.file(tag + ".wav")) + " --state-out " +
                       quoted(folder.file(tag + ".vststate")) + " " + options);
    };
    const std::string number = std::to_string(program);
    const struct {
        const char* tag;
        std::string options;
        const char* like;   // the run it sounds and saves as
    } ways[] = {{"number", "--param Program=" + number, "option"},
                {"name", "--param " + quoted("Program=" + name), "option"},
                // The program replaces what a setting before it set, on the controller and in the
                // first block alike.
                {"after", "--param Gain1=12 --param Type1=Peaking --param Program=" + number, "option"},
                {"again", "--param Gain1=12 --param Type1=Peaking --param Freq1=1k --param Program=0", "none"},
                {"again-after", "--program " + number + " --param Gain1=12 --param Program=" + number, "option"}};
    ASSERT_EQ(run("option", "--program " + number).status, 0);
    ASSERT_EQ(run("none", "").status, 0);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.options);
        const ToolRun r = run(way.tag, way.options);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(tal::test::readWholeFile(folder.file(std::string(way.tag) + ".vststate")),
                  tal::test::readWholeFile(folder.file(std::string(way.like) + ".vststate")));
        const std::vector<std::vector<double>> got = readWave(folder.file(std::string(way.tag) + ".wav")),
                                               like = readWave(folder.file(std::string(way.like) + ".wav"));
        ASSERT_EQ(got.size(), 2u);
        ASSERT_EQ(like.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < got[c].size(); ++i)
                ASSERT_NEAR(got[c][i], like[c][i], 1e-7) << c << ":" << i;
    }
    // The program and the settings the programs replace change the sound: the comparisons mean something.
    ASSERT_EQ(run("settings", "--param Gain1=12 --param Type1=Peaking --param Freq1=1k").status, 0);
    const std::vector<std::vector<double>> without = readWave(folder.file("none.wav"));
    for (const char* tag : {"option", "settings"}) {
        SCOPED_TRACE(tag);
        const std::vector<std::vector<double>> changed = readWave(folder.file(std::string(tag) + ".wav"));
        double change = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < without[c].size(); ++i)
                change = std::max(change, std::abs(changed[c][i] - without[c][i]));
        EXPECT_GT(change, 0.01);
    }

    for (const std::string& wrong : {std::to_string(programs), std::string("-1"), std::string("Banana")}) {
        SCOPED_TRACE(wrong);
        const ToolRun r = run("wrong", "--param " + quoted("Program=" + wrong));
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("'Program' does not take '" + wrong + "'"), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(folder.file("wrong.wav")));
    }
}

// A state that an earlier build saved, when the output gain still held one value for all channel
// groups (output gain -4.5 dB, band 1 a 5 dB bell at 500 Hz), loads into today's plug-in and sounds
// as the same settings made by hand: its single output gain is channel group 1's, the group of
// both stereo channels.
TEST(HostProcess, AStateOfAnEarlierBuildSoundsAsItsSettings) {
    Folder folder;
    const int frames = 24000;
    writeNoiseWave(folder.file("in.wav"), frames, 53);
    const std::string process = "host process '" + std::string(TAL_PLUGIN_MODULE) + "' '" + folder.file("in.wav") + "' '";
    const std::string fixture = std::string(TAL_SHOT_FIXTURES) + "/states/outgain-single-group.vststate";
    const ToolRun loaded = runTool(process + folder.file("loaded.wav") + "' --state-in '" + fixture + "'");
    ASSERT_EQ(loaded.status, 0) << loaded.output;
    const ToolRun set = runTool(process + folder.file("set.wav") +
                                "' --param OutGain=-4.5 --param Type1=Peaking --param Freq1=500 --param Gain1=5");
    ASSERT_EQ(set.status, 0) << set.output;
    const std::vector<std::vector<double>> in = readWave(folder.file("in.wav")),
                                           fromState = readWave(folder.file("loaded.wav")),
                                           bySettings = readWave(folder.file("set.wav"));
    ASSERT_EQ(fromState.size(), 2u);
    ASSERT_EQ(bySettings.size(), 2u);
    double change = 0.0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 4800; i < std::size_t(frames); ++i) {   // after the first settling crossfades
            ASSERT_NEAR(fromState[c][i], bySettings[c][i], 1e-6) << c << ":" << i;
            change = std::max(change, std::abs(fromState[c][i] - in[c][i]));
        }
    EXPECT_GT(change, 0.05);   // the state did change the sound
}

// Band levels gathered block by block equal those of the whole signal.
TEST(HostProcess, BandMeterFedInBlocksMatchesTheWholeSignal) {
    std::mt19937 rng(7);
    std::normal_distribution<double> normal(0.0, 0.3);
    std::vector<std::vector<double>> signal(2, std::vector<double>(30011));
    for (auto& c : signal)
        for (double& x : c)
            x = normal(rng);
    for (const double fc : {63.0, 1000.0, 12000.0}) {
        SCOPED_TRACE(fc);
        CBandLevelMeter meter(2, 48000.0, fc, 1.4, 3, 1000);
        for (std::size_t at = 0; at < signal[0].size(); at += 333) {
            const std::size_t n = std::min<std::size_t>(333, signal[0].size() - at);
            const double* ptrs[2] = {signal[0].data() + at, signal[1].data() + at};
            meter.add(ptrs, n);
        }
        const double whole = bandLevelDb(signal, 48000.0, fc, 1.4, 3, 1000);
        EXPECT_NEAR(meter.levelDb(), whole, 1e-9);
        EXPECT_GT(whole, -60.0);
    }
}

using tal::test::folderState;
using tal::test::quoted;

// The names in a folder that start with `prefix`.
std::vector<std::string> namesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            out.push_back(entry.path().filename().string());
    return out;
}

// Every wrong invocation fails with exit code 1 and one line that says what failed, names the path
// as given and gives the system's reason, before anything is written: the input, the earlier output
// and every other file stay as they were, and no temporary file is left. A file the run loads (the
// plug-in's module inside the bundle, the tool's own program) is an input too: here copies of both
// in the folder, run and loaded from there. (Two rows need a user whom permissions bind: they are
// left out when the tests run as root.)
TEST(HostProcess, BadInvocationsFailWithOneLineAndChangeNothing) {
    Folder folder;
    const auto f = [&](const char* name) { return folder.file(name); };
    writeNoiseWave(f("in.wav"), 4800, 3);
    tal::test::writeWholeFile(f("out.wav"), "an earlier output");
    tal::test::writeWholeFile(f("state.vststate"), "a state");
    tal::test::writeWholeFile(f("readonly.wav"), "kept");
    std::filesystem::create_directory(f("folder"));
    std::filesystem::create_directory(f("ro"));
    ASSERT_EQ(::mkfifo(f("fifo").c_str(), 0644), 0);
    std::filesystem::create_hard_link(f("in.wav"), f("link.wav"));
    std::filesystem::permissions(f("ro"), std::filesystem::perms(0555));
    std::filesystem::permissions(f("readonly.wav"), std::filesystem::perms(0444));
    const std::string bundle = f("b/Delmaro.vst3"), module = bundle + "/Contents/x86_64-linux/Delmaro.so";
    std::filesystem::create_directories(std::filesystem::path(module).parent_path());
    std::filesystem::copy_file(TAL_PLUGIN_MODULE, module);
    std::filesystem::copy_file(TAL_TOOL_PATH, f("tool"));
    std::filesystem::create_symlink(f("tool"), f("tool-link"));
    const std::string tooLong = "000" + std::string(126, '0') + "05";   // 131 characters: 5 dB, were it read whole

    struct Row {
        const char* what;
        std::string input, output, options, message;
        bool prefixOnly = false;     // the message's end lists product data
        bool needsPermissions = false;
        std::string bundle = TAL_PLUGIN_MODULE, tool = TAL_TOOL_PATH;
    };
    const std::string in = f("in.wav"), out = f("out.wav");
    const std::vector<Row> rows = {
        {"a folder as --state-in", in, out, "--state-in " + quoted(f("folder")),
         "cannot read the state file '" + f("folder") + "': Is a directory"},
        {"a missing --state-in", in, out, "--state-in " + quoted(f("none.vststate")),
         "cannot read the state file '" + f("none.vststate") + "': No such file or directory"},
        {"a FIFO as --state-in", in, out, "--state-in " + quoted(f("fifo")),
         "cannot read the state file '" + f("fifo") + "': it is not a regular file"},
        {"a folder as the input", f("folder"), out, "", "cannot read '" + f("folder") + "': Is a directory"},
        {"a FIFO as the input", f("fifo"), out, "", "cannot read '" + f("fifo") + "': it is not a regular file"},
        {"the input as the output", in, in, "", "cannot write '" + in + "': it is the input file"},
        {"the input under another name", in, f("link.wav"), "", "cannot write '" + f("link.wav") + "': it is the input file"},
        {"the output as --state-out", in, out, "--state-out " + quoted(out),
         "cannot write the state file '" + out + "': it is also the output file"},
        {"the input as --state-out", in, out, "--state-out " + quoted(in),
         "cannot write the state file '" + in + "': it is the input file"},
        {"the state read as the output", in, f("state.vststate"), "--state-in " + quoted(f("state.vststate")),
         "cannot write '" + f("state.vststate") + "': it is the state file read with --state-in"},
        {"a missing --state-out folder", in, out, "--state-out " + quoted(f("none/s.vststate")),
         "cannot write the state file '" + f("none/s.vststate") + "': No such file or directory"},
        {"a folder as the output", in, f("folder"), "", "cannot write '" + f("folder") + "': Is a directory"},
        {"a missing output folder", in, f("none/out.wav"), "",
         "cannot write '" + f("none/out.wav") + "': No such file or directory"},
        {"a read-only folder", in, f("ro/out.wav"), "", "cannot write '" + f("ro/out.wav") + "': Permission denied",
         false, true},
        {"a read-only output", in, f("readonly.wav"), "", "cannot write '" + f("readonly.wav") + "': Permission denied",
         false, true},
        {"a name a list does not have", in, out, "--param Type1=Banana",
         "'Type1' does not take 'Banana': it takes one of Off, Peaking, ", true},
        {"an index beyond a list", in, out, "--param Type1=99", "'Type1' does not take '99': it takes one of Off, ", true},
        {"no number", in, out, "--param Gain1=abc", "'Gain1' does not take 'abc': it takes -30.0 to 30.0 dB"},
        {"not a number", in, out, "--param Gain1=nan", "'Gain1' does not take 'nan': it takes -30.0 to 30.0 dB"},
        {"no text", in, out, "--param Gain1=", "'Gain1' does not take '': it takes -30.0 to 30.0 dB"},
        {"a number beyond the range", in, out, "--param Gain1=999", "'Gain1' does not take '999': it takes -30.0 to 30.0 dB"},
        {"kilohertz beyond the range", in, out, "--param Freq1=50k",
         "'Freq1' does not take '50k': it takes 10.0 to 30.0k Hz"},
        {"a normalised value beyond 1", in, out, "--norm Gain1=1.5",
         "'Gain1' does not take the normalised value '1.5': it takes 0 to 1"},
        {"a normalised value just beyond 1", in, out, "--norm Gain1=1.0000001",
         "'Gain1' does not take the normalised value '1.0000001': it takes 0 to 1"},
        {"a text longer than a VST 3 text", in, out, "--param Gain1=" + tooLong,
         "'Gain1' does not take a text of 131 characters: a parameter's text holds at most 127"},
        {"the bundle's module as the output", in, module, "", "cannot write '" + module + "': it is the plug-in's module",
         false, false, bundle},
        {"the bundle's module as --state-out", in, out, "--state-out " + quoted(module),
         "cannot write the state file '" + module + "': it is the plug-in's module", false, false, bundle},
        {"the tool as the output", in, f("tool"), "", "cannot write '" + f("tool") + "': it is delmaro-tool itself",
         false, false, TAL_PLUGIN_MODULE, f("tool")},
        {"the tool through a link", in, out, "--state-out " + quoted(f("tool-link")),
         "cannot write the state file '" + f("tool-link") + "': it is delmaro-tool itself", false, false,
         TAL_PLUGIN_MODULE, f("tool")},
    };
    const std::map<std::string, std::string> before = folderState(folder.path());
    // The runs go side by side (each is a process of its own); the folder is compared after all.
    std::vector<ToolRun> runs(rows.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.needsPermissions && ::geteuid() == 0)
            continue;   // root passes every permission check: the row cannot fail as a user's run does
        threads.emplace_back([&runs, &row, i] {
            runs[i] = tal::test::runTool(row.tool.c_str(), "host process " + quoted(row.bundle) + " " +
                                                               quoted(row.input) + " " + quoted(row.output) + " " +
                                                               row.options);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const ToolRun& run = runs[i];
        SCOPED_TRACE(row.what);
        if (row.needsPermissions && ::geteuid() == 0)
            continue;
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string expected = "delmaro-tool: " + row.message;
        if (row.prefixOnly) {
            EXPECT_EQ(run.output.rfind(expected, 0), 0u) << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            EXPECT_EQ(run.output.back(), '\n');
        } else {
            EXPECT_EQ(run.output, expected + "\n");
        }
    }
    EXPECT_EQ(folderState(folder.path()), before);
    std::filesystem::permissions(f("ro"), std::filesystem::perms(0755));
}

// The framework's trace lines show only with --verbose; without it, a damaged input is one line
// that says what is wrong with the file.
TEST(HostProcess, TraceLinesOnlyWithVerbose) {
    Folder folder;
    std::vector<std::uint8_t> damaged = claimingFile(100, 100);
    damaged.resize(30);   // cut inside the format chunk
    writeBytes(folder.file("cut.wav"), damaged);
    const std::string args = "host process " + quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("cut.wav")) + " " +
                             quoted(folder.file("out.wav"));
    const std::string line = "delmaro-tool: cannot read '" + folder.file("cut.wav") +
                             "': the file is damaged or cut short (a part of it needs 4 bytes where 2 remain)\n";
    const ToolRun plain = runTool(args);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.output, line);
    const ToolRun verbose = runTool(args + " --verbose");
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.output.rfind(line, 0), 0u) << verbose.output;
    EXPECT_NE(verbose.output.find("Core/CFileReader( "), std::string::npos) << verbose.output;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav")));
}

// The largest difference between two sets of channels (infinity when their shapes differ).
double largestDifference(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size() || a.empty())
        return HUGE_VAL;
    double d = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return HUGE_VAL;
        for (std::size_t i = 0; i < a[c].size(); ++i)
            d = std::max(d, std::abs(a[c][i] - b[c][i]));
    }
    return d;
}

// A FIFO as the output gets the whole wave file written into it (its reader sees what a file would
// hold) and stays a FIFO; the null device takes the audio and the state and stays the device it
// is; no staging file is left in the temporary folder.
TEST(HostProcess, APipeOrADeviceTakesTheOutputAndStaysWhatItIs) {
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 4800, 8);
    std::filesystem::create_directory(folder.file("tmp"));
    const std::string tool = "TMPDIR=" + quoted(folder.file("tmp")) + " " + quoted(TAL_TOOL_PATH) + " host process " +
                             quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " ";
    const ToolRun reference = tal::test::runTool("env", tool + quoted(folder.file("ref.wav")) + " --param Gain1=6");
    ASSERT_EQ(reference.status, 0) << reference.output;

    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    tal::test::CFifoReader reader(folder.file("fifo"));
    const ToolRun toFifo = tal::test::runTool("env", tool + quoted(folder.file("fifo")) + " --param Gain1=6");
    const std::string received = reader.take();
    EXPECT_EQ(toFifo.status, 0) << toFifo.output;
    struct stat st {};
    ASSERT_EQ(::stat(folder.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    tal::test::writeWholeFile(folder.file("received.wav"), received);
    const std::vector<std::vector<double>> ref = readWave(folder.file("ref.wav")), got = readWave(folder.file("received.wav"));
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_EQ(ref[0].size(), 4800u);
    EXPECT_LT(largestDifference(got, ref), 1e-6);   // the same audio as in a file (but for the denormal noise)

    const std::string device = tal::test::nullDeviceIn(folder.path());
    struct stat before {}, after {};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    const ToolRun toNull = tal::test::runTool("env", tool + quoted(device) + " --state-out " + quoted(device));
    EXPECT_EQ(toNull.status, 0) << toNull.output;
    ASSERT_EQ(::stat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
}

// Two runs writing one output and one state at once each write files of their own and move them
// as a pair: both succeed, and the output and the state are exactly one run's audio and that same
// run's state, never a mixture of the runs nor one run's audio with the other's state; nothing is
// left beside them, nor the lock file of their folder. The pair is checked after every round,
// whichever run ended last.
TEST(HostProcess, TwoRunsOnOneOutputAndStateLeaveOneRunsWholePair) {
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 9600, 5);
    const std::string process = "host process " + quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " ";
    const char* const settings[2] = {"--param OutGain=-6", "--param OutGain=6"};
    std::vector<std::vector<double>> alone[2];
    std::string aloneState[2];
    for (int k = 0; k < 2; ++k) {
        const std::string name = "alone" + std::to_string(k);
        ASSERT_EQ(runTool(process + quoted(folder.file(name + ".wav")) + " --state-out " +
                          quoted(folder.file(name + ".vststate")) + " " + settings[k])
                      .status,
                  0);
        alone[k] = readWave(folder.file(name + ".wav"));
        aloneState[k] = tal::test::readWholeFile(folder.file(name + ".vststate"));
    }
    ASSERT_GT(largestDifference(alone[0], alone[1]), 0.01);
    ASSERT_NE(aloneState[0], aloneState[1]);
    const std::string pair = quoted(folder.file("out.wav")) + " --state-out " + quoted(folder.file("out.vststate")) + " ";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ToolRun runs[2];
        std::thread other([&] { runs[1] = runTool(process + pair + settings[1]); });
        runs[0] = runTool(process + pair + settings[0]);
        other.join();
        EXPECT_EQ(runs[0].status, 0) << runs[0].output;
        EXPECT_EQ(runs[1].status, 0) << runs[1].output;
        const std::vector<std::vector<double>> result = readWave(folder.file("out.wav"));
        const std::string state = tal::test::readWholeFile(folder.file("out.vststate"));
        const int of = state == aloneState[0] ? 0 : state == aloneState[1] ? 1 : -1;
        ASSERT_NE(of, -1) << "the state is neither run's";
        EXPECT_LT(largestDifference(result, alone[of]), 1e-6) << "the audio is not that of the run whose state is left";
        EXPECT_EQ(namesStartingWith(folder.path(), "out.wav."), std::vector<std::string>{});
        EXPECT_EQ(namesStartingWith(folder.path(), "out.vststate."), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(delmaro_tool::CFolderLocks::lockFileOf(folder.path())))
            << "the folder's lock file stays";
    }
}

// Starts `sh -c script` (a script that ends by exec'ing the tool) without waiting for it: its
// process id, 0 when it cannot start.
pid_t startScript(const std::string& script) {
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    const tal::test::CSpawnWithDefaultSignals signals;
    return posix_spawnp(&pid, "sh", nullptr, signals.get(), const_cast<char* const*>(argv), environ) == 0 ? pid : 0;
}

// Waits until the folder holds a name starting with each of the prefixes: true then; false when
// the process ended first (its wait status in status) or two minutes passed.
bool waitForNames(const std::string& folder, const std::vector<std::string>& prefixes, pid_t pid, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::all_of(prefixes.begin(), prefixes.end(),
                        [&](const std::string& p) { return !namesStartingWith(folder, p).empty(); }))
            return true;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits until the file holds text: true then; false when the process ended first (its wait status
// in status) or two minutes passed.
bool waitForText(const std::string& file, const std::string& text, pid_t pid, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (tal::test::readWholeFile(file).find(text) != std::string::npos)
            return true;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The output and the state move together or not at all: when one of them cannot take its place
// (here its place became a folder that holds a file, after the run had checked it and while the
// test holds the lock that runs take to move their files, which the run says it waits for), the
// run fails with the reason, the file that had moved is put back and both hold what they held
// before; no temporary file stays. Each file in turn is the one that cannot move, so that
// whichever moves second is seen failing. The folder's lock file goes with the last lock.
TEST(HostProcess, ARunWhoseFileCannotTakeItsPlaceLeavesTheEarlierPair) {
    for (const bool stateBlocked : {true, false}) {
        SCOPED_TRACE(stateBlocked ? "the state cannot move" : "the output cannot move");
        Folder folder, logs;
        writeNoiseWave(folder.file("in.wav"), 4800, 11);
        const std::string out = folder.file("out.wav"), state = folder.file("state.vststate"),
                          blocked = stateBlocked ? state : out, other = stateBlocked ? out : state;
        tal::test::writeWholeFile(out, "an earlier output");
        tal::test::writeWholeFile(state, "an earlier state");
        delmaro_tool::CFolderLocks locks;
        const std::string files[] = {out};
        const auto unexpected = [](const std::string&) { ADD_FAILURE() << "no run holds the lock"; };
        ASSERT_EQ(locks.take(files, unexpected), 0);
        const std::string lockFile = delmaro_tool::CFolderLocks::lockFileOf(folder.path());
        EXPECT_TRUE(std::filesystem::exists(lockFile));
        const pid_t pid = startScript("exec " + quoted(TAL_TOOL_PATH) + " host process " + quoted(TAL_PLUGIN_MODULE) +
                                      " " + quoted(folder.file("in.wav")) + " " + quoted(out) + " --state-out " +
                                      quoted(state) + " 2>" + quoted(logs.file("log")));
        ASSERT_NE(pid, 0);
        int status = 0;
        const std::string waiting = "delmaro-tool: waiting for another run of the tool to finish moving its files "
                                    "into '" + folder.path() + "'\n";
        const bool writing = waitForText(logs.file("log"), waiting, pid, status);
        EXPECT_TRUE(writing) << "the run ended before it waited for the lock: " << status;
        EXPECT_FALSE(namesStartingWith(folder.path(), "out.wav.tmp-").empty());
        EXPECT_FALSE(namesStartingWith(folder.path(), "state.vststate.tmp-").empty());
        std::filesystem::remove(blocked);
        std::filesystem::create_directory(blocked);
        tal::test::writeWholeFile(blocked + "/held", "held");
        locks.release();
        if (writing) {
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(tal::test::readWholeFile(logs.file("log")),
                  waiting + "delmaro-tool: cannot write " + std::string(stateBlocked ? "the state file " : "") + "'" +
                      blocked + "': Is a directory\n");
        EXPECT_EQ(tal::test::readWholeFile(other), stateBlocked ? "an earlier output" : "an earlier state");
        EXPECT_EQ(folderState(blocked), (std::map<std::string, std::string>{{"held", "file:held"}}));
        EXPECT_EQ(namesStartingWith(folder.path(), "out.wav."), std::vector<std::string>{});
        EXPECT_EQ(namesStartingWith(folder.path(), "state.vststate."), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(lockFile));
    }
}

// A run started with SIGINT ignored (a script's background job) keeps it ignored: SIGINT while it
// waits to give its state to a FIFO does not end it, and it writes both of its files.
TEST(HostProcess, ARunStartedWithSigintIgnoredIsNotEndedByIt) {
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 4800, 12);
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    const std::string out = folder.file("out.wav");
    const pid_t pid = startScript("trap '' INT; exec " + quoted(TAL_TOOL_PATH) + " host process " +
                                  quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " " + quoted(out) +
                                  " --state-out " + quoted(folder.file("fifo")) + " >/dev/null 2>&1");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(waitForNames(folder.path(), {"out.wav.tmp-"}, pid, status)) << status;
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    tal::test::CFifoReader reader(folder.file("fifo"));   // lets the run go on to its end
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(reader.take().empty());
    const std::vector<std::vector<double>> written = readWave(out);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].size(), 4800u);
}

// A FIFO nobody reads yet holds the run until someone does, and the run says so in one line that
// names it (as the output or as the state file); the reader that comes gets what a file would
// get, and the run ends with 0.
TEST(HostProcess, ARunWaitingForAFifosReaderSaysSo) {
    Folder folder, logs;
    writeNoiseWave(folder.file("in.wav"), 4800, 14);
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    const std::string process = "host process " + quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " ";
    const ToolRun toFiles = runTool(process + quoted(folder.file("file.wav")) + " --state-out " +
                                    quoted(folder.file("file.vststate")));
    ASSERT_EQ(toFiles.status, 0) << toFiles.output;
    const std::string fifo = folder.file("fifo");
    const struct {
        std::string files, role;
    } rows[] = {
        {quoted(fifo) + " --state-out " + quoted(folder.file("state.vststate")), ""},
        {quoted(folder.file("out.wav")) + " --state-out " + quoted(fifo), "the state file "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.files);
        const pid_t pid = startScript("exec " + quoted(TAL_TOOL_PATH) + " " + process + row.files + " 2>" +
                                      quoted(logs.file("log")));
        ASSERT_NE(pid, 0);
        int status = 0;
        const std::string waiting = "delmaro-tool: waiting for a reader of " + row.role + "'" + fifo + "'\n";
        const bool said = waitForText(logs.file("log"), waiting, pid, status);
        EXPECT_TRUE(said) << "the run did not say that it waits: " << status;
        tal::test::CFifoReader reader(fifo);   // lets the run go on to its end
        if (said) {
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(tal::test::readWholeFile(logs.file("log")), waiting);
        const std::string taken = reader.take();
        if (row.role.empty()) {
            tal::test::writeWholeFile(folder.file("taken.wav"), taken);
            EXPECT_LT(largestDifference(readWave(folder.file("taken.wav")), readWave(folder.file("file.wav"))), 1e-6);
        } else {
            EXPECT_EQ(taken, tal::test::readWholeFile(folder.file("file.vststate")));
        }
    }
}

// Settings of one parameter apply in the order given, --param and --norm alike: the last wins.
// Each pair of settings sounds exactly as its last setting alone.
TEST(HostProcess, TheLastSettingOfAParameterWins) {
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 9600, 13);
    const std::string process = "host process " + quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " ";
    const auto run = [&](const std::string& name, const std::string& settings) {
        const ToolRun done = runTool(process + quoted(folder.file(name)) + " " + settings);
        EXPECT_EQ(done.status, 0) << settings << ": " << done.output;
        return readWave(folder.file(name));
    };
    const std::vector<std::vector<double>> byText = run("text.wav", "--param OutGain=6"),
                                           byNorm = run("norm.wav", "--norm OutGain=0");
    ASSERT_GT(largestDifference(byText, byNorm), 0.01);
    EXPECT_LT(largestDifference(run("a.wav", "--norm OutGain=0 --param OutGain=6"), byText), 1e-6);
    EXPECT_LT(largestDifference(run("b.wav", "--param OutGain=6 --norm OutGain=0"), byNorm), 1e-6);
    EXPECT_LT(largestDifference(run("c.wav", "--param OutGain=-6 --norm OutGain=0 --param OutGain=6"), byText), 1e-6);
}

// The band table that cannot be written (a full device, a closed standard output) fails the run
// with the system's reason, before the files move: the earlier output stays as it was.
TEST(HostProcess, ABandTableThatCannotBeWrittenFailsTheRun) {
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 4800, 14);
    tal::test::writeWholeFile(folder.file("out.wav"), "an earlier output");
    // One word for the shell: the paths (a temporary folder's, the build's) hold no quote or space.
    const std::string command = "exec " + std::string(TAL_TOOL_PATH) + " host process " + TAL_PLUGIN_MODULE + " " +
                                folder.file("in.wav") + " " + folder.file("out.wav") + " --bands 2>&1 ";
    const std::map<std::string, std::string> before = folderState(folder.path());
    const struct {
        const char* redirection;
        const char* reason;
    } rows[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.redirection);
        const ToolRun run = tal::test::runTool("sh", "-c " + quoted(command + row.redirection));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, std::string("delmaro-tool: cannot write the band table to standard output: ") +
                                  row.reason + "\n");
        EXPECT_EQ(folderState(folder.path()), before);
    }
}

// The pair is written wherever the system lets its user write it: an input with a Latin-1 name, an
// output and a state of 250-byte names over earlier files (whose earlier content is kept beside
// them while the pair moves), and a folder its user may write into but not read (as root, the run
// goes without the capabilities that pass over permissions, checked to bind it). Each run writes
// what a plain run writes, and nothing stays beside its files.
TEST(HostProcess, APairGoesWhereverTheSystemLetsItsUserWrite) {
    Folder folder;
    const auto f = [&](const std::string& name) { return folder.file(name); };
    writeNoiseWave(f("in.wav"), 4800, 16);
    std::filesystem::copy_file(f("in.wav"), f("caf\xe9.wav"));
    const std::string process = "host process " + quoted(TAL_PLUGIN_MODULE) + " ";
    ASSERT_EQ(runTool(process + quoted(f("in.wav")) + " " + quoted(f("plain.wav")) + " --state-out " +
                      quoted(f("plain.vststate")))
                  .status,
              0);
    const std::string longOut = f(std::string(246, 'o') + ".wav"), longState = f(std::string(241, 's') + ".vststate");
    tal::test::writeWholeFile(longOut, "an earlier output");
    tal::test::writeWholeFile(longState, "an earlier state");
    std::filesystem::create_directory(f("unreadable"));
    std::filesystem::permissions(f("unreadable"), std::filesystem::perms(0300));
    // Root passes over permissions unless its run goes without those capabilities.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --inh-caps=-dac_override,-dac_read_search "
                                                  "--bounding-set=-dac_override,-dac_read_search "
                                                : "";
    const ToolRun listed = tal::test::runTool("sh", "-c " + quoted(asUser + "ls " + f("unreadable")));
    EXPECT_NE(listed.status, 0) << "the folder is readable to the run: " << listed.output;
    const struct {
        const char* what;
        std::string input, output, state, runner;
    } rows[] = {
        {"a Latin-1 input", f("caf\xe9.wav"), f("latin.wav"), f("latin.vststate"), ""},
        {"names of 250 bytes", f("in.wav"), longOut, longState, ""},
        {"an unreadable folder", f("in.wav"), f("unreadable/out.wav"), f("unreadable/out.vststate"), asUser},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ToolRun run = tal::test::runTool(
            "sh", "-c " + quoted(row.runner + "\"" + TAL_TOOL_PATH + "\" " + process + "\"" + row.input + "\" \"" +
                                 row.output + "\" --state-out \"" + row.state + "\""));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(tal::test::readWholeFile(row.state), tal::test::readWholeFile(f("plain.vststate")));
        const std::vector<std::vector<double>> got = readWave(row.output), plain = readWave(f("plain.wav"));
        EXPECT_LT(largestDifference(got, plain), 1e-6);
        EXPECT_EQ(got.size(), 2u);
    }
    std::filesystem::permissions(f("unreadable"), std::filesystem::perms(0700));
    // Nothing beside the files: the input, its copy, and the three pairs.
    EXPECT_EQ(folderState(f("unreadable")).size(), 2u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2 + 2 + 2 + 2 + 1);
}

// A symbolic link to a file that does not exist yet, as the output and as the state, stays a link,
// and the files it names are made.
TEST(HostProcess, ALinkToNothingYetStaysAndItsFileIsMade) {
    Folder folder;
    writeNoiseWave(folder.file("in.wav"), 4800, 15);
    std::filesystem::create_directory(folder.file("made"));
    std::filesystem::create_symlink("made/out.wav", folder.file("out.wav"));
    std::filesystem::create_symlink(folder.file("made/state.vststate"), folder.file("state.vststate"));
    const ToolRun run = runTool("host process " + quoted(TAL_PLUGIN_MODULE) + " " + quoted(folder.file("in.wav")) + " " +
                                quoted(folder.file("out.wav")) + " --state-out " + quoted(folder.file("state.vststate")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("out.wav")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("state.vststate")));
    EXPECT_EQ(std::filesystem::read_symlink(folder.file("out.wav")), "made/out.wav");
    EXPECT_EQ(readWave(folder.file("made/out.wav")).size(), 2u);
    EXPECT_FALSE(tal::test::readWholeFile(folder.file("made/state.vststate")).empty());
    EXPECT_EQ(namesStartingWith(folder.path(), "out.wav"), std::vector<std::string>{"out.wav"});
}

// SIGINT, SIGTERM or SIGHUP ends a run before it has written everything (its --state-out FIFO has no
// reader, so it never gets there): the files it was writing are removed, the earlier output stays
// as it was, and the signal ends the tool as it ends any program.
TEST(HostProcess, AnInterruptedRunRemovesWhatItWroteAndKeepsTheEarlierOutput) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        Folder folder;
        writeNoiseWave(folder.file("in.wav"), 4800, 9);
        tal::test::writeWholeFile(folder.file("out.wav"), "an earlier output");
        ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
        std::filesystem::create_directory(folder.file("tmp"));
        const std::string tmpdir = "TMPDIR=" + folder.file("tmp");
        const std::string module = TAL_PLUGIN_MODULE, in = folder.file("in.wav"), out = folder.file("out.wav"),
                          fifo = folder.file("fifo");
        const char* argv[] = {TAL_TOOL_PATH, "host", "process", module.c_str(), in.c_str(), out.c_str(),
                              "--state-out", fifo.c_str(), nullptr};
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(tmpdir.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const tal::test::CSpawnWithDefaultSignals signals;
        ASSERT_EQ(posix_spawn(&pid, TAL_TOOL_PATH, &actions, signals.get(), const_cast<char* const*>(argv), env.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        // The output's file of its own appears when the audio starts; the run cannot end by itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (namesStartingWith(folder.path(), "out.wav.").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(namesStartingWith(folder.path(), "out.wav.").empty());
        ::kill(pid, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(tal::test::readWholeFile(out), "an earlier output");
        EXPECT_EQ(namesStartingWith(folder.path(), "out.wav."), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
        struct stat st {};
        ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

} // namespace host_process_test
