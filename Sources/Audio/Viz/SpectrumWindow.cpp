/*
 * Builds the analyser's window coefficients and keeps one shared table per analysis order and
 * window type. buildSpectrumWindow gets each window's cosine or sine terms from a two-term
 * recurrence rather than one library call per coefficient. Tables sit in constant-initialised
 * atomic slots: acquireSpectrumWindowTable reads a slot and, off the real-time threads, fills an
 * empty one through makeTable, while a real-time thread only raises request flags that
 * makeRequestedSpectrumWindowTables later turns into tables. A slot is filled at most once, by
 * compare-exchange, and emptied only by releaseSpectrumWindowTables.
 */
#include "Audio/Viz/SpectrumWindow.h"

#include "Core/CMemPool.h"

#include <atomic>
#include <cmath>
#include <numbers>

namespace tal {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The sequence x(k) = cos(k * theta + phase) or sin(...) by the two-term recurrence
// x(k+1) = 2 cos(theta) x(k) - x(k-1), started from two library values.
struct CRecurrence {
    // twoCos is fixed by theta; current and following hold x(k) and x(k+1), so the caller passes
    // the sequence's first two values.
    CRecurrence(double first, double second, double theta) : twoCos(2.0 * std::cos(theta)), current(first), following(second) {}
    // Returns x(k) and steps on by one multiply and one subtract: with cosines(2π/64) the calls
    // give cos 0 = 1, cos(2π/64), cos(4π/64), and so on.
    double next() noexcept {
        const double value = current;
        const double after = twoCos * following - current;
        current = following;
        following = after;
        return value;
    }
    double twoCos;
    double current;
    double following;
};

// Cosines of phase zero: x(0) = cos 0 = 1 and x(1) = cos theta.
CRecurrence cosines(double theta) { return CRecurrence(1.0, std::cos(theta), theta); }

} // namespace

void buildSpectrumWindow(std::int32_t type, double* out, std::int32_t count) {
    if (count <= 0)
        return;
    const double n = double(count);
    // theta = 2π/n makes the windows periodic: for n = 64 the cosine sequence would return to 1 at
    // k = 64, which is not written.
    const double theta = kTwoPi / n;
    switch (type) {
    case kWindowBlackman: {
        // In each case the constant divided by n gives the scaling that the header states for that
        // window's shape.
        const double scale = 3.3671751485073687 / n;
        CRecurrence c1 = cosines(theta), c2 = cosines(2.0 * theta);
        // At k = 0 the cosine is 1, so the first coefficient is scale * (0.42 - 0.5 + 0.08) = 0.
        for (std::int32_t k = 0; k < count; ++k)
            out[k] = scale * (0.42 - 0.5 * c1.next() + 0.08 * c2.next());
        break;
    }
    case kWindowHiRes: {
        const double scale = 5.527964235380254 / n;
        CRecurrence c1 = cosines(theta), c2 = cosines(2.0 * theta), c3 = cosines(3.0 * theta);
        for (std::int32_t k = 0; k < count; ++k) {
            // The four-term sum is squared, so every coefficient of this window is non-negative.
            const double v = 0.355768 - 0.487396 * c1.next() + 0.144232 * c2.next() - 0.012604 * c3.next();
            out[k] = scale * v * v;
        }
        break;
    }
    case kWindowDome: {
        const double scale = 1.854082169738002 / n;
        const double step = std::numbers::pi / n;
        // step = π/n and the sequence starts at sin(step), so coefficient k is sin((k+1)π/n): for
        // n = 64 the last one, k = 63, is sin π = 0.
        CRecurrence s(std::sin(step), std::sin(2.0 * step), step);
        // Rounding in the recurrence can leave a value near sin π slightly below zero; fabs keeps
        // sqrt from giving NaN there.
        for (std::int32_t k = 0; k < count; ++k)
            out[k] = scale * std::sqrt(std::fabs(s.next()));
        break;
    }
    // Any type other than the three above gives Hann: 0.5 - 0.5 cos, zero at k = 0.
    default: {
        const double scale = 2.82842712474619 / n;
        CRecurrence c1 = cosines(theta);
        for (std::int32_t k = 0; k < count; ++k)
            out[k] = scale * (0.5 - 0.5 * c1.next());
        break;
    }
    }
}

