#include "Platform/ModulePages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tal {

namespace {

struct CModuleSearch {
    std::uintptr_t code = 0;   // an address inside the module sought
    std::uintptr_t page = 4096;
    std::size_t covered = 0;
};

// Maps [from, to) by reading one byte of each page; the kernel's populate call does the same in one
// call where it exists (Linux 5.14 and later).
void touchRange(std::uintptr_t from, std::uintptr_t to, std::uintptr_t page) {
#ifdef MADV_POPULATE_READ
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ) == 0)
        return;
#endif
    unsigned char sum = 0;
    for (std::uintptr_t at = from; at < to; at += page)
        sum = static_cast<unsigned char>(sum + *reinterpret_cast<const volatile unsigned char*>(at));
    (void)sum;
}

int touchIfOurs(dl_phdr_info* info, std::size_t, void* data) {
    CModuleSearch& search = *static_cast<CModuleSearch*>(data);
    bool ours = false;
    std::uintptr_t unwindTables = 0;
    for (int i = 0; i < int(info->dlpi_phnum); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search.code - start < segment.p_memsz)   // below start wraps high
            ours = true;
        if (segment.p_type == PT_GNU_EH_FRAME)
            unwindTables = start;
    }
    if (!ours)
        return 0;
    for (int i = 0; i < int(info->dlpi_phnum); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Writable segments are left alone: a read would map their pages read-only, and the first
        // write would fault all the same.
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0 || segment.p_memsz == 0)
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        std::uintptr_t end = start + segment.p_memsz;
        // The unwinding tables, which the linkers place after the constants, serve exceptions and
        // stack traces only: not worth their memory.
        if (unwindTables > start && unwindTables < end)
            end = unwindTables;
        const std::uintptr_t from = start & ~(search.page - 1);
        const std::uintptr_t to = (end + search.page - 1) & ~(search.page - 1);
        touchRange(from, to, search.page);
        search.covered += to - from;
    }
    return 1;
}

std::size_t touchOnce() {
    CModuleSearch search;
    search.code = reinterpret_cast<std::uintptr_t>(&touchModulePages);
    if (const long page = sysconf(_SC_PAGESIZE); page > 0)
        search.page = std::uintptr_t(page);
    dl_iterate_phdr(&touchIfOurs, &search);
    return search.covered;
}

} // namespace

std::size_t touchModulePages() {
    static const std::size_t covered = touchOnce();
    return covered;
}

std::size_t touchModulePagesForTest() { return touchOnce(); }

} // namespace tal
