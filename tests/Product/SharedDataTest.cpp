// Loads the product's compiled shared description as the plug-in does and checks that every object
// the code looks up by path exists with the right class and sound values.
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/ProcessCreators.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CModSpectrum.h"
#include "Core/CApplication.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "Core/CObject.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceMap.h"
#include "Core/CResourceReader.h"
#include "Core/RecordTags.h"
#include "Core/CStringList.h"
#include "Core/CSystem.h"
#include "Core/CTimerQueued.h"
#include "ProductCreators.h"
#include "support/CLogCapture.h"
#include "support/ProductInstance.h"
#include "support/ProductStart.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

// Starts the product once for the whole suite from the linked resource table, then checks it from
// two sides: the shared description, reached by dotted path through find and info, and plug-in
// instances that test::CProductInstance builds per test from the "plugin" template. Instance tests
// follow one order: check that error() is empty, call createMain with a channel count, set
// parameters by text through the collector, then run blocks of samples and compare the output or
// its level in decibels from rmsOf. The factory-bank tests read the bank's text source with
// readBankSource and compare each preset's settings with what the master registry applies. The
// start result and the screened log lines are static state: SetUpTestSuite writes them before any
// test, the first test reads them, and TearDownTestSuite closes the application after the last
// test.
extern const tal::CResourceEntry productTestResources[];

namespace tal {
namespace {

// The application is started once per suite, not once per test, so every test reads, and may
// briefly change, the same shared tree.
class SharedData : public ::testing::Test {
protected:
    // gtest calls this once before the suite's first test. The log lines the start produces are
    // screened here and kept for the first test to report, so a start that logs a failure without
    // setting the result still fails a test.
    static void SetUpTestSuite() {
        std::vector<std::string> lines;
        // The start reports through its boolean result and writes its messages into lines; both
        // are kept for the first test to check.
        sStartError = startProductApplication(productTestResources, lines);
        // Other suites of this program may have started the product before: its tables, registered
        // again, are no error; any other refusal or failure is.
        for (const std::string& line : lines)
            if (line.find("rror") != std::string::npos || line.find("not ") != std::string::npos ||
                line.find("already") != std::string::npos)
                sLogErrors.push_back(line);
    }
    // Runs once after the suite's last test and pairs with the start in SetUpTestSuite.
    static void TearDownTestSuite() { CApplication::finishApplication(); }

    // Looks up a dotted path such as "audio.modMain.modOutGain" from the shared root. It gives
    // nullptr when the application has no shared object, so callers get a failed assertion instead
    // of a null dereference.
    static CObject* find(const char* path) {
        const CObject* shared = CApplication::sharedObject();
        return shared != nullptr ? shared->findObject(CString(path)) : nullptr;
    }
    // Returns the info of the parameter definition at path. It gives nullptr when nothing is there
    // or when the object is not a CAudioParamDef. The pointer refers into the definition, so it
    // stays valid only while the shared tree keeps that object.
    static const CAudioParamInfo* info(const char* path) {
        const auto* def = dynamic_cast<const CAudioParamDef*>(find(path));
        return def != nullptr ? &def->getInfo() : nullptr;
    }

