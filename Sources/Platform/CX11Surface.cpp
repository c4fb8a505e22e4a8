/*
 * Keeps an XImage in the server's pixel layout for one window and copies caller pixels into it
 * before sending them. create checks the window's visual, tries a shared-memory image and
 * otherwise falls back to a client-side buffer; destroy undoes either. stage clips and copies a
 * rectangle into the image and records it in mStaged. flush joins the records with joinRects,
 * sends each with XShmPutImage or XPutImage, waits with XSync and moves them to mSent. blit and
 * blitRgbx chain the two steps for one rectangle.
 */
#include "Platform/CX11Surface.h"

#include "Platform/CX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <tuple>

namespace tal {

CX11Surface::~CX11Surface() { destroy(); }

bool CX11Surface::create(CX11Display& display, std::uint64_t window, int width, int height, Mode mode,
                         std::string& error) {
    // Releases any earlier image and GC first, so create can be called again, for example after a
    // resize.
    destroy();
    Display* d = display.xdisplay();
    if (d == nullptr || window == 0 || width < 1 || height < 1) {
        error = "No window to present to.";
        return false;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, Window(window), &attributes)) {
        error = "The window to present to does not exist.";
        return false;
    }
    Visual* visual = attributes.visual;
    // The image's bytes: red, green and blue in one of the two orders of 8-bit channels.
    const bool lsbFirst = ImageByteOrder(d) == LSBFirst;
    const unsigned long rgbxRed = lsbFirst ? 0xff : 0xff000000, rgbxBlue = lsbFirst ? 0xff0000 : 0xff00;
    const unsigned long bgrxRed = lsbFirst ? 0xff0000 : 0xff00, bgrxBlue = lsbFirst ? 0xff : 0xff000000;
    const unsigned long green = lsbFirst ? 0xff00 : 0xff0000;
    const bool isRgbx = attributes.depth == 24 && visual->red_mask == rgbxRed && visual->blue_mask == rgbxBlue;
    const bool isBgrx = visual->red_mask == bgrxRed && visual->blue_mask == bgrxBlue;
    if ((attributes.depth != 24 && attributes.depth != 32) || visual->green_mask != green || !(isRgbx || isBgrx)) {
        error = "The X visual is not 24-bit RGB (depth " + std::to_string(attributes.depth) + ").";
        return false;
    }
    mIsRgbx = isRgbx;
    mDisplay = &display;
    mWindow = window;
    mWidth = width;
    mHeight = height;
    // Display, window and GC are recorded before any image exists, so the failure paths below free
    // the GC through destroy.
    mGc = XCreateGC(d, Window(window), 0, nullptr);

    // Mode::PutImage, or a display without MIT-SHM, skips straight to the client-side image.
    if (mode == Mode::Auto && display.hasShm()) {
        auto* info = new XShmSegmentInfo{};
        XImage* image = XShmCreateImage(d, visual, unsigned(attributes.depth), ZPixmap, nullptr, info,
                                        unsigned(width), unsigned(height));
        // stage writes one 32-bit word per pixel, so a shared image with any other pixel size is
        // abandoned.
        if (image && image->bits_per_pixel == 32) {
            // The segment holds bytes_per_line * height bytes, using the stride Xlib chose, which
            // may exceed width * 4.
            info->shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
            if (info->shmid >= 0) {
                info->shmaddr = image->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
                info->readOnly = False;
                if (info->shmaddr != reinterpret_cast<char*>(-1)) {
                    const int errorsBefore = display.errorCount();
                    XShmAttach(d, info);
                    XSync(d, False);   // the server's refusal (another machine, other namespace) comes as an error
                    // The segment goes when both sides detach.
                    shmctl(info->shmid, IPC_RMID, nullptr);
                    // The attach counts as refused when any X error arrived during the XSync
                    // above.
                    if (display.errorCount() == errorsBefore) {
                        mShm = true;
                        mShmInfo = info;          // the image points to it until destroyed
                        mImage = image;
                        return true;
                    }
                    // With IPC_RMID already set, the segment goes once this last local attachment
                    // ends.
                    shmdt(info->shmaddr);
                } else {
                    shmctl(info->shmid, IPC_RMID, nullptr);
                }
            }
        }
        // data is cleared so XDestroyImage does not free the shared or unmapped memory.
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        delete info;
    }

