// Loads the built plug-in module as a host does: dlopen, the module entries, dlclose; and through
// the host code, with an instance, audio and the editor, many times over.
#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/HostX11Window.h"
#include "support/RunLoopPlugFrame.h"
#include "support/ToolRun.h"
#include "support/X11TestSupport.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The number of threads of this process.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Whether a file mapping of this path is in the process's address space.
bool isMapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

std::string realPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    std::string result = resolved ? resolved : path;
    free(resolved);
    return result;
}

template <class Fn>
Fn symbol(void* module, const char* name) {
    return reinterpret_cast<Fn>(dlsym(module, name));
}

TEST(DelmaroModule, StartsOnEntryExportsOnlyTheEntriesAndUnloadsCompletely) {
    const int threadsBefore = threadCount();
    // Twice: a host that scans plug-ins loads and unloads the module, then loads it again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        void* module = dlopen(TAL_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();

        auto moduleEntry = symbol<bool (*)(void*)>(module, "ModuleEntry");
        auto moduleExit = symbol<bool (*)()>(module, "ModuleExit");
        auto bundleEntry = symbol<bool (*)(void*)>(module, "bundleEntry");
        auto bundleExit = symbol<bool (*)()>(module, "bundleExit");
        ASSERT_NE(moduleEntry, nullptr);
        ASSERT_NE(moduleExit, nullptr);
        ASSERT_NE(bundleEntry, nullptr);
        ASSERT_NE(bundleExit, nullptr);
        EXPECT_NE(dlsym(module, "GetPluginFactory"), nullptr);
        // The framework stays inside: none of its symbols is exported.
        EXPECT_EQ(dlsym(module, "_ZN3tal12CApplication17startApplicationERKNS_17CApplicationSetupE"), nullptr);
        EXPECT_EQ(dlsym(module, "_ZN3tal8memPoolsE"), nullptr);
        EXPECT_EQ(dlsym(module, "delmaroResources"), nullptr);

        // True only when the application started and the embedded shared description loaded.
        EXPECT_TRUE(moduleEntry(module));
        EXPECT_TRUE(bundleEntry(nullptr));
        EXPECT_TRUE(bundleExit());
        EXPECT_TRUE(moduleExit());

        ASSERT_EQ(dlclose(module), 0) << dlerror();
        EXPECT_EQ(dlopen(TAL_PLUGIN_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stays mapped";
        EXPECT_EQ(threadCount(), threadsBefore) << "a thread of the module outlives it";
    }
}

// The bytes of the heap in use (small blocks; the large mapped ones come and go with the threads'
// stacks and the audio buffers).
std::size_t heapInUse() { return mallinfo2().uordblks; }

// Whether heapInUse sees this process's allocations: a sanitizer's allocator keeps the C library's
// heap, which it reports, empty (AddressSanitizer's reads 0 throughout).
bool heapIsCounted() {
    const std::size_t before = heapInUse();
    void* volatile block = std::malloc(4096);
    const bool counted = heapInUse() != before;
    std::free(block);
    return counted;
}

// Whether glibc's per-thread caches of freed blocks are off in this process (GLIBC_TUNABLES): they
// hold blocks that its heap count takes as in use, a few hundred bytes that move from cycle to cycle
// with the threads that ran; with them off the count is exact.
bool threadCachesAreOff() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
}

