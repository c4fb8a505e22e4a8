#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

namespace tal::bench {

// Runs `measure(figures)` in a child process of its own and copies the figures it filled back
// through a pipe, so that a measurement finds the process as a host's would be at its start (no
// memory an earlier case freed, nothing decoded or cached by an earlier case). The figures are
// trivially copyable (a fixed error text in them, not a string). False when the child gave no
// figures (it could not be started, or it died); `out` is then unchanged.
template <class Figures, class Measure>
bool measureInChild(Measure&& measure, Figures& out) {
    static_assert(std::is_trivially_copyable_v<Figures>);
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Figures mine{};
        measure(mine);
        const bool written = write(fds[1], &mine, sizeof mine) == ssize_t(sizeof mine);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    Figures got{};
    const bool read = child > 0 && ::read(fds[0], &got, sizeof got) == ssize_t(sizeof got);
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    if (read)
        out = got;
    return read;
}

} // namespace tal::bench