    // Set by SetUpTestSuite and checked by the first test.
    static inline bool sStartError = false;
    // The log lines that contained one of the screened words, each reported later as its own
    // failure.
    static inline std::vector<std::string> sLogErrors;
};

// Walks the whole shared tree depth first. For every object it checks the life stage and that a
// lookup by the object's full name returns that very object.
TEST_F(SharedData, LoadsWithoutErrorsAndEveryObjectIsBuilt) {
    EXPECT_FALSE(sStartError);
    // Each screened log line becomes a separate failure, so all of them are shown, not only the
    // first.
    for (const std::string& line : sLogErrors)
        ADD_FAILURE() << line;
    const CObject* shared = CApplication::sharedObject();
    ASSERT_NE(shared, nullptr);
    int objects = 0;
    // The lambda is held in a std::function so that it can call itself; it captures walk and the
    // counter by reference.
    std::function<void(const CObject&)> walk = [&](const CObject& o) {
        ++objects;
        // Every object must report a life stage of at least 4; the tag in the message names the
        // failing object.
        EXPECT_GE(o.lifeStage(), 4) << str(o.tag());
        // Every object is found at its own full name: no sibling of the same name hides it from
        // the lookups by path (definitions are bound to parameters by name).
        if (&o != shared) {
            EXPECT_EQ(shared->findObject(o.getFullName()), &o) << str(o.getFullName());
        }
        // Children are visited by index from 0 to childCount() - 1, so an object with no children
        // ends that branch of the recursion.
        for (int i = 0; i < o.childCount(); ++i)
            walk(*o.child(i));
    };
    walk(*shared);
    // The lower bound on the object count keeps a tree that lost most of its content from passing
    // the walk with only a few checks.
    EXPECT_GT(objects, 50);
}

// An editor description's timers are built as timers, not as plain objects.
TEST_F(SharedData, TimersOfTheDescriptionGetTheirClass) {
    // Builds a child of the class named "core:timer" under the shared root. addChild returns
    // nullptr when it succeeds and hands the new object back through child.
    CObject* holder = CApplication::sharedObject();
    ASSERT_NE(holder, nullptr);
    CObject* child = nullptr;
    CLogCapture log;
    ASSERT_EQ(holder->addChild(child, CString("core:timer"), CString("test-timer"), false), nullptr);
    // The dynamic_cast shows the object was made as a CTimerQueued and not as a plain CObject.
    EXPECT_NE(dynamic_cast<CTimerQueued*>(child), nullptr);
    // The child is removed again, so the shared tree that the other tests walk and search stays as
    // it was loaded.
    holder->removeChild(child);
}

// The UUID text must parse into 16 bytes, the plug-in code must be exactly four characters, and
// the name and vendor must not be empty.
TEST_F(SharedData, ProjectIdentityIsComplete) {
    CObject* project = find("project");
    ASSERT_NE(project, nullptr);
    std::uint8_t uuid[16];
    EXPECT_TRUE(CSystem::parseUUID(project->getTextAttr("plugin-uuid"), uuid));
    EXPECT_EQ(project->getTextAttr("plugin-code").length(), 4);
    EXPECT_FALSE(project->getTextAttr("app-name").isEmpty());
    EXPECT_FALSE(project->getTextAttr("app-vendor").isEmpty());
    EXPECT_EQ(str(project->getTextAttr("plugin-category-vst3")), "Fx|EQ");
    EXPECT_EQ(project->getIntAttr("plugin-group-count"), 8);
}

// Every path the code looks up resolves to an object of the class it expects.
TEST_F(SharedData, NamedObjectsHaveTheirClasses) {
    // One expectation per path: the predicate decides whether the object found there is of the
    // wanted class.
    struct Case {
        const char* path;
        std::function<bool(const CObject*)> isExpected;
    };
    // Turns a typed null pointer into a class check. The pointer only carries its type T, and the
    // returned predicate succeeds when a dynamic_cast to T works, so subclasses of T pass too. For
    // example, is((CModGainDef*)nullptr) accepts any object that is a CModGainDef.
    auto is = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](const CObject* o) { return dynamic_cast<const T*>(o) != nullptr; };
    };
    // Several paths share a class, such as the two time converters and the two enumeration
    // converters. A wrong class at a shared name therefore fails here even when the path exists.
    const std::vector<Case> cases = {
        {"audio.paramcvt.gain", is((CAudioParamConverterGain*)nullptr)},
        {"audio.paramcvt.freq", is((CAudioParamConverterFreq*)nullptr)},
        {"audio.paramcvt.bw", is((CAudioParamConverterBW*)nullptr)},
        {"audio.paramcvt.real", is((CAudioParamConverterReal*)nullptr)},
        {"audio.paramcvt.percent", is((CAudioParamConverterPercent*)nullptr)},
        {"audio.paramcvt.time", is((CAudioParamConverterTime*)nullptr)},
        {"audio.paramcvt.time-sec", is((CAudioParamConverterTime*)nullptr)},
        {"audio.paramcvt.text", is((CAudioParamConverterText*)nullptr)},
        {"audio.paramcvt.enum", is((CAudioParamConverterEnum*)nullptr)},
        {"audio.paramcvt.enum-enable", is((CAudioParamConverterEnum*)nullptr)},
        {"audio.filters", is((CAudioFilterGenArray*)nullptr)},
        // The process definitions the plug-in and the composites make processes of.
        {"audio.modMain", is((CAudioProcessDef*)nullptr)},
        {"audio.modOutput", is((CModOutputDef*)nullptr)},
        {"audio.modMain.modInputNode", is((CModNodeDef*)nullptr)},
        {"audio.modMain.modMSEncoder", is((CModMSCoderDef*)nullptr)},
        {"audio.modMain.modPreUpsampler", is((CModNodeDef*)nullptr)},
        {"audio.modMain.modMainPre", is((CModNodeDef*)nullptr)},
        {"audio.modMain.modDelmaro", is((CAudioProcessDef*)nullptr)},
        {"audio.modMain.modDelmaro.modFilter", is((CModFilterIIRDef*)nullptr)},
        {"audio.modMain.modOutGain", is((CModGainDef*)nullptr)},
        {"audio.modMain.modPostDownsampler", is((CModNodeDef*)nullptr)},
        {"audio.modMain.modGroupSolo", is((CModBypassDef*)nullptr)},
        {"audio.modMain.modMSDecoder", is((CModMSCoderDef*)nullptr)},
        {"audio.modMain.modBypass", is((CModBypassDef*)nullptr)},
        {"audio.modMain.modSpectrum", is((CModSpectrumDef*)nullptr)},
        {"audio.param-enable-viz", is((CAudioParamDef*)nullptr)},
        // The targets of the host-exported parameters and of the registries.
        {"audio.modMain.bypass-enable", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.preset-name", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.eqrange", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.eq-params.mode", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.eq-params.freq", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.eq-params.bw", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.eq-params.gain", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.eq-params.band-count", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.spectrum-params.mode-name", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modOutGain.gain", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.io-params.group-names", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.io-params.ms-pairs", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.io-params.channel-group-solo", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.uicolor-params.mode-name", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.uicolor-params.palette", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.modDelmaro.spectrum-params.disable", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.mid-side-bypass", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.group-solo-bypass", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.main-window-size", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.instance-name", is((CAudioParamDef*)nullptr)},
        {"audio.modMain.host-track-name", is((CAudioParamDef*)nullptr)},
    };
    // SCOPED_TRACE adds the path to any failure. ASSERT_NE ends the whole test at the first
    // missing path, so the paths after it are not checked in that run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CObject* o = find(c.path);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(c.isExpected(o));
    }
}

// The band designers by filter type, as the band's mode values name them.
TEST_F(SharedData, FilterTypesMapToTheirDesigners) {
    // Designer i of the array must be the object named designers[i] under "audio.flt.", for
    // indices 0 to 13.
    const auto* filters = dynamic_cast<const CAudioFilterGenArray*>(find("audio.filters"));
    ASSERT_NE(filters, nullptr);
    // The list order is the index order: designers[1] is "peak_magnusB_fixed", designers[5] is
    // "lp2_rbj_gq" and designers[13] is "bp2_magnusA". The mode names checked below are matched
    // against these same indices.
    const char* designers[] = {"bypass", "peak_magnusB_fixed", "ls_rbj2", "hs_rbj2", "lp1", "lp2_rbj_gq", "lp4_lr_gq",
                               "lp8_lr_gq", "hp1g", "hp2_rbj_gq", "hp4_lr_gq", "hp8_lr_gq", "notch_rbj2", "bp2_magnusA"};
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const std::string path = std::string("audio.flt.") + designers[i];
        const CObject* designer = find(path.c_str());
        ASSERT_NE(dynamic_cast<const CAudioFilterGen*>(designer), nullptr);
        // Compared by pointer, so the array must refer to the same object that the path finds.
        EXPECT_EQ(filters->getGen(i), designer);
    }
    // Indices 14 to 24 have no designer, and getGen must return nullptr for each of them.
    for (int i = 14; i <= 24; ++i)
        EXPECT_EQ(filters->getGen(i), nullptr) << i;
    // The filter type names match the designers' order.
    const CAudioParamInfo* mode = info("audio.modMain.modDelmaro.eq-params.mode");
    ASSERT_NE(mode, nullptr);
    // There are exactly 14 state names, one per designer. State 1, "Peaking", lines up with
    // designers[1]; short name 5, "LP12", with "lp2_rbj_gq"; and state 13, "Bandpass", with
    // "bp2_magnusA".
    ASSERT_EQ(mode->getStateNames().count(), 14);
    EXPECT_EQ(str(mode->getStateNames()[1]), "Peaking");
    EXPECT_EQ(str(mode->getStateShortNames()[5]), "LP12");
    EXPECT_EQ(str(mode->getStateNames()[13]), "Bandpass");
}

