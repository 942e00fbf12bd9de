// The control surface's user actions on the program's window: they arrive as the messages
// the system would send it. Also what a test observes of the windowing side: the dispatched
// messages, the window's and the cursor's state, the screen-saver setting.
#include <mutex>

#include "../Backend/QzpBackend.h"
#include "../Window/QzpCursor.h"
#include "../Window/QzpDropFiles.h"
#include "../Window/QzpIcon.h"
#include "../Window/QzpMessages.h"
#include "../Window/QzpPaint.h"
#include "../Window/QzpSystemParameters.h"
#include "../Window/QzpWindow.h"
#include "../Window/QzpWindowObject.h"
#include "QzpControl.h"

namespace qzp {

namespace control {

// With a window the message is posted to it. With none it goes as a thread message to the primary
// window's thread, so the engine's loop still sees it, with a null hwnd.
void PostToEngine(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != nullptr) {
        PostMessageA(hwnd, message, wParam, lParam);
        return;
    }
    PostThreadMessageA(PrimaryWindowThread(), message, wParam, lParam);
}

// The system sends the activation messages (to the window when there is one).
void SendActivation(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != nullptr) {
        SendFromSystem(hwnd, message, wParam, lParam);
        return;
    }
    // Without a window, activation is posted through PostToEngine's thread-message path instead of
    // being sent.
    PostToEngine(hwnd, message, wParam, lParam);
}

// Copies the dispatch trace field by field, in trace order. The trace is kept until
// ClearDispatchedMessages.
std::vector<DispatchRecord> DispatchedMessages()
{
    std::vector<DispatchRecord> records;
    for (const DispatchTraceEntry& entry : DispatchTrace()) {
        records.push_back({entry.hwnd, entry.message, entry.wParam, entry.lParam});
    }
    return records;
}

void ClearDispatchedMessages() { ClearDispatchTrace(); }

bool DropFiles(const std::vector<std::string>& windowsPaths)
{
    return DeliverDroppedFiles(PrimaryWindow(), windowsPaths);
}

void MoveCursor(int x, int y) { MoveCursorAsUser(x, y); }

CursorSnapshot SnapshotCursor()
{
    const CursorState state = ReadCursorState();
    return CursorSnapshot{state.showCount, state.hasShape, state.position, state.clipped, state.clip};
}

bool ScreenSaverEnabled() { return ScreenSaverActiveSetting(); }

