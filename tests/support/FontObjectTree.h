#pragma once
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Other/CFont.h"
#include "support/StreamTestHelpers.h"

#include <string>

namespace tal::test {

// Saves font to file and adds a font resource object "name" under parent whose regular style reads
// that file, as a description declares one ("font" with a child marked "is-font-style"); the
// "font" tag must be registered. The first error's message, or empty.
inline std::string addFontObject(CObject* parent, const char* name, CFont& font, const std::string& file) {
    if (std::string error = takeMessage(font.save(CString(file.c_str()))); !error.empty())
        return error;
    CObject* family = nullptr;
    if (std::string error = takeMessage(parent->addChild(family, CString("font"), CString(name), false)); !error.empty())
        return error;
    CObject* style = nullptr;
    if (std::string error = takeMessage(family->addChild(style, CString("core:object"), CString("regular"), false));
        !error.empty())
        return error;
    if (std::string error = takeMessage(style->setAttr(CString("is-font-style"), CString("true"), true)); !error.empty())
        return error;
    if (std::string error = takeMessage(style->setAttr(CString("file"), CString(file.c_str()), true)); !error.empty())
        return error;
    return takeMessage(family->initChilds());
}

} // namespace tal::test
