/*
 * Turns spectrum sources into serialised spectrum records and writes them to files: CSV tables of
 * levels, compressed data files, the combined spectrum of a curve, and an audio stream analysed
 * with a windowed FFT. Most paths fill a CAudioVizDataSpectrum, pass it to
 * CSpectrumData::setFromSpectrum and serialise it with saveToBuffer. The data-file path instead
 * hands on the stored record bytes as read. The functions taking a CUIParam wrap the record
 * builders, store the buffer as data item 0 of the given element, and add the owner's full name to
 * any error.
 */
#include "UI/CSpectrumFiles.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CFFTPlanCache.h"
#include "Audio/Viz/SpectrumWindow.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CObject.h"
#include "Core/NumberText.h"
#include "Core/RecordTags.h"
#include "Other/CCSVTable.h"
#include "Other/CWaveFile.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "fft/FftDispatch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tal {

namespace {

// Fewer level rows than this make recordFromCSVFile fail with the short-file error.
constexpr int kMinCSVValues = 16;

// Missing cells read as the empty string, so short rows fall into the same emptiness tests as rows
// with blank cells.
const CString& cellOf(const CStringList& row, int i) { return i < row.count() ? row[i] : CString::emptyString; }

// A sample rate the display can place bins with: a finite number above 0. A text such as "1e400"
// parses to infinity, and a negative rate draws nothing; either counts as no rate given.
bool isUsableRate(double rate) noexcept { return std::isfinite(rate) && rate > 0.0; }

// Closes a file and passes on the first of the operation's error and the close error.
template <class File>
CError* closeFile(File& file, CError* error) {
    // Close is always called, even after a failed operation; the operation's error wins and the
    // close error is deleted.
    CError* closeError = file.close();
    if (error == nullptr)
        return closeError;
    delete closeError;
    return error;
}

// Returns a plan to the cache when it goes out of scope.
struct CPlanHolder {
    CFFTPlan* plan = nullptr;
    // The plan is released even when analyzeAudio returns early through an error or a cancel.
    ~CPlanHolder() { releaseFFTPlan(plan); }
};

} // namespace

// --- records ---

CError* CSpectrumFiles::recordFromCSVFile(const CString& path, CByteBuffer& out) {
    CCSVTable table;
    if (CError* error = table.load(path))
        return traceError(error);
    std::vector<double> values;
    double maxFrequency = 0.0;
    bool hasFrequency = false;
    double rate = 0.0, averagingTime = 0.0;
    std::int32_t fft = 0, type = 0, window = 0;
    CString channelNames;
    for (int r = 0; r < table.rowCount(); ++r) {
        const CStringList& row = table.row(r);
        // A row whose cells 2 and 3 are both empty is a level row: "frequency, dB" when cell 1
        // holds text, otherwise the dB value alone in cell 0. Rows whose level does not parse,
        // such as headers, are skipped.
        if (cellOf(row, 2).isEmpty() && cellOf(row, 3).isEmpty()) {
            const bool hasFrequencyCell = !cellOf(row, 1).isEmpty();
            bool isNumber = false;
            const double db = parseDouble(hasFrequencyCell ? cellOf(row, 1) : cellOf(row, 0), &isNumber);
            if (!isNumber)
                continue;
            // Converts dB to linear amplitude, 10^(dB/20): 20 dB gives 10 and 0 dB gives 1.
            values.push_back(std::exp(db * 0.11512925464970228));
            bool isFrequency = false;
            const double f = hasFrequencyCell ? parseDouble(cellOf(row, 0), &isFrequency) : 0.0;
            if (isFrequency) {
                // Only the largest parsed frequency is kept, and only to derive a sample rate when
                // no settings row gives one.
                maxFrequency = hasFrequency ? std::max(maxFrequency, f) : f;
                hasFrequency = true;
            }
            continue;
        }
        // Any other row with at least five cells is a settings row. With seven or more cells its
        // fields start at column 2. A later settings row overwrites every field read from an
        // earlier one.
        if (row.count() < 5)
            continue;
        const int first = row.count() >= 7 ? 2 : 0;
        bool isNumber = false;
        rate = parseDouble(cellOf(row, first), &isNumber);
        // An unparsable, infinite or non-positive rate becomes 0, which means the rate is derived
        // below.
        if (!isNumber || !isUsableRate(rate))
            rate = 0.0;
        fft = parseInt(cellOf(row, first + 1), 0);
        type = parseInt(cellOf(row, first + 2), 0);
        averagingTime = parseDouble(cellOf(row, first + 3), &isNumber);
        if (!isNumber)
            averagingTime = 0.0;
        window = parseInt(cellOf(row, first + 4), 0);
        if (row.count() > first + 5)
            channelNames = row[first + 5];
    }
    const std::int32_t n = std::int32_t(values.size());
    if (n < kMinCSVValues)
        return newError("@talstr_CSpectrum_readFromCSVFile_ShortFile The CSV file is too short.", CString(), path);
    // A record of more bins would be stored but refused by every later read.
    if (n > CSpectrumData::kMaxBins)
        return newError("@talstr_CSpectrum_readFromCSVFile_LongFile The CSV file holds more than %1 levels.", CString(),
                        CString(CSpectrumData::kMaxBins), path);
    // Example: 16 levels whose largest frequency is 7500 Hz give 2 x 16 x 7500 / 15 = 16000 Hz.
    // Without a positive frequency, or if the result is not usable, 48000 Hz is taken.
    if (rate == 0.0) {
        // The last of n bins sits at (n - 1) R / 2n: the largest frequency read.
        const double fromFrequency = hasFrequency && maxFrequency > 0.0 ? 2.0 * n * maxFrequency / (n - 1) : 0.0;
        rate = isUsableRate(fromFrequency) ? fromFrequency : 48000.0;
    }
    auto spectrum = std::make_unique<CAudioVizDataSpectrum>();
    spectrum->values.assign(values.data(), n);
    spectrum->sampleRate = rate;
    // An FFT size of 0, or a missing or unparsable one, is stored as 2048.
    spectrum->fftSize = fft != 0 ? fft : 2048;
    spectrum->averagingType = type;
    spectrum->averagingTime = averagingTime;
    spectrum->window = window;
    CSpectrumData data;
    data.setFromSpectrum(*spectrum, CString(), channelNames, true);
    return traceError(data.saveToBuffer(out));
}

