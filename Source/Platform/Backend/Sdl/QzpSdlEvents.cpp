// SDL events become the messages a window receives from the system: activation, size
// types, moves, paint requests, close requests, mouse messages and dropped files; keys go
// to the input area.
#include <map>
#include <string>
#include <vector>

#include "../../Files/QzpPath.h"
#include "../../Input/QzpHostKeys.h"
#include "../../Window/QzpDropFiles.h"
#include "../../Window/QzpPaint.h"
#include "../../Window/QzpWindowObject.h"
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
        PostMessageA(hwnd, WM_ACTIVATEAPP, 1, 0);
        PostMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    } else {
        PostMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, window->minimised ? 1 : 0), 0);
        PostMessageA(hwnd, WM_ACTIVATEAPP, 0, 0);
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

WPARAM ButtonState()
{
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    WPARAM state = 0;
    if (buttons & SDL_BUTTON_LMASK) state |= 0x0001;
    if (buttons & SDL_BUTTON_RMASK) state |= 0x0002;
    if (buttons & SDL_BUTTON_MMASK) state |= 0x0010;
    return state;
}

void OnMouseButton(const SDL_MouseButtonEvent& event)
{
    HWND hwnd = WindowOfId(event.windowID);
    if (LiveWindow(hwnd) == nullptr) return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    UINT message = 0;
    switch (event.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
    }
    PostMessageA(hwnd, message, ButtonState(), PackPoint(event.x, event.y));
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
            g_drops[hwnd].push_back(ShiftJisFromUtf8(WindowsPathFromHost(event.file)));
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
    case SDL_KEYUP: {
        HWND hwnd = WindowOfId(event.key.windowID);
        if (hwnd == nullptr) hwnd = PrimaryWindow();
        input::OnHostKey(hwnd, static_cast<int>(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND hwnd = WindowOfId(event.motion.windowID);
        if (LiveWindow(hwnd) != nullptr) {
            PostMessageA(hwnd, WM_MOUSEMOVE, ButtonState(), PackPoint(event.motion.x, event.motion.y));
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL: {
        HWND hwnd = WindowOfId(event.wheel.windowID);
        if (LiveWindow(hwnd) == nullptr) break;
        // One notch is 120, as the system counts it.
        if (event.wheel.y != 0) {
            PostMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(ButtonState()),
                                                         static_cast<WORD>(static_cast<int16_t>(event.wheel.y * 120))), 0);
        }
        if (event.wheel.x != 0) {
            PostMessageA(hwnd, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(ButtonState()),
                                                          static_cast<WORD>(static_cast<int16_t>(event.wheel.x * 120))), 0);
        }
        break;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        OnDrop(event.drop);
        break;
    default:
        // SDL_QUIT follows the close of the last window; the close request already went to
        // the window as WM_CLOSE, and the program decides whether to end.
        break;
    }
}

}  // namespace sdl
}  // namespace qzp
