#pragma once
#include "Core/CError.h"
#include "support/TestText.h"

#include <string>

namespace tal {

// The first line of an error's message ("" for no error); takes the error and deletes it.
inline std::string takeFirstLine(CError* err) {
    if (err == nullptr)
        return "";
    std::string line = str(err->line(0));
    delete err;
    return line;
}

} // namespace tal
