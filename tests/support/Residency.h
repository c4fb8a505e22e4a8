#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tal::test {

// Whether every page of [p, p + bytes) is mapped into the process now, so that touching it makes no
// page fault (mincore; false for an address range the system does not know).
inline bool isResident(const void* p, std::size_t bytes) {
    if (bytes == 0)
        return true;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = std::uintptr_t(p) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(p) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> pages((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0)
        return false;
    for (const unsigned char resident : pages)
        if ((resident & 1) == 0)
            return false;
    return true;
}

} // namespace tal::test
