#pragma once
#include "UI/Controls/CCsvCurveRow.h"

#include <cstdint>
#include <vector>

namespace tal {

class CAttrMap;
class CCSVTable;
class CControlSurfaceBase;
class CError;

// Curve files of the curve editor: the points of the current layer written to and read from a
// table of comma-separated values, in the format of the surface's attribute "csv-table-format":
// 1, a sampled curve (frequency and the y value's text per row, for a layer with an xy parameter),
// or 2, bands (frequency, gain, bandwidth, dyn amount and band type name per row); any other value
// disables both directions. A load replaces every point of the layer as one undo step "CSV file
// load" (rows that cannot be used are skipped; no more points than the layer may have); a file
// that cannot be read or written runs the surface's commands of "error-csv-load" or
// "error-csv-save" and leaves the curve, or the old file, as it was. Stateless; UI thread only.
class CControlSurfaceCsv {
public:
    // Opens the file dialog (load or save, one "csv" filter); its answer comes back as the
    // surface's event "on-csv-load" or "on-csv-save".
    [[nodiscard]] static CError* openDialog(CControlSurfaceBase& surface, bool save);
    // The dialog's answer: "path" (a folder ending with "/") and "filename".
    [[nodiscard]] static CError* load(CControlSurfaceBase& surface, CAttrMap& args);
    [[nodiscard]] static CError* save(CControlSurfaceBase& surface, CAttrMap& args);

    // The rows of a table (sorted here by frequency) that make points, in order: format 1 gets end
    // rows at 20 and 20000 Hz when none lies within 0.01 Hz of them, snaps rows within 0.1 Hz of
    // the ends onto them, drops rows outside 20..20000 Hz and keeps the last of rows closer than
    // 0.1 Hz; format 2 keeps rows of 20..96000 Hz with numeric gain and bandwidth, its dyn taken
    // from defaultDyn when the row has no fourth cell and its type "Peaking" without a fifth.
    // Cells that are not finite numbers count as not numbers. At most maximum rows (the lowest).
    static std::vector<CCsvCurveRow> readRows(CCSVTable& table, std::int32_t format, double defaultDyn,
                                              std::int32_t maximum);
};

} // namespace tal
