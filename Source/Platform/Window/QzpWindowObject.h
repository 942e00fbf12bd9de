// The platform's record of a window, shared by the window and message units and by the
// back-ends. Not seen by the engine.
#pragma once

#include <mutex>
#include <string>

#include "QzpWindow.h"

namespace qzp {

struct WindowObject {
    std::string className;
    std::string title;  // Shift-JIS
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT windowRect{};   // screen coordinates, outer frame
    RECT clientRect{};   // screen coordinates
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    DWORD threadId = 0;
    LONG_PTR userData = 0;
    bool alive = true;
    bool visible = false;
    bool minimised = false;
    bool maximised = false;
    // Painting: the part of the client area (client coordinates) waiting for WM_PAINT.
    bool updatePending = false;
    bool eraseRequested = false;
    RECT updateRect{};
    // A window of another process, found through the shared class registry. It stands for
    // that window in FindWindowA's answer; nothing can be done with it here.
    bool foreign = false;
    int foreignSlot = -1;
    void* hostData = nullptr;  // owned by the back-end
};

// Guards every window record (recursive: window code calls itself).
std::recursive_mutex& WindowLock();

// Finds a live window of this process; null for a handle that is not (or no longer) a
// window, or that stands for another process's window.
WindowObject* LiveWindow(HWND hwnd);

// Removes every queued message addressed to a window (used when it is destroyed).
void DropQueuedMessages(HWND hwnd);

// A message the system itself sends to a window, as it sends the activation messages when
// the user brings another window to the front: never queued with the posted messages, it is
// handed straight to the window procedure the next time the window's thread looks at its
// messages (PeekMessage, GetMessage), before any posted message. The caller never waits.
void SendFromSystem(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The frame offsets of a window's styles: how far the outer rectangle reaches beyond the
// client rectangle on each side (all values >= 0).
RECT FrameMargins(DWORD style, DWORD exStyle, bool menu);

// True when the styles ask for a full-screen window: a caption-less, frameless topmost
// pop-up.
bool IsFullScreenStyle(DWORD style, DWORD exStyle);

// Used by the back-ends when the host moved or sized a window: puts the client area at
// `client` (screen coordinates) and derives the outer rectangle from the frame metrics.
void SetWindowClientFromHost(HWND hwnd, const RECT& client);

// Used by the back-ends when the host minimised, maximised or restored a window (records
// the state only; the back-end posts the messages).
void SetWindowStateFromHost(HWND hwnd, bool minimised, bool maximised);

// Used by the back-ends when the host gave a window the keyboard focus or took it away.
void SetForegroundFromHost(HWND hwnd, bool gained);

// Records the minimised state; the style's WS_MINIMIZE bit follows it. Caller holds
// WindowLock().
inline void SetMinimised(WindowObject& window, bool minimised)
{
    window.minimised = minimised;
    window.style = minimised ? window.style | WS_MINIMIZE : window.style & ~WS_MINIMIZE;
}

// Rectangle and message-parameter helpers shared by the window units.
inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }
inline LPARAM PackPoint(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}
inline LPARAM PackSize(const RECT& r)
{
    int w = Width(r) > 0 ? Width(r) : 0;
    int h = Height(r) > 0 ? Height(r) : 0;
    return MAKELPARAM(static_cast<WORD>(w), static_cast<WORD>(h));
}

// The client rectangle that the outer rectangle leaves with the window's styles, and the
// outer rectangle those styles put around a client rectangle.
RECT ClientOf(const WindowObject& window, const RECT& outer);
RECT OuterOf(const WindowObject& window, const RECT& client);

// The window the user works in (the foreground window) as the platform records it.
void SetForegroundRecord(HWND hwnd);
// Forgets the foreground window when it is `hwnd`.
void ForgetForeground(HWND hwnd);
bool IsForegroundRecord(HWND hwnd);

}  // namespace qzp