// User actions arrive as the messages the system would send the program's window.
void Activate()
{
    // The foreground record is set before the messages go out, so a handler that asks sees the
    // window in front. WM_ACTIVATEAPP comes before WM_ACTIVATE here and after it in Deactivate.
    HWND hwnd = PrimaryWindow();
    SetForegroundRecord(hwnd);
    SendActivation(hwnd, WM_ACTIVATEAPP, 1, 0);
    SendActivation(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
}

void Deactivate()
{
    HWND hwnd = PrimaryWindow();
    ForgetForeground(hwnd);
    SendActivation(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SendActivation(hwnd, WM_ACTIVATEAPP, 0, 0);
}

void Minimise()
{
    HWND hwnd = PrimaryWindow();
    // Only a live window has its state changed under the window lock. The messages go out even
    // without one, through the thread path.
    if (WindowObject* window = LiveWindow(hwnd)) {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        SetWindowStateFromHost(hwnd, true, window->maximised);
        ForgetForeground(hwnd);
    }
    PostToEngine(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    // The high word 1 in wParam reports the window as minimised while it goes inactive.
    SendActivation(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    SendActivation(hwnd, WM_ACTIVATEAPP, 0, 0);
}

void Restore()
{
    HWND hwnd = PrimaryWindow();
    WindowObject* window = LiveWindow(hwnd);
    // Without a live window nothing is sent, unlike Minimise.
    if (window == nullptr) return;
    LPARAM size;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        SetWindowStateFromHost(hwnd, false, false);
        SetForegroundRecord(hwnd);
        // The size is packed under the lock from the client rectangle kept after restoring. The
        // messages go out only after the lock is released.
        size = PackSize(window->clientRect);
    }
    PostToEngine(hwnd, WM_SIZE, SIZE_RESTORED, size);
    SendActivation(hwnd, WM_ACTIVATEAPP, 1, 0);
    SendActivation(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
}

void Close()
{
    PostToEngine(PrimaryWindow(), WM_CLOSE, 0, 0);
}

void Move(int x, int y)
{
    HWND hwnd = PrimaryWindow();
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    LPARAM origin;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        // The outer size is kept: right and bottom are set from the old width and height before
        // left and top move. For example, a 640x480 rectangle moved to (100,50) becomes
        // (100,50)-(740,530).
        RECT outer = window->windowRect;
        outer.right = x + Width(outer);
        outer.bottom = y + Height(outer);
        outer.left = x;
        outer.top = y;
        window->windowRect = outer;
        // The client rectangle is derived again from the new outer one. WM_MOVE carries the
        // client's top-left corner, not the outer one's.
        window->clientRect = ClientOf(*window, outer);
        origin = PackPoint(window->clientRect.left, window->clientRect.top);
    }
    PostToEngine(hwnd, WM_MOVE, 0, origin);
}

void ResizeClient(int width, int height)
{
    HWND hwnd = PrimaryWindow();
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    LPARAM size;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        // The client keeps its top-left corner and only width and height change. The window also
        // stops being maximised.
        const RECT client{window->clientRect.left, window->clientRect.top, window->clientRect.left + width,
                          window->clientRect.top + height};
        SetWindowClientFromHost(hwnd, client);
        window->maximised = false;
        size = PackSize(client);
    }
    PostToEngine(hwnd, WM_SIZE, SIZE_RESTORED, size);
}

void Maximise()
{
    HWND hwnd = PrimaryWindow();
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    int width = 0, height = 0;
    // The client takes the back-end's desktop size, placed at the origin, so a 1920x1080 desktop
    // gives client (0,0)-(1920,1080).
    Backend().desktopMode(&width, &height, nullptr);
    LPARAM size;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        SetWindowClientFromHost(hwnd, RECT{0, 0, width, height});
        window->maximised = true;
        window->minimised = false;
        size = PackSize(window->clientRect);
    }
    PostToEngine(hwnd, WM_SIZE, SIZE_MAXIMIZED, size);
}

RECT DragEdge(int edge, RECT proposed)
{
    HWND hwnd = PrimaryWindow();
    // Without a live window the proposal comes back unchanged.
    if (LiveWindow(hwnd) == nullptr) return proposed;
    // WM_SIZING is sent synchronously with the rectangle's address, so the window procedure can
    // adjust it in place. The adjusted rectangle is then applied and returned.
    SendMessageA(hwnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&proposed));
    SetWindowPos(hwnd, nullptr, proposed.left, proposed.top, Width(proposed), Height(proposed),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return proposed;
}

// TRUE asks for the background to be erased. A null rectangle covers the whole client area.
void Expose(const RECT* clientRect) { InvalidateRect(PrimaryWindow(), clientRect, TRUE); }

WindowSnapshot SnapshotWindow(HWND hwnd)
{
    WindowSnapshot snapshot{};
    // A null handle means the primary window. A handle with no live window gives a snapshot whose
    // exists is false.
    if (hwnd == nullptr) hwnd = PrimaryWindow();
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return snapshot;
    // The class icon is read before the window lock is taken. The icon size stays zero when
    // IconPicture finds no picture for it.
    HICON icon = reinterpret_cast<HICON>(GetClassLongPtrA(hwnd, GCLP_HICON));
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    snapshot.exists = true;
    snapshot.title = window->title;
    snapshot.className = window->className;
    snapshot.style = window->style;
    snapshot.exStyle = window->exStyle;
    snapshot.windowRect = window->windowRect;
    snapshot.clientRect = window->clientRect;
    snapshot.visible = window->visible;
    snapshot.minimised = window->minimised;
    snapshot.maximised = window->maximised;
    snapshot.topmost = (window->exStyle & WS_EX_TOPMOST) != 0;
    snapshot.fullScreen = IsFullScreenStyle(window->style, window->exStyle);
    snapshot.foreground = IsForegroundRecord(hwnd);
    if (const IconImage* picture = IconPicture(icon)) {
        snapshot.iconWidth = picture->width;
        snapshot.iconHeight = picture->height;
    }
    return snapshot;
}

}  // namespace control
}  // namespace qzp