// The eight bands: linear gain stored and decibels shown, frequencies spread over the spectrum,
// all bands off by default so that a new instance is flat.
TEST_F(SharedData, BandDefaultsAreFlatAndRangesSound) {
    const CAudioParamInfo* gain = info("audio.modMain.modDelmaro.eq-params.gain");
    const CAudioParamInfo* freq = info("audio.modMain.modDelmaro.eq-params.freq");
    const CAudioParamInfo* bw = info("audio.modMain.modDelmaro.eq-params.bw");
    const CAudioParamInfo* mode = info("audio.modMain.modDelmaro.eq-params.mode");
    // All four definitions must exist before any of them is dereferenced below.
    ASSERT_TRUE(gain && freq && bw && mode);
    // The gain range is stored as a linear factor: -30 dB is 10^(-30/20) ≈ 0.0316 and +30 dB is
    // 10^(30/20) ≈ 31.62. The upper bound gets a wider tolerance because that number is about a
    // thousand times larger.
    EXPECT_NEAR(gain->getMinimum(0), std::pow(10.0, -30.0 / 20.0), 1e-12);
    EXPECT_NEAR(gain->getMaximum(0), std::pow(10.0, 30.0 / 20.0), 1e-9);
    EXPECT_TRUE(gain->isStorable());
    EXPECT_TRUE(gain->isSingleGroup());
    // The frequency range must cover at least 20 Hz to 20 kHz.
    EXPECT_LE(freq->getMinimum(0), 20.0);
    EXPECT_GE(freq->getMaximum(0), 20000.0);
    const CAudioParamInfo* bands[] = {gain, freq, bw, mode};
    // Each band parameter keeps its defaults in one group of eight elements, one element per band.
    for (const CAudioParamInfo* p : bands) {
        SCOPED_TRACE(str(p->getName()));
        ASSERT_EQ(p->getDefaultValues().getGroupCount(), 1);
        EXPECT_EQ(p->getDefaultValues().getElementCount(0), 8);
    }
    // The check starts at 0, so the first band's frequency only has to be positive and each later
    // band must be strictly higher than the one before it.
    double previous = 0.0;
    for (int band = 0; band < 8; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(mode->getDefaultValues().getValue(0, band, 0), 0.0);   // Off
        // A linear gain of 1.0 is 0 dB, so together with mode 0 every band leaves the signal
        // unchanged.
        EXPECT_NEAR(gain->getDefaultValues().getValue(0, band, 0), 1.0, 1e-12);
        const double f = freq->getDefaultValues().getValue(0, band, 0);
        EXPECT_GT(f, previous);
        previous = f;
    }
    // The fifth band, index 4, sits at exactly 1000 Hz.
    EXPECT_EQ(freq->getDefaultValues().getValue(0, 4, 0), 1000.0);
    const CAudioParamInfo* count = info("audio.modMain.modDelmaro.eq-params.band-count");
    ASSERT_NE(count, nullptr);
    // Eight bands are in use by default, out of a maximum of 32.
    EXPECT_EQ(count->getDefaultValues().getValue(0, 0, 0), 8.0);
    EXPECT_EQ(count->getMaximum(0), 32.0);
}

// Defaults written as texts read back as the texts a user sees (enumerations read a number as an
// index, so a numeric state name must be given by its index).
TEST_F(SharedData, DefaultsShowTheIntendedTexts) {
    // Each case names a parameter, the element of its defaults to read, and the text that element
    // must format to.
    struct Case {
        const char* path;
        int element;
        const char* text;
    } cases[] = {
        {"audio.modMain.modDelmaro.spectrum-params.block-size", 0, "4096"},
        {"audio.modMain.modDelmaro.spectrum-params.window", 0, "Hann"},
        {"audio.modMain.modDelmaro.spectrum-params.type", 0, "RT Avg"},
        {"audio.modMain.modDelmaro.spectrum-params.sec-type", 0, "Max"},
        // How the editor draws the spectrum: tilted 4.5 dB per octave, lightly smoothed, as it is,
        // as a smooth line.
        {"audio.modMain.modDelmaro.spectrum-params.slope", 0, "4.5"},
        {"audio.modMain.modDelmaro.spectrum-params.smoothing", 0, "1/6 oct"},
        {"audio.modMain.modDelmaro.spectrum-params.offset", 0, "Off"},
        {"audio.modMain.modDelmaro.spectrum-params.align0db", 0, "Off"},
        {"audio.modMain.modDelmaro.spectrum-params.fill", 0, "Off"},
        {"audio.modMain.modDelmaro.spectrum-params.antialias", 0, "On"},
        {"audio.modMain.modDelmaro.eqrange", 0, "12 dB"},
        {"audio.modMain.modDelmaro.eq-params.mode", 7, "Off"},
        {"audio.modMain.io-params.ms-pairs", 15, "---"},
        {"audio.modMain.modMSEncoder.mode", 0, "Encoder"},
        {"audio.modMain.modMSDecoder.mode", 0, "Decoder"},
        // The editor starts on the first channel group, keeping each group's offset in all-group edits.
        {"audio.modMain.groupsel", 0, "1"},
        {"audio.modMain.show-all-channels", 0, "On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CAudioParamInfo* p = info(c.path);
        ASSERT_NE(p, nullptr);
        // Without a converter a parameter cannot produce a text, so the test stops there.
        ASSERT_NE(p->getConverter(0), nullptr);
        // Element 7 of eq-params.mode is the eighth band and must read "Off"; element 15 of
        // ms-pairs, the sixteenth, must read "---".
        const double value = p->getDefaultValues().getValue(0, c.element, 0);
        // Every case is formatted by converter 0 at kPrecisionPrecise from group 0 of the
        // defaults, so the texts compare exactly.
        EXPECT_EQ(str(p->getConverter(0)->formatValue(*p, 0, nullptr, kPrecisionPrecise, value)), c.text);
    }
}

// --- the instance tree made from the "plugin" template ---

// The objects the plug-in looks up in every instance, with their classes, and the cross-links
// between them.
TEST_F(SharedData, InstanceTreeHoldsWhatThePlugInLooksUp) {
    // Builds a fresh instance from the "plugin" template; error() returns an empty text when the
    // build succeeded.
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    const CObject* root = instance.root();
    ASSERT_NE(root, nullptr);
    // Objects are looked up from the instance root under "plugin.", so each one must exist in the
    // instance tree and not only in the shared description.
    EXPECT_NE(dynamic_cast<CAudioEnv*>(root->findObject(CString("plugin.audio-env"))), nullptr);
    EXPECT_NE(dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector"))), nullptr);
    EXPECT_NE(dynamic_cast<CAudioVizCollector*>(root->findObject(CString("plugin.viz-collector"))), nullptr);
    EXPECT_NE(dynamic_cast<CAudioExtParamList*>(root->findObject(CString("plugin.ext-param-list"))), nullptr);
    EXPECT_NE(dynamic_cast<CAudioParamRegistry*>(root->findObject(CString("plugin.param-registry"))), nullptr);
    EXPECT_NE(dynamic_cast<CAudioCCTable*>(root->findObject(CString("plugin.cctable"))), nullptr);
    auto* base = dynamic_cast<CAudioInterfaceBase*>(root->findObject(CString("plugin.interface-base")));
    EXPECT_NE(base, nullptr);
    // Every reference attribute of the instance's objects names the object of the right class.
    auto env = [](CObject* o) { return o->getTextAttr("env"); };
    auto collector = [](CObject* o) { return o->getTextAttr("param-collector"); };
    struct Link {
        const char* object;
        std::function<CString(CObject*)> attr;
        std::function<bool(const CObject*)> isExpected;
    };
    auto is = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](const CObject* o) { return dynamic_cast<const T*>(o) != nullptr; };
    };
    // The two collectors must point at the environment. The visualisation collector, the two host
    // parameters listed and all four registries must point at the parameter collector.
    const std::vector<Link> links = {
        {"plugin.param-collector", env, is((CAudioEnv*)nullptr)},
        {"plugin.viz-collector", env, is((CAudioEnv*)nullptr)},
        {"plugin.viz-collector", collector, is((CAudioParamCollector*)nullptr)},
        {"plugin.ext-param-list.Bypass", collector, is((CAudioParamCollector*)nullptr)},
        {"plugin.ext-param-list.Gain8", collector, is((CAudioParamCollector*)nullptr)},
        {"plugin.param-registry", collector, is((CAudioParamCollector*)nullptr)},
        {"plugin.param-registry-io", collector, is((CAudioParamCollector*)nullptr)},
        {"plugin.param-registry-uicolor", collector, is((CAudioParamCollector*)nullptr)},
        {"plugin.param-registry-spectrum", collector, is((CAudioParamCollector*)nullptr)},
    };
    for (const Link& l : links) {
        SCOPED_TRACE(l.object);
        CObject* o = root->findObject(CString(l.object));
        ASSERT_NE(o, nullptr);
        // The attribute's text is resolved relative to o itself. A name that does not resolve
        // gives nullptr, which the predicate rejects.
        EXPECT_TRUE(l.isExpected(o->findObject(l.attr(o))));
    }
    // The collector's own "^audio-env" lookup must reach the same environment the instance keeps
    // in env.
    EXPECT_EQ(root->findObject(CString("plugin.param-collector"))->findObject(CString("^audio-env")), instance.env);
    // The editor's client connector finds the base connector by this path.
    auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        root->findObject(CString("plugin.interface-base-connector")));
    ASSERT_NE(connector, nullptr);
    // The interface base must hold the very connector found at plugin.interface-base-connector.
    EXPECT_EQ(base->baseConnector(), connector);
}

