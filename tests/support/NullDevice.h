#pragma once
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

namespace tal::test {

// A character device that takes and drops what is written to it, for a test that gives one to a
// program as an output: as root, a node of the null device of the test's own in folder (a program
// that wrongly replaced its output would otherwise replace the system's /dev/null); else /dev/null,
// which such a program cannot replace.
inline std::string nullDeviceIn(const std::string& folder) {
    const std::string own = folder + "/null";
    if (::geteuid() == 0 && ::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && ::access(own.c_str(), W_OK) == 0)
        return own;
    ::unlink(own.c_str());
    return "/dev/null";
}

} // namespace tal::test
