#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

union _XEvent;
struct _XDisplay;

namespace tal {

class CX11Display;

// Text on the X11 CLIPBOARD selection. Writing takes ownership of the selection and answers other
// clients' requests for TARGETS, UTF8_STRING, STRING (Latin-1) and TEXT from the display's event
// dispatch; reading asks the owner for UTF8_STRING (else STRING) and waits for the answer up to a
// timeout, leaving other events queued in Xlib for the display's next dispatch (the connection's
// descriptor does not show them again: the caller dispatches afterwards). Texts are UTF-8 bytes,
// passed unchanged. Texts larger than one request travel in INCR chunks both ways: an answer
// sends the next chunk each time the requestor deletes the last one; a read collects chunks until
// the empty one, the timeout counting from the last chunk.
// Owned by the editor next to its display (which must outlive it); main thread only.
class CX11Clipboard {
public:
    // --- life cycle ---
    CX11Clipboard() = default;
    ~CX11Clipboard();
    CX11Clipboard(const CX11Clipboard&) = delete;
    CX11Clipboard& operator=(const CX11Clipboard&) = delete;

    // Makes the hidden window that owns the selection and receives answers. False without a display.
    bool create(CX11Display& display);
    void destroy();

    // --- operations ---
    // Owns the selection with `utf8` as its text. False when the server gave it to no one.
    bool setText(const std::string& utf8);
    // The selection's text: our own text while we own it, else the owner's answer. False (and an
    // empty text) when there is no owner, it has no text, or it did not answer within timeoutMs.
    bool getText(std::string& utf8, int timeoutMs = 1000);
    // Handles the selection events of its window; true when the event was one of them.
    bool handleEvent(_XEvent& event);

    // --- settings ---
    // Answers larger than this many bytes go in chunks of this size (0: the server's request limit).
    void setChunkSize(std::size_t bytes) noexcept { mChunkSize = bytes; }

    // --- queries ---
    bool ownsSelection() const noexcept { return mOwned; }
    std::uint64_t window() const noexcept { return mWindow; }
    std::size_t pendingTransfers() const noexcept { return mTransfers.size(); }

    // A read stops collecting chunks beyond this many bytes (and fails).
    static constexpr std::size_t kMaxIncomingBytes = std::size_t(64) << 20;

private:
    // One answer in chunks to a requestor that deletes each chunk to ask for the next.
    struct Transfer {
        std::uint64_t requestor = 0;
        std::uint64_t property = 0;
        std::uint64_t type = 0;
        std::string data;
        std::size_t offset = 0;
        std::uint64_t lastActivity = 0;   // monotonic ns; idle transfers are dropped
    };

    static int isSelectionEvent(_XDisplay*, _XEvent* event, char* self);
    std::size_t chunkSize() const;
    // Starts an answer: the whole text at once, or an INCR header and a transfer.
    void answerWith(std::uint64_t requestor, std::uint64_t property, std::uint64_t type, std::string data);
    // Sends the next chunk of the transfer whose property the requestor deleted; true when it was one.
    bool continueTransfer(std::uint64_t window, std::uint64_t property);
    void dropIdleTransfers(std::uint64_t now);
    // Reads our property during an incoming INCR transfer; true when it was one of its chunks.
    bool readIncomingChunk(std::uint64_t property);

    CX11Display* mDisplay = nullptr;      // not owned; cleared by destroy
    std::uint64_t mWindow = 0;
    bool mOwned = false;
    std::string mText;                    // what we offer while we own the selection
    bool mWaiting = false;                // a read is waiting for its SelectionNotify
    bool mAnswered = false;
    bool mAnswerOk = false;
    std::string mAnswer;
    bool mIncoming = false;               // an INCR answer is arriving in chunks
    bool mIncomingLatin1 = false;
    std::uint64_t mLastChunkAt = 0;       // monotonic ns of the last chunk read
    std::size_t mChunkSize = 0;
    std::vector<Transfer> mTransfers;
};

} // namespace tal