// The palette travels as one raw item; the side-chain map and mute hold one element per internal
// channel, the map's defaults being the identity (the routing the host's channels give).
TEST_F(SharedData, RoutingAndPaletteParametersHaveTheirLayout) {
    // The palette is stored as one raw item, not as numbers per element.
    const CAudioParamInfo* palette = info("audio.modMain.uicolor-params.palette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->getDataType(), CAudioParamStorage::kTypeRaw);
    // The product declares 8 internal channels, and the per-channel parameters below must have
    // that many elements.
    const int channels = find("project")->getIntAttr("plugin-intchannel-count");
    ASSERT_EQ(channels, 8);
    for (const char* name : {"audio.modMain.io-params.sidechain", "audio.modMain.io-params.sidechain-mute"}) {
        SCOPED_TRACE(name);
        const CAudioParamInfo* param = info(name);
        ASSERT_NE(param, nullptr);
        EXPECT_FALSE(param->isSingleElement());
        const CAudioParamStorage& defaults = param->getDefaultValues();
        ASSERT_EQ(defaults.getElementCount(0), channels);
        // The kind is chosen by suffix: "…sidechain" ends with it, but "…sidechain-mute" does not.
        // Element i of the map defaults to i, so element 3 holds 3; every element of the mute
        // defaults to 0.
        const bool isMap = std::string(name).ends_with("sidechain");
        for (int i = 0; i < channels; ++i)
            EXPECT_EQ(defaults.getDefault(i, 0), isMap ? i : 0) << i;
    }
}

// The 35 host parameters in the order of their ids: bypass, range, four per band, output gain.
TEST_F(SharedData, HostParametersAreTheThirtyFiveInOrder) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    // The main process is created first, because the binding to definitions checked at the end of
    // the loop depends on it.
    ASSERT_EQ(instance.createMain(2), "");
    const auto* list = dynamic_cast<CAudioExtParamList*>(instance.plugin->findObject(CString(".ext-param-list")));
    ASSERT_NE(list, nullptr);
    struct Expected {
        std::string name, param;
        int element;
    };
    // Expected order: Bypass, EQRange, then Type, Freq, BW and Gain for each of bands 1 to 8, then
    // OutGain, which is 2 + 8 × 4 + 1 = 35 entries. For example, entry 13 is "Gain3", bound to
    // element 2 of eq-params.gain.
    std::vector<Expected> expected = {{"Bypass", "plugin.modMain.bypass-enable", 0},
                                      {"EQRange", "plugin.modMain.modDelmaro.eqrange", 0}};
    const char* kinds[][2] = {{"Type", "mode"}, {"Freq", "freq"}, {"BW", "bw"}, {"Gain", "gain"}};
    // Host names count bands from 1 while elements count from 0, hence band - 1.
    for (int band = 1; band <= 8; ++band)
        for (const auto& kind : kinds)
            expected.push_back({kind[0] + std::to_string(band),
                                std::string("plugin.modMain.modDelmaro.eq-params.") + kind[1], band - 1});
    expected.push_back({"OutGain", "plugin.modMain.modOutGain.gain", 0});
    // The count is asserted before expected is indexed; expected also holds exactly 35 entries.
    ASSERT_EQ(list->getCount(), 35);
    for (int i = 0; i < 35; ++i) {
        SCOPED_TRACE(expected[std::size_t(i)].name);
        const CAudioExtParam* p = list->getParam(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(str(p->getExtName()), expected[std::size_t(i)].name);
        // Host names are at most seven characters long; "EQRange" and "OutGain" use all seven.
        EXPECT_LE(p->getExtName().length(), 7);
        // The instance's parameters are named under "plugin.", not under "audio." as in the shared
        // description.
        EXPECT_EQ(str(p->getParam()->getName()), expected[std::size_t(i)].param);
        EXPECT_EQ(p->getGroup(), 0);
        EXPECT_EQ(p->getElement(), expected[std::size_t(i)].element);
        // Bound to its definition once the main process exists, with a default for the element.
        const CAudioParamInfo* def = p->getParam()->getInfo();
        ASSERT_NE(def, nullptr);
        // The element index must lie inside the definition's defaults; element 7, for example,
        // needs at least eight of them.
        EXPECT_GT(def->getDefaultValues().getElementCount(0), p->getElement());
    }
}

// The four registries with the slices, ids and names the presets and the editor rely on.
TEST_F(SharedData, RegistriesOwnTheirSlices) {
    // Each row gives a registry's hierarchy prefix, four-character id, master and global-storable
    // flags, and preset-name parameter. An empty nameParam means the registry must have no
    // preset-name parameter.
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    struct Row {
        const char* object;
        const char* hierarchy;
        const char* id;
        bool master, globalStorable;
        const char* nameParam;
    } rows[] = {
        {"param-registry-io", "plugin.modMain.io-params.", "TLIO", false, false, ""},
        {"param-registry", "plugin.modMain.", "TLDM", true, false, "plugin.modMain.preset-name"},
        {"param-registry-uicolor", "plugin.modMain.uicolor-params.", "TLUS", false, true,
         "plugin.modMain.uicolor-params.mode-name"},
        {"param-registry-spectrum", "plugin.modMain.modDelmaro.spectrum-params.", "TLSP", false, false,
         "plugin.modMain.modDelmaro.spectrum-params.mode-name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.object);
        // The registry is looked up relative to the plug-in object with a leading dot, as in
        // ".param-registry".
        auto* registry = dynamic_cast<CAudioParamRegistry*>(instance.plugin->findObject(CString(".") + CString(r.object)));
        ASSERT_NE(registry, nullptr);
        EXPECT_EQ(str(registry->getHierarchy()), r.hierarchy);
        EXPECT_EQ(str(registry->getId()), r.id);
        EXPECT_EQ(registry->getId().length(), 4);
        EXPECT_EQ(registry->isMaster(), r.master);
        EXPECT_EQ(registry->isGlobalParamStorable(), r.globalStorable);
        EXPECT_FALSE(registry->isEnumerated());
        // Every registry has exactly one remap, from "plugin" to "audio", the two roots under
        // which the instance and the shared description keep their names.
        ASSERT_EQ(registry->getRemaps().size(), 1u);
        EXPECT_EQ(str(registry->getRemaps()[0].orig), "plugin");
        EXPECT_EQ(str(registry->getRemaps()[0].replacement), "audio");
        // The undo of every registry is the interface-base object seen as a CAudioParamUndo. The
        // separate not-null check keeps two null pointers from passing this equality.
        EXPECT_EQ(registry->getUndo(),
                  dynamic_cast<CAudioParamUndo*>(instance.plugin->findObject(CString(".interface-base"))));
        EXPECT_NE(registry->getUndo(), nullptr);
        const CAudioParam* nameParam = registry->getPresetNameParam();
        // A missing name parameter compares as an empty string, which matches the io row.
        EXPECT_EQ(nameParam != nullptr ? str(nameParam->getName()) : std::string(), r.nameParam);
    }
    // The instance's master registry is the one named param-registry, the only row with master
    // set.
    EXPECT_EQ(instance.master, instance.plugin->findObject(CString(".param-registry")));
}

// --- the main process ---

double rmsOf(const std::vector<double>& x, std::size_t from) {
    // Root mean square of x from index from up to the end. Callers pass the size minus 4800 to
    // measure the last 0.1 s at 48 kHz. A sine of amplitude 0.25 gives 0.25 / √2 ≈ 0.177, the
    // reference level the tests divide by.
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// Runs a stereo sine (left) and its negation (right) through the main process in blocks of 480
// samples; returns both output channels.
std::vector<std::vector<double>> runSine(test::CProductInstance& instance, double hz, int blocks) {
    // Sample n of the whole run is b * 480 + i, so the phase carries on across blocks without a
    // jump. At 48000 Hz, 480 samples are 10 ms, so 40 blocks are 0.4 s.
    std::vector<std::vector<double>> out(2);
    for (int b = 0; b < blocks; ++b) {
        std::vector<std::vector<double>> in(2, std::vector<double>(480));
        for (int i = 0; i < 480; ++i) {
            in[0][std::size_t(i)] = 0.25 * std::sin(2.0 * std::numbers::pi * hz * (b * 480 + i) / 48000.0);
            in[1][std::size_t(i)] = -in[0][std::size_t(i)];
        }
        const std::vector<std::vector<double>> got = instance.run(in);
        // If run returns a count other than two channels, the failure is recorded and the samples
        // gathered so far are returned.
        EXPECT_EQ(got.size(), 2u);
        if (got.size() != 2)
            return out;
        // Blocks are appended, so each channel's output becomes one continuous signal.
        for (int c = 0; c < 2; ++c)
            out[std::size_t(c)].insert(out[std::size_t(c)].end(), got[std::size_t(c)].begin(), got[std::size_t(c)].end());
    }
    return out;
}

std::vector<std::string> childProcesses(test::CProductInstance& instance) {
    // Names the children of the main process that exist at the moment. The result follows this
    // fixed list's order, not the order in the graph. An instance whose main is not a
    // CAudioProcess gives an empty list.
    std::vector<std::string> names;
    const auto* root = dynamic_cast<const CAudioProcess*>(instance.main);
    for (const char* child : {"modInputNode", "modMSEncoder", "modPreUpsampler", "modMainPre", "modDelmaro",
                              "modOutGain", "modPostDownsampler", "modSpectrum", "modGroupSolo", "modMSDecoder",
                              "modBypass"})
        if (root != nullptr && root->childProcess(CString(child)) != nullptr)
            names.emplace_back(child);
    return names;
}

// A new stereo instance is flat: the signal passes unchanged through the equaliser, the output gain
// and the bypass, and the switched-off parts (coders, group solo) have no process.
TEST_F(SharedData, NewStereoInstanceIsFlat) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    ASSERT_NE(dynamic_cast<CAudioProcess*>(instance.main), nullptr);
    std::vector<std::vector<double>> in = {{0.5, -0.25, 0.125, 1.0}, {-1.0, 0.75, 0.0, 0.3}};
    // Exact equality: a flat graph must return every sample bit for bit.
    EXPECT_EQ(instance.run(in), in);
    // Only the equaliser, the output gain and the bypass exist by default; every other child in
    // the list is absent.
    EXPECT_EQ(childProcesses(instance), (std::vector<std::string>{"modDelmaro", "modOutGain", "modBypass"}));
}

// The band parameters reach the filters through their remappings: a peaking band of +6 dB at
// 1 kHz lifts a 1 kHz sine by 6 dB; the output gain and the plug-in's bypass act on the result.
TEST_F(SharedData, BandGainOutputGainAndBypassShapeTheSignal) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    CAudioParamCollector& params = *instance.collector;
    const char* eq = "plugin.modMain.modDelmaro.eq-params.";
    // Element 2, the third band, becomes a peaking filter at 1000 Hz with +6 dB; the other bands
    // stay off.
    ASSERT_TRUE(test::CProductInstance::setText(params, (std::string(eq) + "mode").c_str(), 2, "Peaking"));
    ASSERT_TRUE(test::CProductInstance::setText(params, (std::string(eq) + "freq").c_str(), 2, "1000"));
    ASSERT_TRUE(test::CProductInstance::setText(params, (std::string(eq) + "gain").c_str(), 2, "6"));
    struct Step {
        const char* outGain;
        const char* bypass;
        double expectDb;
    } steps[] = {{"0", "Off", 6.0}, {"-12", "Off", -6.0}, {"-12", "On", 0.0}};
    // The RMS of the 0.25 input sine is the 0 dB reference.
    const double inRms = 0.25 / std::sqrt(2.0);
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.outGain) + " dB, bypass " + s.bypass);
        ASSERT_TRUE(test::CProductInstance::setText(params, "plugin.modMain.modOutGain.gain", 0, s.outGain));
        ASSERT_TRUE(test::CProductInstance::setText(params, "plugin.modMain.bypass-enable", 0, s.bypass));
        const std::vector<std::vector<double>> out = runSine(instance, 1000.0, 40);   // 0.4 s
        ASSERT_EQ(out[0].size(), 40u * 480u);
        // The instance keeps its state from the previous step. Measuring only the end leaves the
        // first 0.3 s, 14400 samples, for the change to settle.
        const std::size_t from = out[0].size() - 4800;   // the last 100 periods
        // The right channel carries the negated sine and must come out at the same level, within
        // 0.05 dB.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(20.0 * std::log10(rmsOf(out[std::size_t(c)], from) / inRms), s.expectDb, 0.05) << c;
    }
}