CError* CSpectrumFiles::recordFromDataFile(const CString& path, CByteBuffer& out) {
    CFileReader file;
    if (CError* error = file.open(path))
        return traceError(error);
    CByteBuffer bytes;
    // The bytes are read as one compressed item under the spectrum tag and are not parsed here.
    if (CError* error = closeFile(file, file.readCompressedData(bytes, kTagSpectrum)))
        return traceError(error);
    out.swap(bytes);
    return nullptr;
}

CError* CSpectrumFiles::writeDataFile(const CString& path, const CAudioVizDataSpectrum& spectrum,
                                      const CString& groupName, const CString& channelNames) {
    CSpectrumData data;
    data.setFromSpectrum(spectrum, groupName, channelNames, true);
    CByteBuffer bytes;
    if (CError* error = data.saveToBuffer(bytes))
        return traceError(error);
    // A failed write keeps the old file.
    return traceError(
        CFileWriter::rewrite(path, [&](CFileWriter& file) { return file.writeCompressedData(bytes, kTagSpectrum); }));
}

bool CSpectrumFiles::recordFromCurve(const CSpectrumCurve& curve, const CString& groupName,
                                     const CString& channelNames, CByteBuffer& out) {
    const CAudioVizDataSpectrum* combined = curve.combined();
    // No record exists before the first combination, or while the combined frame has FFT size 0;
    // false then tells the caller that out was not written.
    if (combined == nullptr || combined->fftSize == 0)
        return false;
    CSpectrumData data;
    data.setFromSpectrum(*combined, groupName, channelNames, false);
    CError* error = data.saveToBuffer(out);
    delete error;   // a buffer write does not fail
    return error == nullptr;
}

// --- analysis ---

