/*
 * Records every callback the plug-in's controller makes into the host as a CCall holding its kind,
 * its id or flags, its value and the calling thread, and answers each one with success. Every
 * interface method goes through record. record counts calls from the marked audio thread in an
 * atomic and appends to the vector under the mutex. The reading side copies or counts that record
 * under the same mutex. addRef and release do nothing, so the object must stay alive for as long
 * as the plug-in holds it.
 */
#include "CHostComponentHandler.h"

namespace delmaro_tool {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Returns a copy taken under the lock, so a caller can iterate over it while the plug-in keeps
// calling in.
std::vector<CHostComponentHandler::CCall> CHostComponentHandler::calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

void CHostComponentHandler::clearCalls() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
    // Also resets the audio-thread count, so both views start over together.
    mFromAudio.store(0);
}

// Compares each recorded call's thread with the given one; a call made on that thread is not
// counted.
int CHostComponentHandler::callsNotFrom(std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(mMutex);
    int n = 0;
    for (const CCall& call : mCalls)
        n += call.thread != thread ? 1 : 0;
    return n;
}

void CHostComponentHandler::setAudioThread(std::thread::id id) noexcept { mAudioThread.store(id); }

void CHostComponentHandler::record(Kind kind, int32 id, double value) {
    // This count is taken before the lock and before the capacity check, so it still counts calls
    // that a full record drops.
    if (std::this_thread::get_id() == mAudioThread.load())
        mFromAudio.fetch_add(1);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCalls.size() < mCalls.capacity())   // a full record drops calls rather than allocate
        mCalls.push_back({kind, id, value, std::this_thread::get_id()});
}

tresult PLUGIN_API CHostComponentHandler::beginEdit(ParamID id) {
    record(Kind::Begin, int32(id), 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::performEdit(ParamID id, ParamValue value) {
    record(Kind::Perform, int32(id), value);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::endEdit(ParamID id) {
    record(Kind::End, int32(id), 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::restartComponent(int32 flags) {
    record(Kind::Restart, flags, 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::setDirty(TBool state) {
    record(Kind::Dirty, state ? 1 : 0, 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::requestOpenEditor(FIDString /*name*/) {
    record(Kind::OpenEditor, 0, 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::startGroupEdit() {
    record(Kind::GroupEditStart, 0, 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::finishGroupEdit() {
    record(Kind::GroupEditFinish, 0, 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::notifyUnitSelection(UnitID unitId) {
    record(Kind::UnitSelection, unitId, 0.0);
    return kResultOk;
}

tresult PLUGIN_API CHostComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
    // The list id goes into the id field and the program index into the value field, widened to
    // double.
    record(Kind::ProgramListChange, listId, double(programIndex));
    return kResultOk;
}

// Both the FUnknown id and the IComponentHandler id give the IComponentHandler base. The other two
// interfaces are separate bases, so each gets its own adjusted pointer.
tresult PLUGIN_API CHostComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler2::iid)) {
        *obj = static_cast<IComponentHandler2*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IUnitHandler::iid)) {
        *obj = static_cast<IUnitHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace delmaro_tool