    // The fallback uses rows of exactly width * 4 bytes with 32-bit padding, zero-filled by
    // calloc.
    const std::size_t rowBytes = std::size_t(width) * 4;
    char* data = static_cast<char*>(std::calloc(std::size_t(height), rowBytes));   // freed by XDestroyImage
    if (data == nullptr) {
        error = "No memory for a window image.";
        destroy();
        return false;
    }
    XImage* image = XCreateImage(d, visual, unsigned(attributes.depth), ZPixmap, 0, data, unsigned(width),
                                 unsigned(height), 32, int(rowBytes));
    if (image == nullptr) {
        std::free(data);
        error = "Cannot make a window image.";
        destroy();
        return false;
    }
    mImage = image;
    return true;
}

// Returns early when nothing was created, so the destructor and repeated calls do nothing further.
void CX11Surface::destroy() {
    if (mDisplay == nullptr)
        return;
    Display* d = mDisplay->xdisplay();
    if (auto* image = static_cast<XImage*>(mImage)) {
        // The server is told to detach, and XSync waits for it before the segment is unmapped
        // here, so the server no longer reads it.
        if (mShm) {
            auto* info = static_cast<XShmSegmentInfo*>(mShmInfo);
            if (d) {
                XShmDetach(d, info);
                XSync(d, False);
            }
            shmdt(info->shmaddr);
            image->data = nullptr;
        }
        // For a client-side image this also frees the calloc'd rows; a shared image had data
        // cleared above. mShmInfo is null unless mShm was set, and deleting null does nothing.
        XDestroyImage(image);
        delete static_cast<XShmSegmentInfo*>(mShmInfo);
    }
    if (mGc && d)
        XFreeGC(d, static_cast<GC>(mGc));
    mImage = nullptr;
    mGc = nullptr;
    mShm = false;
    mIsRgbx = false;
    mShmInfo = nullptr;
    mWidth = mHeight = 0;
    mStaged.clear();
    mDisplay = nullptr;
    mWindow = 0;
}

// Example: bytes 11 22 33 xx read as v = 0xxx332211 give 0xff000000 | 0x2200 | 0x110000 | 0x33 =
// 0xff112233, that is, bytes 33 22 11 ff. The SSE2 loop handles four pixels per step with
// unaligned loads and stores, and the scalar tail does the rest.
void CX11Surface::swapRedBlue(const std::uint8_t* from, std::uint32_t* to, int n) noexcept {
    // Per pixel, with v the four bytes read as a little-endian word:
    // (v & 0xff00) | (v & 0xff) << 16 | (v >> 16 & 0xff) | 0xff000000.
    const __m128i green = _mm_set1_epi32(0x0000ff00), low = _mm_set1_epi32(0x000000ff);
    const __m128i opaque = _mm_set1_epi32(std::int32_t(0xff000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
        __m128i out = _mm_or_si128(_mm_and_si128(v, green), opaque);
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_and_si128(v, low), 16));
        out = _mm_or_si128(out, _mm_and_si128(_mm_srli_epi32(v, 16), low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), out);
    }
    for (; i < n; ++i)
        to[i] = 0xff000000u | std::uint32_t(from[4 * i]) << 16 | std::uint32_t(from[4 * i + 1]) << 8 | from[4 * i + 2];
}

// Example: (0,0,10,5) and (10,0,6,5) become (0,0,16,5) in the first pass, and with (0,5,16,3) the
// second pass gives (0,0,16,8). Sorting puts one band's rectangles next to each other in order, so
// a chain of three or more joins fully. Rectangles that only overlap are left as they are.
void CX11Surface::joinRects(std::vector<Rect>& rects) {
    // One pass over the rectangles sorted by band, then position along it: each joins the one
    // before it when both cover the same band and meet.
    auto join = [&rects](auto key, auto meets, auto grow) {
        std::sort(rects.begin(), rects.end(), [&key](const Rect& a, const Rect& b) { return key(a) < key(b); });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (kept > 0 && meets(rects[kept - 1], rects[i]))
                grow(rects[kept - 1], rects[i]);
            else
                rects[kept++] = rects[i];
        }
        rects.resize(kept);
    };
    // Side by side: the same rows, one's right edge the other's left edge.
    join([](const Rect& r) { return std::tuple(r.y, r.h, r.x); },
         [](const Rect& a, const Rect& b) { return a.y == b.y && a.h == b.h && a.x + a.w == b.x; },
         [](Rect& a, const Rect& b) { a.w += b.w; });
    // One above the other: the same columns, one's bottom edge the other's top edge.
    join([](const Rect& r) { return std::tuple(r.x, r.w, r.y); },
         [](const Rect& a, const Rect& b) { return a.x == b.x && a.w == b.w && a.y + a.h == b.y; },
         [](Rect& a, const Rect& b) { a.h += b.h; });
}

