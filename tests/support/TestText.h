#pragma once
#include "Core/CString.h"

#include <string>

namespace tal {

// The narrow (UTF-8) text of a string, for comparisons and failure messages. Every test file that
// needs it includes this header: the test files are compiled in unity batches, where two file-local
// copies of one helper collide.
inline std::string str(const CString& s) { return std::string(s.narrowed().chars8()); }

} // namespace tal
