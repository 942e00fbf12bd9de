// The main window's side of the mouse: its wheel counters and where its client area lies.
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzInput.h"
#include "QzWindow.h"

int TakeWindowWheelNotches(int horizontal, int reset)
{
    int& counter = horizontal != 0 ? g_window.wheelHorizontal : g_window.wheelVertical;
    const int notches = counter / 120;  // toward zero
    if (reset != 0) counter -= notches * 120;
    return notches;
}

bool MainWindowClientOrigin(int* x, int* y)
{
    qzp::POINT origin{0, 0};
    if (g_window.mainWindow == nullptr || !qzp::ClientToScreen(g_window.mainWindow, &origin)) return false;
    // No tool bar is shown by this engine's windows, so nothing is taken off for one.
    *x = origin.x;
    *y = origin.y;
    return true;
}
