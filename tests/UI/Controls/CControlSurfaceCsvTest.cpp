// Curve files of the curve editor on a recording editor: bands (format 2) and sampled curves
// (format 1) read into the layer as one undo step, rows that cannot be used skipped, no more bands
// than the layer may have, damaged and unreadable files, saving through a temporary file, the file
// dialog's answer reaching the load, and the formats that disable both directions.
#include "UI/Controls/CControlSurfaceCsv.h"

#include "Core/CTemplateBody.h"
#include "Other/CCSVTable.h"
#include "Platform/CFileDialogProcess.h"
#include "UI/CFileDialog.h"
#include "UI/Controls/SurfaceLayerTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tal {
namespace {

// State names of the band-type converter in plain-value order, so a row's type text maps to its
// position: Peaking is 1, Lo-shelf 2, Hi-pass 12 is 9 and Notch 12. The fourteen names match the 0
// .. 13 range set on the type parameter below.
const char* const kBandTypes =
    "Off;Peaking;Lo-shelf;Hi-shelf;Lo-pass 6;Lo-pass 12;Lo-pass 24;Lo-pass 48;Hi-pass 6;Hi-pass 12;Hi-pass 24;"
    "Hi-pass 48;Notch;Bandpass";

// The band layer of the edit fixture (bands 100, 1000, 5000 Hz; count 3 of at most 32), its band
// type named by an enum converter, csv-table-format 2, and the surface's error commands running the
// events "load-failed" and "save-failed" on the listener "ui.marker".
class CControlSurfaceCsvTest : public CControlSurfaceEditTest {
protected:
    // The base fixture runs first because it creates params, connector, typeBridge, ui and
    // surface, which every later step uses.
    void SetUp() override {
        CControlSurfaceEditTest::SetUp();
        // The enum converter is built before the parameter info names it, so that
        // parseConverterNames below can find it.
        CObject* converter = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(converter, params->converters(), "audio:cvt-enum", "bandtype",
                                                          {{"is-discrete", "true"}, {"state-names", kBandTypes}})),
                  "");
        // Describes the band type parameter as one float element per band. Its 0 .. 13 range lets
        // each plain value index one state name, and the info is handed to typeBridge as the reply
        // to its listen request.
        auto info = std::make_unique<CAudioParamInfo>();
        info->setLayout(1, CAudioParamStorage::kTypeFloat, false, false);
        info->setFlags(false, true, true);
        info->setNames(CString("type"), CString("type"), CString::emptyString);
        info->converterNames().add("shared::audio.paramcvt.bandtype");
        info->setRange(0, 0.0, 13.0);
        ASSERT_EQ(test::takeMessage(info->parseConverterNames()), "");
        ASSERT_EQ(test::takeMessage(info->defaultValues().parseDefValues(CString("7,0,1,0,2"), *info)), "");
        connector->replyParamInfo(typeBridge->listenHandle(), *info);
        // The fixture holds the info until teardown instead of freeing it when SetUp returns.
        typeInfo = std::move(info);
        // Each run of either error command below adds one to marker->calls, so the tests read load
        // and save failures from this one counter.
        marker = addListener(ui, "marker");
        // One view command per direction: on-load-error reacts to error-csv-load and on-save-error
        // to error-csv-save. Both run a plain event on ui.marker.
        for (const auto& [name, event] : {std::pair{"on-load-error", "error-csv-load"}, {"on-save-error", "error-csv-save"}}) {
            CObject* command = nullptr;
            ASSERT_EQ(test::takeMessage(surface->addChild(command, CString("ui:view-command"), CString(name), false)), "");
            for (const auto& [key, value] : {std::pair{"on-event", event}, {"run-event", "plain"},
                                             {"run-event-target", "ui.marker"}})
                ASSERT_EQ(test::takeMessage(command->setAttr(CString(key), CString(value), false)), "");
            // init comes after all three attributes are set, so the command starts with its event
            // and target in place.
            ASSERT_EQ(test::takeMessage(command->init()), "");
        }
        // Format 2 is the band format. As OtherFormatsReadAndWriteNothing shows, 0, 3 and x turn
        // both loading and saving off.
        setFormat("2");
        // Drains the setup's traffic so that each test sees only the lines its own steps produce.
        connector->take();
    }
    void setFormat(const char* format) {
        ASSERT_EQ(test::takeMessage(surface->setAttr(CString("csv-table-format"), CString(format), false)), "");
    }
    // The handlers take the folder and the file name as two attributes, and the folder is given
    // with a trailing slash.
    static void fileArgs(CAttrMap& args, const std::string& folder, const std::string& name) {
        args.findOrAdd("path")->value.setText(CString((folder + "/").c_str()));
        args.findOrAdd("filename")->value.setText(CString(name.c_str()));
    }
    // Writes the file and calls the load handler directly, with no dialog in between. The
    // handler's message comes back as text, empty when it reported no error.
    std::string load(const std::string& content, const std::string& name = "curve.csv") {
        test::writeWholeFile(files.file(name), content);
        CAttrMap args;
        fileArgs(args, files.path(), name);
        return test::takeMessage(surface->onPerformCsvLoad(args));
    }
    std::string save(const std::string& name) {
        CAttrMap args;
        fileArgs(args, files.path(), name);
        return test::takeMessage(surface->onPerformCsvSave(args));
    }
    std::string param(const char* kind) { return std::string("ui.surface.group-main.ui-param-") + kind; }
    // The count parameter holds a single value, read at element 0 and rounded to the nearest
    // integer.
    int count() { return static_cast<int>(std::lround(value(param("count").c_str(), 0))); }
    // Every band parameter holds as many bands as the count says.
    void expectConsistent() {
        for (const char* kind : {"x", "y", "bw", "filter-mode"})
            EXPECT_EQ(CControlSurfaceEditTest::param(param(kind).c_str())->getElementCount(-1), count()) << kind;
    }
    struct Band {
        double hz, gain, bw, type;
    };
    // The count is checked first so the loop never reads past the bands that exist. Frequency is
    // compared with a relative tolerance, gain and bandwidth with an absolute one, and the type
    // exactly.
    void expectBands(const std::vector<Band>& bands) {
        ASSERT_EQ(count(), static_cast<int>(bands.size()));
        expectConsistent();
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const int k = static_cast<int>(i);
            EXPECT_NEAR(value(param("x").c_str(), k), bands[i].hz, bands[i].hz * 1e-9) << i;
            EXPECT_NEAR(value(param("y").c_str(), k), bands[i].gain, 1e-9) << i;
            EXPECT_NEAR(value(param("bw").c_str(), k), bands[i].bw, 1e-9) << i;
            EXPECT_EQ(value(param("filter-mode").c_str(), k), bands[i].type) << i;
        }
    }

    // The loads write into this temporary folder and the saves write out to it.
    test::TempFolder files;
    std::unique_ptr<CAudioParamInfo> typeInfo;
    CEventTestObject* marker = nullptr;
};

