/*
 * Tests that CSpectrumFiles turns CSV tables, data files, a curve's combined spectrum and analysed
 * audio into spectrum records, each checked by reading it back through CSpectrumData. CSV cases
 * write text into a temporary folder, call recordFromCSVFile, then load the record with dataOf.
 * Analysis cases feed analyzeAudio from CSineSource, a sine stream that can also stall. Progress
 * and cancellation are observed through CCountingProgress or a cancel flag, and each call reports
 * success through its message and isDone.
 */
#include "UI/CSpectrumFiles.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Core/CByteBuffer.h"
#include "Other/CWaveFile.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::TempFolder;
using test::takeMessage;
using test::writeWholeFile;

// Any load message fails the test without stopping it; the data is returned even then, so later
// checks still run.
CSpectrumData dataOf(const CByteBuffer& record) {
    CSpectrumData data;
    EXPECT_EQ(takeMessage(data.loadFromBuffer(record)), "");
    return data;
}

// A CSV file of the given text in the folder; returns its path.
CString csvFile(const TempFolder& folder, const std::string& text) {
    // Every call writes the same file name, so a later table in one folder replaces the earlier
    // one; each test reads a table right after writing it.
    const std::string path = folder.file("spectrum.csv");
    writeWholeFile(path, text);
    return CString(path.c_str());
}

// Row i holds level -i, preceded by frequency i*100 when asked: count 16 with frequencies ends in
// "1500,-15".
std::string levelRows(int count, bool withFrequencies) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += withFrequencies ? std::to_string(i * 100) + "," + std::to_string(-i) + "\n" : std::to_string(-i) + "\n";
    return text;
}

// With no frequency column and no parameter row, the record falls back to rate 48000 and FFT size
// 2048.
TEST(CSpectrumFiles, CSVTablesNeedSixteenLevels) {
    TempFolder folder;
    CByteBuffer record;
    EXPECT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, levelRows(15, false)), record)),
              "The CSV file is too short.");
    ASSERT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, levelRows(16, false)), record)), "");
    const CSpectrumData data = dataOf(record);
    ASSERT_EQ(data.binCount(), 16);
    EXPECT_EQ(data.sampleRate, 48000.0);   // no frequencies
    EXPECT_EQ(data.fftSize, 2048);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(data.levelDb(i), -i, 320.0 / 4095.0 / 2.0) << i;
}

// The extra "-1" row makes kMaxBins + 1 levels; the refusal must leave the output buffer empty.
TEST(CSpectrumFiles, CSVTablesOfMoreLevelsThanARecordHoldsAreRefused) {
    // A record of more bins could be stored but never read back: every later use would fail.
    TempFolder folder;
    CByteBuffer record;
    const std::string largest = levelRows(CSpectrumData::kMaxBins, false);
    ASSERT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, largest), record)), "");
    EXPECT_EQ(dataOf(record).binCount(), CSpectrumData::kMaxBins);
    CByteBuffer refused;
    EXPECT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, largest + "-1\n"), refused)),
              "The CSV file holds more than 65537 levels.");
    EXPECT_EQ(refused.size(), 0);
}

// The comment, the text row and the parameter row add no levels, so the two -6 rows plus fourteen
// more give 16 bins. 10^(-6/20) is about 0.501. The parameter fields map in order to rate, FFT
// size, spectrum type, averaging time, window type and channel names.
TEST(CSpectrumFiles, CSVRowsGiveLevelsFrequenciesAndParameters) {
    TempFolder folder;
    // "1000, -6" and "-6" give the same bin; the parameter row sets the settings.
    std::string text = "# measured\n1000,-6\n-6\nnot a number\n48000,4096,2,0.5,1,L+R\n";
    text += levelRows(14, false);
    CByteBuffer record;
    ASSERT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, text), record)), "");
    const CSpectrumData data = dataOf(record);
    ASSERT_EQ(data.binCount(), 16);
    EXPECT_NEAR(std::pow(10.0, data.levelDb(0) / 20.0), 0.501, 0.005);
    EXPECT_EQ(data.code(0), data.code(1));
    EXPECT_EQ(data.sampleRate, 48000.0);
    EXPECT_EQ(data.fftSize, 4096);
    EXPECT_EQ(data.spectrumType, 2);
    EXPECT_EQ(data.averagingTime, 0.5);
    EXPECT_EQ(data.windowType, 1);
    EXPECT_EQ(test::utf8Of(data.channelNames), "L+R");
}

