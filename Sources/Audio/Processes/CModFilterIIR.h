#pragma once

#include "Audio/Filters/BiquadShape.h"
#include "Audio/Filters/CAudioFilterDesignMemo.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterIIRModule.h"
#include "Audio/Processes/CModuleDef.h"

#include <cstdint>

namespace tal {

// The terminal of one equaliser band ("audio:modFilterIIR"): one CModFilterIIRModule per channel.
// Neighbouring modules of the run list that run the same routines (the two channels of a stereo
// band) are processed side by side in one pass; the results equal running them one by one.
//
// Bands in series (each band's only output feeding the next band, as a stack of bands is wired)
// whose stages are all biquads, steady or morphing, run as one cascade, sections side by side: the
// first band of the chain filters through every band's stages and hands the finished blocks
// straight to the connection after the last band of the chain, and the turns of the following
// bands, whose parameters and state nothing changes before their turn, do nothing. A band without
// stages heads no chain (the next band that filters does). A following band with a parameter
// update waiting (host automation) runs that update when the chain reaches it: the update reads
// this sub-block's values, the same at either time. A band that crossfades, waits for a timed
// update or sees a format change breaks the chain and runs alone.
//
// The first band keeps what it found (the bands, their stage states and shapes) and finds the
// chain again only when one of those bands, or the band that ended the chain, was updated or
// reset, has an update waiting, or was rewired.
//
// The band's modules share one design memo: within one update, the first channel to redesign
// designs and the other channels, which read the same values, copy its stages.
class CModFilterIIR final : public CAudioProcessTerminal<CModFilterIIRModule> {
public:
    static constexpr int kMaxChain = 32;

    CModFilterIIR();
    CAudioModule* createModule() override;
    void update() override;
    void reset() override;
    // Does nothing in a sub-block whose blocks an earlier band handed past this one.
    void process() override;

    // Whether the last block reached this band already filtered by the first band of its chain.
    bool ranInChain() const noexcept { return mRanInChain; }
    // Whether an earlier band handed the last block past this band (its turn did nothing).
    bool wasHandedPast() const noexcept { return mWasHandedPast; }

protected:
    void runModules() noexcept override;
    // A band switched off: no module has a stage.
    bool modulesPassInputs() const noexcept override;
    void skippedModules() noexcept override;
    // Hands the blocks past the bands of the chain this band ran, then past the following bands
    // that are switched off and have nothing to do before their turn (their turns then do nothing):
    // the connection after the last of them.
    CAudioProcessConnection* passOnTarget(const COutputLink& link) noexcept override;

private:
    // The chain this band heads: the bands (this one first) with the stamps they had when it was
    // found, the band after the last one and why it ended there, and the cascade of all their
    // stages. Found again whenever it may no longer hold (see chainHolds).
    struct CChain {
        enum class End { kNoBand, kCannotFollow, kLimit };
        bool found = false;
        int bands = 0;   // 0: this band heads no chain
        CModFilterIIR* band[kMaxChain] = {};
        std::uint64_t stamp[kMaxChain] = {};
        CModFilterIIRModule* a[kMaxChain] = {};   // each band's first and second channel
        CModFilterIIRModule* b[kMaxChain] = {};
        CModFilterIIR* after = nullptr;
        std::uint64_t afterStamp = 0;
        End end = End::kNoBand;
        int stages = 0;   // fewer than two: not worth a cascade
        CBiquadState* states0[CModFilterIIRModule::kMaxChainStages] = {};
        CBiquadState* states1[CModFilterIIRModule::kMaxChainStages] = {};
        BiquadShape shapes[CModFilterIIRModule::kMaxChainStages] = {};
    };

    // The stereo pair of modules of this band (run list of two pairable modules without a
    // crossfade), or false.
    bool stereoPair(CModFilterIIRModule*& a, CModFilterIIRModule*& b) const noexcept;
    // Whether this band can take its input from `previous` (a, b) within a chain this block; runs
    // a waiting parameter update first when runUpdates is set (else a waiting update refuses).
    bool canFollow(const CModFilterIIRModule& a, const CModFilterIIRModule& b, bool runUpdates) noexcept;
    // Whether nothing has happened since the chain was found that could change it.
    bool chainHolds() noexcept;
    void findChain() noexcept;
    bool runChain() noexcept;
    // The band the only output link feeds, null when it feeds no band (looked up again only when
    // the output links changed).
    CModFilterIIR* nextBand() noexcept;
    // Whether the blocks that reach `input` this sub-block may be handed past this band.
    bool mayBePassed(const CAudioProcessConnection* input, double time) const noexcept;
    // The environment's running time: the same for every band within one sub-block.
    double blockTime() const noexcept;
    // A value no update or reset of any band has had before (bands compare them to see change).
    static std::uint64_t newStamp() noexcept;

    std::uint64_t mStamp;              // changes with every update and reset of this band
    CChain mChain;
    bool mChainRan = false;            // this band ran its chain in the current sub-block
    bool mRanInChain = false;
    bool mSkipChain = false;   // an earlier band found no chain worth running through this one
    double mHandedPastAt = -1.0;   // the sub-block whose blocks an earlier band handed past this one
    bool mWasHandedPast = false;
    std::uint32_t mNextBandVersion = ~std::uint32_t(0);   // the output links' version mNextBand was found for
    CModFilterIIR* mNextBand = nullptr;
    CAudioFilterDesignMemo mDesignMemo;   // valid only during update()
};
using CModFilterIIRDef = CModuleDef<CModFilterIIR>;

} // namespace tal