namespace {

constexpr std::int32_t kTableMinOrder = 6;
constexpr std::int32_t kTableMaxOrder = 16;
constexpr std::int32_t kTableTypes = 4;
// Orders 6 to 16 give 11 rows, indexed by order - 6.
constexpr std::int32_t kTableOrders = kTableMaxOrder - kTableMinOrder + 1;

// The audio thread loads these slots and flags, so they must never fall back to a lock.
static_assert(std::atomic<const double*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Each slot is published once by the thread that made its table (release) and read by analysers
// (acquire); requests are flags set by real-time threads and cleared by the thread that makes.
struct CWindowTables {
    std::atomic<const double*> tables[kTableOrders][kTableTypes] = {};
    std::atomic<bool> requested[kTableOrders][kTableTypes] = {};
    std::atomic<bool> anyRequested{false};
    // Counts tables that makeTable published; releasing the tables does not lower it.
    std::atomic<int> made{0};
};

// Constant-initialised: the audio thread's first look-up meets no initialisation guard.
constinit CWindowTables gWindowTables;

CWindowTables& windowTables() { return gWindowTables; }

// Makes the table of a slot unless one is there; returns the slot's table. Two threads that make
// the same table at once publish one and the other frees its own.
const double* makeTable(std::int32_t order, std::int32_t type) {
    CWindowTables& all = windowTables();
    // Takes the order itself, not the row index: order 10 is row 4 and holds 1 << 10 = 1024
    // coefficients.
    std::atomic<const double*>& slot = all.tables[order - kTableMinOrder][type];
    if (const double* table = slot.load(std::memory_order_acquire))
        return table;
    const std::int32_t count = std::int32_t(1) << order;
    auto* table = static_cast<double*>(poolAlloc(std::uint64_t(count) * sizeof(double)));
    buildSpectrumWindow(type, table, count);
    const double* expected = nullptr;
    // When another thread published first, expected receives its table, this thread's copy is
    // freed and every caller ends up with the same pointer.
    if (!slot.compare_exchange_strong(expected, table, std::memory_order_acq_rel, std::memory_order_acquire)) {
        poolFree(table);
        return expected;
    }
    // Only the thread whose table was published counts it.
    all.made.fetch_add(1, std::memory_order_relaxed);
    return table;
}

} // namespace

const double* acquireSpectrumWindowTable(std::int32_t order, std::int32_t type) {
    // Order 5 or 17 gives null; a type such as 7 is read as Hann.
    if (order < kTableMinOrder || order > kTableMaxOrder)
        return nullptr;
    if (type < 0 || type >= kTableTypes)
        type = kWindowHann;
    if (const double* table = windowTables().tables[order - kTableMinOrder][type].load(std::memory_order_acquire))
        return table;
    // Off the real-time threads a missing table is built now, with the allocation that makeTable
    // needs.
    if (!poolRealtimeThread)
        return makeTable(order, type);
    // A real-time thread only leaves a request and gets null, so the analyser must run without the
    // table until a later call finds it.
    requestSpectrumWindowTable(order, type);
    return nullptr;
}

void requestSpectrumWindowTable(std::int32_t order, std::int32_t type) noexcept {
    if (order < kTableMinOrder || order > kTableMaxOrder)
        return;
    if (type < 0 || type >= kTableTypes)
        type = kWindowHann;
    CWindowTables& all = windowTables();
    if (all.tables[order - kTableMinOrder][type].load(std::memory_order_acquire) != nullptr)
        return;
    // The slot's flag is stored before anyRequested is released, so a maker that sees anyRequested
    // through its acquire also sees the flag.
    all.requested[order - kTableMinOrder][type].store(true, std::memory_order_relaxed);
    all.anyRequested.store(true, std::memory_order_release);
}

int makeRequestedSpectrumWindowTables() {
    CWindowTables& all = windowTables();
    // Clearing the summary flag before the scan keeps a request that arrives during it: that
    // request sets anyRequested again and the next call makes it.
    if (!all.anyRequested.exchange(false, std::memory_order_acquire))
        return 0;
    int made = 0;
    for (std::int32_t o = 0; o < kTableOrders; ++o) {
        for (std::int32_t t = 0; t < kTableTypes; ++t) {
            // Each flag is cleared as it is read; a slot that was filled meanwhile, for example by
            // an acquire off the real-time threads, is skipped.
            if (!all.requested[o][t].exchange(false, std::memory_order_relaxed))
                continue;
            if (all.tables[o][t].load(std::memory_order_acquire) == nullptr) {
                // makeTable wants the order, so the row index is shifted back by kTableMinOrder.
                makeTable(o + kTableMinOrder, t);
                ++made;
            }
        }
    }
    return made;
}

bool isSpectrumWindowTableRequested() noexcept {
    return windowTables().anyRequested.load(std::memory_order_acquire);
}

void releaseSpectrumWindowTables() noexcept {
    CWindowTables& all = windowTables();
    all.anyRequested.store(false, std::memory_order_relaxed);
    for (std::int32_t o = 0; o < kTableOrders; ++o) {
        for (std::int32_t t = 0; t < kTableTypes; ++t) {
            all.requested[o][t].store(false, std::memory_order_relaxed);
            // Exchanging in null empties the slot before its table is freed, so a later acquire
            // finds nothing and builds a new table.
            if (const double* table = all.tables[o][t].exchange(nullptr, std::memory_order_acq_rel))
                poolFree(const_cast<double*>(table));
        }
    }
}

// Relaxed is enough for a statistic that orders nothing else.
int madeSpectrumWindowTableCount() noexcept { return windowTables().made.load(std::memory_order_relaxed); }

} // namespace tal
