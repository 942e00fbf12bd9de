// The headless back-end: an in-memory desktop. Windows exist and receive messages, nothing
// is shown. User actions arrive through the control surface.
#include "../QzpBackend.h"

namespace qzp {
namespace {

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
constexpr int kDesktopBits = 32;

bool Start() { return true; }
void Stop() {}
void PumpEvents() {}
bool CreateHostWindow(HWND) { return true; }
void DestroyHostWindow(HWND) {}
void ShowHostWindow(HWND, int) {}
void SetHostWindowTitle(HWND, const char*) {}
void PlaceHostWindow(HWND) {}

void DesktopMode(int* width, int* height, int* bitsPerPixel)
{
    if (width) *width = kDesktopWidth;
    if (height) *height = kDesktopHeight;
    if (bitsPerPixel) *bitsPerPixel = kDesktopBits;
}

}  // namespace

bool HeadlessBackendBootstrap(BackendTable* table)
{
    *table = BackendTable{"headless", Start, Stop, PumpEvents, CreateHostWindow,
                          DestroyHostWindow, ShowHostWindow, SetHostWindowTitle,
                          PlaceHostWindow, DesktopMode};
    return true;
}

}  // namespace qzp