// The source's right and bottom edges are not clipped, so the caller's buffer must hold the whole
// requested rectangle.
bool CX11Surface::stage(const void* pixels, Source source, int strideBytes, int srcX, int srcY, int w, int h,
                        int dstX, int dstY) {
    auto* image = static_cast<XImage*>(mImage);
    if (image == nullptr || pixels == nullptr)
        return false;
    // Clip the destination to the surface and the source to its origin, moving the other with it.
    if (dstX < 0) { srcX -= dstX; w += dstX; dstX = 0; }
    if (dstY < 0) { srcY -= dstY; h += dstY; dstY = 0; }
    if (srcX < 0) { dstX -= srcX; w += srcX; srcX = 0; }
    if (srcY < 0) { dstY -= srcY; h += srcY; srcY = 0; }
    w = std::min(w, mWidth - dstX);
    h = std::min(h, mHeight - dstY);
    if (w <= 0 || h <= 0)
        return false;
    // No swap is needed when source and image agree: RGBX into an RGBX image, or ARGB words (bytes
    // B, G, R, A) into a BGRX image. Otherwise swapRedBlue runs, and it also forces the fourth
    // byte to 0xff.
    const bool sameOrder = (source == Source::Rgbx) == mIsRgbx;
    const auto* rows = static_cast<const std::uint8_t*>(pixels);
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* from = rows + std::ptrdiff_t(srcY + row) * strideBytes + std::ptrdiff_t(srcX) * 4;
        // Destination rows advance by the image's bytes_per_line, which for a shared image may
        // differ from width * 4.
        auto* to = reinterpret_cast<std::uint32_t*>(image->data + std::size_t(dstY + row) * std::size_t(image->bytes_per_line)) + dstX;
        if (sameOrder)
            std::memcpy(to, from, std::size_t(w) * 4);
        else
            swapRedBlue(from, to, w);
    }
    // Recorded after clipping, so flush sends only what lies inside the surface.
    mStaged.push_back(Rect{dstX, dstY, w, h});
    return true;
}

bool CX11Surface::flush() {
    auto* image = static_cast<XImage*>(mImage);
    if (image == nullptr || mStaged.empty())
        return false;
    // Joining first cuts the number of put requests, one per remaining rectangle.
    joinRects(mStaged);
    Display* d = mDisplay->xdisplay();
    for (const Rect& r : mStaged) {
        if (mShm)
            XShmPutImage(d, Window(mWindow), static_cast<GC>(mGc), image, r.x, r.y, r.x, r.y, unsigned(r.w),
                         unsigned(r.h), False);
        else
            XPutImage(d, Window(mWindow), static_cast<GC>(mGc), image, r.x, r.y, r.x, r.y, unsigned(r.w),
                      unsigned(r.h));
    }
    // The shared image must not change before the server has read it; both ways wait the same.
    XSync(d, False);
    // mSent gets this flush's list, and the old mSent, now in mStaged, is cleared for the next
    // round.
    mSent.swap(mStaged);
    mStaged.clear();
    return true;
}

bool CX11Surface::blit(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) {
    // stride counts pixels here and is converted to bytes for stage. flush runs only when stage
    // placed something inside the surface.
    return stage(pixels, Source::Argb, stride * 4, x, y, w, h, x, y) && flush();
}

bool CX11Surface::blitRgbx(const std::uint8_t* rows, int strideBytes, int srcX, int srcY, int w, int h, int dstX,
                           int dstY) {
    return stage(rows, Source::Rgbx, strideBytes, srcX, srcY, w, h, dstX, dstY) && flush();
}

} // namespace tal
