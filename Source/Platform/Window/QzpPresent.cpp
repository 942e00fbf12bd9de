// Pictures shown in a window's client area. A picture that covers the whole client area at
// its own size goes to the back-end as it is; any other placement is composed first into a
// client-sized frame kept per window, so that what lies outside the destination rectangle
// stays as it was shown last.
#include "QzpPresent.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "QzpWindowObject.h"

namespace qzp {

namespace {

struct ComposedFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

std::mutex g_framesLock;
std::unordered_map<HWND, ComposedFrame> g_frames;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

BOOL PresentToWindow(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                     const RECT* source, const RECT* dest)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes < width * 4) return FALSE;
    int clientWidth = 0, clientHeight = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(WindowLock());
        const WindowObject* window = LiveWindow(hwnd);
        if (window == nullptr) return FALSE;
        clientWidth = window->clientRect.right - window->clientRect.left;
        clientHeight = window->clientRect.bottom - window->clientRect.top;
    }
    if (clientWidth <= 0 || clientHeight <= 0) return FALSE;

    const RECT src = source != nullptr ? *source : RECT{0, 0, width, height};
    const RECT dst = dest != nullptr ? *dest : RECT{0, 0, clientWidth, clientHeight};
    if (Empty(src) || Empty(dst)) return FALSE;

    const bool whole = src.left == 0 && src.top == 0 && src.right == width && src.bottom == height &&
                       dst.left == 0 && dst.top == 0 && dst.right == clientWidth && dst.bottom == clientHeight;
    if (whole && width == clientWidth && height == clientHeight) {
        Backend().presentFrame(hwnd, pixels, width, height, pitchBytes);
        return TRUE;
    }

    std::lock_guard<std::mutex> lock(g_framesLock);
    ComposedFrame& frame = g_frames[hwnd];
    if (frame.width != clientWidth || frame.height != clientHeight) {
        frame.width = clientWidth;
        frame.height = clientHeight;
        frame.pixels.assign(static_cast<size_t>(clientWidth) * clientHeight, 0);
    }
    // Destination pixel (x, y) samples the source at the point under its centre:
    // src.left + (x - dst.left + 0.5) * srcWidth / dstWidth, in 32.32 fixed point.
    const int64_t srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
    const int64_t dstWidth = dst.right - dst.left, dstHeight = dst.bottom - dst.top;
    const int x0 = std::max<int>(dst.left, 0), x1 = std::min<int>(dst.right, clientWidth);
    const int y0 = std::max<int>(dst.top, 0), y1 = std::min<int>(dst.bottom, clientHeight);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    bool any = false;
    for (int y = y0; y < y1; ++y) {
        const int64_t sy = src.top + ((2 * (y - dst.top) + 1) * srcHeight) / (2 * dstHeight);
        if (sy < 0 || sy >= height) continue;
        const auto* row = reinterpret_cast<const uint32_t*>(bytes + sy * static_cast<int64_t>(pitchBytes));
        uint32_t* out = frame.pixels.data() + static_cast<size_t>(y) * clientWidth;
        for (int x = x0; x < x1; ++x) {
            const int64_t sx = src.left + ((2 * (x - dst.left) + 1) * srcWidth) / (2 * dstWidth);
            if (sx < 0 || sx >= width) continue;
            out[x] = row[sx];
            any = true;
        }
    }
    if (!any) return FALSE;
    Backend().presentFrame(hwnd, frame.pixels.data(), frame.width, frame.height, frame.width * 4);
    return TRUE;
}

}  // namespace qzp
