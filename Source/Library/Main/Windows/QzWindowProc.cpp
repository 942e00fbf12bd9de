// The main window's procedure: what the engine does with each message the window gets.
#include <cstring>

#include "../../../Platform/Window/QzpCursor.h"
#include "../../../Platform/Window/QzpDropFiles.h"
#include "../../../Platform/Window/QzpMessages.h"
#include "../../../Platform/Window/QzpPaint.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzGraphics.h"
#include "../QzInput.h"
#include "../QzLog.h"
#include "../QzSubsystems.h"
#include "../QzSystem.h"
#include "../QzTimer.h"
#include "QzWindow.h"

namespace {

// Input-device notifications the input unit keeps flags of.
constexpr qzp::UINT kInputNotification = 0x46F;
constexpr qzp::UINT kInputNotificationSecond = 0x470;


// windowRect is refreshed on every move and size message, also in full screen.
void RecordWindowRect(qzp::HWND hwnd) { qzp::GetWindowRect(hwnd, &g_window.windowRect); }

void OnMove(qzp::HWND hwnd, qzp::LPARAM lParam)
{
    RecordWindowRect(hwnd);
    // The client rectangle on screen is tracked only in windowed mode, and not while the display
    // mode is changing.
    if (!g_window.options.windowed || g_window.modeChanging) return;
    // WM_MOVE packs the client origin as two 16-bit halves. Casting each half through int16_t
    // keeps negative positions on monitors left of or above the primary one: a low word of 0xFFF6
    // gives x = -10.
    const int x = static_cast<int16_t>(qzp::LOWORD(static_cast<uintptr_t>(lParam)));
    const int y = static_cast<int16_t>(qzp::HIWORD(static_cast<uintptr_t>(lParam)));
    qzp::RECT client{};
    qzp::GetClientRect(GetDrawWindow(), &client);
    // The origin plus the draw window's client size: an origin of (100, 50) with a 640x480 client
    // gives {100, 50, 740, 530}.
    g_window.clientRectOnScreen = qzp::RECT{x, y, x + client.right, y + client.bottom};
}

void OnSize(qzp::HWND hwnd, qzp::WPARAM wParam)
{
    RecordWindowRect(hwnd);
    // The minimised flag is rewritten on every size message, so a restore clears it.
    g_window.windowMinimised = wParam == qzp::SIZE_MINIMIZED ? 1 : 0;
    // A maximise does not enlarge the picture; it becomes a mode-toggle request. The request is
    // made only when toggling is allowed, in windowed mode, and not during a mode change or window
    // creation. Any other non-minimising size lays the window out again.
    if (wParam == qzp::SIZE_MAXIMIZED) {
        if (g_window.options.toggleAllowed && !g_window.modeChanging && !g_window.windowCreating &&
            g_window.options.windowed) {
            g_window.modeToggleRequest = 1;
        }
    } else if (wParam != qzp::SIZE_MINIMIZED) {
        LayoutMainWindow();
    }
}

void OnPaint(qzp::HWND hwnd)
{
    // painted is set on every WM_PAINT, in full screen too.
    g_window.painted = 1;
    qzp::PAINTSTRUCT paint;
    // BeginPaint and EndPaint always run as a pair, so the update region is validated even when
    // nothing is drawn.
    qzp::HDC hdc = qzp::BeginPaint(hwnd, &paint);
    if (g_window.options.windowed) {
        g_window.painting = 1;
        const bool hasPicture = g_window.options.backgroundPictureSet != 0;
        // The engine's picture is drawn while the program is active, when there is no background
        // picture, or when the program always runs. Otherwise the background picture is painted,
        // unless the window is minimised.
        if (g_window.appActive || !hasPicture || g_window.options.alwaysRun) {
            if (!g_engine.engineInitialised && g_window.options.windowRegion == nullptr) {
                // Nothing has been drawn yet: the update area gets the background colour.
                int r = 0, g = 0, b = 0;
                qzp::HBRUSH brush = nullptr;
                // A brush is created for this paint and deleted after it. Without a background
                // colour the stock black brush is used, and it is not deleted.
                if (GetScreenBackgroundColor(&r, &g, &b)) brush = qzp::CreateSolidBrush(qzp::RGB(r, g, b));
                qzp::FillRect(hdc, &paint.rcPaint,
                              brush != nullptr ? brush : static_cast<qzp::HBRUSH>(qzp::GetStockObject(qzp::BLACK_BRUSH)));
                if (brush != nullptr) qzp::DeleteObject(brush);
            } else if (GetDrawTargetValue() == -2) {
                qzp::RECT client{};
                qzp::GetClientRect(hwnd, &client);
                const bool whole = paint.rcPaint.left <= 0 && paint.rcPaint.top <= 0 &&
                                   paint.rcPaint.right >= client.right && paint.rcPaint.bottom >= client.bottom;
                const int now = GetTickMs(0);
                // A paint covering the whole client presents the back screen at once. A partial
                // paint presents only if more than 64 ms have passed since the last one; otherwise
                // it is marked pending. With repaintTime 1000, a partial paint at 1040 is left
                // pending, and one at 1070 presents.
                if (whole) {
                    PresentBackScreenAgain();
                    g_window.repaintTime = now;
                } else if (now - g_window.repaintTime > 64) {
                    PresentBackScreenAgain();
                    g_window.repaintTime = now;
                    g_window.repaintPending = 0;
                } else {
                    g_window.repaintPending = 1;
                }
            }
        } else if (!g_window.windowMinimised) {
            PaintBackgroundPicture();
        }
        g_window.painting = 0;
    }
    qzp::EndPaint(hwnd, &paint);
}

qzp::LRESULT OnClose(qzp::HWND hwnd)
{
    LogAdd("ウインドウを閉じようとしています\n");
    // The window is destroyed when closing is enabled, or when the close state is ending.
    // Returning 0 keeps DefWindowProc from destroying it a second time.
    if (g_window.options.closeDisabled == 0 || g_window.closeState == kCloseEnding) qzp::DestroyWindow(hwnd);
    // In the normal state every close marks the state as refused, whether or not the window was
    // destroyed just above.
    if (g_window.closeState == kCloseNormal) g_window.closeState = kCloseRefused;
    return 0;
}

void OnDestroy()
{
    LogAdd("ウインドウが破棄されようとしています\n");
    g_window.windowDestroyed = 1;
    // The quit message is posted only when quitting on destroy is enabled. The engine's end flags
    // are set in either case.
    if (g_window.options.noQuitOnDestroy == 0) qzp::PostQuitMessage(0);
    g_window.quitFlag = 1;
    g_engine.endRequested = 1;
    LogAdd("ソフトを終了する準備が整いました\n");
}

void OnMouse(qzp::UINT message)
{
    switch (message) {
    // Presses build up as bits (1 left, 2 right, 4 middle) until TakeWindowMouseButtonPresses
    // reads and clears them.
    case qzp::WM_LBUTTONDOWN: g_window.mouseButtonPresses |= 1; break;
    case qzp::WM_RBUTTONDOWN: g_window.mouseButtonPresses |= 2; break;
    case qzp::WM_MBUTTONDOWN: g_window.mouseButtonPresses |= 4; break;
    default: break;
    }
    // The click log of the mouse input.
    if (message == qzp::WM_LBUTTONDOWN) RecordMouseClick(1);
    if (message == qzp::WM_RBUTTONDOWN) RecordMouseClick(2);
    if (message == qzp::WM_MBUTTONDOWN) RecordMouseClick(4);
    // While the mouse is to be hidden, every mouse message hides the cursor again. ShowCursor
    // keeps a display count, and the loop lowers it until it is negative.
    if (!g_window.mouseDisplay) {
        // The cursor stays away while it is to be hidden.
        qzp::SetCursor(nullptr);
        while (qzp::ShowCursor(qzp::FALSE) >= 0) {
        }
    }
}

void OnDisplayChange(qzp::WPARAM wParam, qzp::LPARAM lParam)
{
    // Display changes are acted on only in windowed mode, and not during the engine's own mode
    // change.
    if (!g_window.options.windowed || g_window.modeChanging) return;
    const int depth = static_cast<int>(wParam);
    const int width = qzp::LOWORD(static_cast<uintptr_t>(lParam));
    const int height = qzp::HIWORD(static_cast<uintptr_t>(lParam));
    int screenW = 0, screenH = 0;
    GetScreenSize(&screenW, &screenH);
    const int screenDepth = GetScreenColorDepth();
    // A notification that matches the recorded depth and desktop size does nothing.
    if (depth == screenDepth && width == g_window.desktopWidth && height == g_window.desktopHeight) return;
    // The program closes in any of these cases: no restore callback is set, the new depth is 24,
    // the depth drops to 8 bits under a screen that is not 8-bit, or the desktop is smaller than
    // the screen. For example, a 1024x768 desktop under a 1280x720 screen closes, because 1024 <
    // 1280. closePosted ensures only one WM_CLOSE is posted.
    if (!IsGraphicsRestoreCallbackSet() || depth == 24 || (depth == 8 && screenDepth != 8) || width < screenW ||
        height < screenH) {
        LogAdd("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
        LogAdd("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
        if (!g_window.closePosted) {
            g_window.closePosted = 1;
            qzp::PostMessageA(g_window.mainWindow, qzp::WM_CLOSE, 0, 0);
        }
    } else {
        // Movies would be reloaded and replayed here (movies are not played by this engine).
    }
    // The new desktop mode is recorded even when closing, so a repeated notification with the same
    // mode returns early.
    g_window.desktopWidth = width;
    g_window.desktopHeight = height;
    g_window.desktopColorDepth = depth;
    g_window.displayChanged = 1;
}

void OnDropFiles(qzp::WPARAM wParam)
{
    auto drop = reinterpret_cast<qzp::HDROP>(wParam);
    // An index of 0xFFFFFFFF asks for the number of files. Names beyond kMaxDroppedFiles are
    // dropped, and each name is limited to kDroppedNameSize bytes. DragFinish releases the drop in
    // every case.
    const qzp::UINT count = qzp::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (qzp::UINT i = 0; i < count && g_window.droppedFileCount < kMaxDroppedFiles; ++i) {
        qzp::DragQueryFileA(drop, i, g_window.droppedFiles[g_window.droppedFileCount], kDroppedNameSize);
        g_window.droppedFileCount += 1;
    }
    qzp::DragFinish(drop);
}

void AddCharInput(int character)
{
    // A negative value, meaning "filtered out", is discarded. So is any character arriving while
    // the buffer is full. Only the low byte of the character is stored.
    if (character < 0 || g_window.charInputCount >= kCharInputSize) return;
    g_window.charInput[g_window.charInputCount++] = static_cast<unsigned char>(character);
}

}  // namespace

int FilterCharacterInput(int character)
{
    // The listed control codes return -1 and are dropped. 10 (line feed) becomes 13. All others
    // pass unchanged, including 8, 9, 13 and 27.
    switch (character) {
    case 0: case 2: case 4: case 5: case 6: case 7: case 11: case 12: case 14: case 15:
    case 17: case 18: case 19: case 20: case 21: case 23: case 25: case 26:
    case 28: case 29: case 30: case 31:
        return -1;
    case 10:
        return 13;
    default:
        return character;
    }
}

int TakeWindowCharInput()
{
    // The buffer is first in, first out: the oldest character is returned and the rest move down
    // one place. An empty buffer returns -1.
    if (g_window.charInputCount == 0) return -1;
    int character = g_window.charInput[0];
    std::memmove(g_window.charInput, g_window.charInput + 1, static_cast<size_t>(g_window.charInputCount - 1));
    g_window.charInputCount -= 1;
    return character;
}

int TakeWindowMouseButtonPresses()
{
    // Reading clears the bits, so each press is reported once.
    int presses = g_window.mouseButtonPresses;
    g_window.mouseButtonPresses = 0;
    return presses;
}

qzp::LRESULT MainWindowProc(qzp::HWND hwnd, qzp::UINT message, qzp::WPARAM wParam, qzp::LPARAM lParam)
{
    // In user-window mode the program's own procedure runs first and its result is what the
    // message returns. The message hook runs next, and may end handling. Then the engine's cases
    // run, and only the engine's own window falls through to DefWindowProc.
    const bool userMode = IsUserWindowMode() != 0;
    const bool ownWindow = hwnd == g_window.mainWindow && !userMode;
    qzp::LRESULT userResult = 0;
    if (userMode && g_window.userWindowProc != nullptr) {
        userResult = qzp::CallWindowProcA(g_window.userWindowProc, hwnd, message, wParam, lParam);
    }
    if (g_window.options.messageHook != nullptr) {
        // The consumed flag is reset before each call, so a value left from an earlier message
        // cannot end this one.
        g_window.options.messageHookConsumed = 0;
        qzp::LRESULT hookResult = g_window.options.messageHook(hwnd, message, wParam, lParam);
        if (g_window.options.messageHookConsumed) return hookResult;
    }

    switch (message) {
    case qzp::WM_CREATE:
        // A window region would be applied here (shaped windows are not made by this engine).
        break;
    case qzp::WM_DESTROY:
        // Destroy and close handling apply only to the engine's own window, never to an adopted
        // one.
        if (ownWindow) OnDestroy();
        break;
    case qzp::WM_MOVE:
        OnMove(hwnd, lParam);
        break;
    case qzp::WM_SIZE:
        OnSize(hwnd, wParam);
        break;
    case qzp::WM_ACTIVATE:
        HandleActivationMessage(message, wParam);
        break;
    case qzp::WM_ACTIVATEAPP:
        // Only deactivation (wParam 0) is passed on. Activation arrives through WM_ACTIVATE.
        if (wParam == 0) HandleActivationMessage(message, wParam);
        break;
    case qzp::WM_PAINT:
        OnPaint(hwnd);
        // Returns without DefWindowProc, because OnPaint has already validated the update region.
        return userMode ? userResult : 0;
    case qzp::WM_TIMER:
        // The front screen's refresh.
        if (wParam == kFrontScreenTimerId) {
            FrontScreenTimerFired();
            return 0;
        }
        break;
    case qzp::WM_CLOSE:
        if (ownWindow) return OnClose(hwnd);
        break;
    case qzp::WM_SETCURSOR:
    case qzp::WM_MOUSEMOVE:
    case qzp::WM_LBUTTONDOWN:
    case qzp::WM_LBUTTONUP:
    case qzp::WM_RBUTTONDOWN:
    case qzp::WM_RBUTTONUP:
    case qzp::WM_MBUTTONDOWN:
    case qzp::WM_MBUTTONUP:
        OnMouse(message);
        // Returning TRUE from WM_SETCURSOR keeps the system from setting the class arrow cursor
        // again while the mouse is hidden.
        if (message == qzp::WM_SETCURSOR && !g_window.mouseDisplay) return userMode ? userResult : qzp::TRUE;
        break;
    case qzp::WM_DISPLAYCHANGE:
        OnDisplayChange(wParam, lParam);
        break;
    case qzp::WM_NCHITTEST:
        if (!g_window.options.windowed && IsUsingDirect3D() && lParam <= 0x7FFFF && lParam >= 0) {
            return userMode ? userResult : qzp::HTMENU;
        }
        break;
    case qzp::WM_KEYDOWN:
        break;
    case qzp::WM_CHAR:
        AddCharInput(FilterCharacterInput(static_cast<int>(wParam)));
        break;
    case qzp::WM_SYSCHAR:
        // Alt+Enter arrives as WM_SYSCHAR with 13. When toggling is allowed it becomes a toggle
        // request and is kept from DefWindowProc.
        if (wParam == 13 && g_window.options.toggleAllowed) {
            g_window.modeToggleRequest = 1;
            return userMode ? userResult : 0;
        }
        break;
    case qzp::WM_SYSCOMMAND: {
        // The low four bits of the command are used by the system, so they are masked off before
        // comparing.
        const qzp::WPARAM command = wParam & 0xFFF0;
        if (command == qzp::SC_KEYMENU && g_window.options.sysKeyBlocking) return userMode ? userResult : 0;
        // Returning 1 refuses the screen saver and monitor power-off instead of letting
        // DefWindowProc start them.
        if (command == qzp::SC_SCREENSAVE || command == qzp::SC_MONITORPOWER) return userMode ? userResult : 1;
        break;
    }
    case qzp::WM_MOUSEWHEEL:
        // Wheel deltas add up signed until read. Two notches toward the user add 2 x -120 = -240.
        g_window.wheelVertical += static_cast<int16_t>(qzp::HIWORD(wParam));
        break;
    case qzp::WM_MOUSEHWHEEL:
        g_window.wheelHorizontal += static_cast<int16_t>(qzp::HIWORD(wParam));
        break;
    case qzp::WM_SIZING:
        if (ownWindow) {
            // LimitSizing may change the drag rectangle in place. TRUE tells the system the
            // rectangle was changed.
            LimitSizing(static_cast<int>(wParam), reinterpret_cast<qzp::RECT*>(lParam));
            return userMode ? userResult : qzp::TRUE;
        }
        break;
    case qzp::WM_MOVING:
        if (!g_window.options.windowed && lParam != 0) {
            // In full screen the proposed rectangle is replaced with the current one, so the
            // window stays where it is.
            qzp::GetWindowRect(hwnd, reinterpret_cast<qzp::RECT*>(lParam));
            return userMode ? userResult : qzp::TRUE;
        }
        break;
    case qzp::WM_DROPFILES:
        // The drop handle is released in OnDropFiles, and the message is not passed to
        // DefWindowProc.
        OnDropFiles(wParam);
        return userMode ? userResult : 0;
    case kInputNotification:
    case kInputNotificationSecond:
        OnInputNotification(message, wParam);
        break;
    default:
        // MIDI and network notifications go to subsystems this engine does not run.
        break;
    }
    if (userMode) return userResult;
    return qzp::DefWindowProcA(hwnd, message, wParam, lParam);
}