CError* CSpectrumFiles::analyzeAudio(const CAudioSource& source, const CAnalysis& analysis, CProgress* progress,
                                     const std::uint8_t* cancel, CByteBuffer& out, bool& isDone) {
    // isDone stays false on errors, on a cancel and when no frame was analysed. The callers store
    // a record only when it is true.
    isDone = false;
    const std::int32_t B = analysis.blockSize;
    if (B < 64 || B > 65536 || (B & (B - 1)) != 0)
        return newError("@talstr_CSpectrum_analyzeAudioFile_BadBlockSize Block size %1 is not a power of two "
                        "from 64 to 65536.",
                        CString(), CString(B));
    // Example: B = 1024 and overlap 0.75 give a hop of 256 samples. An overlap close enough to 1
    // rounds the hop to 0 and is refused.
    const double hopSize = std::round((1.0 - analysis.overlap) * B);
    if (!(analysis.overlap >= 0.0 && analysis.overlap < 1.0) || hopSize < 1.0)
        return newError("@talstr_CSpectrum_analyzeAudioFile_BadOverlap The overlap must be at least 0 and below 1.");
    if (source.reader == nullptr || source.channelCount <= 0 || !(source.sampleRate > 0.0))
        return newError("@talstr_CSpectrum_analyzeAudioFile_BadStream The audio stream has no channels or no "
                        "sample rate.");
    const std::int32_t hop = std::int32_t(hopSize);
    const std::int32_t type = analysis.spectrumType;
    // Spectrum types 0 and 4 are stored as 2, and 3 as 1. Stored type 1 keeps the per-bin maximum
    // over all frames, and every other type keeps the mean.
    const std::int32_t storedType = type == 0 || type == 4 ? 2 : type == 3 ? 1 : type;
    const bool isMax = storedType == 1;
    const std::int32_t channels = source.channelCount;
    const std::int32_t bins = B / 2 + 1;

    const std::size_t channelSlots = static_cast<std::size_t>(channels);
    const std::size_t blockLength = static_cast<std::size_t>(B);
    std::vector<std::vector<double>> reads(channelSlots, std::vector<double>(kReadFrames));
    // One ring of B samples per channel holds the latest block. It starts zeroed, so frames made
    // before B samples have arrived begin with silence.
    std::vector<std::vector<double>> rings(channelSlots, std::vector<double>(blockLength, 0.0));
    std::vector<double*> readPointers(channelSlots);
    for (std::size_t c = 0; c < channelSlots; ++c)
        readPointers[c] = reads[c].data();
    std::vector<double> window(blockLength), frame(blockLength), result(static_cast<std::size_t>(bins), 0.0);
    buildSpectrumWindow(analysis.windowType, window.data(), B);
    std::int32_t order = 0;
    // order = log2(B), which is exact because B was checked to be a power of two. B = 1024 gives
    // 10.
    while ((1 << order) < B)
        ++order;
    CPlanHolder holder;
    holder.plan = acquireFFTPlan(order);
    if (holder.plan == nullptr || holder.plan->spec == nullptr)
        return newError("@talstr_CSpectrum_analyzeAudioFile_NoPlan No transform of size %1.", CString(), CString(B));

    std::int64_t framesRead = 0, frameCount = 0;
    std::int64_t nextProgress = 0;
    std::int32_t ringPos = 0, sinceFrame = 0;
    int emptyReads = 0;
    bool isEnd = false;
    while (true) {
        if (cancel != nullptr && *cancel != 0)
            return nullptr;
        std::int32_t count = 0;
        if (CError* error = source.reader->readSamples(readPointers.data(), kReadFrames, count))
            return traceError(error);
        // A negative count marks the end of the stream. The read buffers are then zero-filled and
        // fed as silence until one more frame has been made, so the samples since the last hop are
        // analysed too.
        if (count < 0) {
            for (auto& r : reads)
                std::fill(r.begin(), r.end(), 0.0);
            count = kReadFrames;
            isEnd = true;
        } else if (count == 0) {
            // Empty reads are retried, but kMaxEmptyReads of them in a row, with no samples
            // between, count as a stalled stream.
            if (++emptyReads >= kMaxEmptyReads)
                return newError("@talstr_CSpectrum_analyzeAudioFile_Stuck The audio stream stopped delivering.");
            continue;
        } else {
            emptyReads = 0;
            framesRead += count;
        }
        bool isLastFrameMade = false;
        for (std::int32_t i = 0; i < count && !isLastFrameMade; ++i) {
            for (std::int32_t c = 0; c < channels; ++c)
                rings[std::size_t(c)][std::size_t(ringPos)] = reads[std::size_t(c)][std::size_t(i)];
            // A frame is taken after every hop samples. ringPos then points at the oldest sample
            // in the ring.
            ringPos = ringPos + 1 == B ? 0 : ringPos + 1;
            if (++sinceFrame < hop)
                continue;
            sinceFrame = 0;
            for (std::int32_t c = 0; c < channels; ++c) {
                const std::vector<double>& ring = rings[std::size_t(c)];
                // Oldest sample first: the ring from the write position on, then its start.
                for (std::int32_t k = 0; k < B; ++k) {
                    const std::int32_t at = ringPos + k < B ? ringPos + k : ringPos + k - B;
                    frame[std::size_t(k)] = ring[std::size_t(at)] * window[std::size_t(k)];
                }
                realFFTForward(frame.data(), frame.data(), holder.plan->spec, holder.plan->workMemory);
                double* r = result.data();
                // The code reads the forward transform as packed: the DC value in element 0, the
                // Nyquist value in element 1, and real and imaginary parts of bin k in elements 2k
                // and 2k + 1.
                const double dc = std::fabs(frame[0]), nyquist = std::fabs(frame[1]);
                if (isMax) {
                    r[0] = std::max(r[0], dc);
                    r[bins - 1] = std::max(r[bins - 1], nyquist);
                    for (std::int32_t k = 1; k < B / 2; ++k)
                        r[k] = std::max(r[k], std::hypot(frame[std::size_t(2 * k)], frame[std::size_t(2 * k + 1)]));
                } else {
                    r[0] += dc;
                    r[bins - 1] += nyquist;
                    for (std::int32_t k = 1; k < B / 2; ++k)
                        r[k] += std::hypot(frame[std::size_t(2 * k)], frame[std::size_t(2 * k + 1)]);
                }
                // frameCount grows once per channel per hop. The mean is therefore taken over all
                // channels and frames together, and the maximum also spans the channels. Stereo
                // over 10 hops divides by 20.
                ++frameCount;
            }
            // After the end of the stream, the sample loop stops at the first frame made from the
            // silence.
            isLastFrameMade = isEnd;
        }
        if (isEnd)
            break;
        if (progress != nullptr && source.frameCount > 0 && framesRead >= nextProgress) {
            if (progress->isCancelled())
                return nullptr;
            if (CError* error = progress->setProgress(double(framesRead) / double(source.frameCount)))
                return traceError(error);
            // Progress is reported about every 1% of the source's frame count, and at least every
            // frame.
            nextProgress = framesRead + std::max<std::int64_t>(source.frameCount / 100, 1);
        }
    }
    if (frameCount == 0)
        return nullptr;
    // Example of the mean: bin sums of 6.0 over 3 frames store 2.0.
    if (!isMax)
        for (double& v : result)
            v /= double(frameCount);
    auto spectrum = std::make_unique<CAudioVizDataSpectrum>();
    spectrum->values.assign(result.data(), bins);
    spectrum->sampleRate = source.sampleRate;
    spectrum->fftSize = B;
    spectrum->averagingType = storedType;
    spectrum->window = analysis.windowType;
    // The averaging time is the source length in seconds, for example 480000 frames at 48000 Hz
    // give 10 s.
    spectrum->averagingTime = double(source.frameCount) / source.sampleRate;
    // Channel names list the channels: "L" for mono, "L+R" for stereo, and "L+R+3+4" for four
    // channels.
    CString group, names("L+R");
    if (channels == 1) {
        group = CString("Mono");
        names = CString("L");
    } else if (channels == 2) {
        group = CString("Stereo");
    } else {
        group = CString("Multi");
        for (std::int32_t c = 3; c <= channels; ++c) {
            names.append("+");
            names.append(CString(c));
        }
    }
    CSpectrumData data;
    data.setFromSpectrum(*spectrum, group, names, true);
    if (CError* error = data.saveToBuffer(out))
        return traceError(error);
    isDone = true;
    return nullptr;
}

