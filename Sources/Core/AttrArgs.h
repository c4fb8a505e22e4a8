#pragma once
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CString.h"

#include <cstdint>

namespace tal {

// Reads of an argument map (an event's, or an object's attributes) by name: a missing argument
// gives false, 0, 0.0, the fallback or an empty text; a present one is read as the type asked for
// (asBool, asInt, asReal, asText), its stored type unchanged.
[[nodiscard]] inline bool argBool(const CAttrMap& args, const char* name) {
    CAttrValue* value = args.findValue(name);
    return value != nullptr && value->asBool();
}
[[nodiscard]] inline double argReal(const CAttrMap& args, const char* name) {
    CAttrValue* value = args.findValue(name);
    return value != nullptr ? value->asReal() : 0.0;
}
[[nodiscard]] inline std::int32_t argInt(const CAttrMap& args, const char* name, std::int32_t fallback = 0) {
    CAttrValue* value = args.findValue(name);
    return value != nullptr ? value->asInt() : fallback;
}
[[nodiscard]] inline CString argText(const CAttrMap& args, const char* name) {
    CAttrValue* value = args.findValue(name);
    return value != nullptr ? value->asText() : CString();
}

// A value converted to a boolean in place; false when it does not convert.
[[nodiscard]] inline bool convertedBool(CAttrValue& value) {
    return value.convert(CAttrValue::kBool) && value.asBool();
}

// Writes of an argument map: the name is added when missing, and its value replaced.
inline void putInt(CAttrMap& args, const char* name, std::int32_t value) { args.findOrAdd(name)->value.setInt(value); }
inline void putReal(CAttrMap& args, const char* name, double value) { args.findOrAdd(name)->value.setReal(value); }
inline void putText(CAttrMap& args, const char* name, const CString& value) {
    args.findOrAdd(name)->value.setText(value);
}

} // namespace tal
