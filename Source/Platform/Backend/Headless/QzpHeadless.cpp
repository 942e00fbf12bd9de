// The headless back-end: an in-memory desktop of 1920x1080 at 32 bits. Windows exist and
// receive messages, nothing is shown. User actions arrive through the control surface;
// what the program painted, presented and put on the clipboard is kept for tests to read.
//
// Implemented: fills and presented frames (kept), the desktop mode, display modes (a list
// tests may set, and the full-screen mode in force), a clipboard of its own. Pictures shown
// in part of a client area are composed by the portable part (presentScaled is left to the
// default), so every frame kept is the whole client area. Left to the defaults: window
// placement, cursor, screen saver, desktop names (each process is a desktop of its own
// unless QZP_DESKTOP names a shared one).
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
std::vector<DisplayMode> g_modes;  // empty: the desktop's own list
bool g_modeSet = false;
DisplayMode g_mode{};  // the full-screen mode in force while g_modeSet

DisplayMode Desktop()
{
    return DisplayMode{kDesktopWidth, kDesktopHeight, g_desktopBits.load(), 60};
}

std::vector<DisplayMode> OwnModes()
{
    const DisplayMode desktop = Desktop();
    std::vector<DisplayMode> modes;
    const int sizes[][2] = {{desktop.width, desktop.height}, {1280, 1024}, {1280, 720}, {1024, 768},
                            {800, 600},                      {640, 480},   {320, 240}};
    for (const auto& size : sizes) {
        for (int bits : {32, 16}) modes.push_back(DisplayMode{size[0], size[1], bits, desktop.refreshRate});
    }
    return modes;
}

// The modes offered now: the list a test set, else the own list. Caller holds g_lock.
std::vector<DisplayMode> OfferedModes() { return g_modes.empty() ? OwnModes() : g_modes; }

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

void DisplayModes(std::vector<DisplayMode>* modes)
{
    std::lock_guard<std::mutex> hold(g_lock);
    *modes = OfferedModes();
}

void CurrentDisplayMode(DisplayMode* mode)
{
    std::lock_guard<std::mutex> hold(g_lock);
    *mode = g_modeSet ? g_mode : Desktop();
}

// The portable part asks only for modes of the list; the size and (when given) the refresh
// rate must match one.
bool SetHostDisplayMode(const DisplayMode* mode)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (mode == nullptr) {
        g_modeSet = false;
        return true;
    }
    for (const DisplayMode& offered : OfferedModes()) {
        if (offered.width != mode->width || offered.height != mode->height) continue;
        if (mode->refreshRate != 0 && offered.refreshRate != mode->refreshRate) continue;
        g_mode = *mode;
        if (g_mode.refreshRate == 0) g_mode.refreshRate = offered.refreshRate;
        g_modeSet = true;
        return true;
    }
    return false;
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
    table->displayModes = DisplayModes;
    table->currentDisplayMode = CurrentDisplayMode;
    table->setDisplayMode = SetHostDisplayMode;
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

void SetDisplayModes(const std::vector<DisplayMode>& modes)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_modes = modes;
}

}  // namespace headless

const BackendBootstrap kHeadlessBootstrap = {"headless", headless::Available, headless::Create};

}  // namespace qzp