// Three of the ten rows survive. The comment after 1000;3;1 is stripped, the comma row reads its
// fifth cell as the type, and the quoted 20000 keeps its empty fourth cell. Sorted by frequency,
// these three replace the fixture's bands, so the 5000 Hz band from setup is gone.
TEST_F(CControlSurfaceCsvTest, BandRowsReplaceTheBandsInFrequencyOrderAsOneStep) {
    ASSERT_EQ(load("5000;abc;1\n"                  // a gain that is not a number: skipped
                   "1000;3;1 # the rest is a comment\n"
                   "\n"
                   "# a comment line\n"
                   "100,-6,2,0,Lo-shelf\n"
                   "10;1;1\n"                       // below 20 Hz
                   "96000.5;1;1\n"                  // above 96 kHz
                   "\"20000\";1;0.5;;Notch\n"       // quoted frequency, empty dyn
                   "300;1e999;1\n"                  // an infinite gain is no number
                   "700;2\n"),                      // too few cells
              "");
    // Types come from the state names: Lo-shelf is 2, a three-cell row gets Peaking (1), and Notch
    // is 12.
    expectBands({{100, -6, 2, 2}, {1000, 3, 1, 1}, {20000, 1, 0.5, 12}});
    // The whole replacement is one undo step. Skipped rows are not errors, so no error command
    // runs.
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"CSV file load"}));
    EXPECT_EQ(marker->calls, 0);
}

// Forty rows run from 4000 Hz down to 100 Hz in 100 Hz steps. Only 32 fit, and the ones kept are
// the lowest, 100 .. 3200, at indices 0 .. 31.
TEST_F(CControlSurfaceCsvTest, MoreBandsThanTheLayerMayHaveLoadTheLowestWithAConsistentCount) {
    std::string content;
    for (int i = 40; i >= 1; --i)
        content += std::to_string(100 * i) + ";1;1\n";
    ASSERT_EQ(load(content), "");
    ASSERT_EQ(count(), 32);
    expectConsistent();
    EXPECT_NEAR(value(param("x").c_str(), 0), 100.0, 1e-6);
    EXPECT_NEAR(value(param("x").c_str(), 31), 3200.0, 1e-6);
}

