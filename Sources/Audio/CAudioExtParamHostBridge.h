#pragma once

#include "Audio/CAudioParamListener.h"

namespace tal {

class CAudioExtParam;

// The host's end of the exported parameters: the plug-in binding implements it to tell the host
// that an exported parameter's value changed for a reason other than the host itself. Called as a
// deferred call when the outermost collector update ends, so no parameter lock is held; the value
// is read then (CAudioExtParam::getNormalized), not when the change was made, so that the host is
// never told a value older than one it set since (an automation point after a state, say).
class CAudioExtParamHostBridge : public CAudioParamDeferred {
public:
    // Tells the host the value `param` (exported as number param.getIndex()) holds now.
    virtual void setHostParamValue(CAudioExtParam& param) = 0;
    // The exported parameter numbered index; null when there is none.
    virtual CAudioExtParam* findExportedParam(int index) = 0;

    void onDeferred(int key, double) final {
        if (CAudioExtParam* param = findExportedParam(key))
            setHostParamValue(*param);
    }
};

} // namespace tal
