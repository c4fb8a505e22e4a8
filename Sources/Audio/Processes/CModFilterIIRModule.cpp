/*
 * The per-channel module of an equaliser band. On first preparation it binds the band's designer
 * parameters, then on each update reads their values, picks a designer from the "gen-array" object
 * by the index parameter, and turns the designed stages into state records (routines plus a pool
 * block of state) that later designs morph in place or restart. Binding must come before the first
 * refresh, and an update before processing. A module filters one channel stage by stage, two
 * matching modules run side by side, and chainStates with runCascade flatten the biquad stages of
 * several bands into one cascade for the band terminal.
 */
#include "Audio/Processes/CModFilterIIRModule.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Filters/BiquadCascade.h"
#include "Audio/Filters/BiquadRoutines.h"
#include "Audio/Filters/CAudioFilterDesignMemo.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Processes/CAudioModuleHost.h"
#include "Audio/Processes/CAudioTerminalBinding.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CObjectLookups.h"
#include "Core/Log.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace tal {

// Returns every state block to the pool.
CModFilterIIRModule::~CModFilterIIRModule() { discardDesign(); }

void CModFilterIIRModule::bindParams() { bindKey(kKeyIndex, &mIndexChanged, &mIndexStore); }

// mRebuild makes the next refresh choose the designer and read every value afresh, whatever the
// index was before.
void CModFilterIIRModule::init() {
    prepareAhead();
    discardDesign();
    mRebuild = true;
}

void CModFilterIIRModule::prepareDetached() {
    // Binding happens once per module; later inits keep the names and stores it set up.
    if (mFirstInit) {
        mFirstInit = false;
        bindValues();
    }
}

void CModFilterIIRModule::prepareAhead() {
    prepareDetached();
    // What the first design and the first routine call of the instance set up.
    if (context != nullptr) {
        CDCDAWFilterWorkspace::of(*context);
        context->prepareFrames(1);
    }
}

// The most stages any designer of the array yields at this rate, plus one (4 stages give 5), with
// 48000 standing in while the sample rate is still unknown; 0 without an array.
int CModFilterIIRModule::mostSmallBlocks() const noexcept {
    if (mGenArray == nullptr)
        return 0;
    return mGenArray->mostStages(sampleRate > 0.0 ? sampleRate : 48000.0) + 1;
}

void CModFilterIIRModule::bindValues() {
    CObject* def = owner != nullptr ? owner->moduleDefinition() : nullptr;
    if (def != nullptr) {
        CAudioFilterGenArray* array = nullptr;
        // A failed lookup is reported and leaves the array null, which the next check turns into a
        // log line.
        if (CError* err = def->findObjectByAttr<CAudioFilterGenArray>(array, CString("gen-array"), false)) {
            reportError(&err);
        }
        mGenArray = array;
    }
    if (mGenArray == nullptr) {
        const CString text = def != nullptr ? def->getTextAttr("gen-array").narrowed() : CString();
        char message[1024];
        std::snprintf(message, sizeof message, "The 'gen-array' '%s' not found.", text.chars8());
        const CString name = owner != nullptr ? owner->moduleHostName().narrowed() : CString();
        if (name.isEmpty()) {
            writeLog(message, true);
        } else {
            char line[1280];
            std::snprintf(line, sizeof line, "%s // %s", message, name.chars8());
            writeLog(line, true);
        }
        // Without designers the module passes its input through; nothing else is bound.
        return;
    }
    int count = 0;
    const CAudioTerminalBinding* bindings = owner->moduleBindings(count);
    for (int i = 0; i < count; ++i) {
        const CString* name = bindings[i].paramName;
        // count, index and points are not designer values; index has its own binding in
        // bindParams.
        if (name == nullptr || name->equals("count") || name->equals("index") || name->equals("points"))
            continue;
        // Bindings beyond kMaxValues are dropped.
        if (mValueCount == kMaxValues)
            break;
        // The position is shared by mValueNames, mValueStores and mCurrentValues; mNames maps the
        // name back to it for the designer.
        const int position = mValueCount++;
        mValueNames[position] = name->narrowed();
        mNames.add(std::string_view(mValueNames[position].chars8(), std::size_t(mValueNames[position].length())),
                   position);
        const int key = bindings[i].key;
        // A key outside the flag slots is still registered, but without a change flag.
        if (key >= 0 && key < flagSlotCount)
            flagSlots[key] = &mValueChanged;
        regModuleParam(owner, key, &mValueStores[position]);
    }
}