// Each of these loads returns no error message and leaves zero bands. A file with no usable row
// empties the layer instead of keeping the old bands.
TEST_F(CControlSurfaceCsvTest, AFileWithoutAUsableRowLoadsNoBands) {
    const std::string damaged[] = {
        std::string("\x00\x01\x02\xff\xfe;;;\n\"unclosed;1;2\n", 22),
        std::string(100000, ';'),
        std::string(70000, '7') + ";1;1\n",   // a number too large for a frequency
        "nan;1;1\ninf;1;1\n-1000;1;1\n",
        "",
    };
    for (const std::string& content : damaged) {
        // Only the first 20 characters go into the trace, because two of the contents run to tens
        // of thousands of characters.
        SCOPED_TRACE(content.substr(0, 20));
        ASSERT_EQ(load(content), "");
        EXPECT_EQ(count(), 0);
        expectConsistent();
    }
    EXPECT_EQ(marker->calls, 0);
}

// A file that cannot be opened is reported through the error command, not through the handler's
// message, which stays empty.
TEST_F(CControlSurfaceCsvTest, AnUnreadableFileRunsTheErrorCommandsAndChangesNothing) {
    CAttrMap args;
    fileArgs(args, files.path(), "missing.csv");
    ASSERT_EQ(test::takeMessage(surface->onPerformCsvLoad(args)), "");
    EXPECT_EQ(marker->calls, 1);
    // The fixture's three bands remain, and no parameter line or undo step reaches the connector.
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(connector->take().empty());
}

// With formats 0, 3 and x neither handler acts: the load leaves the three bands, the save writes
// no file, and nothing is sent.
TEST_F(CControlSurfaceCsvTest, OtherFormatsReadAndWriteNothing) {
    for (const char* format : {"0", "3", "x"}) {
        SCOPED_TRACE(format);
        setFormat(format);
        ASSERT_EQ(load("1000;3;1\n"), "");
        EXPECT_EQ(count(), 3);
        ASSERT_EQ(save("out.csv"), "");
        EXPECT_FALSE(std::filesystem::exists(files.file("out.csv")));
        EXPECT_TRUE(connector->take().empty());
    }
    // Even a missing file runs no error command here, so the format stops the load before a
    // missing file counts as a failure.
    CAttrMap args;
    fileArgs(args, files.path(), "missing.csv");
    ASSERT_EQ(test::takeMessage(surface->onPerformCsvLoad(args)), "");
    EXPECT_EQ(marker->calls, 0);
}

// The rows are loaded out of order, so the save must sort them. Notch, Lo-shelf and Hi-pass 12
// exercise the type cell in both directions.
TEST_F(CControlSurfaceCsvTest, SavedBandsReadBackAsTheyWere) {
    ASSERT_EQ(load("150.257;-4.5;0.75;0;Notch\n60;6;1.5;0;Lo-shelf\n12000;2.25;0.35;0;Hi-pass 12\n"), "");
    // Drains the load's traffic so the save starts from a quiet connector.
    connector->take();
    ASSERT_EQ(save("bands.csv"), "");
    const std::string text = test::readWholeFile(files.file("bands.csv"));
    // One line per band, lowest first, ";" between cells and "\r\n" after each line.
    EXPECT_EQ(text.rfind("60", 0), 0u) << text;
    // Three bands give exactly three line ends, so there is no header line and no blank line after
    // the last band.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find("\r\n") != std::string::npos && text.find(";Notch\r\n") != std::string::npos, true) << text;

    // Replaces the layer with a single band, so the reload below has to restore all three bands
    // from the saved file.
    ASSERT_EQ(load("1000;0;1\n"), "");
    ASSERT_EQ(count(), 1);
    CAttrMap args;
    fileArgs(args, files.path(), "bands.csv");
    ASSERT_EQ(test::takeMessage(surface->onPerformCsvLoad(args)), "");
    // The frequency goes through its text with two decimals.
    expectBands({{60, 6, 1.5, 2}, {150.26, -4.5, 0.75, 12}, {12000, 2.25, 0.35, 9}});
}

