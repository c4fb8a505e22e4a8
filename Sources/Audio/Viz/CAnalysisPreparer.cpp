#include "Audio/Viz/CAnalysisPreparer.h"

#include "Audio/Viz/CFFTPlanCache.h"
#include "Audio/Viz/CSpectrumValueReserve.h"
#include "Audio/Viz/SpectrumWindow.h"
#include "Core/CError.h"
#include "Core/CThread.h"

#include <atomic>
#include <mutex>

namespace tal {

namespace {

std::atomic<std::int64_t> gRounds{0};

// The preparer's thread: a round per wake-up.
class CPreparerThread final : public CThread {
public:
    CPreparerThread() : CThread(CString("analysis-preparer")) {}
    ~CPreparerThread() override { stopThread(); }

protected:
    CError* run() override {
        while (waitSignal()) {
            CAnalysisPreparer::prepareNow();
            gRounds.fetch_add(1, std::memory_order_release);
        }
        return nullptr;
    }
};

// Start and stop come from the main thread, and from tests on theirs.
std::mutex gControl;
CPreparerThread* gThread = nullptr;   // owned; under gControl

} // namespace

void CAnalysisPreparer::wake() {
    if (!hasWork())
        return;
    {
        std::lock_guard<std::mutex> lock(gControl);
        if (gThread == nullptr) {
            auto* thread = new CPreparerThread;
            if (CError* error = thread->runThread()) {
                delete error;
                delete thread;
                thread = nullptr;
            }
            gThread = thread;
        }
        if (gThread != nullptr) {
            gThread->signal();
            return;
        }
    }
    prepareNow();   // no thread: the caller's
}

void CAnalysisPreparer::stop() {
    CPreparerThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(gControl);
        thread = gThread;
        gThread = nullptr;
    }
    delete thread;   // joins it
}

void CAnalysisPreparer::prepareNow() {
    // Plans first: the analysers wait for them; frame blocks only matter once they analyse.
    prepareFFTAnalysisPlans();
    makeRequestedSpectrumWindowTables();
    CSpectrumValueReserve::settle();
}

bool CAnalysisPreparer::hasWork() noexcept {
    return isFFTAnalysisPlanWanted() || isSpectrumWindowTableRequested() || !CSpectrumValueReserve::isSettled();
}

std::int64_t CAnalysisPreparer::finishedRounds() noexcept { return gRounds.load(std::memory_order_acquire); }

} // namespace tal
