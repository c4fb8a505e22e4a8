/*
 * Serves the host's program-change list parameter for a program source: the normalised value maps
 * linearly onto program indices 0 to count−1, and each index's text is the stored name after its
 * first ':'. The program count is taken once at construction and fixes the step count, the
 * conversions and the range fromString searches. The atomic value is what a host write stores:
 * setNormalized stores it, and changed then switches the source to the program that value selects.
 */
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"

#include "Audio/CAudioProgramSource.h"
#include "Audio/VST/VSTText.h"
#include "Core/CString.h"

#include "pluginterfaces/base/ustring.h"

#include <algorithm>
#include <cmath>

namespace tal {

using namespace Steinberg;
using namespace Steinberg::Vst;

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(CAudioProgramSource& source, ParamID id)
    : mSource(source), mProgramCount(std::max<std::int32_t>(source.getProgramCount(), 1)) {
    info.id = id;
    UString(info.title, 128).fromAscii("Program");
    info.shortTitle[0] = 0;
    info.units[0] = 0;
    // One program: not stepped, and every value is program 0.
    info.stepCount = mProgramCount - 1;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    // Both the SDK's own field and the atomic start at the source's current program.
    valueNormalized = toNormalized(double(source.getCurrentProgram()));
    mValue.store(valueNormalized);
}

ParamValue CAudioWrapperVST3ProgramParameter::toPlain(ParamValue normalized) const {
    return mProgramCount > 1 ? normalized * double(mProgramCount - 1) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(ParamValue plain) const {
    return mProgramCount > 1 ? plain / double(mProgramCount - 1) : 0.0;
}

std::int32_t CAudioWrapperVST3ProgramParameter::programOf(ParamValue normalized) const {
    const double plain = toPlain(normalized);
    // NaN or a plain value of int32 size or larger gives −1, which names no program, so the shown
    // name is empty.
    if (!(std::fabs(plain) < 2147483647.0))
        return -1;
    // Four programs, normalised 0.5: plain 1.5, so program 2.
    return std::int32_t(plain + std::copysign(0.49999999999999994, plain));
}

CString CAudioWrapperVST3ProgramParameter::shownName(std::int32_t program) const {
    const CString stored = mSource.getProgramName(program);
    CString registryId, visible;
    stored.splitAtColon(registryId, visible);
    return visible.narrowed();
}

void CAudioWrapperVST3ProgramParameter::toString(ParamValue normalized, String128 text) const {
    textToString128(shownName(programOf(normalized)), text);
}

bool CAudioWrapperVST3ProgramParameter::fromString(const TChar* text, ParamValue& normalized) const {
    // Compared as the host shows the names (narrowed), without blanks around and in any case.
    const CString typed = textFromUTF16(text).narrowed().trim().toLower();
    if (typed.isEmpty())
        return false;
    // The first index whose name matches wins, so a duplicate name always resolves to the lower
    // index.
    for (std::int32_t k = 0; k < mProgramCount; ++k) {
        if (shownName(k).trim().toLower() == typed) {
            normalized = toNormalized(double(k));
            return true;
        }
    }
    return false;
}

bool CAudioWrapperVST3ProgramParameter::setNormalized(ParamValue normalized) {
    const ParamValue v = std::clamp(normalized, 0.0, 1.0);
    // An unchanged value returns false without reaching the base class, so no change is reported
    // and the program is not switched again.
    if (v == mValue.load())
        return false;
    mValue.store(v);
    return Parameter::setNormalized(v);
}

void CAudioWrapperVST3ProgramParameter::changed(int32 message) {
    // Reads the atomic rather than the SDK field, which may hold an older value.
    mSource.setCurrentProgram(programOf(mValue.load()));
    Parameter::changed(message);
}

} // namespace tal
