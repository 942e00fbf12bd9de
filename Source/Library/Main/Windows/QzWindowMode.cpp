// The style table, the switch between windowed and full-screen mode, and bringing the
// window to the foreground.
#include <cstring>

#include "../../../Platform/Window/QzpSystemParameters.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzGraphics.h"
#include "../QzLog.h"
#include "QzWindow.h"

namespace {

// One row per style type: the window style and extended style for windowed mode, then the same
// pair for full-screen mode.
struct StyleRow {
    qzp::DWORD windowed, windowedEx, fullScreen, fullScreenEx;
};

// Indexed by the style type (SetWindowStyleType).
constexpr StyleRow kStyleTable[kStyleTypeCount] = {
    {0x80CA0000u, 0x300, 0x80000000u, 0x8}, {0x80080000u, 0x300, 0x80000000u, 0x8},
    {0x80080000u, 0x000, 0x80000000u, 0x8}, {0x80CA0000u, 0x080, 0x80000000u, 0x8},
    {0x80080000u, 0x080, 0x80000000u, 0x8}, {0x80C80000u, 0x100, 0x80000000u, 0x8},
    {0x80CA0000u, 0x300, 0x80000000u, 0x8}, {0x80CB0000u, 0x300, 0x80000000u, 0x8},
    {0x81CB0000u, 0x300, 0x80000000u, 0x8}, {0x80CA0000u, 0x100, 0x80000000u, 0x8},
    {0x81CB0000u, 0x100, 0x80000000u, 0x8},
};

const StyleRow& CurrentRow()
{
    // A style type out of range falls back to row 0.
    int type = g_window.options.styleType;
    if (type < 0 || type >= kStyleTypeCount) type = 0;
    return kStyleTable[type];
}

}  // namespace

qzp::DWORD MainWindowStyle(int windowed)
{
    const StyleRow& row = CurrentRow();
    // Full screen takes the row's style unchanged; RestyleMainWindow adds WS_VISIBLE itself.
    if (!windowed) return row.fullScreen;
    qzp::DWORD style = row.windowed;
    if (g_window.options.toggleAllowed) style |= qzp::WS_MAXIMIZEBOX;
    // Once styles have been applied the windowed style carries WS_VISIBLE, so re-styling keeps the
    // window shown.
    if (g_window.stylesApplied) style |= qzp::WS_VISIBLE;
    if (g_window.options.resizable) style |= qzp::WS_THICKFRAME;
    return style;
}

qzp::DWORD MainWindowExStyle(int windowed)
{
    const StyleRow& row = CurrentRow();
    qzp::DWORD exStyle = windowed ? row.windowedEx : row.fullScreenEx;
    // The layered flag applies in both modes.
    if (g_window.options.layered) exStyle |= qzp::WS_EX_LAYERED;
    // Accepting dropped files is part of the extended style: a re-style keeps it.
    if (g_window.options.dragAcceptFiles && windowed) exStyle |= qzp::WS_EX_ACCEPTFILES;
    return exStyle;
}

bool FullScreenModeAvailable()
{
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    const int count = CountDisplayModes();
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        GetDisplayModeEntry(i, &w, &h, nullptr, nullptr);
        if (w == width && h == height) return true;
    }
    // Without a display mode of exactly the screen size, only 320x240 under Direct3D is accepted,
    // since ChangeWindowMode then shows it doubled at 640x480.
    return width == 320 && height == 240 && IsUsingDirect3D();
}