// levelRows(16, true) spans 0 .. 1500 Hz, so the derived rate R must satisfy 15 R / 32 = 1500,
// that is R = 3200.
TEST(CSpectrumFiles, CSVWithoutRatePlacesTheLastBinAtTheHighestFrequency) {
    // Bins at 0 .. 1500 Hz: the display puts bin k at k R / 2n, so bin 15 must land on 1500 Hz.
    TempFolder folder;
    CByteBuffer record;
    ASSERT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, levelRows(16, true)), record)), "");
    const CSpectrumData data = dataOf(record);
    ASSERT_EQ(data.binCount(), 16);
    EXPECT_NEAR(15.0 * data.sampleRate / (2.0 * 16.0), 1500.0, 1e-9);
}

// A rate that is not a finite positive number (too large to hold, negative) counts as none, and
// a largest frequency beyond what a double holds gives no rate either: the record always carries
// a rate that reads back as a usable one.
TEST(CSpectrumFiles, CSVRatesThatAreNoRatesAreNotStored) {
    struct Row {
        const char* name;
        std::string text;
        double rate;
    };
    const std::string params = ",4096,2,0.5,1\n";
    // A rate given alongside frequencies is replaced by one derived from them (3200, as above);
    // with neither usable, the 48000 fallback is stored.
    const std::vector<Row> rows = {
        {"rate beyond a double", "1e400" + params + levelRows(16, false), 48000.0},
        {"negative rate", "-44100" + params + levelRows(16, false), 48000.0},
        {"rate beyond a double, with frequencies", "1e400" + params + levelRows(16, true), 3200.0},
        {"frequency beyond a double", levelRows(15, true) + "1e400,-15\n", 48000.0},
        {"a usable rate", "44100" + params + levelRows(16, true), 44100.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own folder, so no file carries over between rows.
        TempFolder folder;
        CByteBuffer record;
        ASSERT_EQ(takeMessage(CSpectrumFiles::recordFromCSVFile(csvFile(folder, r.text), record)), "");
        const CSpectrumData data = dataOf(record);
        EXPECT_EQ(data.binCount(), 16);
        EXPECT_DOUBLE_EQ(data.sampleRate, r.rate);
    }
}

TEST(CSpectrumFiles, DataFilesCarryTheRecord) {
    TempFolder folder;
    const CString path(folder.file("spectrum.aspc").c_str());
    auto spectrum = std::make_unique<CAudioVizDataSpectrum>();
    // Halving values give levels 0, -6.02, -12.04 dB and so on, each checked within 0.04 dB after
    // the round trip.
    const double values[] = {1.0, 0.5, 0.25, 0.125, 0.0625};
    spectrum->values.assign(values, 5);
    spectrum->sampleRate = 44100.0;
    spectrum->fftSize = 8;
    ASSERT_EQ(takeMessage(CSpectrumFiles::writeDataFile(path, *spectrum, CString("Mono"), CString("L"))), "");
    CByteBuffer record;
    ASSERT_EQ(takeMessage(CSpectrumFiles::recordFromDataFile(path, record)), "");
    const CSpectrumData data = dataOf(record);
    ASSERT_EQ(data.binCount(), 5);
    EXPECT_EQ(data.sampleRate, 44100.0);
    EXPECT_EQ(test::utf8Of(data.groupName), "Mono");
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(data.levelDb(i), 20.0 * std::log10(values[i]), 0.04) << i;
    // A file that is not a record fails.
    writeWholeFile(folder.file("other.aspc"), "not a record");
    // Both a file of other content and a path that does not exist must return a message.
    EXPECT_NE(takeMessage(CSpectrumFiles::recordFromDataFile(CString(folder.file("other.aspc").c_str()), record)), "");
    EXPECT_NE(takeMessage(CSpectrumFiles::recordFromDataFile(CString(folder.file("missing").c_str()), record)), "");
}

TEST(CSpectrumFiles, CurveCaptureStoresTheCombinedSpectrum) {
    CSpectrumCurve curve;
    CByteBuffer record;
    // A curve with no slots has nothing combined, so no record is made.
    EXPECT_FALSE(CSpectrumFiles::recordFromCurve(curve, CString("Stereo"), CString("L+R"), record));
    auto frame = std::make_unique<CAudioVizDataSpectrum>();
    const double values[] = {0.1, 0.2, 0.4};
    frame->values.assign(values, 3);
    frame->sampleRate = 48000.0;
    frame->fftSize = 4;
    curve.setSlotCount(1);
    curve.setSpectrum(0, *frame);
    // recordFromCurve reads the combined spectrum, so combineChannels must run before it.
    curve.combineChannels();
    ASSERT_TRUE(CSpectrumFiles::recordFromCurve(curve, CString("Stereo"), CString("L+R"), record));
    const CSpectrumData data = dataOf(record);
    ASSERT_EQ(data.binCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(data.levelDb(i), 20.0 * std::log10(values[i]), 0.04) << i;
}

// A stream of sines of one frequency per channel, delivered in reads of at most `chunk` frames;
// after `stuckAfter` frames it delivers nothing (0) for ever.
class CSineSource : public CWaveFileBase {
public:
    CSineSource(int channels, std::int64_t frames, double frequency, double rate)
        : mChannels(channels), mFrames(frames), mFrequency(frequency), mRate(rate) {}
    // The stall check comes first, so a stalled stream returns 0 frames even before its end; past
    // the end it returns -1. Each read is the least of the frames asked for, chunk, and the frames
    // left.
    CError* readSamples(double* const* channels, std::int32_t frames, std::int32_t& framesRead) override {
        if (mPosition >= stuckAfter) {
            framesRead = 0;
            return nullptr;
        }
        if (mPosition >= mFrames) {
            framesRead = -1;
            return nullptr;
        }
        framesRead = std::int32_t(std::min<std::int64_t>({frames, chunk, mFrames - mPosition}));
        // The phase comes from the absolute position, so the sine runs on without a break across
        // reads; every channel gets the same samples.
        for (int c = 0; c < mChannels; ++c)
            for (std::int32_t i = 0; i < framesRead; ++i)
                channels[c][i] = 0.5 * std::sin(2.0 * std::numbers::pi * mFrequency * double(mPosition + i) / mRate);
        mPosition += framesRead;
        return nullptr;
    }
    // Caps each read, so an analysis must gather a block over several reads.
    std::int64_t chunk = 5000;
    // Position from which every read returns 0 frames; the default never stalls.
    std::int64_t stuckAfter = INT64_MAX;

private:
    int mChannels;
    std::int64_t mFrames;
    double mFrequency, mRate;
    std::int64_t mPosition = 0;
};

// Counts progress reports; cancels itself after `cancelAfter` of them.
class CCountingProgress : public CSpectrumFiles::CProgress {
public:
    // With cancelAfter 3, the third report cancels.
    bool isCancelled() const override { return reports >= cancelAfter; }
    CError* setProgress(double fraction) override {
        ++reports;
        last = fraction;
        return nullptr;
    }
    int reports = 0;
    int cancelAfter = 1 << 30;
    double last = 0.0;
};

// One second of a 1000 Hz sine on two channels at 48000 Hz, analysed in blocks of 2048 with
// overlap 0.5.
TEST(CSpectrumFiles, AnalysisOfAStereoStreamAveragesItsSpectrum) {
    CSineSource sine(2, 48000, 1000.0, 48000.0);
    CCountingProgress progress;
    CByteBuffer record;
    bool isDone = false;
    ASSERT_EQ(takeMessage(CSpectrumFiles::analyzeAudio({&sine, 48000.0, 2, 48000}, {0, 2048, 0, 0.5}, &progress,
                                                       nullptr, record, isDone)),
              "");
    ASSERT_TRUE(isDone);
    EXPECT_GT(progress.reports, 1);
    EXPECT_DOUBLE_EQ(progress.last, 1.0);
    const CSpectrumData data = dataOf(record);
    EXPECT_EQ(data.spectrumType, 2);
    EXPECT_EQ(data.fftSize, 2048);
    EXPECT_EQ(data.binCount(), 1025);
    // Equals the stream's length: 48000 frames at 48000 Hz.
    EXPECT_EQ(data.averagingTime, 1.0);
    EXPECT_EQ(test::utf8Of(data.groupName), "Stereo");
    EXPECT_EQ(test::utf8Of(data.channelNames), "L+R");
    int peak = 0;
    for (int k = 1; k < data.binCount(); ++k)
        if (data.code(k) > data.code(peak))
            peak = k;
    // 1000 / (48000 / 2048) is about 42.67, so the nearest bin, 43, holds the peak.
    EXPECT_EQ(peak, 43);   // 1000 Hz at 48000 / 2048 Hz per bin
}

TEST(CSpectrumFiles, AnalysisNamesChannelsAndKeepsMaximaForMaxTypes) {
    struct Case {
        int channels;
        int type;
        int storedType;
        const char* group;
        const char* names;
    };
    // Type 3 is stored as 1 and type 4 as 2, while type 1 stays 1; group and channel names follow
    // the channel count.
    for (const Case& c : {Case{1, 3, 1, "Mono", "L"}, Case{4, 4, 2, "Multi", "L+R+3+4"}, Case{2, 1, 1, "Stereo", "L+R"}}) {
        SCOPED_TRACE(c.channels);
        CSineSource sine(c.channels, 9000, 3000.0, 44100.0);
        CByteBuffer record;
        bool isDone = false;
        ASSERT_EQ(takeMessage(CSpectrumFiles::analyzeAudio({&sine, 44100.0, c.channels, 9000}, {c.type, 1024, 1, 0.75},
                                                           nullptr, nullptr, record, isDone)),
                  "");
        ASSERT_TRUE(isDone);
        const CSpectrumData data = dataOf(record);
        EXPECT_EQ(data.spectrumType, c.storedType);
        EXPECT_EQ(data.windowType, 1);
        EXPECT_EQ(test::utf8Of(data.groupName), c.group);
        EXPECT_EQ(test::utf8Of(data.channelNames), c.names);
    }
}

TEST(CSpectrumFiles, CancelledAnalysisStoresNothing) {
    // The flag is already set before the call, so the first analysis stops without finishing.
    const std::uint8_t cancelled = 1;
    CByteBuffer record;
    bool isDone = true;
    CSineSource first(2, 48000, 1000.0, 48000.0);
    EXPECT_EQ(takeMessage(CSpectrumFiles::analyzeAudio({&first, 48000.0, 2, 48000}, {0, 2048, 0, 0.5}, nullptr,
                                                       &cancelled, record, isDone)),
              "");
    EXPECT_FALSE(isDone);
    CSineSource second(2, 480000, 1000.0, 48000.0);
    CCountingProgress progress;
    // The second stream lasts ten seconds, so it is cancelled at the third progress report, well
    // before its end.
    progress.cancelAfter = 3;
    EXPECT_EQ(takeMessage(CSpectrumFiles::analyzeAudio({&second, 48000.0, 2, 480000}, {0, 2048, 0, 0.5}, &progress,
                                                       nullptr, record, isDone)),
              "");
    EXPECT_FALSE(isDone);
    // Neither cancelled analysis may leave anything in the record.
    EXPECT_TRUE(record.isEmpty());
}

TEST(CSpectrumFiles, AnalysisRefusesBadSettingsAndStuckStreams) {
    struct Case {
        const char* name;
        int channels;
        double rate;
        CSpectrumFiles::CAnalysis analysis;
        std::int64_t stuckAfter;
    };
    // With chunk 5000 and stuckAfter 10000, two reads succeed and every read after that returns 0;
    // the analysis must return a message rather than wait for frames for ever.
    const Case cases[] = {
        {"block not a power of two", 2, 48000.0, {0, 1000, 0, 0.5}, INT64_MAX},
        {"block too small", 2, 48000.0, {0, 32, 0, 0.5}, INT64_MAX},
        {"block too large", 2, 48000.0, {0, 131072, 0, 0.5}, INT64_MAX},
        {"overlap of one", 2, 48000.0, {0, 2048, 0, 1.0}, INT64_MAX},
        {"overlap leaving no hop", 2, 48000.0, {0, 2048, 0, 0.9999}, INT64_MAX},
        {"negative overlap", 2, 48000.0, {0, 2048, 0, -0.5}, INT64_MAX},
        {"no channels", 0, 48000.0, {0, 2048, 0, 0.5}, INT64_MAX},
        {"no sample rate", 2, 0.0, {0, 2048, 0, 0.5}, INT64_MAX},
        {"reader stops delivering", 2, 48000.0, {0, 2048, 0, 0.5}, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source keeps at least one channel so it can still be built when the analysis is told
        // there are none.
        CSineSource sine(std::max(c.channels, 1), 48000, 1000.0, 48000.0);
        sine.stuckAfter = c.stuckAfter;
        CByteBuffer record;
        bool isDone = true;
        EXPECT_NE(takeMessage(CSpectrumFiles::analyzeAudio({&sine, c.rate, c.channels, 48000}, c.analysis, nullptr,
                                                           nullptr, record, isDone)),
                  "");
        // isDone starts true, so this confirms that every refusal clears it.
        EXPECT_FALSE(isDone);
    }
}

} // namespace
} // namespace tal