// Afterwards mStateCount is 0, so process passes the input through.
void CModFilterIIRModule::discardDesign() noexcept {
    mStages.clear();
    for (int i = mStateCount - 1; i >= 0; --i) {
        if (mStates[i].stateBlock != nullptr)
            CAudioBlockPool::releaseBlock(mStates[i].stateBlock);
        mStates[i] = {};
    }
    mStateCount = 0;
}

void CModFilterIIRModule::update() {
    // States built for the old input format cannot carry over; the rebuild also makes refresh
    // reselect the designer.
    if (inputsChanged) {
        discardDesign();
        mRebuild = true;
    }
    refresh();
}

void CModFilterIIRModule::refresh() noexcept {
    for (int i = 0; i < mValueCount; ++i)
        if (!hasValues(mValueStores[i]))
            return;   // nothing is designed before every value exists
    if (mGenArray == nullptr)
        return;
    // With no index value the index is 0; a value outside int becomes -1.
    const std::int64_t wide = hasValues(mIndexStore) ? toInteger(read(mIndexStore, 0.0)) : 0;
    const int index = wide < INT_MIN || wide > INT_MAX ? -1 : int(wide);
    bool changed = false;
    // On a rebuild the design is already gone; an index change, say from 2 to 3, discards it here.
    if (mRebuild || index != mCurrentIndex) {
        if (!mRebuild)
            discardDesign();   // a new filter type never morphs: it starts from silent state
        mRebuild = false;
        mCurrentIndex = index;
        mDesigner = mGenArray->getGen(index);
        for (int i = 0; i < mValueCount; ++i)
            mCurrentValues[i] = read(mValueStores[i], 0.0);
        changed = true;
    } else {
        for (int i = 0; i < mValueCount; ++i) {
            const double v = read(mValueStores[i], 0.0);
            // A NaN reading never counts as a change, and a stored NaN is only replaced by the
            // next rebuild.
            if (v != mCurrentValues[i] && !std::isnan(v) && !std::isnan(mCurrentValues[i])) {
                mCurrentValues[i] = v;
                changed = true;
            }
        }
    }
    // No designer for this index leaves the module with no stages, passing its input on.
    if (mDesigner == nullptr)
        discardDesign();
    else if (changed)
        redesign();
}

// The caller releases the block once the setup routine has read it.
double* CModFilterIIRModule::coefficientBlock(const CAudioFilterStage& stage) const noexcept {
    double* block = blockPool->allocBlock(int(sizeof(double)) * stage.coefficientCount());
    stage.copyCoefficients(block);
    return block;
}

// The init routine starts the state afresh, without the filter's history.
void CModFilterIIRModule::startState(int i, const CAudioFilterStage& stage, double* coefficients) noexcept {
    CModFilterIIRStageState& s = mStates[i];
    if (s.stateBlock != nullptr)
        CAudioBlockPool::releaseBlock(s.stateBlock);
    s.routines = *stage.routines;
    s.stateBlock = blockPool->allocBlock(s.routines.stateBytes);
    context->runSetupRoutine(*s.routines.init, stage.coefficientCount(), s.stateBlock, coefficients, sampleRate);
}

void CModFilterIIRModule::redesign() noexcept {
    // Another channel of the band may have designed from these values in this update already;
    // else the design goes where the band's other channels find it.
    const CAudioFilterStageList* design = nullptr;
    CAudioFilterStageList* target = nullptr;
    // Three paths: another channel already designed from these values (copy), the memo gives a
    // slot to design into, or there is no memo or slot and the design stays local.
    if (mDesignMemo != nullptr) {
        design = mDesignMemo->find(mDesigner, mCurrentValues, mValueCount, sampleRate, context);
        if (design == nullptr)
            target = mDesignMemo->beginDesign(mDesigner, mCurrentValues, mValueCount, sampleRate, context);
    }
    const CAudioFilterValues values{&mNames, mValueCount, mCurrentValues, nullptr};
    if (design == nullptr && target == nullptr) {
        CAudioFilterStageList own;
        mDesigner->designStage(own, values, context, sampleRate);
        applyDesign(own);
        return;
    }
    if (design == nullptr) {
        mDesigner->designStage(*target, values, context, sampleRate);
        design = target;
    }
    applyDesign(*design);
}

