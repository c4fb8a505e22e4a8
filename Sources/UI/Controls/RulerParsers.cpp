/*
 * Parses two ruler settings. The first is a blank-separated list of stepping items, each holding
 * two or three '/'-separated steps, where each step is an absolute number or a percentage. The
 * second is a list of exactly four hairline lengths, rounded to integers. Both walk the text with
 * forEachPiece, which hands each non-empty run between separators to a callback and stops as soon
 * as the callback returns false. On failure, both parsers return false with out left empty.
 */
#include "UI/Controls/RulerParsers.h"

#include "Core/NumberText.h"

#include <cmath>

namespace tal {
namespace {

// Calls piece(start, count) for every non-empty run of text[from, to) between separators.
template <class IsSeparator, class Piece>
bool forEachPiece(const CString& text, int from, int to, IsSeparator isSeparator, Piece piece) {
    int i = from;
    while (i < to) {
        while (i < to && isSeparator(text.charAt(i)))
            ++i;
        const int start = i;
        while (i < to && !isSeparator(text.charAt(i)))
            ++i;
        // Runs made only of separators (leading, trailing or repeated) give no call, so readStep
        // always sees at least one character.
        if (i > start && !piece(start, i - start))
            return false;
    }
    return true;
}

void readStep(const CString& text, int start, int count, CRulerStep& step, int slot) {
    // Example: "25%" sets the slot relative with fraction 0.25, while "10" sets an absolute step
    // of 10.
    if (text.charAt(start + count - 1) == '%') {
        step.isRelative[slot] = true;
        step.fraction[slot] = parseDouble(CString(text, start, count - 1)) * 0.01;
    } else {
        step.isRelative[slot] = false;
        step.step[slot] = parseDouble(CString(text, start, count));
    }
}

} // namespace

bool parseRulerStepping(const CString& text, CArray<CRulerStep>& out) {
    out.clear();
    const bool ok = forEachPiece(text, 0, text.length(), CString::isBlank, [&](int itemStart, int itemCount) {
        int partStart[4];
        int partCount[4];
        int parts = 0;
        forEachPiece(text, itemStart, itemStart + itemCount, [](std::uint32_t c) { return c == '/'; },
                     [&](int start, int count) {
                         // Only four parts fit the arrays; the fourth part returns false and stops
                         // the split, so any item with more than three parts ends with parts at 4
                         // and is rejected.
                         if (parts < 4) {
                             partStart[parts] = start;
                             partCount[parts] = count;
                         }
                         ++parts;
                         return parts <= 3;
                     });
        if (parts != 2 && parts != 3)
            return false;
        CRulerStep step;
        // Two steps a/b stand for a/a/b.
        const int first = parts == 2 ? 1 : 0;
        for (int slot = 0; slot < 3; ++slot) {
            // With two parts, first is 1, so slots 0 and 1 both read part 0 and slot 2 reads part
            // 1: "5/50%" gives 5, 5, 50%. With three parts, each slot reads its own part.
            const int part = slot < first ? 0 : slot - first;
            readStep(text, partStart[part], partCount[part], step, slot);
        }
        out.add(step);
        return true;
    });
    // One bad item drops the steps already added from earlier items as well.
    if (!ok)
        out.clear();
    return ok;
}

bool parseHairlineLengths(const CString& text, CArray<int>& out) {
    out.clear();
    int count = 0;
    int lengths[4] = {0, 0, 0, 0};
    forEachPiece(text, 0, text.length(), CString::isBlank, [&](int start, int n) {
        if (count < 4) {
            // Example: 2.5 gives floor(3.0) = 3 and -2.5 gives -floor(3.0) = -3. Magnitudes of 1e9
            // or more also give 0, which keeps the int conversion in range.
            const double x = parseDouble(CString(text, start, n));
            // Half away from zero; unreadable or non-finite text gives 0.
            lengths[count] = std::isfinite(x) && std::fabs(x) < 1e9 ? int(x < 0 ? -std::floor(0.5 - x)
                                                                               : std::floor(x + 0.5))
                                                                    : 0;
        }
        // A fifth piece makes count 5 and stops the walk, so both too many and too few lengths
        // fail the check below.
        ++count;
        return count <= 4;
    });
    if (count != 4)
        return false;
    for (int length : lengths)
        out.add(length);
    return true;
}

} // namespace tal
