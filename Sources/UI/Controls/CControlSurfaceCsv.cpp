/*
 * Loads and saves the current layer's points as CSV tables through the layer's parameter bindings.
 * A load reads the file into a table and filters it with readRows. It then switches freeform
 * drawing off, registers the bound parameters with the surface's undo collector, and writes the
 * point count. Next it converts each column's cells through the parameter's bridge into normalised
 * values, and commits everything as one undo step. A save writes each point's value text into one
 * cell per binding, sorts the rows by the first column and rewrites the file.
 */
#include "UI/Controls/CControlSurfaceCsv.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Other/CCSVTable.h"
#include "UI/CFileDialog.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CControlSurfaceFreeform.h"

#include <cmath>
#include <limits>

namespace tal {

namespace {

constexpr double kLowestHz = 20.0;
constexpr double kHighestCurveHz = 20000.0;
// Bands may reach 96000 Hz, while a sampled curve ends at 20000 Hz.
constexpr double kHighestBandHz = 96000.0;

// The number a whole cell spells; false for anything else, an infinite value included.
bool cellNumber(const CStringList& row, int cell, double& out) {
    // A missing cell is treated the same as text that is not a number.
    if (cell >= row.count())
        return false;
    bool valid = false;
    out = parseDouble(row[cell], &valid);
    return valid && std::isfinite(out);
}

// The surface's table format: 1 or 2, else 0 (nothing to do).
std::int32_t tableFormat(CControlSurfaceBase& surface) {
    // Any other number, or text that is not a number (which parses to 0), turns both load and save
    // off; for example "3" gives 0.
    const std::int32_t format = parseInt(surface.getTextAttr("csv-table-format"), 0);
    return format == 1 || format == 2 ? format : 0;
}

// The path text comes first, then the file name; a missing key adds empty text.
CString fileOf(CAttrMap& args) {
    CAttrValue* path = args.findValue(CString("path"));
    CAttrValue* name = args.findValue(CString("filename"));
    return (path != nullptr ? path->asText() : CString()) + (name != nullptr ? name->asText() : CString());
}

// The bindings of a layer that a file of the format holds, in column order; a missing one is null.
std::vector<CUIParam*> bindingsOf(const CLayerRecord& layer, std::int32_t format) {
    // Format 1 has a single binding whose two components fill the two columns.
    if (format == 1)
        return {layer.paramXy};
    return {layer.paramX, layer.paramY, layer.paramBw, layer.paramDyn, layer.paramFilterMode};
}

// Adds end rows at 20 and 20000 Hz unless a row lies within 0.01 Hz of them.
void addCurveEnds(CCSVTable& table) {
    bool hasLow = false, hasHigh = false;
    for (int i = 0; i < table.rowCount(); ++i) {
        double v = 0.0;
        // Rows just outside the ends still count as present: 19.995 passes this test and lies
        // within 0.01 of 20.
        if (!cellNumber(table.row(i), 0, v) || v <= 19.99 || v >= 20000.01)
            continue;
        hasLow = hasLow || std::abs(v - kLowestHz) < 0.01;
        hasHigh = hasHigh || std::abs(v - kHighestCurveHz) < 0.01;
    }
    // The added rows go to the end of the table; readRows sorts them into place afterwards.
    for (const auto& [present, frequency] : {std::pair{hasLow, "20.0"}, {hasHigh, "20000.0"}}) {
        if (present)
            continue;
        CStringList& row = table.addRow();
        row.add(frequency);
        row.add("0.0");
    }
}

} // namespace

CError* CControlSurfaceCsv::openDialog(CControlSurfaceBase& surface, bool save) {
    CFileDialogParams params;
    params.mode = save ? 1 : 0;
    params.startFolder = CString(".");
    params.filters.findOrAdd(CString("csv"))->value = CString("Comma-separated values file");
    params.resultEvent = CString(save ? "on-csv-save" : "on-csv-load");
    return traceError(CFileDialog::open(&surface, params), surface.getFullName());
}

std::vector<CCsvCurveRow> CControlSurfaceCsv::readRows(CCSVTable& table, std::int32_t format, double defaultDyn,
                                                       std::int32_t maximum) {
    // The end rows are added before sorting so they take their place in frequency order.
    if (format == 1)
        addCurveEnds(table);
    table.sortByColumn(0, true);
    std::vector<CCsvCurveRow> rows;
    for (int i = 0; i < table.rowCount(); ++i) {
        const CStringList& cells = table.row(i);
        double f = 0.0;
        if (cells.count() < 2 || !cellNumber(cells, 0, f))
            continue;
        if (format == 1) {
            // Near-end frequencies snap onto the ends, so 19.95 becomes 20 and passes the range
            // test below.
            if (std::abs(f - kLowestHz) < 0.1)
                f = kLowestHz;
            else if (std::abs(f - kHighestCurveHz) < 0.1)
                f = kHighestCurveHz;
            if (f < kLowestHz || f > kHighestCurveHz)
                continue;
            // The rows come sorted, so only the last points can lie within 0.1 Hz: the later row wins.
            while (!rows.empty() && std::abs(rows.back().frequency - f) < 0.1)
                rows.pop_back();
            CCsvCurveRow& row = rows.emplace_back();
            row.frequency = f;
            row.valueText = cells[1];
            continue;
        }
        double gain = 0.0, bandwidth = 0.0;
        if (f < kLowestHz || f > kHighestBandHz || cells.count() < 3 || !cellNumber(cells, 1, gain) ||
            !cellNumber(cells, 2, bandwidth))
            continue;
        CCsvCurveRow& row = rows.emplace_back();
        row.frequency = f;
        row.gain = gain;
        row.bandwidth = bandwidth;
        if (cells.count() >= 4) {
            // A fourth cell that is not a number gives 0, not defaultDyn.
            if (!cellNumber(cells, 3, row.dyn))
                row.dyn = 0.0;
        } else {
            row.dyn = defaultDyn;
        }
        row.typeText = cells.count() >= 5 ? cells[4] : CString("Peaking");
    }
    // maximum below 0 means no limit; since the rows are sorted, the cut drops the highest
    // frequencies.
    if (maximum >= 0 && rows.size() > static_cast<std::size_t>(maximum))
        rows.resize(static_cast<std::size_t>(maximum));
    return rows;
}

CError* CControlSurfaceCsv::load(CControlSurfaceBase& surface, CAttrMap& args) {
    const std::int32_t format = tableFormat(surface);
    const std::int32_t index = surface.currentLayerIndex();
    CLayerRecord* record = surface.layer(index);
    if (format == 0 || record == nullptr)
        return nullptr;
    CCSVTable table;
    // Only the result of the error command is returned; the load error itself is reported, not
    // returned.
    if (CError* error = table.load(fileOf(args))) {
        reportError(error);
        return traceError(surface.runCommand(CString("error-csv-load"), nullptr), surface.getFullName());
    }
    // The dyn amount of rows without one: the dyn parameter's default, read back from its text.
    double defaultDyn = 0.0;
    // Format 1 has no dyn column, so the default is only read for format 2.
    if (format == 2 && record->paramDyn != nullptr) {
        CString text;
        record->paramDyn->getDefaultValueText(text, 0, 0, 3);
        bool valid = false;
        defaultDyn = parseDouble(text, &valid);
        if (!valid || !std::isfinite(defaultDyn))
            defaultDyn = 0.0;
    }
    // No more points than the layer may have, so the count and every parameter agree.
    std::int32_t count = 0, maximum = -1;
    if (CError* error = surface.getPointCount(index, count, maximum, -1)) {
        reportError(error);
        // A failed count query leaves the row count unlimited.
        maximum = -1;
    }
    const std::vector<CCsvCurveRow> rows = readRows(table, format, defaultDyn, maximum);
    // A failure here returns before any parameter or the count has changed.
    if (CError* error = CControlSurfaceFreeform::setFreeformDrawing(surface, index, false))
        return traceError(error, surface.getFullName());

    const std::vector<CUIParam*> params = bindingsOf(*record, format);
    CUIParamUndoCollector& undo = surface.undoCollector();
    // The parameters are registered before any of them changes, so the single commit below covers
    // the count and every column.
    for (CUIParam* param : params)
        if (param != nullptr)
            undo.addParam(param);
    const auto n = static_cast<std::int32_t>(rows.size());
    // A layer without a count parameter gets only the element values.
    if (record->paramCount != nullptr) {
        CUIParamValue value;
        value[0] = n;
        record->paramCount->setPlainValue(0, -1, value);
    }
    // The buffer is shared by every column; each column overwrites component 0 of every row before
    // it is written.
    std::vector<CUIParamValue> values(rows.size());
    for (std::size_t column = 0; column < params.size(); ++column) {
        CUIParam* param = params[column];
        CParamBridge* bridge = param != nullptr ? param->bridge() : nullptr;
        if (bridge == nullptr)
            continue;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const CCsvCurveRow& row = rows[k];
            CUIParamValue& v = values[k];
            if (format == 1) {
                // Format 1 fills both components of each element: the frequency through the
                // display mapping and the y value parsed from the row's text.
                v[0] = bridge->fromDisplay(0, row.frequency);
                v[1] = bridge->toNormalized(1, bridge->parseText(row.valueText, 1));
                continue;
            }
            switch (column) {
            case 0: v[0] = bridge->fromDisplay(0, row.frequency); break;
            case 1: v[0] = bridge->fromDisplay(0, row.gain); break;
            case 2: v[0] = bridge->fromDisplay(0, row.bandwidth); break;
            case 3: v[0] = bridge->fromDisplay(0, row.dyn); break;
            // Column 4 holds the band type name, so it is parsed as text rather than converted
            // from a number.
            default: v[0] = bridge->toNormalized(0, bridge->parseText(row.typeText, 0)); break;
            }
        }
        // Writes elements 0..n-1 in one call; with no rows n is 0.
        param->setNormalizedValues(0, n, values.data(), true, -1);
    }
    undo.commit(CString("CSV file load"));
    return nullptr;
}

