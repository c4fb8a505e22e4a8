#include "Audio/Viz/CAudioVizDataBins.h"

#include "Audio/Viz/CSpectrumValueReserve.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace tal {

namespace {

constexpr std::int32_t kTrailingBytes = 28;   // sample rate, FFT size, averaging type and time, window

// The bins travel as little-endian doubles, which is how they lie in memory here: runs of them are
// copied at once instead of one stream call per bin. A run is 32 KB, so that a message being
// written takes a long spectrum into its regular blocks rather than into a block of the whole
// spectrum's size (256 KB at 65536 points) made, and first touched, anew for every frame.
static_assert(std::endian::native == std::endian::little);
constexpr std::int32_t kBinsPerRun = 1 << 12;

CError* writeBins(COutputStream& out, const double* bins, std::int32_t count) {
    for (std::int32_t k = 0; k < count; k += kBinsPerRun)
        if (CError* err = out.write(bins + k, std::min(kBinsPerRun, count - k) * std::int32_t(sizeof(double))))
            return err;
    return nullptr;
}

CError* readBins(CInputStream& in, double* bins, std::int32_t count) {
    for (std::int32_t k = 0; k < count; k += kBinsPerRun)
        if (CError* err = in.read(bins + k, std::min(kBinsPerRun, count - k) * std::int32_t(sizeof(double))))
            return err;
    return nullptr;
}

// A spectrum frame in a block of the spectrum value reserve: the block's first 16 bytes keep its
// order, the frame follows, its values start kFrameBytes into the block. Deleting the frame (from
// any holder, through any base pointer: the destructor is virtual) gives the block back.
class CReservedSpectrum final : public CAudioVizDataSpectrum {
public:
    static constexpr std::size_t kHeaderBytes = 16;

    CReservedSpectrum(unsigned char* block, std::int32_t bins) noexcept {
        values.adopt(reinterpret_cast<double*>(block + CSpectrumValueReserve::kFrameBytes), bins);
        mReserved = true;
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void* frame) noexcept {
        unsigned char* block = static_cast<unsigned char*>(frame) - kHeaderBytes;
        std::int32_t order = 0;
        std::memcpy(&order, block + 8, sizeof order);
        CSpectrumValueReserve::give(order, block);
    }
};
static_assert(CReservedSpectrum::kHeaderBytes + sizeof(CReservedSpectrum) <= CSpectrumValueReserve::kFrameBytes);
static_assert(alignof(CReservedSpectrum) <= CReservedSpectrum::kHeaderBytes);

} // namespace

CAudioVizDataSpectrum* CAudioVizDataSpectrum::newReserved(std::int32_t bins) noexcept {
    const std::int32_t order = CSpectrumValueReserve::orderOfBins(bins);
    auto* block = static_cast<unsigned char*>(order >= 0 ? CSpectrumValueReserve::take(order) : nullptr);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block + 8, &order, sizeof order);
    return new (block + CReservedSpectrum::kHeaderBytes) CReservedSpectrum(block, bins);
}

CAudioVizDataSpectrum* CAudioVizDataSpectrum::newReservedCopy(const CAudioVizDataSpectrum& from) noexcept {
    CAudioVizDataSpectrum* copy = newReserved(from.values.count());
    if (copy == nullptr)
        return nullptr;
    copy->copyCommon(from);
    // Into the block's own values: assigning would leave the lent storage for the heap's.
    if (from.values.count() > 0)
        std::memcpy(copy->values.data(), from.values.data(), std::size_t(from.values.count()) * sizeof(double));
    copy->copyAnalysisFields(from);
    return copy;
}

CError* CAudioVizDataSpectrum::save(COutputStream& out) const {
    CError* err = CAudioVizData::save(out);
    if (err == nullptr) err = out.write32(std::uint32_t(values.count()));
    if (err == nullptr) err = writeBins(out, values.data(), values.count());
    if (err == nullptr) err = out.writeDouble(sampleRate);
    if (err == nullptr) err = out.write32(std::uint32_t(fftSize));
    if (err == nullptr) err = out.write32(std::uint32_t(averagingType));
    if (err == nullptr) err = out.writeDouble(averagingTime);
    if (err == nullptr) err = out.write32(std::uint32_t(window));
    return traceError(err);
}

CError* CAudioVizDataSpectrum::load(CInputStream& in) {
    values.resize(0);
    std::int32_t n = 0;
    CError* err = CAudioVizData::load(in);
    if (err == nullptr) err = readCount(in, n, 8, kTrailingBytes);
    if (err == nullptr && n > 0) {
        values.resize(n);
        err = readBins(in, values.data(), n);
    }
    if (err == nullptr) err = in.readDouble(sampleRate);
    if (err == nullptr) err = in.read32(fftSize);
    if (err == nullptr) err = in.read32(averagingType);
    if (err == nullptr) err = in.readDouble(averagingTime);
    if (err == nullptr) err = in.read32(window);
    return traceError(err);
}

CAudioVizDataSpectrum* CAudioVizDataSpectrum::cloneSpectrum() const {
    auto* copy = new CAudioVizDataSpectrum;
    copy->copySpectrum(*this);
    return copy;
}

void CAudioVizDataSpectrum::copySpectrum(const CAudioVizDataSpectrum& from) {
    if (&from == this)
        return;
    copyCommon(from);
    values.assign(from.values.data(), from.values.count());
    copyAnalysisFields(from);
}

void CAudioVizDataSpectrum::copyAnalysisFields(const CAudioVizDataSpectrum& from) noexcept {
    sampleRate = from.sampleRate;
    fftSize = from.fftSize;
    averagingType = from.averagingType;
    averagingTime = from.averagingTime;
    window = from.window;
}

} // namespace tal
