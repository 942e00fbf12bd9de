// The main window's state block and the getters of the window, its mode and its size.
#include "../../../Platform/System/QzpModule.h"
#include "../../../Platform/Window/QzpPaint.h"
#include "../../../Platform/Window/QzpSystemParameters.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "QzWindow.h"

// Zero-initialised as a static object; the constructor of g_windowDefaults below runs after it in
// this file's initialisation order and sets the options that must not start at zero.
MainWindowState g_window;

namespace {

// The options whose defaults are not zero.
struct WindowDefaults {
    // Runs during static initialisation, before any code of the program can read the options, so
    // these values overwrite the zeros.
    WindowDefaults()
    {
        g_window.options.keepAspect = 1;
        g_window.options.scaleX = 1.0;
        g_window.options.scaleY = 1.0;
        g_window.options.backgroundPictureGraph = -1;
    }
} g_windowDefaults;

}  // namespace

qzp::HWND GetMainWindowHandle() { return g_window.mainWindow; }
qzp::DWORD GetMainThreadId() { return g_window.mainThreadId; }
qzp::HWND GetMainWindow() { return g_window.mainWindow; }
int IsUserWindowMode() { return g_window.options.userWindow != nullptr ? 1 : 0; }

qzp::HWND GetDrawWindow()
{
    // The child window takes effect only in user-window mode; otherwise the main window is drawn
    // to even when a child handle is set.
    if (IsUserWindowMode() && g_window.options.userChildWindow != nullptr) return g_window.options.userChildWindow;
    return g_window.mainWindow;
}

int GetDrawWindowClientSize(int* width, int* height)
{
    qzp::RECT client{};
    if (!qzp::GetClientRect(GetDrawWindow(), &client)) return -1;
    // The client rectangle's left and top are always 0, so right and bottom are the width and
    // height; null outputs are skipped.
    if (width) *width = client.right;
    if (height) *height = client.bottom;
    return 0;
}

int GetMainWindowPosition(int* x, int* y)
{
    qzp::RECT outer{};
    if (!qzp::GetWindowRect(g_window.mainWindow, &outer)) return -1;
    if (x) *x = outer.left;
    if (y) *y = outer.top;
    return 0;
}

int GetWindowModeFlag() { return g_window.options.windowed; }
qzp::HINSTANCE GetProgramInstance() { return g_window.instance != nullptr ? g_window.instance : qzp::GetModuleHandleA(nullptr); }

int GetWindowScale(double* rateX, double* rateY)
{
    double x = 1.0, y = 1.0;
    // Full screen always reports 1.0. A non-positive scaleY falls back to the X rate: scaleX 2.0
    // with scaleY 0 gives 2.0, 2.0; scaleX -1 gives 1.0.
    if (g_window.options.windowed) {
        x = g_window.options.scaleX > 0.0 ? g_window.options.scaleX : 1.0;
        y = g_window.options.scaleY > 0.0 ? g_window.options.scaleY : x;
    }
    if (rateX) *rateX = x;
    if (rateY) *rateY = y;
    return 0;
}

int GetWindowResizable(int* resizable, int* keepAspect)
{
    if (resizable) *resizable = g_window.options.resizable;
    if (keepAspect) *keepAspect = g_window.options.keepAspect;
    return 0;
}

int GetDesktopMode(int* width, int* height, int* colorDepth)
{
    if (width) *width = qzp::GetSystemMetrics(qzp::SM_CXSCREEN);
    if (height) *height = qzp::GetSystemMetrics(qzp::SM_CYSCREEN);
    if (colorDepth) {
        qzp::HDC screen = qzp::GetDC(nullptr);
        *colorDepth = qzp::GetDeviceCaps(screen, qzp::BITSPIXEL) * qzp::GetDeviceCaps(screen, qzp::PLANES);
        qzp::ReleaseDC(nullptr, screen);
    }
    return 0;
}

int IsMainWindowLayered() { return g_window.options.layered; }
int IsMainWindowMinimised() { return g_window.windowMinimised; }

int ReapplyWindowLayout()
{
    // A full-screen window has no layout to redo, so this succeeds without doing anything.
    if (g_window.options.windowed == 0) return 0;
    return LayoutMainWindow();
}

int GetCharacterSet() { return g_window.options.characterSet; }
int GetCharacterCodePage() { return g_window.options.codePage; }

int CharacterSetForCodePage(int oemCodePage, int* codePage)
{
    // An unlisted code page gives set 1 with page 0; 949, for example, gives set 2 and page 949.
    int set = 1;
    int page = 0;
    switch (oemCodePage) {
    case 932: set = 1; page = 932; break;
    case 949: set = 2; page = 949; break;
    case 950: set = 3; page = 950; break;
    case 936: set = 4; page = 936; break;
    default: break;
    }
    if (codePage) *codePage = page;
    return set;
}