// The output gain holds one value per channel group, and each group's stacked copy takes its own:
// four channels in groups 0, 0, 1, 1 with group 0 at +3 dB and group 1 at -6 dB come out at those
// levels pair by pair, while the equaliser's band parameters (one value for every group) shape all
// four alike.
TEST_F(SharedData, OutputGainActsPerChannelGroup) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    // Four channels at 48000 Hz: channels 0 and 1 are in group 0, channels 2 and 3 in group 1.
    ASSERT_EQ(instance.createMain(4, 48000.0, {0, 0, 1, 1}), "");
    CAudioParamCollector& params = *instance.collector;
    const char* gain = "plugin.modMain.modOutGain.gain";
    // Precondition: the output gain is not single-group, so groups 0 and 1 can hold different
    // values.
    ASSERT_FALSE(params.findParam(CString(gain))->getInfo()->isSingleGroup());
    // The last argument selects the group: +3 dB for group 0 and -6 dB for group 1.
    ASSERT_TRUE(test::CProductInstance::setText(params, gain, 0, "3", 0));
    ASSERT_TRUE(test::CProductInstance::setText(params, gain, 0, "-6", 1));
    // Band 1 (element 0) gets +2 dB at 1 kHz, one value shared by all groups.
    ASSERT_TRUE(test::CProductInstance::setText(params, "plugin.modMain.modDelmaro.eq-params.mode", 0, "Peaking"));
    ASSERT_TRUE(test::CProductInstance::setText(params, "plugin.modMain.modDelmaro.eq-params.freq", 0, "1000"));
    ASSERT_TRUE(test::CProductInstance::setText(params, "plugin.modMain.modDelmaro.eq-params.gain", 0, "2"));
    std::vector<std::vector<double>> out(4);
    for (int b = 0; b < 40; ++b) {   // 0.4 s of a 1 kHz sine of amplitude 0.25 on every channel
        std::vector<std::vector<double>> in(4, std::vector<double>(480));
        for (int i = 0; i < 480; ++i)
            for (auto& channel : in)
                channel[std::size_t(i)] = 0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * (b * 480 + i) / 48000.0);
        const std::vector<std::vector<double>> got = instance.run(in);
        ASSERT_EQ(got.size(), 4u);
        for (std::size_t c = 0; c < 4; ++c)
            out[c].insert(out[c].end(), got[c].begin(), got[c].end());
    }
    const double inRms = 0.25 / std::sqrt(2.0);
    // Each channel expects the band gain plus its group's output gain: 2 + 3 = 5 dB for channels 0
    // and 1, and 2 - 6 = -4 dB for channels 2 and 3.
    const double expectDb[4] = {2.0 + 3.0, 2.0 + 3.0, 2.0 - 6.0, 2.0 - 6.0};
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(20.0 * std::log10(rmsOf(out[c], out[c].size() - 4800) / inRms), expectDb[c], 0.05) << c;
}