CError* CControlSurfaceCsv::save(CControlSurfaceBase& surface, CAttrMap& args) {
    const std::int32_t format = tableFormat(surface);
    CLayerRecord* record = surface.layer(surface.currentLayerIndex());
    if (format == 0 || record == nullptr)
        return nullptr;
    // Without both x and y ranges bound and resolvable, the save does nothing and reports no
    // error.
    const bool hasRanges = record->minMaxX.owner != nullptr && record->minMaxX.resolve() != nullptr &&
                           record->minMaxY.owner != nullptr && record->minMaxY.resolve() != nullptr;
    if (!hasRanges)
        return nullptr;
    CCSVTable table;
    const std::vector<CUIParam*> params = bindingsOf(*record, format);
    for (std::int32_t i = 0; i < record->pointCount; ++i) {
        CStringList& row = table.addRow();
        // Each column's text goes into its own cell; cells before it that have none stay empty.
        auto put = [&row](int cell, CUIParam* param, std::int32_t element, std::int32_t component) {
            while (row.count() <= cell)
                row.addEmpty();
            param->getValueText(element, row[cell], 3, -1, component);
        };
        // Format 1 writes the xy parameter's components 0 and 1 as the frequency and value
        // columns.
        if (format == 1) {
            if (params[0] != nullptr) {
                put(0, params[0], i, 0);
                put(1, params[0], i, 1);
            }
            continue;
        }
        for (std::size_t column = 0; column < params.size(); ++column)
            if (params[column] != nullptr)
                put(static_cast<int>(column), params[column], i, 0);
    }
    // The rows are written in ascending order of the first column, whatever the points' order on
    // the layer.
    table.sortByColumn(0, true);
    CWriteSeqBuffer text;
    table.save(text);
    // The file is written beside its place and renamed over it only when whole: a failure keeps
    // the old file.
    CError* error = CFileWriter::rewrite(fileOf(args), [&](CFileWriter& file) { return text.writeTo(file); });
    if (error == nullptr)
        return nullptr;
    // As with a load, the write error is reported and the error command's result is returned.
    reportError(error);
    return traceError(surface.runCommand(CString("error-csv-save"), nullptr), surface.getFullName());
}

} // namespace tal
