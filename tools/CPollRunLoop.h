#pragma once
#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <vector>

namespace delmaro_tool {

// A host's Linux run loop for the command-line host: the plug-in's timers and descriptor handlers
// run from runFor, which waits in poll() between them. Keeps a reference on every registered
// handler while it is registered. Owned by the host command; one thread.
class CPollRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    CPollRunLoop() = default;
    CPollRunLoop(const CPollRunLoop&) = delete;
    CPollRunLoop& operator=(const CPollRunLoop&) = delete;
    ~CPollRunLoop();

    // --- IRunLoop ---
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }    // owned by the command
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // --- driving ---
    // Runs timers and handlers for `milliseconds` of wall time.
    void runFor(int milliseconds);
    int registrationCount() const noexcept { return int(mTimers.size() + mFds.size()); }

    // --- measuring: the host's loop is frozen while one callback runs ---
    // The longest single timer or handler callback since the last reset, in nanoseconds of wall
    // time and of the loop thread's processor time (the work the callback did itself, without the
    // time it waited for other threads or for a processor), and how many callbacks ran.
    std::uint64_t longestCallbackNanos() const noexcept { return mLongestNanos; }
    std::uint64_t longestCallbackCpuNanos() const noexcept { return mLongestCpuNanos; }
    std::uint64_t callbackCount() const noexcept { return mCallbacks; }
    // How many callbacks since the last reset took more than `nanos` of processor time (set the
    // bound before the reset).
    void setCpuBoundNanos(std::uint64_t nanos) noexcept { mCpuBoundNanos = nanos; }
    std::uint64_t callbacksOverCpuBound() const noexcept { return mCallbacksOverCpuBound; }
    void resetCallbackTimes() noexcept;

private:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        std::uint64_t intervalMs;
        std::uint64_t dueMs;
    };
    struct Fd {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    bool hasFd(Steinberg::Linux::IEventHandler* handler) const;
    bool hasTimer(Steinberg::Linux::ITimerHandler* handler) const;
    // Runs one callback and notes how long it took.
    template <class Call>
    void timed(Call&& call);

    std::vector<Timer> mTimers;
    std::vector<Fd> mFds;
    std::uint64_t mLongestNanos = 0;
    std::uint64_t mLongestCpuNanos = 0;
    std::uint64_t mCallbacks = 0;
    std::uint64_t mCpuBoundNanos = UINT64_MAX;
    std::uint64_t mCallbacksOverCpuBound = 0;
};

} // namespace delmaro_tool
