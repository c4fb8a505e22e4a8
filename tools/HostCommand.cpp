// delmaro-tool host: a VST 3 host for the command line. It reaches the plug-in only through the
// bundle's GetPluginFactory (CHostModule, CHostPlugin); the framework is linked for audio files.
#include "CHostModule.h"
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "COutputFile.h"
#include "DelmaroTool.h"
#include "HostBandLevel.h"
#include "ToolErrorText.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"
#include "Other/CWaveFile.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace delmaro_tool {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::string narrow(const TChar* text, int max = 128) {
    std::string out;
    for (int i = 0; i < max && text[i] != 0; ++i)
        out.push_back(text[i] < 0x80 ? char(text[i]) : '?');
    return out;
}

// Prints the 16 bytes of a class id in stored order as 32 upper-case hex digits with no
// separators: a first byte of 0x3A gives "3A".
std::string hexId(const TUID id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out.push_back(digits[(std::uint8_t(id[i]) >> 4) & 15]);
        out.push_back(digits[std::uint8_t(id[i]) & 15]);
    }
    return out;
}

// Names the known flag bits, comma-joined in table order: kCanAutomate | kIsBypass gives
// "automate,bypass", and a value with none of them gives "none". Bits outside the table get no
// name, but the hex value printed beside the names still shows them.
std::string flagNames(int32 flags) {
    static const struct { int32 bit; const char* name; } kNames[] = {
        {ParameterInfo::kCanAutomate, "automate"}, {ParameterInfo::kIsReadOnly, "read-only"},
        {ParameterInfo::kIsWrapAround, "wrap"},    {ParameterInfo::kIsList, "list"},
        {ParameterInfo::kIsHidden, "hidden"},      {ParameterInfo::kIsProgramChange, "program-change"},
        {ParameterInfo::kIsBypass, "bypass"},
    };
    std::string out;
    for (const auto& n : kNames)
        if (flags & n.bit)
            out += (out.empty() ? "" : ",") + std::string(n.name);
    return out.empty() ? "none" : out;
}

// --- info ---

