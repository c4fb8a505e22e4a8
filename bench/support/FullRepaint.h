#pragma once
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CWindowRenderer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tal::bench {

// One paint of the whole window with every sector dirty and every view cache dropped, as after a
// rebuild of the sector map; the renderer presents it to its backend. False (and the benchmark
// skipped with the message) when the paint fails.
inline bool repaintWholeWindow(CWindowRenderer& renderer, benchmark::State& state) {
    CSectorMap& map = *renderer.sectorMap();
    for (int i = 0; i < map.sectorCount(); ++i) {
        CSector& sector = *map.sectorAt(i);
        sector.cachedViews.clear();
        map.dirtySet().insert(sector.column | sector.row << 16);
    }
    const CPixelRect area = map.windowArea();
    map.dirtyRect() = {0.0, 0.0, double(area.width), double(area.height)};
    CAttrMap args;
    args.findOrAdd("width")->value.setReal(area.width);
    args.findOrAdd("height")->value.setReal(area.height);
    if (CError* error = renderer.onPaint(args)) {
        state.SkipWithError(std::string(error->message().narrowed().chars8()).c_str());
        delete error;
        return false;
    }
    return true;
}

// The sectors' bitmap memory as counters: back buffers, view caches, side (scratch) bitmaps.
inline void countSectorBytes(const CSectorMap& map, benchmark::State& state) {
    const CSectorMap::BitmapBytes bytes = map.bitmapBytes();
    state.counters["back_bytes"] = double(bytes.back);
    state.counters["cache_bytes"] = double(bytes.cache);
    state.counters["side_bytes"] = double(bytes.side);
}

} // namespace tal::bench