TEST_F(CControlSurfaceCsvTest, AFailedSaveKeepsTheOldFileAndRunsTheErrorCommands) {
    // A folder stands where the file would go: the finished file cannot be renamed over it.
    std::filesystem::create_directory(files.file("taken.csv"));
    // The failure shows only through the error command; the handler still returns no message.
    ASSERT_EQ(save("taken.csv"), "");
    EXPECT_EQ(marker->calls, 1);
    // The folder that stands in the way is left as it was.
    EXPECT_TRUE(std::filesystem::is_directory(files.file("taken.csv")));
    // A folder that does not exist.
    ASSERT_EQ(save("no-such-folder/out.csv"), "");
    // The counter rises once per failed save.
    EXPECT_EQ(marker->calls, 2);
    // Nothing half-written is left beside them.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.path()))
        ++entries;
    // The folder taken.csv is the only entry, so neither failed save left a temporary file behind.
    EXPECT_EQ(entries, 1);
}

// With the layer record's y range cleared, the save writes no file. This is not a failure, so no
// error command runs.
TEST_F(CControlSurfaceCsvTest, WithoutBothRangesNothingIsSaved) {
    record().minMaxY.reset();
    ASSERT_EQ(save("out.csv"), "");
    EXPECT_FALSE(std::filesystem::exists(files.file("out.csv")));
    EXPECT_EQ(marker->calls, 0);
}

// Answers the file panel with one chosen path.
bool answerPanel(const CFileDialogProcess::Request&, std::vector<std::string>& paths, void* user) {
    // Hands back the one path stored at user and returns true, taking the place of the user's
    // choice in the panel.
    paths = {*static_cast<std::string*>(user)};
    return true;
}

// The dialog runs as a scripted process. answerPanel answers with chosen, which must stay alive
// until the script is removed below.
TEST_F(CControlSurfaceCsvTest, TheDialogsAnswerLoadsTheChosenFile) {
    test::writeWholeFile(files.file("chosen.csv"), "440;1;1\n");
    std::string chosen = files.file("chosen.csv");
    CFileDialogProcess::setScript(&answerPanel, &chosen);
    // Routes the surface's on-csv-load event to perform-csv-load, so the dialog's answer reaches
    // the same handler the other tests call directly.
    surface->listenObject(surface->getFullName(), CString("on-csv-load"), CString("perform-csv-load"));
    ASSERT_EQ(test::takeMessage(surface->onCsvLoad()), "");
    // Runs at most 100 turns of 0.1 s each and stops as soon as no dialog is pending. Each turn
    // advances the loop's clock, runs its work and passes bridge messages on.
    for (int turn = 0; turn < 100 && CFileDialog::pendingCount() > 0; ++turn) {
        loop.advance(0.1);
        loop.pump();
        bridge->pump();
    }
    // One more pump delivers what the last turn's load put on the bridge.
    bridge->pump();
    // Removing the script keeps later tests from calling answerPanel with this test's local
    // chosen.
    CFileDialogProcess::setScript(nullptr, nullptr);
    EXPECT_EQ(CFileDialog::pendingCount(), 0);
    // A three-cell row becomes a Peaking band, type 1.
    expectBands({{440, 1, 1, 1}});
}