int runInfo(const std::string& bundle) {
    // module is declared before plugin, so at every return the plug-in instance is destroyed
    // before the module.
    CHostModule module;
    if (std::string err = module.open(bundle); !err.empty())
        return fail(err);
    IPluginFactory* factory = module.factory();
    PFactoryInfo fi {};
    factory->getFactoryInfo(&fi);
    std::printf("library: %s\n", module.libraryPath().c_str());
    std::printf("factory: vendor \"%s\" url \"%s\" email \"%s\" flags 0x%x\n", fi.vendor, fi.url, fi.email,
                unsigned(fi.flags));
    // Holds the factory's IPluginFactory2 interface when the factory has one, and is empty
    // otherwise.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo2 ci {};
        // A class prints its fuller PClassInfo2 form when the factory supports it and the query
        // succeeds, and falls back to the basic PClassInfo otherwise.
        if (factory2 && factory2->getClassInfo2(i, &ci) == kResultOk) {
            std::printf("class %d: \"%s\" category \"%s\" subcategories \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" "
                        "cardinality 0x%x flags 0x%x cid %s\n",
                        int(i), ci.name, ci.category, ci.subCategories, ci.vendor, ci.version, ci.sdkVersion,
                        unsigned(ci.cardinality), unsigned(ci.classFlags), hexId(ci.cid).c_str());
        } else {
            PClassInfo c {};
            factory->getClassInfo(i, &c);
            std::printf("class %d: \"%s\" category \"%s\" cardinality 0x%x cid %s\n", int(i), c.name, c.category,
                        unsigned(c.cardinality), hexId(c.cid).c_str());
        }
    }

    // Buses, parameters and units need a created instance, not just the factory.
    CHostPlugin plugin;
    if (std::string err = plugin.create(factory); !err.empty())
        return fail(err);
    // Indexed by BusDirection, whose kInput and kOutput are 0 and 1.
    static const char* const kDir[] = {"input", "output"};
    for (MediaType type : {MediaType(kAudio), MediaType(kEvent)}) {
        for (BusDirection dir : {BusDirection(kInput), BusDirection(kOutput)}) {
            const std::vector<BusInfo> list = plugin.buses(type, dir);
            for (size_t i = 0; i < list.size(); ++i) {
                const BusInfo& b = list[i];
                SpeakerArrangement arr = 0;
                // Only audio buses have a speaker arrangement. Event buses print without one, and
                // arr stays 0 if the call fails.
                if (type == kAudio)
                    plugin.processor()->getBusArrangement(dir, int32(i), arr);
                std::printf("bus %s %s %d: \"%s\" %s, %d channels", type == kAudio ? "audio" : "event", kDir[dir],
                            int(i), narrow(b.name).c_str(), b.busType == kMain ? "main" : "aux", int(b.channelCount));
                if (type == kAudio)
                    std::printf(", arrangement 0x%llx", static_cast<unsigned long long>(arr));
                std::printf("%s\n", (b.flags & BusInfo::kDefaultActive) ? ", default active" : "");
            }
        }
    }
    for (const ParameterInfo& p : plugin.parameters()) {
        // The current normalised value, printed together with the plug-in's own text for it.
        const double value = plugin.controller()->getParamNormalized(p.id);
        std::printf("param %u: \"%s\" units \"%s\" default %.6g steps %d flags 0x%x (%s) unit %d value %.6g \"%s\"\n",
                    unsigned(p.id), narrow(p.title).c_str(), narrow(p.units).c_str(), p.defaultNormalizedValue,
                    int(p.stepCount), unsigned(p.flags), flagNames(p.flags).c_str(), int(p.unitId), value,
                    plugin.valueText(p.id, value).c_str());
    }
    // Units and program lists are printed only when the controller implements IUnitInfo.
    FUnknownPtr<IUnitInfo> units(plugin.controller());
    if (units) {
        for (int32 u = 0; u < units->getUnitCount(); ++u) {
            UnitInfo ui {};
            // A unit whose query fails is left out without a message.
            if (units->getUnitInfo(u, ui) == kResultOk)
                std::printf("unit %d: \"%s\" parent %d program list %d\n", int(ui.id), narrow(ui.name).c_str(),
                            int(ui.parentUnitId), int(ui.programListId));
        }
        for (int32 l = 0; l < units->getProgramListCount(); ++l) {
            ProgramListInfo li {};
            if (units->getProgramListInfo(l, li) != kResultOk)
                continue;
            std::printf("program list %d: \"%s\", %d programs\n", int(li.id), narrow(li.name).c_str(),
                        int(li.programCount));
            for (int32 k = 0; k < li.programCount; ++k) {
                String128 name {};
                if (units->getProgramName(li.id, k, name) == kResultOk)
                    std::printf("program %d: \"%s\"\n", int(k), narrow(name).c_str());
            }
        }
    }
    return 0;
}

// --- process ---

// One --param or --norm, as typed.
struct CSetting {
    bool normalised = false;   // --norm: value is a number 0 to 1; --param: a text the plug-in reads
    std::string title, value;
};

struct CProcessOptions {
    // stateIn and stateOut stay empty when their options are not given.
    std::string bundle, input, output, stateIn, stateOut;
    std::vector<CSetting> settings;   // in the order given
    // -1 means no --program was given. block is the number of frames per process call, and
    // sampleSize is 32 or 64 bits.
    int program = -1;
    int block = 512;
    int sampleSize = 32;
    bool bands = false;
};

// Splits at the first '=', so the value may itself contain '=': "Mix=a=b" gives title "Mix" and
// value "a=b". A missing '=' or an empty title fails; an empty value is allowed.
bool splitSetting(const std::string& s, std::string& title, std::string& value) {
    const size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    title = s.substr(0, eq);
    value = s.substr(eq + 1);
    return true;
}

