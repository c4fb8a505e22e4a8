#pragma once
// Runs code on a thread of its own while the calling thread holds a lock, as an audio thread's calls
// run while a reader holds the lock they would need: calls that waited for it would not end, which
// the caller sees as false once it let the lock go after 30 seconds (true: they ended meanwhile).
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tal::test {

template <class Lock>
bool ranWhileHeld(Lock& lock, const std::function<void()>& other) {
    lock.lock();
    std::atomic<bool> done{false};
    std::thread thread([&] {
        other();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool finished = done;
    lock.unlock();
    thread.join();
    return finished;
}

} // namespace tal::test
