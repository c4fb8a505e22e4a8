/*
 * Formats view rectangles as text with two decimals. When the view's debug flag is on, it logs
 * each area update with the view's debug name, its total rectangle and, if different, its clip
 * rectangle. Both handlers always return no error.
 */
#include "UI/CViewAreaUpdateHandler.h"

#include "Core/Log.h"
#include "Core/NumberText.h"
#include "UI/CLayoutSolver.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace tal {

namespace {

// Rounds half away from zero to hundredths. For example, 0.125 scales to 12.5 and becomes 13,
// while -0.125 becomes -13; the result is then written as a fixed-point value with two decimals.
std::string fixed2(double v) {
    const double scaled = v * 100.0;
    const double r = scaled < 0.0 ? -std::floor(0.5 - scaled) : std::floor(scaled + 0.5);
    CString text;
    formatFixedPoint(text, std::int64_t(r), 2);
    return text.chars8();
}

} // namespace

CString formatRectText(const CAreaRect& r) {
    const std::string text = "(" + fixed2(r.x) + " " + fixed2(r.y) + "; " + fixed2(r.width) + " x " + fixed2(r.height) + ")";
    return CString(text.c_str());
}

CError* CViewAreaUpdateHandler::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (!isDebug)
        return nullptr;
    const std::string t = formatRectText(total).chars8();
    // The clip is logged as "no" when it matches the total rectangle.
    const std::string k = clip.differsFrom(total) ? std::string(formatRectText(clip).chars8()) : std::string("no");
    const std::string line = "handleViewAreaUpdate \"" + std::string(debugName.chars8()) + "\" Total=" + t + " Clip=" + k;
    writeLog(line.c_str(), true);
    return nullptr;
}

CError* CViewAreaUpdateHandler::updateContent() { return nullptr; }

} // namespace tal
