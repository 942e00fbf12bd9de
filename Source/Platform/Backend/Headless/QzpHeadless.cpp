// The headless back-end: an in-memory desktop of 1920x1080 at 32 bits. Windows exist and
// receive messages, nothing is shown. User actions arrive through the control surface;
// what the program painted, presented and put on the clipboard is kept for tests to read.
//
// Implemented: fills and presented frames (kept), the desktop mode, a clipboard of its
// own. Left to the defaults: window placement, cursor, screen saver, desktop names (each
// process is a desktop of its own unless QZP_DESKTOP names a shared one).
#include "QzpHeadless.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "../QzpBackend.h"

namespace qzp {
namespace headless {
namespace {

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
constexpr int kDesktopBits = 32;
std::atomic<int> g_desktopBits{kDesktopBits};

std::mutex g_lock;
std::map<HWND, Fills> g_fills;
std::string g_clipboard;
bool g_clipboardHasText = false;
Frame g_lastFrame{0, nullptr, 0, 0, {}};
std::deque<Frame> g_history;
size_t g_historyLength = 0;

void DestroyHostWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_fills.erase(hwnd);
}

void FillHostRect(HWND hwnd, const RECT& rect, uint32_t rgb)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Fills& record = g_fills[hwnd];
    record.count += 1;
    record.lastColor = rgb;
    record.lastRect = rect;
}

void PresentHostFrame(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes < width * 4) return;
    std::lock_guard<std::mutex> hold(g_lock);
    Frame& frame = g_lastFrame;
    frame.number += 1;
    frame.hwnd = hwnd;
    frame.width = width;
    frame.height = height;
    // The store keeps its size from frame to frame, so presenting does not allocate.
    frame.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* row = reinterpret_cast<const unsigned char*>(pixels);
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(row + static_cast<size_t>(y) * pitchBytes);
        uint32_t* target = frame.pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) target[x] = source[x] & 0x00FFFFFFu;
    }
    if (g_historyLength == 0) return;
    if (g_history.size() < g_historyLength) {
        g_history.push_back(frame);
        return;
    }
    // A full history reuses its oldest frame's store for the newest.
    Frame recycled = std::move(g_history.front());
    g_history.pop_front();
    recycled = frame;
    g_history.push_back(std::move(recycled));
}

void DesktopMode(int* width, int* height, int* bitsPerPixel)
{
    if (width) *width = kDesktopWidth;
    if (height) *height = kDesktopHeight;
    if (bitsPerPixel) *bitsPerPixel = g_desktopBits.load();
}

bool GetHostClipboardText(std::string* text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_clipboardHasText) return false;
    *text = g_clipboard;
    return true;
}

void SetHostClipboardText(const std::string& text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_clipboard = text;
    g_clipboardHasText = !text.empty();
}

bool Available() { return true; }

bool Create(BackendTable* table)
{
    table->capabilities = kBackendKeepsFrames;
    table->destroyWindow = DestroyHostWindow;
    table->fillRect = FillHostRect;
    table->presentFrame = PresentHostFrame;
    table->desktopMode = DesktopMode;
    table->getClipboardText = GetHostClipboardText;
    table->setClipboardText = SetHostClipboardText;
    return true;
}

}  // namespace

Fills FillsOf(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_fills.find(hwnd);
    return found != g_fills.end() ? found->second : Fills{0, 0, RECT{0, 0, 0, 0}};
}

Frame LastFrame()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lastFrame;
}

void KeepFrames(int count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_historyLength = count > 0 ? static_cast<size_t>(count) : 0;
    while (g_history.size() > g_historyLength) g_history.pop_front();
}

std::vector<Frame> KeptFrames()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return std::vector<Frame>(g_history.begin(), g_history.end());
}

void SetColorDepth(int bitsPerPixel) { g_desktopBits = bitsPerPixel > 0 ? bitsPerPixel : kDesktopBits; }

}  // namespace headless

const BackendBootstrap kHeadlessBootstrap = {"headless", headless::Available, headless::Create};

}  // namespace qzp