// Routing switches bring their parts into the graph: a mid/side pair makes both coders, a soloed
// channel group the group solo.
TEST_F(SharedData, RoutingSwitchesAddTheirProcesses) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    // Two samples per channel are enough, because the test checks which processes exist and exact
    // round trips, not levels.
    std::vector<std::vector<double>> in = {{0.5, -0.25}, {-1.0, 0.75}};
    // The graph runs once with the default routing before any switch is set.
    instance.run(in);
    // Setting elements 0 and 1 of ms-pairs both to "MS1" puts the first two channels in one
    // mid/side pair.
    ASSERT_TRUE(test::CProductInstance::setText(*instance.collector, "plugin.modMain.io-params.ms-pairs", 0, "MS1"));
    ASSERT_TRUE(test::CProductInstance::setText(*instance.collector, "plugin.modMain.io-params.ms-pairs", 1, "MS1"));
    const std::vector<std::vector<double>> coded = instance.run(in);
    // Both coders now exist in addition to the default three processes.
    EXPECT_EQ(childProcesses(instance),
              (std::vector<std::string>{"modMSEncoder", "modDelmaro", "modOutGain", "modMSDecoder", "modBypass"}));
    // Coded to mid/side and back through a flat equaliser: the signal is unchanged.
    ASSERT_EQ(coded.size(), 2u);
    // The tolerance of 1e-15 allows for rounding in the encode and decode arithmetic.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(coded[c][i], in[c][i], 1e-15) << c << " " << i;
    // Soloing group 0 adds the group solo while the coders stay.
    ASSERT_TRUE(
        test::CProductInstance::setText(*instance.collector, "plugin.modMain.io-params.channel-group-solo", 0, "On"));
    instance.run(in);
    EXPECT_EQ(childProcesses(instance), (std::vector<std::string>{"modMSEncoder", "modDelmaro", "modOutGain",
                                                                  "modGroupSolo", "modMSDecoder", "modBypass"}));
}

