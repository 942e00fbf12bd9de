// The mouse: buttons (DirectInput or the Win32 key state), the cursor position in the
// program's screen coordinates, moving the cursor, the wheels and the click log.
#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Window/QzpCursor.h"
#include "../../Platform/Window/QzpKeyboard.h"
#include "QzGraphics.h"
#include "QzInput.h"
#include "QzSystemReport.h"
#include "Windows/QzWindowAccess.h"

namespace {

// On an OS code below this value DirectInput reads the mouse whenever it is in use. At or above
// it, DirectInput reads the mouse only when useDirectInputKeyboardOnVista is set; otherwise the
// Win32 key state is read.
constexpr int kVistaOsCode = 264;

// Clicks are kept first in, first out. clicks[0] is always the oldest, and only the first count
// entries are valid.
struct ClickLog {
    MouseClick clicks[kMouseClickLogSize];
    int count;
};
ClickLog g_clicks;

bool DirectInputReadsTheMouse()
{
    // All three must hold: DirectInput is in use, a mouse device was created, and the OS code rule
    // allows it. If any fails, the buttons come from the Win32 route.
    return IsDirectInputUsed() != 0 && g_input.mouseDevice != nullptr &&
           (g_osCode < kVistaOsCode || g_input.useDirectInputKeyboardOnVista != 0);
}

int ButtonsFromDirectInput()
{
    qzp::DIMOUSESTATE2 state;
    // A failed read usually means the device was lost. It is acquired once and read again, and a
    // second failure reports no buttons rather than stale ones.
    if (qzp::FAILED(g_input.mouseDevice->GetDeviceState(sizeof(state), &state))) {
        g_input.mouseDevice->Acquire();
        if (qzp::FAILED(g_input.mouseDevice->GetDeviceState(sizeof(state), &state))) return 0;
    }
    int buttons = 0;
    // Bit k is set for each of the eight DIMOUSESTATE2 buttons whose high bit is on. For example,
    // rgbButtons[0] = 0x80 and rgbButtons[1] = 0x80 give 3.
    for (int k = 0; k < 8; ++k) {
        if ((state.rgbButtons[k] & 0x80) != 0) buttons |= 1 << k;
    }
    return buttons;
}

int ButtonsFromWin32()
{
    // UpdateKeyboardState may supply the buttons itself; when it marks them valid they win.
    // Otherwise the key state gives left 1, right 2 and middle 4.
    UpdateKeyboardState(1);
    if (g_input.win32MouseButtonsValid != 0) return g_input.win32MouseButtons;
    qzp::BYTE keys[256];
    if (!qzp::GetKeyboardState(keys)) return 0;
    int buttons = 0;
    if ((keys[qzp::VK_LBUTTON] & 0x80) != 0) buttons |= 1;
    if ((keys[qzp::VK_RBUTTON] & 0x80) != 0) buttons |= 2;
    if ((keys[qzp::VK_MBUTTON] & 0x80) != 0) buttons |= 4;
    return buttons;
}

}  // namespace

int ReadMouseButtons()
{
    if (DirectInputReadsTheMouse()) return ButtonsFromDirectInput();
    return ButtonsFromWin32();
}

int ReadMousePosition(int* x, int* y)
{
    qzp::POINT point{0, 0};
    qzp::GetCursorPos(&point);
    int px = point.x, py = point.y;
    // In window mode the screen position becomes client-relative and is divided by the window
    // scale. For example, cursor x 500, origin x 100 and rate 2.0 give 200. Full screen passes
    // screen coordinates through.
    if (GetWindowModeFlag() != 0) {
        int originX = 0, originY = 0;
        MainWindowClientOrigin(&originX, &originY);
        double rateX = 1.0, rateY = 1.0;
        GetWindowScale(&rateX, &rateY);
        px = static_cast<int>((px - originX) / rateX);
        py = static_cast<int>((py - originY) / rateY);
    }
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    return 0;
}

int MoveMouseCursor(int x, int y)
{
    double rateX = 1.0, rateY = 1.0;
    GetWindowScale(&rateX, &rateY);
    int screenWidth = 0, screenHeight = 0;
    GetScreenSize(&screenWidth, &screenHeight);
    // This is the inverse of ReadMousePosition. The point is scaled, clamped to the scaled screen
    // size, and only then moved by the client origin, so the clamp works in client terms.
    int px = static_cast<int>(x * rateX);
    int py = static_cast<int>(y * rateY);
    const int maxX = static_cast<int>(screenWidth * rateX);
    const int maxY = static_cast<int>(screenHeight * rateY);
    px = px < 0 ? 0 : (px > maxX ? maxX : px);
    py = py < 0 ? 0 : (py > maxY ? maxY : py);
    if (GetWindowModeFlag() != 0) {
        int originX = 0, originY = 0;
        MainWindowClientOrigin(&originX, &originY);
        px += originX;
        py += originY;
    }
    qzp::SetCursorPos(px, py);
    return 0;
}

// Index 0 is the vertical wheel and 1 the horizontal one; reset is passed through unchanged.
int TakeMouseWheel(int reset) { return TakeWindowWheelNotches(0, reset); }
int TakeMouseHWheel(int reset) { return TakeWindowWheelNotches(1, reset); }

int RecordMouseClick(int button)
{
    // When the log is full the click is dropped and -1 is returned.
    if (g_clicks.count >= kMouseClickLogSize) return -1;
    MouseClick& click = g_clicks.clicks[g_clicks.count];
    click.button = button;
    // The position stored is the cursor's position now, when the click is recorded, not where the
    // button went down.
    ReadMousePosition(&click.x, &click.y);
    g_clicks.count += 1;
    return 0;
}

int ClearMouseClicks()
{
    g_clicks.count = 0;
    return 0;
}

int PopMouseClick(int* button, int* x, int* y, int remove)
{
    if (g_clicks.count == 0) return -1;
    // The oldest click is always the one reported. With remove 0 this only peeks and leaves the
    // log unchanged.
    const MouseClick oldest = g_clicks.clicks[0];
    if (button != nullptr) *button = oldest.button;
    if (x != nullptr) *x = oldest.x;
    if (y != nullptr) *y = oldest.y;
    if (remove != 0) {
        // The rest slide down one place so that index 0 stays the oldest.
        std::memmove(g_clicks.clicks, g_clicks.clicks + 1, sizeof(MouseClick) * static_cast<size_t>(g_clicks.count - 1));
        g_clicks.count -= 1;
    }
    return 0;
}
