#include "Platform/ModulePages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct CRange {
    std::uintptr_t from = 0, to = 0;
};

const std::uintptr_t kPage = std::uintptr_t(sysconf(_SC_PAGESIZE));

// The test program's own loaded segments that are not writable, up to the unwinding tables (its
// code and constants), rounded out to whole pages. The framework is linked into this program, so
// these are what it touches.
std::vector<CRange> programCodeAndConstants() {
    std::vector<CRange> ranges;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<std::vector<CRange>*>(data);
            const ElfW(Phdr)* const begin = info->dlpi_phdr;
            const ElfW(Phdr)* const end = begin + info->dlpi_phnum;
            const ElfW(Phdr)* const unwind =
                std::find_if(begin, end, [](const ElfW(Phdr)& s) { return s.p_type == PT_GNU_EH_FRAME; });
            const std::uintptr_t tables = unwind != end ? info->dlpi_addr + unwind->p_vaddr : 0;
            for (const ElfW(Phdr)* segment = begin; segment != end; ++segment) {
                if (segment->p_type != PT_LOAD || (segment->p_flags & PF_W) != 0 || segment->p_memsz == 0)
                    continue;
                const std::uintptr_t start = info->dlpi_addr + segment->p_vaddr;
                const std::uintptr_t whole = start + segment->p_memsz;
                const std::uintptr_t last = tables > start && tables < whole ? tables : whole;
                found.push_back({start & ~(kPage - 1), (last + kPage - 1) & ~(kPage - 1)});
            }
            return 1;   // the program itself comes first
        },
        &ranges);
    return ranges;
}

// The pages of the ranges that this process has no mapping for (the present bit of
// /proc/self/pagemap); -1 when the page map cannot be read.
long absentPages(const std::vector<CRange>& ranges) {
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    long absent = 0;
    for (const CRange& range : ranges) {
        std::vector<std::uint64_t> entries((range.to - range.from) / kPage);
        const std::size_t bytes = entries.size() * sizeof(std::uint64_t);
        if (pread(fd, entries.data(), bytes, off_t(range.from / kPage * sizeof(std::uint64_t))) != ssize_t(bytes)) {
            close(fd);
            return -1;
        }
        for (const std::uint64_t entry : entries)
            absent += (entry >> 63) == 0 ? 1 : 0;
    }
    close(fd);
    return absent;
}

} // namespace

// Pages of the program's code and constants dropped from the process are all mapped again by
// the call, which covers every such segment whole.
TEST(ModulePages, MapsEveryPageOfTheCodeAndConstants) {
    const std::vector<CRange> ranges = programCodeAndConstants();
    ASSERT_FALSE(ranges.empty());
    std::size_t total = 0;
    for (const CRange& range : ranges) {
        // Unmapped only: the pages stay in the page cache and come back at the next use.
        ASSERT_EQ(madvise(reinterpret_cast<void*>(range.from), range.to - range.from, MADV_DONTNEED), 0);
        total += range.to - range.from;
    }
    EXPECT_GT(absentPages(ranges), 0);
    EXPECT_EQ(tal::touchModulePagesForTest(), total);
    EXPECT_EQ(absentPages(ranges), 0);
}