// --- the factory bank ---

struct SourcePreset {
    // The preset's name, as written after "preset ".
    std::string name;
    std::vector<std::pair<std::string, std::string>> settings;   // host name, value text
};

// The presets of the bank's readable source, read the way its format describes.
std::vector<SourcePreset> readBankSource() {
    // Reads the text at TAL_FACTORY_BANK_SOURCE line by line. Blank lines and lines starting with
    // '#' are skipped, "preset NAME" opens a new preset, and "key = value" adds a setting to the
    // latest preset. Any other line, including a setting before the first preset, is a failure.
    // For example, "  Gain3 = 6" after "preset X" adds ("Gain3", "6") to X.
    std::vector<SourcePreset> presets;
    std::ifstream in(TAL_FACTORY_BANK_SOURCE);
    // A missing file only records a failure; the loop then reads nothing and an empty list is
    // returned.
    EXPECT_TRUE(in.good()) << TAL_FACTORY_BANK_SOURCE;
    // Strips spaces, tabs and carriage returns at both ends. A line made only of these becomes
    // empty: find_first_not_of gives npos, and that erase takes the whole string.
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t\r"));
        s.erase(s.find_last_not_of(" \t\r") + 1);
        return s;
    };
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // rfind at position 0 tests for the prefix "preset ", and substr(7) takes what follows
        // those seven characters.
        if (line.rfind("preset ", 0) == 0)
            presets.push_back({trim(line.substr(7)), {}});
        else if (!presets.empty() && line.find('=') != std::string::npos)
            presets.back().settings.emplace_back(trim(line.substr(0, line.find('='))),
                                                 trim(line.substr(line.find('=') + 1)));
        else
            ADD_FAILURE() << "unreadable line: " << line;
    }
    return presets;
}

std::vector<std::string> factoryPresetNames(CAudioParamRegistry& master) {
    // Lists the master registry's preset names. The first argument is passed as true, and current
    // receives a value from the call that is not used further.
    CStringList names;
    int current = 0;
    master.getPresetNames(true, names, current);
    std::vector<std::string> result;
    for (int i = 0; i < names.count(); ++i)
        result.push_back(str(names[i]));
    return result;
}

// Every factory preset loads into a new instance's master registry, under the name its source
// gives, and sets each host parameter to the value its source writes, the others to their defaults.
TEST_F(SharedData, FactoryPresetsSetWhatTheirSourceSays) {
    const std::vector<SourcePreset> source = readBankSource();
    // The source must hold at least eight presets. The first is "Default" with no settings, so it
    // must leave every host parameter at its default.
    ASSERT_GE(source.size(), 8u);
    EXPECT_EQ(source[0].name, "Default");
    EXPECT_TRUE(source[0].settings.empty());
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    CAudioParamRegistry& master = *instance.master;
    const std::vector<std::string> names = factoryPresetNames(master);
    // Registry names and source presets are matched by position, so both lists must have the same
    // count.
    ASSERT_EQ(names.size(), source.size());
    EXPECT_EQ(master.getProgramCount(), int(source.size()));   // the programs start as the factory presets
    const auto* list = dynamic_cast<CAudioExtParamList*>(instance.plugin->findObject(CString(".ext-param-list")));
    ASSERT_NE(list, nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const SourcePreset& preset = source[i];
        SCOPED_TRACE(preset.name);
        // Each name carries the master registry's id as a prefix, as in "TLDM:Default".
        EXPECT_EQ(names[i], "TLDM:" + preset.name);
        master.activateFactoryPreset(int(i));
        for (int h = 0; h < list->getCount(); ++h) {
            const CAudioExtParam& host = *list->getParam(h);
            const CAudioParam& param = *host.getParam();
            const CAudioParamInfo& def = *param.getInfo();
            const std::string hostName = str(host.getExtName());
            SCOPED_TRACE(hostName);
            // The expected value starts as the definition's default for the host parameter's
            // element. A matching key replaces it with its text parsed by the definition's
            // converter, and for a repeated key the last one wins.
            double expected = def.getDefaultValues().getValue(0, host.getElement(), 0);
            for (const auto& [key, text] : preset.settings) {
                if (key != hostName)
                    continue;
                bool ok = false;
                // parseText reports through ok whether it understood the text; an unreadable value
                // fails the test.
                expected = def.getConverter(0)->parseText(def, 0, CString(text.c_str()), &ok);
                EXPECT_TRUE(ok) << text;
            }
            // The host element must exist in the current values before it is read.
            ASSERT_GT(param.getCurrent().getElementCount(host.getGroup()), host.getElement());
            // Exact comparison: applying the preset must store exactly what parsing its text
            // gives.
            EXPECT_EQ(param.getCurrent().getValue(host.getGroup(), host.getElement(), 0), expected);
        }
    }
    // Every key of the source names a host parameter.
    for (const SourcePreset& preset : source)
        for (const auto& setting : preset.settings) {
            // The loop above would pass over a key that names no host parameter, so each key is
            // checked here against all host names.
            bool found = false;
            for (int h = 0; h < list->getCount(); ++h)
                found = found || str(list->getParam(h)->getExtName()) == setting.first;
            EXPECT_TRUE(found) << preset.name << ": " << setting.first;
        }
}

// The factory presets do to the sound what their names say.
TEST_F(SharedData, FactoryPresetsShapeTheSpectrumAsNamed) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    CAudioParamRegistry& master = *instance.master;
    const std::vector<std::string> names = factoryPresetNames(master);
    // Level of the left channel in dB relative to the input sine, measured over the last 4800
    // samples of 0.4 s.
    auto levelDb = [&](double hz) {
        const std::vector<std::vector<double>> out = runSine(instance, hz, 40);
        return 20.0 * std::log10(rmsOf(out[0], out[0].size() - 4800) / (0.25 / std::sqrt(2.0)));
    };
    // Each row gives a preset, a test frequency and the range the level must fall in. For example,
    // "Low Cut 80 Hz" must cut 20 Hz by at least 20 dB and leave 1 kHz within 0.2 dB.
    struct Row {
        const char* preset;
        double hz, minDb, maxDb;
    } rows[] = {
        {"Default", 50.0, -0.01, 0.01},          {"Default", 10000.0, -0.01, 0.01},
        {"Low Cut 80 Hz", 20.0, -100.0, -20.0},  {"Low Cut 80 Hz", 1000.0, -0.2, 0.2},
        {"Telephone", 100.0, -100.0, -15.0},     {"Telephone", 10000.0, -100.0, -15.0},
        {"Telephone", 1500.0, 1.0, 4.0},         {"Air", 15000.0, 2.0, 4.5},
        {"Air", 500.0, -0.3, 0.3},               {"Bass Boost", 50.0, 3.0, 7.0},
        {"Hum Notch 50 Hz", 50.0, -100.0, -20.0}, {"Hum Notch 50 Hz", 1000.0, -0.3, 0.3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.preset) + " at " + std::to_string(r.hz) + " Hz");
        // Presets are found by name with the "TLDM:" prefix, so the table does not depend on the
        // bank's order.
        const auto it = std::find(names.begin(), names.end(), std::string("TLDM:") + r.preset);
        ASSERT_NE(it, names.end());
        // Presets are applied one after another on the same instance; each measurement's first 0.3
        // s covers the change.
        master.activateFactoryPreset(int(it - names.begin()));
        const double db = levelDb(r.hz);
        EXPECT_GE(db, r.minDb);
        EXPECT_LE(db, r.maxDb);
    }
}

