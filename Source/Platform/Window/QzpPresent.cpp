// Pictures shown in a window's client area. A back-end that can scale into what it shows
// takes the picture as it is (the SDL window surface). Otherwise the picture is composed
// into a client-sized frame kept per window, so that what lies outside the destination
// rectangle stays as it was shown last, and that frame goes to the back-end. The frames
// stay alive from present to present (a frame of the same size is never reallocated);
// frames of windows that are gone are dropped when another window first presents.
#include "QzpPresent.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "QzpFrameScale.h"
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

// The frame kept for a window, sized to its client area (black when new or resized).
// Caller holds g_framesLock.
ComposedFrame& FrameFor(HWND hwnd, int width, int height)
{
    auto found = g_frames.find(hwnd);
    if (found == g_frames.end()) {
        for (auto it = g_frames.begin(); it != g_frames.end();) {
            it = LiveWindow(it->first) == nullptr ? g_frames.erase(it) : std::next(it);
        }
        found = g_frames.emplace(hwnd, ComposedFrame{}).first;
    }
    ComposedFrame& frame = found->second;
    if (frame.width != width || frame.height != height) {
        frame.width = width;
        frame.height = height;
        frame.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    return frame;
}

}  // namespace

BOOL PresentToWindow(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                     const RECT* source, const RECT* dest)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes / 4 < width) return FALSE;
    int clientWidth = 0, clientHeight = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(WindowLock());
        const WindowObject* window = LiveWindow(hwnd);
        if (window == nullptr) return FALSE;
        clientWidth = Width(window->clientRect);
        clientHeight = Height(window->clientRect);
    }
    if (clientWidth <= 0 || clientHeight <= 0) return FALSE;

    const RECT src = source != nullptr ? *source : RECT{0, 0, width, height};
    const RECT dst = dest != nullptr ? *dest : RECT{0, 0, clientWidth, clientHeight};
    if (Empty(src) || Empty(dst)) return FALSE;
    // Nothing of the destination inside the client area, or no source pixel in the picture.
    if (dst.right <= 0 || dst.bottom <= 0 || dst.left >= clientWidth || dst.top >= clientHeight) return FALSE;
    if (src.right <= 0 || src.bottom <= 0 || src.left >= width || src.top >= height) return FALSE;

    if (Backend().presentScaled(hwnd, pixels, width, height, pitchBytes, src, dst)) return TRUE;

    std::lock_guard<std::mutex> lock(g_framesLock);
    ComposedFrame& frame = FrameFor(hwnd, clientWidth, clientHeight);
    const RECT written = ScalePictureInto(FrameView{frame.pixels.data(), frame.width, frame.height, frame.width * 4},
                                          PictureView{pixels, width, height, pitchBytes}, src, dst);
    if (Empty(written)) return FALSE;
    Backend().presentFrame(hwnd, frame.pixels.data(), frame.width, frame.height, frame.width * 4);
    return TRUE;
}

}  // namespace qzp