void CModFilterIIRModule::applyDesign(const CAudioFilterStageList& design) noexcept {
    if (design.isEmpty())
        return;   // frozen: the records keep running the previous coefficients, a morph included
    for (const CAudioFilterStage& stage : design) {
        // One stage without routines discards the whole design, so the module passes its input
        // rather than running part of a filter.
        if (stage.routines == nullptr) {
            discardDesign();
            return;
        }
    }
    mStages = design;
    for (int j = 0; j < mStages.count(); ++j) {
        const CAudioFilterStage& stage = mStages[j];
        double* coefficients = coefficientBlock(stage);
        // Positions without a record start fresh; matching routines run the update routine, which
        // keeps the running state while the coefficients change.
        if (j >= mStateCount) {
            startState(j, stage, coefficients);
            mStateCount = j + 1;
        } else if (!mStates[j].sameRoutines(*stage.routines)) {
            // The stage at this position is of another kind than the record (a serial designer
            // whose earlier item yielded nothing): its state cannot be morphed, start it afresh.
            startState(j, stage, coefficients);
        } else {
            context->runSetupRoutine(*mStates[j].routines.update, stage.coefficientCount(), mStates[j].stateBlock,
                                     coefficients, sampleRate);
        }
        // The coefficients are only needed during the setup call.
        CAudioBlockPool::releaseBlock(coefficients);
    }
    // Records beyond the design would keep filtering with stages that no longer exist.
    for (int j = mStateCount - 1; j >= mStages.count(); --j) {
        CAudioBlockPool::releaseBlock(mStates[j].stateBlock);
        mStates[j] = {};
    }
    mStateCount = mStages.count();
}

// Restarts every stage's state from the current coefficients, replacing the block when it is
// missing or too small for the routines' state.
void CModFilterIIRModule::reset() {
    for (int i = 0; i < mStages.count() && i < mStateCount; ++i) {
        const CAudioFilterStage& stage = mStages[i];
        double* coefficients = coefficientBlock(stage);
        CModFilterIIRStageState& s = mStates[i];
        if (s.stateBlock == nullptr || CAudioBlockPool::capacity(s.stateBlock) < s.routines.stateBytes) {
            if (s.stateBlock != nullptr)
                CAudioBlockPool::releaseBlock(s.stateBlock);
            s.stateBlock = blockPool->allocBlock(s.routines.stateBytes);
        }
        context->runSetupRoutine(*s.routines.init, stage.coefficientCount(), s.stateBlock, coefficients, sampleRate);
        CAudioBlockPool::releaseBlock(coefficients);
    }
}

void CModFilterIIRModule::process() {
    if (mStateCount == 0) {
        for (int c = 0; c < outputCount; ++c)
            passInput(c);
        return;
    }
    // Each stage writes into a new block. Intermediate blocks are released, the input block never
    // is: three stages go in, o1, o2, o3, with o1 and o2 released and o3 the output.
    double* current = inputBlock(0);
    for (int i = 0; i < mStateCount; ++i) {
        double* out = newBlock();
        context->runProcessRoutine(*mStates[i].routines.process, blockLength, out, mStates[i].stateBlock, current);
        if (i > 0)
            CAudioBlockPool::releaseBlock(current);
        current = out;
    }
    outputs[0].block = current;
    // The cascade serves one channel; further channels of a whole-terminal module pass unfiltered.
    for (int c = 1; c < outputCount; ++c)
        passInput(c);
}

bool CModFilterIIRModule::canPairWith(const CModFilterIIRModule& other) const noexcept {
    // Pairing needs the same number of stages, the same process routine at every position, the
    // same context and block length, and one output each; a module without stages never pairs.
    if (mStateCount == 0 || mStateCount != other.mStateCount || context != other.context ||
        blockLength != other.blockLength || outputCount != 1 || other.outputCount != 1)
        return false;
    for (int i = 0; i < mStateCount; ++i)
        if (mStates[i].routines.process != other.mStates[i].routines.process)
            return false;
    return true;
}