// The analyser runs while the editor asks for its data (the visualisation collector keeps its
// "-enable" parameter on) and it is not disabled; it does not change the sound.
TEST_F(SharedData, ModSpectrumRunsWhileRequestedAndNotDisabled) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    const CAudioParamDef* enableDef = nullptr;
    // findObjectChecked returns nullptr on success and fills enableDef with the definition at
    // audio.param-enable-viz.
    ASSERT_EQ(CApplication::sharedObject()->findObjectChecked(enableDef, CString("audio.param-enable-viz")), nullptr);
    // Obtains the parameter from the instance's collector and binds it to that definition, so it
    // can be set by text below.
    CAudioParam* enable = instance.collector->acquireParam(CString("plugin.modMain.modSpectrum-enable"));
    enable->setInfo(&enableDef->getInfo(), nullptr, CAudioParamContext{});
    const std::vector<std::vector<double>> in = {{0.5, -0.25, 0.125}, {-1.0, 0.75, 0.0}};
    struct Step {
        const char* enable;
        const char* disable;
        bool runs;
    } steps[] = {{"Off", "Off", false}, {"On", "Off", true}, {"On", "On", false}, {"On", "Off", true}, {"Off", "Off", false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.enable) + " " + s.disable);
        ASSERT_TRUE(test::CProductInstance::setText(*instance.collector, "plugin.modMain.modSpectrum-enable", 0, s.enable));
        ASSERT_TRUE(test::CProductInstance::setText(*instance.collector,
                                                    "plugin.modMain.modDelmaro.spectrum-params.disable", 0, s.disable));
        // Whether the analyser exists or not, the output must equal the input exactly.
        EXPECT_EQ(instance.run(in), in);
        const std::vector<std::string> running = childProcesses(instance);
        EXPECT_EQ(std::find(running.begin(), running.end(), "modSpectrum") != running.end(), s.runs);
    }
}

// --- application-data defaults ---

// The shipped preset lists load as the editor reads them (the count 1, then a bank), and their
// presets apply through their registries: "Mid/Side" pairs the first two channels, which brings the
// mid/side coders into the graph.
TEST_F(SharedData, ShippedPresetListsApplyThroughTheirRegistries) {
    test::CProductInstance instance;
    ASSERT_EQ(instance.error(), "");
    ASSERT_EQ(instance.createMain(2), "");
    // Each row gives a shipped list's resource name, the registry its presets belong to, and the
    // names the bank must hold in order.
    struct Row {
        const char* resource;
        const char* registry;
        std::vector<std::string> names;
    } rows[] = {
        {"AppDataGlobal_routing-presets-sys", "param-registry-io", {"TLIO:Stereo;Stereo", "TLIO:Mid/Side;M/S"}},
        {"AppDataGlobal_spectrum-presets", "param-registry-spectrum",
         {"TLSP:Default", "TLSP:Fast Response", "TLSP:High Resolution", "TLSP:Long-term Average", "TLSP:Peak Hold"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.resource);
        CResourceReader reader;
        // open and readCompressedData both return nullptr on success.
        ASSERT_EQ(reader.open(CString(r.resource)), nullptr);
        CByteBuffer bytes;
        ASSERT_EQ(reader.readCompressedData(bytes, kTagAppList), nullptr);
        // The decompressed record is read as a 32-bit count, which must be 1, and then one preset
        // bank, which must use up every remaining byte.
        CMemoryReader in(bytes.data(), bytes.size());
        std::int32_t count = 0;
        ASSERT_EQ(in.read32(count), nullptr);
        EXPECT_EQ(count, 1);
        CAudioPresetBank bank;
        ASSERT_EQ(bank.load(in), nullptr);
        EXPECT_EQ(in.getRemainingSize(), 0);
        std::vector<std::string> names;
        for (int i = 0; i < bank.getCount(); ++i)
            names.push_back(str(bank.getPreset(i)->getName()));
        EXPECT_EQ(names, r.names);
        auto* registry = dynamic_cast<CAudioParamRegistry*>(instance.plugin->findObject(CString(".") + CString(r.registry)));
        ASSERT_NE(registry, nullptr);
        for (int i = 0; i < bank.getCount(); ++i) {
            // Every preset's name must be one the target registry accepts, and every preset must
            // carry at least one entry.
            EXPECT_TRUE(registry->isCompatibleName(bank.getPreset(i)->getName()));
            EXPECT_GT(bank.getPreset(i)->getEntryCount(), 0);
        }
        if (std::string(r.registry) == "param-registry-io") {
            // Applies the second preset, "TLIO:Mid/Side;M/S", to the io registry.
            registry->applyPreset(bank.getPreset(1)->getEntries(), false, false, CAudioParamContext{}, -1, -1, false);
            const CAudioParam* pairs = instance.collector->findParam(CString("plugin.modMain.io-params.ms-pairs"));
            ASSERT_NE(pairs, nullptr);
            // After the preset, the first two elements of ms-pairs both read 1, which pairs
            // channels 0 and 1.
            EXPECT_EQ(pairs->getCurrent().getValue(0, 0, 0), 1.0);
            EXPECT_EQ(pairs->getCurrent().getValue(0, 1, 0), 1.0);
            // After one run of a single sample per channel, both coders must be present.
            instance.run({{0.5}, {0.25}});
            EXPECT_EQ(childProcesses(instance), (std::vector<std::string>{"modMSEncoder", "modDelmaro", "modOutGain",
                                                                          "modMSDecoder", "modBypass"}));
        }
    }
}

} // namespace
} // namespace tal
