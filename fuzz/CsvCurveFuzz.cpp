// libFuzzer target: the curve editor's reading of curve-file rows in both formats, through a file.
// Whatever the bytes, the rows hold at most the allowed count, lie in their frequency range in
// ascending order and carry finite numbers.
#include "FuzzSupport.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Other/CCSVTable.h"
#include "UI/Controls/CControlSurfaceCsv.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/talfuzzcurveXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string& path = scratchFile();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    constexpr std::int32_t kMaximum = 32;
    for (const std::int32_t format : {1, 2}) {
        tal::CCSVTable table;
        delete table.load(tal::CString(path.c_str()));
        const std::vector<tal::CCsvCurveRow> rows = tal::CControlSurfaceCsv::readRows(table, format, 0.25, kMaximum);
        fuzz::check(rows.size() <= static_cast<std::size_t>(kMaximum));
        const double highest = format == 1 ? 20000.0 : 96000.0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const tal::CCsvCurveRow& row = rows[i];
            fuzz::check(row.frequency >= 20.0 && row.frequency <= highest);
            fuzz::check(i == 0 || rows[i - 1].frequency <= row.frequency);
            fuzz::check(std::isfinite(row.gain) && std::isfinite(row.bandwidth) && std::isfinite(row.dyn));
            // Curve points closer than 0.1 Hz are one point.
            fuzz::check(format != 1 || i == 0 || row.frequency - rows[i - 1].frequency >= 0.1);
        }
    }
    return 0;
}
