#pragma once
#include <cstdint>

namespace tal {

// The analysis windows of the spectrum analyser, shared with the editor's spectrum display.
enum : std::int32_t { kWindowHann = 0, kWindowBlackman = 1, kWindowHiRes = 2, kWindowDome = 3 };

// Fills count periodic window coefficients (nothing for count <= 0), scaled so that a sine of
// amplitude A centred on a bin reads A / sqrt(2) after an unscaled forward FFT. An unknown type
// gives the Hann window.
void buildSpectrumWindow(std::int32_t type, double* out, std::int32_t count);

// The windows of the analysis sizes as read-only tables, one per order (6 to 16: 64 to 65536
// coefficients) and type, each what buildSpectrumWindow gives for 2^order coefficients. A table is
// made once, off the real-time threads, and shared by every analyser of the process; it stays
// until releaseSpectrumWindowTables.
//
// Any thread. The table of the order and type (an unknown type is Hann's), or null: for an order
// outside 6 to 16, and on a real-time thread (CPoolRealtimeScope) while the table is not made yet,
// which then asks for it (makeRequestedSpectrumWindowTables makes it). Off the real-time threads a
// missing table is made now. The pointer stays valid until releaseSpectrumWindowTables.
const double* acquireSpectrumWindowTable(std::int32_t order, std::int32_t type);
// Any thread: asks makeRequestedSpectrumWindowTables for the table of the order and type unless it
// is made (for analysers about to start). Order outside 6 to 16: ignored.
void requestSpectrumWindowTable(std::int32_t order, std::int32_t type) noexcept;
// Not on a real-time thread: makes the tables that were asked for. Returns how many
// it made.
int makeRequestedSpectrumWindowTables();
// Whether a real-time thread asked for a table that is not made yet (any thread).
bool isSpectrumWindowTableRequested() noexcept;
// Frees every table and drops the requests (module unload, tests): no analyser may hold a table
// then, and no other thread may use them.
void releaseSpectrumWindowTables() noexcept;
// Tables made since the process started (tests and diagnostics).
int madeSpectrumWindowTableCount() noexcept;

} // namespace tal