int CModFilterIIRModule::biquadStates(CBiquadState** states, BiquadShape* shapes, int capacity) const noexcept {
    // -1 when the stages exceed the room left or any stage is not a biquad.
    if (mStateCount > capacity)
        return -1;
    for (int i = 0; i < mStateCount; ++i) {
        if (!biquadShapeOf(*mStates[i].routines.process, shapes[i]))
            return -1;
        // The state block of a biquad stage is read as its biquad state.
        states[i] = reinterpret_cast<CBiquadState*>(mStates[i].stateBlock);
    }
    return mStateCount;
}

bool CModFilterIIRModule::runsBiquads() const noexcept {
    BiquadShape shape;
    for (int i = 0; i < mStateCount; ++i)
        if (!biquadShapeOf(*mStates[i].routines.process, shape))
            return false;
    return true;
}

// Stages of consecutive bands are laid end to end: a band of 2 stages then one of 3 give 5, the
// second band at positions 2 to 4. -1 when the two channels differ in stage count or shape, which
// callers that need two stages also refuse.
int CModFilterIIRModule::chainStates(CModFilterIIRModule* const* a, CModFilterIIRModule* const* b, int bands,
                                     CBiquadState** states0, CBiquadState** states1, BiquadShape* shapes) noexcept {
    BiquadShape shapes1[kMaxChainStages];
    int count = 0;
    for (int band = 0; band < bands; ++band) {
        const int n0 = a[band]->biquadStates(states0 + count, shapes + count, kMaxChainStages - count);
        const int n1 = b[band]->biquadStates(states1 + count, shapes1 + count, kMaxChainStages - count);
        if (n0 < 0 || n0 != n1)
            return -1;
        for (int i = count; i < count + n0; ++i)
            if (shapes[i] != shapes1[i])
                return -1;
        count += n0;
    }
    return count;
}

// Reads the first band's inputs and writes the first band's outputs only; handing the result on
// past the other bands is left to the caller.
void CModFilterIIRModule::runCascade(CModFilterIIRModule& a, CModFilterIIRModule& b, CBiquadState* const* states0,
                                     CBiquadState* const* states1, const BiquadShape* shapes, int count) noexcept {
    double* out0 = a.newBlock();
    double* out1 = b.newBlock();
    runBiquadCascadePair(states0, states1, shapes, count, a.inputBlock(0), b.inputBlock(0), out0, out1,
                         a.blockLength);
    a.outputs[0].block = out0;
    b.outputs[0].block = out1;
}

bool CModFilterIIRModule::runChainPair(CModFilterIIRModule* const* a, CModFilterIIRModule* const* b,
                                       int bands) noexcept {
    CBiquadState* states0[kMaxChainStages];
    CBiquadState* states1[kMaxChainStages];
    BiquadShape shapes[kMaxChainStages];
    const int count = chainStates(a, b, bands, states0, states1, shapes);
    // A single section gains nothing from running side by side; the paired routine serves it.
    if (count < 2)
        return false;
    runCascade(*a[0], *b[0], states0, states1, shapes, count);
    return true;
}

void CModFilterIIRModule::processPair(CModFilterIIRModule& a, CModFilterIIRModule& b) noexcept {
    // Biquad stages run side by side as one cascade; other stage kinds run stage by stage.
    CModFilterIIRModule* const one0[1] = {&a};
    CModFilterIIRModule* const one1[1] = {&b};
    // As a one-band chain, all-biquad modules with at least two stages run as one cascade.
    if (runChainPair(one0, one1, 1))
        return;
    double* current0 = a.inputBlock(0);
    double* current1 = b.inputBlock(0);
    const int n = a.blockLength;
    for (int i = 0; i < a.mStateCount; ++i) {
        double* out0 = a.newBlock();
        double* out1 = b.newBlock();
        // The routine comes from a alone; canPairWith made b's process routines the same at each
        // position.
        a.context->runProcessRoutinePair(*a.mStates[i].routines.process, n, out0, a.mStates[i].stateBlock, current0,
                                         out1, b.mStates[i].stateBlock, current1);
        // As in process: intermediate blocks are released, the inputs are not.
        if (i > 0) {
            CAudioBlockPool::releaseBlock(current0);
            CAudioBlockPool::releaseBlock(current1);
        }
        current0 = out0;
        current1 = out1;
    }
    a.outputs[0].block = current0;
    b.outputs[0].block = current1;
}

} // namespace tal
