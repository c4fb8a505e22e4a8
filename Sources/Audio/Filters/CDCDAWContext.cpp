/*
 * Runs signal routines through reusable call frames and keeps workspaces by key. runRoutine takes
 * a frame from a free list, or allocates one, and fills in the routine, count, real value and
 * block pointers. It adds a use to each non-null block, calls the routine, then releases those
 * blocks and returns the frame to the list. prepareFrames stocks the list ahead of time. The
 * destructor frees the stored workspaces and the frames on the list.
 */
#include "Audio/Filters/CDCDAWContext.h"

#include "Audio/Filters/CDCDAWContextWorkspace.h"


namespace tal {

CDCDAWContext::~CDCDAWContext() {
    // The context owns every stored workspace; a frame not returned to the free list is not freed
    // here.
    for (WorkspaceSlot& slot : mWorkspaces) {
        delete slot.workspace;
        slot.workspace = nullptr;
    }
    while (mFreeFrames != nullptr) {
        CDCDAWCall* frame = mFreeFrames;
        mFreeFrames = frame->next;
        delete frame;
    }
}

CDCDAWContextWorkspace* CDCDAWContext::findWorkspace(int key) const noexcept {
    for (const WorkspaceSlot& slot : mWorkspaces)
        if (slot.workspace != nullptr && slot.key == key)
            return slot.workspace;
    return nullptr;
}

bool CDCDAWContext::setWorkspace(int key, CDCDAWContextWorkspace* workspace) noexcept {
    WorkspaceSlot* target = nullptr;
    // A single pass finds the slot already holding this key or else the first empty slot. A match
    // after an empty slot still wins, because the loop stops only on a match.
    for (WorkspaceSlot& slot : mWorkspaces) {
        if (slot.workspace != nullptr && slot.key == key) {
            target = &slot;
            break;
        }
        if (slot.workspace == nullptr && target == nullptr)
            target = &slot;
    }
    // With no usable slot, ownership is taken anyway: the workspace is deleted and false is
    // returned, so the caller must not touch it afterwards.
    if (target == nullptr) {
        delete workspace;
        return false;
    }
    // Storing the same pointer again keeps it alive; a different pointer frees the workspace it
    // replaces.
    if (target->workspace != workspace)
        delete target->workspace;
    target->key = key;
    target->workspace = workspace;
    return true;
}

void CDCDAWContext::prepareFrames(int count) {
    int free = 0;
    // Counting the frames already free makes this top up to `count` rather than add `count` more.
    for (CDCDAWCall* frame = mFreeFrames; frame != nullptr; frame = frame->next)
        ++free;
    for (; free < count; ++free) {
        CDCDAWCall* frame = new CDCDAWCall;
        frame->next = mFreeFrames;
        mFreeFrames = frame;
    }
}

CDCDAWCall* CDCDAWContext::takeFrame() noexcept {
    if (CDCDAWCall* frame = mFreeFrames) {
        mFreeFrames = frame->next;
        return frame;
    }
    return new CDCDAWCall;   // size-class allocator; kept in the free list until the context dies
}

void CDCDAWContext::finishCall(CDCDAWCall* frame, int releaseCount) noexcept {
    // Only the first releaseCount blocks received a use, capped at kMaxBlocks. Clearing the
    // pointers leaves the returned frame holding no blocks.
    for (int i = 0; i < releaseCount && i < CDCDAWCall::kMaxBlocks; ++i) {
        if (frame->blocks[i] != nullptr)
            CAudioBlockPool::releaseBlock(frame->blocks[i]);
        frame->blocks[i] = nullptr;
    }
    frame->next = mFreeFrames;
    mFreeFrames = frame;
}

void CDCDAWContext::runRoutine(const CDCDAWRoutine& routine, int count, double real, double* const* blocks,
                               int blockCount) noexcept {
    CDCDAWCall* frame = takeFrame();
    frame->routine = &routine;
    frame->count = count;
    frame->real = real;
    // Every slot is written, the unused ones with null, so a reused frame carries no pointers from
    // its previous call.
    for (int i = 0; i < CDCDAWCall::kMaxBlocks; ++i) {
        frame->blocks[i] = i < blockCount ? blocks[i] : nullptr;
        if (frame->blocks[i] != nullptr)
            CAudioBlockPool::addUse(frame->blocks[i]);
    }
    routine.routine(*frame);
    finishCall(frame, blockCount);
}

void CDCDAWContext::runSetupRoutine(const CDCDAWRoutine& routine, int count, double* state, double* coefficients,
                                    double sampleRate) noexcept {
    // Setup routines see state as block 0, coefficients as block 1, and the sample rate as the
    // real value.
    double* const blocks[] = {state, coefficients};
    runRoutine(routine, count, sampleRate, blocks, 2);
}

void CDCDAWContext::runProcessRoutine(const CDCDAWRoutine& routine, int count, double* output, double* state,
                                      double* input) noexcept {
    double* const blocks[] = {output, state, input};
    runRoutine(routine, count, 0.0, blocks, 3);
}

void CDCDAWContext::runProcessRoutinePair(const CDCDAWRoutine& routine, int count, double* output0, double* state0,
                                          double* input0, double* output1, double* state1, double* input1) noexcept {
    // Without a paired form, the channels run as two single calls, whose results the paired
    // routines give as well.
    if (routine.pairRoutine == nullptr) {
        runProcessRoutine(routine, count, output0, state0, input0);
        runProcessRoutine(routine, count, output1, state1, input1);
        return;
    }
    CDCDAWCall* frame = takeFrame();
    frame->routine = &routine;
    frame->count = count;
    frame->real = 0.0;
    // Block i of the frame is the i-th pointer argument: output, state and input of channel 0,
    // then those of channel 1.
    double* const blocks[] = {output0, state0, input0, output1, state1, input1};
    for (int i = 0; i < CDCDAWCall::kMaxBlocks; ++i) {
        frame->blocks[i] = blocks[i];
        CAudioBlockPool::addUse(blocks[i]);
    }
    routine.pairRoutine(*frame);
    finishCall(frame, CDCDAWCall::kMaxBlocks);
}

} // namespace tal
