// The window's size and place: the client size from the draw size and the extend rates,
// centring on the desktop, the layout after changes, and the limits of a user resize.
#include <algorithm>

#include "../../../Platform/Window/QzpMessages.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzGraphics.h"
#include "../QzSystem.h"
#include "QzWindow.h"

namespace {

int Width(const qzp::RECT& r) { return r.right - r.left; }
int Height(const qzp::RECT& r) { return r.bottom - r.top; }

bool FreelyResizable() { return g_window.options.resizable != 0 && g_window.options.keepAspect == 0; }

// The draw size: the screen size, 640x480 while 320x240 is shown doubled.
void DrawSize(int* width, int* height)
{
    GetScreenSize(width, height);
    if (IsScreenEmulation320()) {
        *width = 640;
        *height = 480;
    }
}

// The extend rates in force (1.0 in full-screen mode).
void Rates(double* x, double* y)
{
    if (g_window.options.windowed == 0) {
        *x = *y = 1.0;
        return;
    }
    *x = g_window.options.scaleX > 0.0 ? g_window.options.scaleX : 1.0;
    *y = g_window.options.scaleY > 0.0 ? g_window.options.scaleY : *x;
}

// The limit of the client size: the draw size times the extend rates, truncated.
void Limit(int* width, int* height)
{
    int w = 0, h = 0;
    DrawSize(&w, &h);
    double rx = 1.0, ry = 1.0;
    Rates(&rx, &ry);
    *width = static_cast<int>(w * rx);
    *height = static_cast<int>(h * ry);
}

void ConsumeExplicitSize()
{
    if (g_engine.engineInitialising) {
        g_window.explicitSizeConsumePending = 1;
    } else {
        g_window.options.explicitSizeSet = 0;
    }
}

}  // namespace

void InitialClientSize(int* width, int* height)
{
    if (g_window.options.explicitSizeSet && FreelyResizable()) {
        *width = g_window.options.explicitWidth;
        *height = g_window.options.explicitHeight;
        return;
    }
    if (g_window.options.explicitSizeSet && g_window.options.keepAspect) {
        // An explicit size on a keep-aspect window becomes the extend rates.
        int w = 0, h = 0;
        DrawSize(&w, &h);
        g_window.options.scaleX = static_cast<double>(g_window.options.explicitWidth) / w;
        g_window.options.scaleY = static_cast<double>(g_window.options.explicitHeight) / h;
    }
    Limit(width, height);
}

void CentredWindowPosition(int left, int top, int windowWidth, int windowHeight, int desktopWidth,
                           int desktopHeight, int* x, int* y)
{
    // Each halving truncates toward zero, so the frame sits slightly left of and above the
    // exact centre.
    *x = left + (desktopWidth - windowWidth) / 2;
    *y = top + (desktopHeight - windowHeight) / 2;
}

int LayoutMainWindow()
{
    qzp::HWND hwnd = g_window.mainWindow;
    if (hwnd == nullptr || IsUserWindowMode() || g_window.layoutRunning) return 0;
    g_window.layoutRunning = 1;

    int limitW = 0, limitH = 0;
    Limit(&limitW, &limitH);
    qzp::RECT client{}, outer{};
    qzp::GetClientRect(hwnd, &client);
    qzp::GetWindowRect(hwnd, &outer);

    int width = limitW, height = limitH;
    if (g_window.options.explicitSizeSet) {
        width = std::min(g_window.options.explicitWidth, limitW);
        height = std::min(g_window.options.explicitHeight, limitH);
        if (g_window.options.resizable) ConsumeExplicitSize();
    } else if (FreelyResizable()) {
        width = std::min(Width(client), limitW);
        height = std::min(Height(client), limitH);
    }

    // The frame keeps its thickness: the outer size is the client size plus the frame.
    const int frameW = Width(outer) - Width(client);
    const int frameH = Height(outer) - Height(client);
    int x = outer.left, y = outer.top;
    if (g_window.options.positionSet) {
        x = g_window.options.positionX;
        y = g_window.options.positionY;
        if (!g_engine.engineInitialising) g_window.options.positionSet = 0;
    }
    qzp::MoveWindow(hwnd, x, y, width + frameW, height + frameH, qzp::TRUE);

    qzp::POINT origin{0, 0};
    qzp::ClientToScreen(hwnd, &origin);
    g_window.clientRectOnScreen = qzp::RECT{origin.x, origin.y, origin.x + width, origin.y + height};
    qzp::GetWindowRect(hwnd, &g_window.windowRect);

    g_window.layoutRunning = 0;
    // The first layout in windowed mode puts the table's styles on the window.
    if (g_window.options.windowed && !g_window.stylesApplied) {
        g_window.stylesApplied = 1;
        qzp::SetWindowLongPtrA(hwnd, qzp::GWL_STYLE, static_cast<qzp::LONG_PTR>(MainWindowStyle(1)));
        qzp::SetWindowLongPtrA(hwnd, qzp::GWL_EXSTYLE, static_cast<qzp::LONG_PTR>(MainWindowExStyle(1)));
        qzp::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                          qzp::SWP_NOMOVE | qzp::SWP_NOSIZE | qzp::SWP_NOZORDER | qzp::SWP_FRAMECHANGED);
    }
    return 0;
}

