#include "Audio/Viz/CModSpectrumModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CAudioModuleHost.h"
#include "Audio/Viz/CAudioVizItem.h"
#include "Core/CString.h"

namespace tal {

CAudioVizCollector* CModSpectrumModule::vizCollector() const noexcept {
    const auto* process = dynamic_cast<const CAudioProcessBase*>(owner);
    if (process == nullptr || process->context() == nullptr)
        return nullptr;
    return process->context()->vizCollector;
}

double CModSpectrumModule::runningTime() const noexcept { return mEnv != nullptr ? mEnv->runningTime : 0.0; }

double CModSpectrumModule::activeFrameRate() const noexcept {
    if (mEnv == nullptr)
        return 0.0;   // the analyser then uses its own default rate
    // Written by the thread that runs the graph (the shell's hand-over at the start of a block),
    // read here by the same thread: no lock, which the editor's thread may hold.
    return mEnv->activeVizFrameRate;
}

void CModSpectrumModule::bindParams() {
    for (int k = 0; k < kKeyCount; ++k)
        bindKey(k, &mChanged[k], &mStores[k]);
}

void CModSpectrumModule::attachSink() {
    if (mSinkAttached)
        return;
    mSink.attach(vizCollector(), owner != nullptr ? owner->moduleHostName() : CString());
    mSinkAttached = true;
}

void CModSpectrumModule::prepareDetached() { attachSink(); }

void CModSpectrumModule::init() {
    mEnv = owner != nullptr ? owner->moduleEnv() : nullptr;
    attachSink();
    mAnalyser.setup(&mSink, channelSlot, std::int32_t(group));
}

void CModSpectrumModule::reset() {
    if (mIsAnalysing)
        mAnalyser.reset(runningTime());
}

CFFTAnalyser::CSettings CModSpectrumModule::settings() const noexcept {
    CFFTAnalyser::CSettings s;
    s.blockSize = read(mStores[kKeyBlockSize], s.blockSize);
    s.window = read(mStores[kKeyWindow], s.window);
    s.overlap = read(mStores[kKeyOverlap], s.overlap);
    s.avgTime = read(mStores[kKeyAvgTime], s.avgTime);
    s.type = read(mStores[kKeyType], s.type);
    s.secType = read(mStores[kKeySecType], s.secType);
    s.secEnable = read(mStores[kKeySecEnable], 0.0);
    return s;
}

void CModSpectrumModule::update() {
    // The analyser is a pure sink: nothing goes on to the terminal's output links.
    outputCount = 0;
    if (!mIsAnalysing)
        return;   // the first block it analyses reads every setting
    std::uint32_t changed = 0;
    for (int k = 0; k < kKeyCount; ++k)
        if (mChanged[k] != 0)
            changed |= 1u << k;
    mAnalyser.update(settings(), changed, inputsChanged, sampleRate, activeFrameRate(), runningTime());
}

bool CModSpectrumModule::isShown() const noexcept {
    const CAudioVizItem* primary = mSink.primaryItem();
    const CAudioVizItem* secondary = mSink.secondaryItem();
    return (primary != nullptr && primary->totalRequests > 0) || (secondary != nullptr && secondary->totalRequests > 0);
}

void CModSpectrumModule::process() {
    if (inputCount < 1 || blockLength <= 0)
        return;
    const double* in = inputBlock(0);
    if (in == nullptr)
        return;
    if (!mIsAnalysing) {
        // The shell's rehearsal runs every child, this one too, though no editor may ever show it:
        // the analyser takes its plan, window and frame blocks only for a block it analyses for one
        // (outside the rehearsal it runs only while its link is on, as an editor shows it).
        if (mEnv != nullptr && mEnv->rehearsal && !isShown())
            return;
        mIsAnalysing = true;
        mAnalyser.update(settings(), CFFTAnalyser::kChangedAll, true, sampleRate, activeFrameRate(), runningTime());
    }
    mAnalyser.process(in, blockLength, activeFrameRate());
}

} // namespace tal
