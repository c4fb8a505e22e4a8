#pragma once

namespace tal {

class CAudioParamChangeList;
class CAudioParamUndoRecord;
struct CAudioParamRealtimeSlot;

// What travels with every change: the open undo record (or none), a list that collects the
// changes for the audio side instead of handing them over one by one (or none), whether the
// hand-off writes the audio-side storage directly from the calling thread, and the slot of a value
// that the audio thread set and the change brings to the model side (or none): the audio side had
// that value first, so the change's copy for it is skipped there when a newer value of the slot
// came meanwhile.
struct CAudioParamContext {
    CAudioParamUndoRecord* undo = nullptr;
    CAudioParamChangeList* pending = nullptr;
    bool audioSide = false;
    const CAudioParamRealtimeSlot* origin = nullptr;
};

} // namespace tal
