#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tal::bench {

// The number of runs the environment variable asks for, or `fallback` when it is unset or not a
// positive number.
inline int runsFromEnvironment(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    const int n = text != nullptr ? std::atoi(text) : fallback;
    return n >= 1 ? n : fallback;
}

// Reports the median (the upper one of an even count) of the runs' values as the counter `name`
// and their largest as "`name` max". `values` holds at least one value.
inline void addMedianAndMax(benchmark::State& state, const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    state.counters[name] = values[values.size() / 2];
    state.counters[std::string(name) + " max"] = values.back();
}

} // namespace tal::bench
