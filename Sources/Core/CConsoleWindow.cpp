/*
 * Keeps a bounded list of log lines under a recursive mutex for writers and readers on any thread,
 * while its own thread only waits for its stop.
 */
#include "Core/CConsoleWindow.h"

#include <mutex>

namespace tal {

CConsoleWindow::CConsoleWindow(std::int32_t value) : CThread(CString("console")), mValue(value) {}

CConsoleWindow::~CConsoleWindow() {
    // The thread must be gone before the lines and the mutex it may use.
    stopThread();
}

void CConsoleWindow::clear() {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    mLines.clear();
}

void CConsoleWindow::write(const char* text) {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    mLines.add(CString(text != nullptr ? text : ""));
    // The 251st line removes index 0, the oldest, so at most 250 remain.
    if (mLines.count() > kMaxLines)
        mLines.remove(0);
}

int CConsoleWindow::lineCount() {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    return mLines.count();
}

void CConsoleWindow::copyLines(CStringList& out) {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    out.assign(mLines);
}

CError* CConsoleWindow::run() {
    // Blocks until no call holds the mutex, then lets it go.
    mMutex.lock();
    mMutex.unlock();
    while (waitSignal()) {
    }
    return nullptr;
}

} // namespace tal
