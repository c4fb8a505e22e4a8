/*
 * Designs a cascade by running each listed designer in turn into the same stage list, each on its
 * own adjusted copy of the values. Value i is raised to the item's i-th exponent and then scaled
 * by its i-th factor. Items parse their "adjust" and "adjust-pow" lists in init, and the serial
 * designer gathers them in child order in initChilds.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/NumberText.h"

#include <cmath>

namespace tal {

CError* CAudioFilterSerialGenItem::init() {
    if (CError* err = CObject::init())
        return traceError(err, getFullName());
    if (CError* err = CAudioFilterGen::resolveDesigner(*this, mItem.designer))
        return traceError(err, getFullName());
    // The lists may be shorter than the value count: entries past their end count as 1 at design
    // time, leaving those values unchanged.
    mItem.factors = CAudioFilterSerialGen::parseAdjustList(getTextAttr("adjust"));
    mItem.exponents = CAudioFilterSerialGen::parseAdjustList(getTextAttr("adjust-pow"));
    return nullptr;
}

CError* CAudioFilterSerialGen::initChilds() {
    if (CError* err = CAudioFilterGen::initChilds())
        return traceError(err, getFullName());
    for (int i = 0; i < childCount(); ++i)
        if (const auto* item = dynamic_cast<const CAudioFilterSerialGenItem*>(child(i)))
            mItems.push_back(item->item());
    return nullptr;
}

std::vector<double> CAudioFilterSerialGen::parseAdjustList(const CString& text) {
    CStringList pieces;
    text.split(pieces, ',', true, true);
    std::vector<double> numbers;
    for (int i = 0; i < pieces.count(); ++i) {
        bool valid = false;
        const double v = parseDouble(pieces[i], &valid);
        // An entry that fails to parse becomes 1, neutral for both lists, so the later entries
        // keep their positions; for example, "2,x,0.5" gives {2, 1, 0.5}.
        numbers.push_back(valid ? v : 1.0);
    }
    return numbers;
}

void CAudioFilterSerialGen::designStage(CAudioFilterStageList& stages, const CAudioFilterValues& values,
                                        CDCDAWContext* context, double sampleRate) const noexcept {
    // More values than the scratch array holds designs nothing, and the list stays as it was.
    if (values.count > kMaxValues)
        return;
    double adjusted[kMaxValues];
    // itemValues points at the scratch array, so refilling adjusted for each item changes what it
    // carries without rebuilding it.
    const CAudioFilterValues itemValues{values.names, values.count, adjusted, values.user};
    for (const Item& item : mItems) {
        for (int i = 0; i < values.count; ++i) {
            const double e = i < static_cast<int>(item.exponents.size()) ? item.exponents[i] : 1.0;
            const double a = i < static_cast<int>(item.factors.size()) ? item.factors[i] : 1.0;
            // x^1 is x itself: the call is skipped where no item gives an exponent (the usual case).
            adjusted[i] = (e == 1.0 ? values.values[i] : std::pow(values.values[i], e)) * a;
        }
        // An item without a designer still computes its adjusted values but adds no stages.
        if (item.designer != nullptr)
            item.designer->designStage(stages, itemValues, context, sampleRate);
    }
}

} // namespace tal