int RestyleMainWindow()
{
    qzp::HWND hwnd = g_window.mainWindow;
    if (hwnd == nullptr || IsUserWindowMode()) return 0;
    const int windowed = g_window.options.windowed;
    if (windowed) {
        LogAdd("ウインドウスタイルをウインドウモード用に変更します... ");
        qzp::SetWindowLongPtrA(hwnd, qzp::GWL_STYLE, static_cast<qzp::LONG_PTR>(MainWindowStyle(1)));
        qzp::SetWindowLongPtrA(hwnd, qzp::GWL_EXSTYLE, static_cast<qzp::LONG_PTR>(MainWindowExStyle(1)));
        // Windowed mode drops topmost and refreshes the frame without moving or sizing;
        // LayoutMainWindow then sets size and place from the draw size and extend rates.
        qzp::SetWindowPos(hwnd, qzp::HWND_NOTOPMOST(), 0, 0, 0, 0,
                          qzp::SWP_NOMOVE | qzp::SWP_NOSIZE | qzp::SWP_FRAMECHANGED | qzp::SWP_NOACTIVATE);
        LayoutMainWindow();
    } else {
        LogAdd("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        qzp::SetWindowLongPtrA(hwnd, qzp::GWL_STYLE, static_cast<qzp::LONG_PTR>(MainWindowStyle(0) | qzp::WS_VISIBLE));
        qzp::SetWindowLongPtrA(hwnd, qzp::GWL_EXSTYLE, static_cast<qzp::LONG_PTR>(MainWindowExStyle(0)));
        int width = 0, height = 0;
        GetScreenSize(&width, &height);
        if (IsScreenEmulation320()) {
            width = 640;
            height = 480;
        }
        // Full screen puts the window topmost at the origin covering the draw size, 640x480 while
        // 320x240 is emulated.
        qzp::SetWindowPos(hwnd, qzp::HWND_TOPMOST(), 0, 0, width, height, qzp::SWP_FRAMECHANGED);
    }
    LogAdd("完了\n");
    return 0;
}

int ChangeWindowMode(int windowed)
{
    LogAdd("ChangeWindowMode実行 \n");
    // Any nonzero argument counts as windowed, so 2 and 1 both mean windowed and a request for the
    // current mode does nothing.
    windowed = windowed != 0 ? 1 : 0;
    if (windowed == g_window.options.windowed) return 0;
    // With no window, or in user window mode, only the flag changes below.
    const bool ownWindow = g_window.mainWindow != nullptr && !IsUserWindowMode();

    // Full screen needs a display mode of the draw size; 320x240 is shown doubled.
    if (!windowed && ownWindow) {
        if (!FullScreenModeAvailable()) return -1;
        int width = 0, height = 0;
        GetScreenSize(&width, &height);
        if (width == 320 && height == 240) {
            SetScreenEmulation320(1);
            SetScreenSize(640, 480);
        }
    }

    // Setting stylesApplied keeps LayoutMainWindow from applying the styles again and makes the
    // windowed style include WS_VISIBLE.
    g_window.stylesApplied = 1;
    g_window.options.windowed = windowed;
    LogAdd(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    // A menu belongs to windowed mode only (menus are not built here).

    if (!ownWindow) return 0;

    // modeChanging stays raised across the restyle and the screen mode reapply.
    g_window.modeChanging = 1;
    RestyleMainWindow();
    int result = ReapplyScreenMode();
    g_window.modeChanging = 0;
    return result;
}

int BringMainWindowToFront(int topmost)
{
    qzp::HWND hwnd = g_window.mainWindow;
    if (hwnd == nullptr) return -1;
    // The system lets a program take the foreground only while its foreground lock
    // time-out is 0 and its input is attached to the current foreground thread.
    const qzp::DWORD mine = qzp::GetWindowThreadProcessId(hwnd, nullptr);
    const qzp::DWORD theirs = qzp::GetWindowThreadProcessId(qzp::GetForegroundWindow(), nullptr);
    // Input is attached only to a different thread that owns the foreground window.
    const bool attach = theirs != 0 && theirs != mine;
    if (attach) qzp::AttachThreadInput(mine, theirs, qzp::TRUE);
    // The lock time-out is saved, set to 0 for SetForegroundWindow, then restored, and the input
    // is detached afterwards.
    qzp::DWORD timeout = 0;
    qzp::SystemParametersInfoA(qzp::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    qzp::SystemParametersInfoA(qzp::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    qzp::SetForegroundWindow(hwnd);
    qzp::SystemParametersInfoA(qzp::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
    if (attach) qzp::AttachThreadInput(mine, theirs, qzp::FALSE);
    // Topmost keeps the current place and size and skips redrawing.
    if (topmost) {
        qzp::SetWindowPos(hwnd, qzp::HWND_TOPMOST(), 0, 0, 0, 0,
                          qzp::SWP_NOMOVE | qzp::SWP_NOSIZE | qzp::SWP_NOREDRAW);
    }
    return 0;
}
