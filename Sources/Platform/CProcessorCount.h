#pragma once

namespace tal {

// The processors the calling thread may run on (at least 1): a host, a container's CPU set or the
// user (taskset) can bind the process to fewer than the machine has, and a worker thread beyond
// those only waits for a turn. The machine's count where the set cannot be read (more processors
// than a cpu_set_t holds).
int countProcessors() noexcept;
// The count of countProcessors() taken once at start-up, which sizes the worker threads. Tests
// force another count to run the parallel paths of a small machine's code on any machine, or the
// reverse.
int processorCount() noexcept;
// Forces the count; 0 or less goes back to the counted value. Main thread, between uses.
void setProcessorCountForTests(int count) noexcept;

} // namespace tal