int MarkExplicitWindowSizeConsumed()
{
    if (g_window.explicitSizeConsumePending) {
        g_window.explicitSizeConsumePending = 0;
        g_window.options.explicitSizeSet = 0;
    }
    return 0;
}

void LimitSizing(int edge, qzp::RECT* proposed)
{
    qzp::HWND hwnd = g_window.mainWindow;
    if (proposed == nullptr || hwnd == nullptr || IsUserWindowMode() || !g_window.options.windowed) return;
    qzp::RECT client{}, outer{};
    qzp::GetClientRect(hwnd, &client);
    qzp::GetWindowRect(hwnd, &outer);
    const int frameW = Width(outer) - Width(client);
    const int frameH = Height(outer) - Height(client);
    int w = Width(*proposed) - frameW;
    int h = Height(*proposed) - frameH;
    int desktopW = 0, desktopH = 0;
    GetDesktopMode(&desktopW, &desktopH, nullptr);
    w = std::min(w, desktopW);
    h = std::min(h, desktopH);

    int screenW = 0, screenH = 0;
    DrawSize(&screenW, &screenH);
    const bool sideEdge = edge == qzp::WMSZ_LEFT || edge == qzp::WMSZ_RIGHT;
    const bool topOrBottom = edge == qzp::WMSZ_TOP || edge == qzp::WMSZ_BOTTOM;
    if (g_window.options.keepAspect && !g_window.options.explicitSizeSet) {
        // One extend rate for both axes, taken from the dragged edge.
        double rate = 0.0;
        if (sideEdge) {
            rate = static_cast<double>(w) / screenW;
        } else if (topOrBottom) {
            rate = static_cast<double>(h) / screenH;
        } else {
            rate = std::max(static_cast<double>(w) / screenW, static_cast<double>(h) / screenH);
        }
        // Neither side below 128 pixels: the shorter screen side becomes 128.
        const int shorter = std::min(screenW, screenH);
        if (shorter * rate < 128.0) rate = 128.0 / shorter;
        g_window.options.scaleX = rate;
        g_window.options.scaleY = rate;
        w = static_cast<int>(screenW * rate);
        h = static_cast<int>(screenH * rate);
    } else {
        double rx = 1.0, ry = 1.0;
        Rates(&rx, &ry);
        w = std::min(w, static_cast<int>(screenW * rx));
        h = std::min(h, static_cast<int>(screenH * ry));
    }

    // Correct the rectangle at the dragged edges; a side drag sets the height at the
    // bottom and a top or bottom drag the width at the right.
    const bool left = edge == qzp::WMSZ_LEFT || edge == qzp::WMSZ_TOPLEFT || edge == qzp::WMSZ_BOTTOMLEFT;
    const bool top = edge == qzp::WMSZ_TOP || edge == qzp::WMSZ_TOPLEFT || edge == qzp::WMSZ_TOPRIGHT;
    if (left) {
        proposed->left = proposed->right - (w + frameW);
    } else {
        proposed->right = proposed->left + (w + frameW);
    }
    if (top) {
        proposed->top = proposed->bottom - (h + frameH);
    } else {
        proposed->bottom = proposed->top + (h + frameH);
    }
}