// Decimal only, the whole text must be used, and the result is limited to -2147483647 through
// 2147483647.
bool parseInt(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < -2147483647L || v > 2147483647L)
        return false;
    out = int(v);
    return true;
}

// Octave-band levels of the input and the output, gathered block by block. Three passes of the
// band-pass give skirts of 18 dB per octave, so a band's level is not dominated by the loud bands
// next to it (speech has most of its energy around 250 Hz).
class CBandTable {
public:
    CBandTable(int inChannels, int outChannels, double rate) {
        constexpr int kPasses = 3;
        // Bands are centred an octave apart, from 31.25 Hz up to just below 0.45 of the sample
        // rate. At 48000 Hz the limit is 21600, which gives ten bands from 31.25 to 16000 Hz.
        for (double fc = 31.25; fc < rate * 0.45; fc *= 2.0) {
            // mCentres, mBefore and mAfter stay parallel: index i is the same band in all three.
            mCentres.push_back(fc);
            mBefore.emplace_back(inChannels, rate, fc, std::sqrt(2.0), kPasses);
            mAfter.emplace_back(outChannels, rate, fc, std::sqrt(2.0), kPasses);
        }
    }
    void addInput(const double* const* channels, std::size_t frames) {
        for (CBandLevelMeter& m : mBefore)
            m.add(channels, frames);
    }
    void addOutput(const double* const* channels, std::size_t frames) {
        for (CBandLevelMeter& m : mAfter)
            m.add(channels, frames);
    }
    // Prints the table on standard output, flushed: an error line when it cannot be written all.
    std::string print() const {
        std::printf("octave band   before dB   after dB   change dB\n");
        for (std::size_t i = 0; i < mCentres.size(); ++i) {
            const double a = mBefore[i].levelDb(), b = mAfter[i].levelDb();
            // The change column is after minus before: -12.0 before and -15.5 after print -3.5.
            std::printf("%8.0f Hz   %9.1f   %8.1f   %+9.1f\n", mCentres[i], a, b, b - a);
        }
        return finishStandardOutput("the band table");
    }

private:
    std::vector<double> mCentres;
    std::vector<CBandLevelMeter> mBefore, mAfter;
};

