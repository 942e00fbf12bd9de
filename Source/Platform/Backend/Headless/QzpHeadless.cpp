// The headless back-end: an in-memory desktop of 1920x1080 at 32 bits. Windows exist and
// receive messages, nothing is shown. User actions arrive through the control surface;
// what the program painted, presented and put on the clipboard is kept for tests to read.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../../Control/QzpControl.h"
#include "../QzpBackend.h"

namespace qzp {
namespace {

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
constexpr int kDesktopBits = 32;
std::atomic<int> g_desktopBits{kDesktopBits};

std::mutex g_lock;
std::map<HWND, control::FillRecord> g_fills;
std::string g_clipboard;
bool g_clipboardHasText = false;

bool Start() { return true; }
void Stop() {}
void PumpEvents() {}
bool CreateHostWindow(HWND) { return true; }

void DestroyHostWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_fills.erase(hwnd);
}

void ShowHostWindow(HWND, int) {}
void SetHostWindowTitle(HWND, const char*) {}
void PlaceHostWindow(HWND) {}
void SetHostWindowIcon(HWND, const IconImage*) {}
void RaiseHostWindow(HWND) {}

void FillHostRect(HWND hwnd, const RECT& rect, uint32_t rgb)
{
    std::lock_guard<std::mutex> hold(g_lock);
    control::FillRecord& record = g_fills[hwnd];
    record.count += 1;
    record.lastColor = rgb;
    record.lastRect = rect;
}

void PresentHostFrame(HWND, const uint32_t*, int, int, int) {}

void DesktopMode(int* width, int* height, int* bitsPerPixel)
{
    if (width) *width = kDesktopWidth;
    if (height) *height = kDesktopHeight;
    if (bitsPerPixel) *bitsPerPixel = g_desktopBits.load();
}

void ShowHostCursor(bool) {}
void WarpHostCursor(int, int) {}
void ClipHostCursor(const RECT*) {}
bool QueryHostCursor(POINT*) { return false; }  // the portable record is the truth here
void EnableHostScreenSaver(bool) {}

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

}  // namespace

bool HeadlessBackendBootstrap(BackendTable* table)
{
    QZP_FILL_BACKEND_TABLE(table, "headless");
    return true;
}

namespace control {

void SetDesktopColorDepth(int bitsPerPixel) { g_desktopBits = bitsPerPixel > 0 ? bitsPerPixel : kDesktopBits; }

FillRecord FillsOf(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_fills.find(hwnd);
    return found != g_fills.end() ? found->second : FillRecord{0, 0, RECT{0, 0, 0, 0}};
}

}  // namespace control
}  // namespace qzp
