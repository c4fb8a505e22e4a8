#pragma once

#include <unistd.h>

#include <cstdio>

namespace tal::bench {

// The process's resident set now, in bytes (from /proc/self/statm); 0 when it cannot be read.
inline double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

} // namespace tal::bench