// Load, use and unload cycles as a host runs them when it scans, opens and closes the plug-in: each
// cycle loads the module, creates an instance, processes audio with the editor open in a window of
// its own on the test's X server, closes the editor, destroys the instance and unloads the module.
// No cycle leaves a thread or a mapping of the module behind, and the heap comes back to where it
// was. The heap is counted in a process of the test's own started with glibc's per-thread caches
// off, where the count is exact: a clean cycle leaves it as it was (measured: 39 of 39 cycles, also
// on a busy machine), and a leak adds its bytes in every cycle (measured with a 16-byte leak: 0 of
// 39 cycles). So three quarters of the cycles must end with the heap grown by less than 16 bytes,
// which leaves room for a record of the dynamic loader's that moves with a thread's stack. The first
// cycles, which set up what the process keeps for good, are not counted. The heap figures do not
// see AddressSanitizer's allocator: there the leak checker reports any leak at exit instead, and the
// test runs as many cycles as the warm-up, each checking the threads and mappings (which a cycle
// that leaves one behind shows at once) with every load, use and unload under the sanitizer; the
// forty cycles more that only the heap count needs would take minutes there.
TEST(DelmaroModule, LoadUseAndUnloadCyclesLeaveNoThreadMappingOrMemory) {
    TAL_REQUIRE_XVFB(name);
    if (heapIsCounted() && !threadCachesAreOff()) {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        const std::string before = tunables != nullptr && *tunables != 0 ? std::string(tunables) + ":" : "";
        const tal::test::ToolRun run = tal::test::runTool(
            "env", tal::test::quoted("GLIBC_TUNABLES=" + before + "glibc.malloc.tcache_count=0") + " " +
                       tal::test::quoted(realPath("/proc/self/exe")) +
                       " --gtest_filter=DelmaroModule.LoadUseAndUnloadCyclesLeaveNoThreadMappingOrMemory");
        std::fputs(run.output.c_str(), stdout);   // its failures and skips, for the test's log
        EXPECT_EQ(run.status, 0) << "the cycles in a process with glibc's per-thread caches off failed";
        return;
    }
    const tal::test::CHostX11Window host(name);
    ASSERT_TRUE(host.isOpen());
    const int threadsBefore = threadCount();
    const std::string path = realPath(TAL_PLUGIN_MODULE);
    constexpr int kWarmUp = 12, kCountedCycles = 52, kBlock = 512;
    const bool counted = heapIsCounted();
    const int cycles = counted ? kCountedCycles : kWarmUp;
    std::vector<std::size_t> heap;
    heap.reserve(std::size_t(cycles));
    std::vector<double> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    const double* ins[2] = {left.data(), right.data()};
    double* outs[2] = {outLeft.data(), outRight.data()};
    std::uint32_t seed = 1;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            delmaro_tool::CHostModule module;
            ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
            delmaro_tool::CHostPlugin plugin;
            ASSERT_EQ(plugin.create(module.factory()), "");
            ASSERT_EQ(plugin.start(48000.0, kBlock, Steinberg::Vst::kSample32, 2, 2), "");
            delmaro_tool::CPollRunLoop loop;
            tal::test::CRunLoopPlugFrame frame(loop);
            Steinberg::IPlugView* view = plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor);
            ASSERT_NE(view, nullptr);
            view->setFrame(&frame);
            ASSERT_EQ(view->attached(host.parent(), "X11EmbedWindowID"), Steinberg::kResultOk);
            // A quarter of a second of noise, the host's loop running between blocks.
            for (int block = 0; block < 24; ++block) {
                for (int i = 0; i < kBlock; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    left[std::size_t(i)] = right[std::size_t(i)] = double(std::int32_t(seed)) * (0.5 / 2147483648.0);
                }
                ASSERT_EQ(plugin.processBlock(ins, outs, kBlock, nullptr), Steinberg::kResultOk);
                loop.runFor(block % 6 == 0 ? 5 : 0);
            }
            EXPECT_EQ(view->removed(), Steinberg::kResultOk);
            view->setFrame(nullptr);
            view->release();
            EXPECT_EQ(loop.registrationCount(), 0);
            plugin.destroy();
        }
        EXPECT_EQ(threadCount(), threadsBefore) << "a thread of the module outlives it";
        EXPECT_FALSE(isMapped(path)) << "the module stays mapped";
        heap.push_back(heapInUse());
    }
    if (!counted)
        return;
    // Compared after the cycles: a failure report would itself take heap memory.
    std::vector<long long> growth;
    for (int cycle = kWarmUp + 1; cycle < cycles; ++cycle)
        growth.push_back((long long)heap[std::size_t(cycle)] - (long long)heap[std::size_t(cycle - 1)]);
    const auto kept = std::count_if(growth.begin(), growth.end(), [](long long g) { return g < 16; });
    std::string all;
    for (const long long g : growth)
        all += " " + std::to_string(g);
    EXPECT_GE(kept * 4, std::ptrdiff_t(growth.size()) * 3)
        << "the heap grew by 16 bytes or more in " << growth.size() - std::size_t(kept) << " of " << growth.size()
        << " cycles; growth by cycle:" << all;
}

} // namespace
