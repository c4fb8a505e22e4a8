#pragma once
// A host's frame for an editor opened through the VST 3 interfaces in a test: the run loop the
// editor's timers and descriptors run on, and resize requests granted at once.
#include "CPollRunLoop.h"

#include "pluginterfaces/gui/iplugview.h"

namespace tal::test {

class CRunLoopPlugFrame final : public Steinberg::IPlugFrame {
public:
    explicit CRunLoopPlugFrame(delmaro_tool::CPollRunLoop& loop) : mLoop(loop) {}
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override {
        return view->onSize(newSize) == Steinberg::kResultOk ? Steinberg::kResultTrue : Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid))
            return mLoop.queryInterface(iid, obj);
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }   // lives on the test's stack
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    delmaro_tool::CPollRunLoop& mLoop;
};

} // namespace tal::test