// A layer whose points are a sampled curve: an xy parameter of frequency (20 .. 20000 Hz) and
// gain (-18 .. 18), in simple xy mode, csv-table-format 1.
class CControlSurfaceCurveCsvTest : public CControlSurfaceLayerTest {
protected:
    // The layer binds one two-element parameter, frequency then gain, through curve-bridge. Simple
    // xy mode and the undo collector on client are set before the layer is made.
    void SetUp() override {
        CControlSurfaceLayerTest::SetUp();
        auto info = std::make_unique<CAudioParamInfo>();
        info->setLayout(2, CAudioParamStorage::kTypeFloat, false, false);
        info->setFlags(false, true, true);
        info->setNames(CString("curve"), CString("curve"), CString::emptyString);
        info->converterNames().add("shared::audio.paramcvt.freq");
        info->converterNames().add("shared::audio.paramcvt.real");
        info->setRange(0, 20.0, 20000.0);
        info->setRange(1, -18.0, 18.0);
        ASSERT_EQ(test::takeMessage(info->parseConverterNames()), "");
        ASSERT_EQ(test::takeMessage(info->defaultValues().parseDefValues(CString("100 1,1000 2"), *info)), "");
        bridgeWith("curve-bridge", *info);
        surface->mIsSimpleXyParamMode = true;
        surface->undoCollector().attach(client);
        makeLayerWith("group-main", {}, {{"ui-param-xy", "ui.curve-bridge"}});
        ASSERT_EQ(test::takeMessage(surface->setAttr(CString("csv-table-format"), CString("1"), false)), "");
        connector->take();
    }
    // Reads every element of the xy parameter as a pair of plain values, frequency first.
    std::vector<std::pair<double, double>> curve() {
        auto* xy = dynamic_cast<CUIParam*>(ui->findObject(CString("ui.surface.group-main.ui-param-xy")));
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < xy->getElementCount(-1); ++i) {
            CUIParamValue v;
            xy->getPlainValue(v, i, -1);
            out.push_back({v[0], v[1]});
        }
        return out;
    }
    // Works like the band fixture's load but always writes curve.csv. Each call replaces the whole
    // curve.
    std::string load(const std::string& content) {
        test::writeWholeFile(files.file("curve.csv"), content);
        CAttrMap args;
        args.findOrAdd("path")->value.setText(CString((files.path() + "/").c_str()));
        args.findOrAdd("filename")->value.setText(CString("curve.csv"));
        return test::takeMessage(surface->onPerformCsvLoad(args));
    }

    test::TempFolder files;
};

// Each load replaces the curve, so every case is checked on its own. Rows are sorted by frequency,
// rows outside 20 .. 20000 Hz are dropped, and a missing end gets a row with gain 0.
TEST_F(CControlSurfaceCurveCsvTest, CurveRowsGetEndPointsSnappedOrAddedAndTheLastOfCloseRowsWins) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::pair<double, double>> expected;
    };
    // In "close rows", 1000 sorts before 1000.05, so 1000.05 with gain 2 is kept even though it
    // came first in the file. In "ends within 0.01 Hz", 19.995 and 20000.005 become the ends
    // themselves, so nothing is added.
    const Case cases[] = {
        {"ends added", "1000;3\n5000;-2\n", {{20, 0}, {1000, 3}, {5000, -2}, {20000, 0}}},
        {"ends within 0.01 Hz snapped", "19.995;4\n20000.005;5\n", {{20, 4}, {20000, 5}}},
        // 19.95 snaps to 20 and is replaced by the added end row sorted after it; the added
        // 20000 row sorts before 20000.05, which replaces it.
        {"ends 0.05 Hz away", "19.95;4\n20000.05;5\n", {{20, 0}, {20000, 5}}},
        {"close rows", "1000.05;2\n1000;1\n", {{20, 0}, {1000.05, 2}, {20000, 0}}},
        {"outside the range", "15;1\n25000;1\n", {{20, 0}, {20000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.file), "");
        const std::vector<std::pair<double, double>> got = curve();
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Frequency uses a relative tolerance, gain an absolute one.
            EXPECT_NEAR(got[i].first, c.expected[i].first, c.expected[i].first * 1e-9) << i;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9) << i;
        }
    }
}

// Row 1 has three cells and gets the default dyn 0.7. Row 2's fourth cell gives 0.5. Row 3's
// fourth cell x is present but not a number and gives 0.0, not the default. Without a fifth cell
// the type text is Peaking.
TEST(CControlSurfaceCsv, BandRowsTakeTheDefaultDynOnlyWithoutAFourthCell) {
    CCSVTable table;
    const std::vector<std::vector<const char*>> rows = {
        {"1000", "3", "1"}, {"2000", "3", "1", "0.5"}, {"3000", "3", "1", "x"}, {"4000", "3", "1", "0.25", "Notch"}};
    for (const auto& cells : rows) {
        CStringList& row = table.addRow();
        for (const char* cell : cells)
            row.add(cell);
    }
    const std::vector<CCsvCurveRow> read = CControlSurfaceCsv::readRows(table, 2, 0.7, -1);
    // None of the four rows is dropped, not even the one with an unreadable fourth cell.
    ASSERT_EQ(read.size(), 4u);
    const double dyn[4] = {0.7, 0.5, 0.0, 0.25};
    const char* types[4] = {"Peaking", "Peaking", "Peaking", "Notch"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i].dyn, dyn[i]) << i;
        EXPECT_EQ(text(read[i].typeText), types[i]) << i;
    }
}

} // namespace
} // namespace tal
