/*
 * Builds and reads the designer array's table from mode to designer. Each item resolves its
 * designer and index in init. The array then copies them into a vector in child order, and getGen
 * and mostStages read that vector.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CError.h"

#include <algorithm>

namespace tal {

CError* CAudioFilterGenArrayItem::init() {
    if (CError* err = CObject::init())
        return traceError(err, getFullName());
    // An item under any other parent would never be gathered by an array's initChilds, so it is
    // rejected here.
    if (dynamic_cast<CAudioFilterGenArray*>(parent()) == nullptr)
        return newError("@talstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent expected.",
                        getFullName());
    if (CError* err = CAudioFilterGen::resolveDesigner(*this, mDesigner))
        return traceError(err, getFullName());
    mIndex = getIntAttr("index");
    return nullptr;
}

CError* CAudioFilterGenArray::initChilds() {
    if (CError* err = CObject::initChilds())
        return traceError(err, getFullName());
    // Children that are not items are skipped; items sharing an index overwrite in child order, so
    // the last one wins.
    for (int i = 0; i < childCount(); ++i)
        if (const auto* item = dynamic_cast<const CAudioFilterGenArrayItem*>(child(i)))
            setGen(item->index(), item->designer());
    return nullptr;
}

void CAudioFilterGenArray::setGen(int index, const CAudioFilterGen* designer) {
    if (index < 0)
        return;
    // Growing fills the gap with null, so indices with no item read back as null. For example,
    // setGen(3, d) on an empty table gives {null, null, null, d}.
    if (index >= static_cast<int>(mTable.size()))
        mTable.resize(static_cast<std::size_t>(index) + 1, nullptr);
    mTable[static_cast<std::size_t>(index)] = designer;
}

int CAudioFilterGenArray::mostStages(double sampleRate) const noexcept {
    // The probe frequency is 1000 Hz, capped at a quarter of the rate: 48000 Hz gives 1000, and
    // 2000 Hz gives 500.
    const double values[3] = {std::min(1000.0, sampleRate / 4.0), 6.0, 1.0};
    const CAudioFilterValues probe{&CAudioFilterValueMap::standard(), 3, values, nullptr};
    int most = 0;
    for (const CAudioFilterGen* designer : mTable) {
        if (designer == nullptr)
            continue;
        // A fresh list per designer, so one designer's stages are never counted with another's.
        CAudioFilterStageList stages;
        designer->designStage(stages, probe, nullptr, sampleRate);
        most = std::max(most, stages.count());
    }
    return most;
}

const CAudioFilterGen* CAudioFilterGenArray::getGen(int index) const noexcept {
    if (index < 0 || index >= static_cast<int>(mTable.size()))
        return nullptr;
    return mTable[static_cast<std::size_t>(index)];
}

} // namespace tal
