// SDL events become the messages a window receives from the system: activation, size
// types, moves, paint requests, close requests and dropped files. Keys and the mouse go
// to the input area's host entry points, which update DirectInput and the key state and
// post the key and mouse messages, the same path the control surface takes; pads go to
// QzpSdlPads.cpp.
#include <map>
#include <string>
#include <vector>

#include "QzpSdl.h"

namespace qzp {
namespace sdl {
namespace {

// Names of a drop in progress, per window, until SDL says the drop is complete.
std::map<HWND, std::vector<std::string>> g_drops;

LPARAM ClientSize(WindowObject* window) { return PackSize(window->clientRect); }

void Activate(HWND hwnd, bool active)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    SetForegroundFromHost(hwnd, active);
    if (active) {
        SendFromSystem(hwnd, WM_ACTIVATEAPP, 1, 0);
        SendFromSystem(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    } else {
        SendFromSystem(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, window->minimised ? 1 : 0), 0);
        SendFromSystem(hwnd, WM_ACTIVATEAPP, 0, 0);
        input::OnHostKeysReleased();
    }
}

void OnWindowEvent(const SDL_WindowEvent& event)
{
    HWND hwnd = WindowOfId(event.windowID);
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        // Nothing else draws into the window yet: keep it black, and let the program paint.
        FillBlack(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case SDL_WINDOWEVENT_MOVED: {
        RECT client = window->clientRect;
        if (client.left == event.data1 && client.top == event.data2) break;
        const int w = client.right - client.left, h = client.bottom - client.top;
        SetWindowClientFromHost(hwnd, RECT{event.data1, event.data2, event.data1 + w, event.data2 + h});
        PostMessageA(hwnd, WM_MOVE, 0, PackPoint(event.data1, event.data2));
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        RECT client = window->clientRect;
        if (client.right - client.left == event.data1 && client.bottom - client.top == event.data2) break;
        SetWindowClientFromHost(hwnd, RECT{client.left, client.top, client.left + event.data1,
                                           client.top + event.data2});
        if (!window->minimised) {
            PostMessageA(hwnd, WM_SIZE, window->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED, ClientSize(window));
        }
        FillBlack(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        if (window->minimised) break;
        SetWindowStateFromHost(hwnd, true, window->maximised);
        PostMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (window->maximised && !window->minimised) break;
        SetWindowStateFromHost(hwnd, false, true);
        PostMessageA(hwnd, WM_SIZE, SIZE_MAXIMIZED, ClientSize(window));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (!window->minimised && !window->maximised) break;
        SetWindowStateFromHost(hwnd, false, false);
        PostMessageA(hwnd, WM_SIZE, SIZE_RESTORED, ClientSize(window));
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Activate(hwnd, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Activate(hwnd, false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// SDL's buttons as the input area numbers them (0 left, 1 right, 2 middle, 3 and 4 the
// side buttons); -1 for others.
int ButtonNumber(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// The window an event names, or null (no message; the input still changes).
HWND LiveWindowOfId(Uint32 windowId)
{
    HWND hwnd = WindowOfId(windowId);
    return LiveWindow(hwnd) != nullptr ? hwnd : nullptr;
}

void OnMouseButton(const SDL_MouseButtonEvent& event)
{
    const int button = ButtonNumber(event.button);
    if (button < 0) return;
    input::OnHostMouseButton(LiveWindowOfId(event.windowID), button, event.type == SDL_MOUSEBUTTONDOWN, event.x,
                             event.y);
}

void OnDrop(const SDL_DropEvent& event)
{
    HWND hwnd = WindowOfId(event.windowID);
    if (hwnd == nullptr && event.type != SDL_DROPBEGIN) hwnd = PrimaryWindow();
    switch (event.type) {
    case SDL_DROPBEGIN:
        g_drops[hwnd].clear();
        break;
    case SDL_DROPFILE:
        if (event.file != nullptr) {
            // A host name that has no Windows form (it holds a backslash) is left out of the drop.
            const std::string windows = WindowsPathFromHost(event.file);
            if (!windows.empty()) g_drops[hwnd].push_back(ShiftJisFromUtf8(windows));
        }
        break;
    case SDL_DROPCOMPLETE: {
        auto found = g_drops.find(hwnd);
        if (found != g_drops.end()) {
            DeliverDroppedFiles(hwnd, found->second);
            g_drops.erase(found);
        }
        break;
    }
    default:
        break;
    }
    if (event.file != nullptr) SDL_free(event.file);
}

}  // namespace

void TranslateEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        OnWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A key without a window of ours goes to the program's first window (OnHostKey).
        input::OnHostKey(WindowOfId(event.key.windowID), static_cast<int>(event.key.keysym.scancode),
                         event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        input::OnHostMouseMotion(LiveWindowOfId(event.motion.windowID), event.motion.x, event.motion.y,
                                 event.motion.xrel, event.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL: {
        // One notch is 120, as the system counts it; SDL counts a flipped wheel negative.
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        input::OnHostMouseWheel(LiveWindowOfId(event.wheel.windowID), sign * event.wheel.y * 120,
                                sign * event.wheel.x * 120);
        break;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        OnDrop(event.drop);
        break;
    default:
        if (TranslatePadEvent(event)) break;
        // SDL_QUIT follows the close of the last window; the close request already went to
        // the window as WM_CLOSE, and the program decides whether to end.
        break;
    }
}

}  // namespace sdl
}  // namespace qzp
