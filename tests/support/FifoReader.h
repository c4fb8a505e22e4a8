#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tal::test {

// Reads what programs write into a FIFO, on a thread of its own, from its construction to take().
// It keeps a writer of its own on the FIFO meanwhile, so the reader sees the end of the data only
// at take() and never waits for ever, whatever a program does with the path (a program that
// replaced the FIFO leaves it with nothing read). One take() per reader.
class CFifoReader {
public:
    explicit CFifoReader(const std::string& path) {
        mThread = std::thread([this, path] {
            const int fd = ::open(path.c_str(), O_RDONLY);   // waits for the writer below
            char buffer[4096];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                mReceived.append(buffer, std::size_t(n));
            if (fd >= 0)
                ::close(fd);
        });
        mWriter = ::open(path.c_str(), O_WRONLY);   // waits for the reader above
    }
    CFifoReader(const CFifoReader&) = delete;
    CFifoReader& operator=(const CFifoReader&) = delete;
    ~CFifoReader() { take(); }

    // Everything written into the FIFO since the construction.
    std::string take() {
        if (mWriter >= 0)
            ::close(mWriter);
        mWriter = -1;
        if (mThread.joinable())
            mThread.join();
        return mReceived;
    }

private:
    std::thread mThread;
    std::string mReceived;   // written by the thread until it is joined
    int mWriter = -1;
};

} // namespace tal::test