// --- into UI parameters ---

CError* CSpectrumFiles::readFromCSVFile(CObject* owner, const CString& path, CUIParam* param, std::int32_t element) {
    CByteBuffer record;
    if (CError* error = recordFromCSVFile(path, record))
        return traceError(error, owner != nullptr ? owner->getFullName() : CString());
    // Only a successfully built record replaces the element's data item 0, so a failed read leaves
    // the parameter unchanged.
    param->setDataItem(element, 0, record);
    return nullptr;
}

CError* CSpectrumFiles::readDataFile(CObject* owner, const CString& path, CUIParam* param, std::int32_t element) {
    CByteBuffer record;
    if (CError* error = recordFromDataFile(path, record))
        return traceError(error, owner != nullptr ? owner->getFullName() : CString());
    param->setDataItem(element, 0, record);
    return nullptr;
}

CError* CSpectrumFiles::analyzeAudioFile(CObject* owner, const CAudioSource& source, const CAnalysis& analysis,
                                         CProgress* progress, const std::uint8_t* cancel, CUIParam* param,
                                         std::int32_t element) {
    CByteBuffer record;
    bool isDone = false;
    if (CError* error = analyzeAudio(source, analysis, progress, cancel, record, isDone))
        return traceError(error, owner != nullptr ? owner->getFullName() : CString());
    // After a cancel, or when no frame was analysed, nothing is stored and no error is returned.
    if (isDone)
        param->setDataItem(element, 0, record);
    return nullptr;
}

} // namespace tal