// Truncates to whole seconds and prints hours, minutes and seconds: 3725.9 gives "1:02:05".
std::string duration(double seconds) {
    const long long s = (long long)(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The header's data must lie inside the file: checked before anything is reserved for the audio,
// so that a header claiming hours of audio in a short file fails at once.
std::string checkDataInFile(const tal::CWaveFile& in, const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return "cannot read the size of '" + path + "': " + error.message();
    // Summed in 64 bits, so offset plus length cannot overflow.
    const std::uint64_t end = std::uint64_t(in.dataOffset) + std::uint64_t(in.dataLength);
    if (end <= size)
        return {};
    // The whole frames that follow the data offset. A 1,000,044-byte file with data at 44 and
    // 4-byte frames holds 250000; a file no longer than the offset holds 0.
    const std::int64_t held = std::int64_t(size) > in.dataOffset ? (std::int64_t(size) - in.dataOffset) / in.blockAlign : 0;
    return "'" + path + "' is damaged or cut short: its header claims " + std::to_string(in.frameCount) + " frames (" +
           duration(double(in.frameCount) / in.sampleRate) + ") but the file holds " + std::to_string(held) + " (" +
           duration(double(held) / in.sampleRate) + ")";
}

// Every path is looked at before anything is read or written: an error line, or empty.
std::string checkPaths(const CProcessOptions& o, COutputFile& output, COutputFile* stateOut) {
    // The inputs must pass checkInput first; the state file is checked only when --state-in was
    // given.
    if (std::string err = checkInput(o.input, ""); !err.empty())
        return err;
    if (!o.stateIn.empty())
        if (std::string err = checkInput(o.stateIn, "the state file "); !err.empty())
            return err;
    // The input, the plug-in's module and any state file go to checkOutputs as the inputs,
    // alongside the output and, when given, the state output.
    std::vector<CInputFile> inputs = {{o.input, "the input file"},
                                      {CHostModule::libraryPathOf(o.bundle), "the plug-in's module"}};
    if (!o.stateIn.empty())
        inputs.push_back({o.stateIn, "the state file read with --state-in"});
    std::vector<COutputFile*> outputs = {&output};
    if (stateOut != nullptr)
        outputs.push_back(stateOut);
    return checkOutputs(outputs, inputs);
}

int runProcess(const CProcessOptions& o) {
    // Declared before their writers, which they outlive.
    COutputFile output(o.output, "");
    std::unique_ptr<COutputFile> stateOut;
    if (!o.stateOut.empty())
        stateOut = std::make_unique<COutputFile>(o.stateOut, "the state file ");
    if (std::string err = checkPaths(o, output, stateOut.get()); !err.empty())
        return fail(err);

    // state stays empty without --state-in, and it is handed to the plug-in only when that option
    // was given.
    std::vector<std::uint8_t> state;
    if (!o.stateIn.empty()) {
        std::string bytes;
        // 256 MiB, that is 268435456 bytes.
        constexpr std::size_t kMaxState = 256u << 20;   // far beyond any state; never a whole disk
        if (std::string err = readWholeFile(o.stateIn, "the state file ", bytes, kMaxState); !err.empty())
            return fail(err);
        state.assign(bytes.begin(), bytes.end());
    }
    tal::CWaveFile in;
    if (tal::CError* err = in.open(frameworkPath(o.input)))
        return fail("cannot read '" + o.input + "': " + takeErrorText(err));
    // Refused before checkDataInFile, whose message divides by the sample rate.
    if (in.channelCount < 1 || in.sampleRate <= 0.0)
        return fail("'" + o.input + "' has no audio");
    if (std::string err = checkDataInFile(in, o.input); !err.empty())
        return fail(err);
    const int channels = in.channelCount;
    const std::int64_t frames = in.frameCount;

    CHostModule module;
    if (std::string err = module.open(o.bundle); !err.empty())
        return fail(err);
    CHostPlugin plugin;
    if (std::string err = plugin.create(module.factory()); !err.empty())
        return fail(err);
    // The state is loaded before the program and the settings, so those applied after it override
    // its values.
    if (!o.stateIn.empty() && plugin.loadState(state) != kResultOk)
        return fail("the plug-in refused the state in '" + o.stateIn + "'");
    IEditController* controller = plugin.controller();
    // The program switch goes to the controller only, ahead of every setting.
    if (o.program >= 0) {
        ParamID programId = 0;
        double v = 0.0;
        if (std::string error = plugin.programChoice(o.program, programId, v); !error.empty())
            return fail(error);
        controller->setParamNormalized(programId, v);
    }
    // Settings go to the controller (as an editor would) in the order given, so that the last
    // setting of a parameter wins, and, as a host does, to the processor with the first block (one
    // point per parameter: the value it ends with). A value beyond a parameter's range is refused,
    // by text and normalised. A program switch replaces what the settings before it set, so those
    // are only checked.
    std::vector<std::string> titles;
    for (const CSetting& setting : o.settings)
        titles.push_back(setting.title);
    // Settings with an index below firstMade are still checked in the loop below but never
    // applied.
    const std::size_t firstMade = plugin.firstSettingMade(titles);
    std::vector<std::pair<ParamID, double>> finalValues;
    for (std::size_t i = 0; i < o.settings.size(); ++i) {
        const CSetting& setting = o.settings[i];
        const std::int64_t found = plugin.findParameter(setting.title);
        if (found < 0)
            return fail("the plug-in has no parameter '" + setting.title + "'");
        const ParamID id = ParamID(found);
        double value = 0.0;
        if (!setting.normalised) {
            if (std::string error = plugin.valueOfSetting(id, setting.title, setting.value, value); !error.empty())
                return fail(error);
        } else {
            value = std::strtod(setting.value.c_str(), nullptr);   // checked a number when read
            // Written as !(a && b) so that NaN is refused too.
            if (!(value >= 0.0 && value <= 1.0))
                return fail("'" + setting.title + "' does not take the normalised value '" + setting.value +
                            "': it takes 0 to 1");
        }
        if (i < firstMade)
            continue;
        controller->setParamNormalized(id, value);
        if (plugin.isProgramParameter(id))
            continue;   // a program switch is no event of the audio call itself
        // finalValues keeps one entry per parameter, in order of first setting, holding the last
        // value given: --norm Gain=0.2 followed by --norm Gain=0.7 gives a single point of 0.7.
        const auto at = std::find_if(finalValues.begin(), finalValues.end(), [id](const auto& v) { return v.first == id; });
        if (at != finalValues.end())
            at->second = value;
        else
            finalValues.emplace_back(id, value);
    }
    // Every point sits at sample offset 0 and reaches the processor only with the first block. A
    // failed addPoint ends the run.
    CHostParameterChanges changes(1024, 4);
    for (const auto& [id, value] : finalValues)
        if (!changes.addPoint(id, 0, value))
            return fail("too many settings");

    // Turns the option's 32 or 64 into the SDK's symbolic sample size.
    const int sampleSize = o.sampleSize == 64 ? kSample64 : kSample32;
    if (std::string err = plugin.start(in.sampleRate, o.block, sampleSize, channels, channels); !err.empty())
        return fail(err);
    // May differ from the input's channel count. The output file, its frame size and the output
    // buffers are all sized by this value.
    const int outChannels = plugin.outputChannels();
    const std::int32_t latency = std::int32_t(plugin.processor()->getLatencySamples());

    // Both files are written beside their places (or staged, for a pipe or device) and take their
    // places only when both are complete.
    tal::CWaveFile out;
    out.sampleRate = in.sampleRate;
    out.channelCount = outChannels;
    out.isFloat = true;
    out.physicalBits = 32;
    out.realBits = 32;
    // Four bytes per sample and channel: stereo gives 8-byte frames.
    out.blockAlign = 4 * outChannels;
    tal::CFileWriter stateFile;
    {
        // Each file is created and handed to its COutputFile while hold lives, so no signal can
        // arrive between a file's creation and its adoption.
        const auto hold = holdInterrupts();
        tal::CError* created = out.create(frameworkPath(output.writerPath()));
        output.adopt(out.outputFile());   // also a file that failed half-way is removed on a signal
        if (created != nullptr) {
            // A failed create discards the half-made file before the error is reported.
            out.outputFile().discard();
            return fail(output.writeError(created));
        }
        if (stateOut) {
            if (tal::CError* err = stateFile.open(frameworkPath(stateOut->writerPath())))
                return fail(stateOut->writeError(err));
            stateOut->adopt(stateFile);
        }
    }

    // The audio streams through in blocks: memory does not grow with the file's length.
    std::vector<std::vector<double>> inBlock(channels, std::vector<double>(o.block, 0.0));
    std::vector<std::vector<double>> outBlock(outChannels, std::vector<double>(o.block, 0.0));
    std::vector<double*> inPtrs(channels);
    std::vector<double*> outPtrs(outChannels);
    std::vector<const double*> outFrom(outChannels);
    for (int c = 0; c < channels; ++c)
        inPtrs[c] = inBlock[c].data();
    for (int c = 0; c < outChannels; ++c)
        outPtrs[c] = outBlock[c].data();
    // A const view of the same input buffers, in the form that processBlock takes.
    const std::vector<const double*> inConst(inPtrs.begin(), inPtrs.end());
    // Per-channel write positions for partial reads, each got frames into its channel's block.
    std::vector<double*> readAt(channels);
    std::unique_ptr<CBandTable> bands;
    if (o.bands)
        bands = std::make_unique<CBandTable>(channels, outChannels, in.sampleRate);
    // Latency: the first `latency` output frames are dropped and as many silent frames appended.
    const std::int64_t total = frames + latency;
    // With 1000 frames, a latency of 64 and blocks of 512, total is 1064. The blocks start at 0,
    // 512 and 1024 and hold 512, 512 and 40 frames, of which 512, 488 and 0 come from the file.
    for (std::int64_t pos = 0; pos < total; pos += o.block) {
        const int n = int(std::min<std::int64_t>(o.block, total - pos));
        const int fromFile = int(std::clamp<std::int64_t>(frames - pos, 0, n));
        int got = 0;
        // readSamples may return fewer frames than asked, so reading repeats until the block's
        // file part is full. A read of zero or fewer frames means the file ended before the count
        // its header gives.
        while (got < fromFile) {
            for (int c = 0; c < channels; ++c)
                readAt[c] = inPtrs[c] + got;
            std::int32_t read = 0;
            if (tal::CError* err = in.readSamples(readAt.data(), fromFile - got, read))
                return fail("cannot read '" + o.input + "': " + takeErrorText(err));
            if (read <= 0)
                return fail("'" + o.input + "' ended after " + std::to_string(pos + got) + " of its " +
                                   std::to_string(frames) + " frames");
            got += read;
        }
        // Zeroes the frames past the file's part, because the buffers still hold the previous
        // block. This is the silence fed in while the latency is flushed.
        for (int c = 0; c < channels; ++c)
            std::fill(inBlock[c].begin() + fromFile, inBlock[c].begin() + n, 0.0);
        if (bands)
            bands->addInput(inPtrs.data(), std::size_t(fromFile));
        // The parameter changes go with the first block only; later blocks pass none.
        if (plugin.processBlock(inConst.data(), outPtrs.data(), n, pos == 0 ? &changes : nullptr) != kResultOk)
            return fail("the plug-in failed to process a block");
        // Output frame pos + i belongs at pos + i - latency.
        const std::int64_t first = std::max<std::int64_t>(pos, latency);
        const std::int64_t last = std::min<std::int64_t>(pos + n, frames + latency);
        if (last > first) {
            for (int c = 0; c < outChannels; ++c)
                outFrom[c] = outPtrs[c] + (first - pos);
            if (tal::CError* err = out.writeSamples(outFrom.data(), std::int32_t(last - first)))
                return fail(output.writeError(err));
            if (bands)
                bands->addOutput(outFrom.data(), std::size_t(last - first));
        }
    }
    // Processing stops before the state is saved, so the saved state is the plug-in's state after
    // the whole file.
    plugin.stop();
    if (tal::CError* err = out.finishWriting())
        return fail(output.writeError(err));
    if (stateOut) {
        std::vector<std::uint8_t> saved;
        if (plugin.saveState(saved) != kResultOk)
            return fail("the plug-in could not save its state");
        // A write error skips the close. Either error is reported through stateOut.
        tal::CError* err = stateFile.write(saved.data(), std::int32_t(saved.size()));
        if (err == nullptr)
            err = stateFile.close();
        if (err != nullptr)
            return fail(stateOut->writeError(err));
    }

    // Everything is written. The table goes out before the files move: a run whose table cannot be
    // written fails and leaves the earlier files.
    if (bands)
        if (std::string err = bands->print(); !err.empty())
            return fail(err);
    // stateOut.get() is null when no --state-out was given.
    COutputFile* const files[] = {&output, stateOut.get()};
    if (std::string err = COutputFile::commitTogether(files); !err.empty())
        return fail(err);
    return 0;
}

} // namespace

int runHostEditor(std::span<const char* const> args);   // HostEditorCommand.cpp

int runHost(std::span<const char* const> args) {
    static const char kUsage[] =
        "usage: delmaro-tool host info BUNDLE\n"
        "       delmaro-tool host editor BUNDLE --png OUT.png [--size WxH] [--idle SECONDS] [--events FILE]\n"
        "       delmaro-tool host process BUNDLE IN.wav OUT.wav [--param \"TITLE=TEXT\"]... [--norm \"TITLE=VALUE\"]...\n"
        "            [--program N] [--block FRAMES] [--sample-size 32|64] [--state-in FILE] [--state-out FILE] [--bands]\n"
        "            [--verbose]";
    // Dispatches on the first word. editor and info come first; for process, the bundle, input and
    // output are at positions 1 to 3 and the options start at 4.
    if (args.empty())
        return fail("host needs info, process or editor", kUsage);
    const std::string what = args[0];
    // editor receives everything after the word "editor", which HostEditorCommand.cpp parses.
    if (what == "editor")
        return runHostEditor(args.subspan(1));
    if (what == "info") {
        if (args.size() != 2)
            return fail("host info takes one bundle", kUsage);
        return runInfo(args[1]);
    }
    if (what != "process")
        return fail("unknown host command '" + what + "'", kUsage);
    if (args.size() < 4)
        return fail("host process needs a bundle, an input and an output", kUsage);
    CProcessOptions o;
    o.bundle = args[1];
    o.input = args[2];
    o.output = args[3];
    // Options whose value is the next argument. --bands is the only option that takes none.
    const std::initializer_list<std::string_view> valued = {"--param",       "--norm",     "--program", "--block",
                                                             "--sample-size", "--state-in", "--state-out"};
    for (size_t i = 4; i < args.size(); ++i) {
        const std::string opt = args[i];
        if (opt == "--bands") {
            o.bands = true;
            continue;
        }
        // An unknown option, or a valued option at the end with no value left, ends with
        // unusableArgument's message.
        if (!isOneOf(opt, valued) || i + 1 >= args.size())
            return fail(unusableArgument(opt, valued));
        const char* value = args[++i];
        CSetting setting;
        if (opt == "--param") {
            if (!splitSetting(value, setting.title, setting.value))
                return fail("--param wants \"TITLE=TEXT\", not '" + std::string(value) + "'");
            // Settings keep their command-line order, so in runProcess the last setting of a
            // parameter wins.
            o.settings.push_back(std::move(setting));
        } else if (opt == "--norm") {
            char* end = nullptr;
            if (!splitSetting(value, setting.title, setting.value))
                return fail("--norm wants \"TITLE=VALUE\", not '" + std::string(value) + "'");
            // Only the syntax is checked here; the 0-to-1 range is checked in runProcess once the
            // parameter is found. The empty test is needed because strtod on an empty text stops
            // at its terminator, which would pass the *end test.
            std::strtod(setting.value.c_str(), &end);
            if (setting.value.empty() || *end != 0)
                return fail("--norm wants a number, not '" + setting.value + "'");
            setting.normalised = true;
            o.settings.push_back(std::move(setting));
        } else if (opt == "--program") {
            // A repeated --program, --block or --sample-size keeps the last value given.
            if (!parseInt(value, o.program) || o.program < 0)
                return fail("--program wants a program number, not '" + std::string(value) + "'");
        } else if (opt == "--block") {
            if (!parseInt(value, o.block) || o.block < 1 || o.block > 65536)
                return fail("--block wants 1 to 65536 frames, not '" + std::string(value) + "'");
        } else if (opt == "--sample-size") {
            if (!parseInt(value, o.sampleSize) || (o.sampleSize != 32 && o.sampleSize != 64))
                return fail("--sample-size wants 32 or 64, not '" + std::string(value) + "'");
        } else if (opt == "--state-in") {
            // The state paths are taken as given; checkPaths tests them before anything is read.
            o.stateIn = value;
        } else if (opt == "--state-out") {
            o.stateOut = value;
        }
    }
    return runProcess(o);
}

} // namespace delmaro_tool
