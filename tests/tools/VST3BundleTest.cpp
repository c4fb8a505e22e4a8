// The plug-in bundle as a host reaches it: dlopen, ModuleEntry, GetPluginFactory.
#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/HostX11Window.h"
#include "support/RunLoopPlugFrame.h"

#include "support/TempFolder.h"
#include "support/X11TestSupport.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <string>
#include <vector>

// A namespace of its own keeps the using-directives below out of the files compiled with this one.
namespace vst3_bundle_test {

using namespace delmaro_tool;
using namespace Steinberg;

// The class identifier the product chose for ever, in text order.
const std::uint8_t kClassId[16] = {0x19, 0xF1, 0x83, 0x0A, 0x81, 0x6A, 0x4E, 0xC6,
                                   0xA0, 0x76, 0x7A, 0xE0, 0x78, 0x50, 0x24, 0xB8};

TEST(VST3Bundle, BundlePathLeadsToTheSharedObject) {
    const std::string so = TAL_PLUGIN_MODULE;
    const std::string bundle = so.substr(0, so.find("/Contents/"));
    EXPECT_EQ(CHostModule::libraryPathOf(bundle), so);
    EXPECT_EQ(CHostModule::libraryPathOf(bundle + "/"), so);
    EXPECT_EQ(CHostModule::libraryPathOf(so), so);
}

TEST(VST3Bundle, FactoryDescribesTheOneClassFromTheProjectObject) {
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    IPluginFactory* factory = module.factory();

    PFactoryInfo fi {};
    ASSERT_EQ(factory->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Talmero");
    EXPECT_STREQ(fi.url, "https://www.talmero.example/");
    EXPECT_STREQ(fi.email, "support@talmero.example");
    EXPECT_EQ(fi.flags, PFactoryInfo::kUnicode);

    ASSERT_EQ(factory->countClasses(), 1);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 ci {};
    ASSERT_EQ(factory2->getClassInfo2(0, &ci), kResultOk);
    EXPECT_EQ(std::memcmp(ci.cid, kClassId, 16), 0);
    EXPECT_EQ(ci.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "Delmaro");
    EXPECT_EQ(ci.classFlags, 0u);
    EXPECT_STREQ(ci.subCategories, "Fx|EQ");
    EXPECT_STREQ(ci.vendor, "");   // the factory's vendor applies
    EXPECT_STREQ(ci.version, "1.9");
    EXPECT_STREQ(ci.sdkVersion, "VST 3.6.5");
    PClassInfo plain {};
    EXPECT_NE(factory->getClassInfo(1, &plain), kResultOk);

    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    PClassInfoW wide {};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(wide.name[0], u'D');
    EXPECT_EQ(std::memcmp(wide.cid, kClassId, 16), 0);
}

TEST(VST3Bundle, FactoryIsCachedAndOutlivesTheHostsReferences) {
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    void* handle = dlopen(module.libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module.factory());   // the same factory, one more reference
    again->release();
    module.factory()->release();          // every reference the host held is gone...
    IPluginFactory* later = getFactory(); // ...and a later call still gets a live factory
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->countClasses(), 1);
    // `later` is the host's reference now: the module's close releases it.
    dlclose(handle);
}

TEST(VST3Bundle, CreateInstanceChecksTheClassAndInterface) {
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    IPluginFactory* factory = module.factory();
    TUID other {};
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(other, Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    TUID cid;
    std::memcpy(cid, kClassId, 16);
    ASSERT_EQ(factory->createInstance(cid, Vst::IComponent::iid, &obj), kResultOk);
    auto* component = static_cast<Vst::IComponent*>(obj);
    void* processor = nullptr;
    EXPECT_EQ(component->queryInterface(Vst::IAudioProcessor::iid, &processor), kResultOk);
    static_cast<Vst::IAudioProcessor*>(processor)->release();
    void* unit = nullptr;
    EXPECT_EQ(component->queryInterface(Vst::IUnitInfo::iid, &unit), kResultOk);
    static_cast<FUnknown*>(unit)->release();
    EXPECT_EQ(component->release(), 0u);
}

// The bytes the process holds from the heap, small blocks and large (mapped) ones.
std::size_t heapInUseWithMappings() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A host closes the last instance of the plug-in and unloads its module after the editor showed
// the live spectrum (the analyser ran); the next load starts afresh. Every cycle gives back what it
// took: the heap does not grow from cycle to cycle once the first ones have set up what the
// process keeps for good (the X library's own records).
TEST(VST3Bundle, UnloadingAfterTheLiveSpectrumGivesItsMemoryBack) {
    TAL_REQUIRE_XVFB(name);
    // The module keeps its settings where a user's are: in a folder of the test's own here.
    const tal::test::TempFolder config;
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const tal::test::CHostX11Window host(name);
    ASSERT_TRUE(host.isOpen());
    constexpr int kCycles = 4, kBlock = 1024;
    std::size_t heap[kCycles] = {};
    std::uint32_t seed = 1;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        CHostModule module;
        ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
        {
            CHostPlugin plugin;
            ASSERT_EQ(plugin.create(module.factory()), "");
            ASSERT_EQ(plugin.start(48000.0, kBlock, Vst::kSample32, 2, 2), "");
            CPollRunLoop loop;
            tal::test::CRunLoopPlugFrame frame(loop);
            IPlugView* view = plugin.controller()->createView(Vst::ViewType::kEditor);
            ASSERT_NE(view, nullptr);
            view->setFrame(&frame);
            ASSERT_EQ(view->attached(host.parent(), "X11EmbedWindowID"), kResultOk);
            std::vector<double> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
            const double* ins[2] = {left.data(), right.data()};
            double* outs[2] = {outLeft.data(), outRight.data()};
            // Two seconds of noise with the editor open, the host's loop running between blocks.
            for (int block = 0; block < 94; ++block) {
                for (int i = 0; i < kBlock; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    left[std::size_t(i)] = right[std::size_t(i)] = double(std::int32_t(seed)) * (0.5 / 2147483648.0);
                }
                ASSERT_EQ(plugin.processBlock(ins, outs, kBlock, nullptr), kResultOk);
                loop.runFor(20);
            }
            EXPECT_EQ(view->removed(), kResultOk);
            view->setFrame(nullptr);
            view->release();
            EXPECT_EQ(loop.registrationCount(), 0);
            plugin.destroy();
        }
        module.close();
        heap[cycle] = heapInUseWithMappings();
    }
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // A leak of the analyser's working memory comes to a few hundred kilobytes each cycle.
    constexpr std::size_t kSlack = 32 * 1024;
    for (int cycle = 2; cycle < kCycles; ++cycle)
        EXPECT_LE(heap[cycle], heap[cycle - 1] + kSlack)
            << "cycle " << cycle << " kept " << heap[cycle] - heap[cycle - 1] << " more bytes than the one before";
}

} // namespace vst3_bundle_test
