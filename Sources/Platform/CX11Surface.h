#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tal {

class CX11Display;

// The image through which a window's pixels reach the X server: a shared-memory image (MIT-SHM)
// when the server offers it on this machine, else a client-side image sent with XPutImage. The
// image holds the window's pixels in the server's own 32-bit layout and mirrors what was last
// sent; the window's visual must be 24 or 32 bits deep with 8-bit red, green and blue.
// Presenting is two steps: stage copies rectangles of the caller's pixels into the image (a plain
// copy when their byte order is the image's, else a vectorised swap of red and blue) and remembers
// them; flush sends only the staged rectangles, joined where they meet edge to edge, and waits
// once until the server has read them, so that the image may be written again.
// Owned by its window; main thread. After a flush Xlib may have queued events read from the
// connection: the owner dispatches them (the connection's fd does not become readable again).
class CX11Surface {
public:
    enum class Mode { Auto, PutImage };
    // The order of a source's bytes per pixel: R, G, B, X (the framework's bitmaps) or words
    // 0xAARRGGBB on this little-endian machine (bytes B, G, R, A).
    enum class Source { Rgbx, Argb };

    // --- life cycle ---
    CX11Surface() = default;
    ~CX11Surface();
    CX11Surface(const CX11Surface&) = delete;
    CX11Surface& operator=(const CX11Surface&) = delete;

    // Makes an image of width x height (both >= 1) for `window` (not owned) on `display` (not
    // owned; must outlive the surface or see destroy first). Returns false with a message in
    // `error` for an unsuitable visual or no memory; a shared-memory image that the server refuses
    // falls back to XPutImage.
    bool create(CX11Display& display, std::uint64_t window, int width, int height, Mode mode, std::string& error);
    void destroy();

    // --- operations ---
    // Copies the rectangle (srcX, srcY, w, h) of `pixels` (rows of `strideBytes` bytes in the
    // `source` order) into the image at (dstX, dstY), clipped to the surface and to the source's
    // origin, and stages it for the next flush. Returns false when nothing of it lies inside.
    bool stage(const void* pixels, Source source, int strideBytes, int srcX, int srcY, int w, int h, int dstX, int dstY);
    // Sends the staged rectangles and waits until the server has them. False when none was staged.
    bool flush();
    // stage, then flush.
    bool blit(const std::uint32_t* pixels, int stride, int x, int y, int w, int h);
    bool blitRgbx(const std::uint8_t* rows, int strideBytes, int srcX, int srcY, int w, int h, int dstX, int dstY);

    // --- queries ---
    bool isCreated() const noexcept { return mImage != nullptr; }
    bool usesShm() const noexcept { return mShm; }
    // Whether the image's byte order is R, G, B, X (framework rows are copied as they are).
    bool storesRgbx() const noexcept { return mIsRgbx; }
    int width() const noexcept { return mWidth; }
    int height() const noexcept { return mHeight; }
    bool hasStaged() const noexcept { return !mStaged.empty(); }
    // The rectangles the last flush sent, after joining (x, y, w, h each).
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    const std::vector<Rect>& lastSent() const noexcept { return mSent; }

    // Copies n pixels from R, G, B, X bytes into words with red and blue swapped (bytes B, G, R,
    // 0xFF), or the other way round; the same operation both ways.
    static void swapRedBlue(const std::uint8_t* from, std::uint32_t* to, int n) noexcept;
    // Joins rectangles that share a whole edge (same rows side by side, then same columns one above
    // the other) in place; the area covered stays the same.
    static void joinRects(std::vector<Rect>& rects);

private:
    CX11Display* mDisplay = nullptr;      // not owned; cleared by destroy
    std::uint64_t mWindow = 0;
    void* mImage = nullptr;               // XImage
    void* mGc = nullptr;                  // GC
    bool mShm = false;
    bool mIsRgbx = false;                 // the image's bytes are R, G, B, X; else B, G, R, X
    void* mShmInfo = nullptr;             // XShmSegmentInfo, owned while mShm
    int mWidth = 0, mHeight = 0;
    std::vector<Rect> mStaged;            // since the last flush
    std::vector<Rect> mSent;
};

} // namespace tal
