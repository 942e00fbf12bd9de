#include "QzpWindow.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"
#include "../System/QzpThread.h"
#include "QzpCursor.h"
#include "QzpDesktopRegistry.h"
#include "QzpIcon.h"
#include "QzpPaint.h"
#include "QzpWindowObject.h"
#include "QzpWindowTimer.h"

namespace qzp {
namespace {

// The frame metrics every back-end shares (see AdjustWindowRectEx).
constexpr int kCaptionHeight = 23;
constexpr int kToolCaptionHeight = 17;
constexpr int kFixedFrame = 1;
constexpr int kSizingFrame = 4;
constexpr int kClientEdge = 2;
constexpr int kStaticEdge = 1;
constexpr int kMenuHeight = 20;

// Matched against wParam with its low four bits masked off, as DefWindowProcA does; SC_SIZE is
// accepted and does nothing.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;

// A registered class. The name is held as its own string, and the definition is a copy whose two
// string pointers are cleared at registration, so nothing points into the caller's structure.
struct ClassRecord {
    std::string name;
    HINSTANCE instance;
    WNDCLASSEXA definition;
    ATOM atom;
};

// A reference to the one mutex WindowLock() returns. It is recursive because code holding it calls
// LiveWindow and ParentOrigin, which take it again.
std::recursive_mutex& g_lock = WindowLock();
std::vector<ClassRecord> g_classes;
// Windows are never freed: a destroyed window's handle stays recognisably dead. The list
// itself lives for the whole process (it is never destroyed, so the records stay reachable).
std::vector<WindowObject*>& g_windows = *new std::vector<WindowObject*>();
// Each successful registration takes the next atom, starting here; atoms of unregistered classes
// are not reused.
ATOM g_nextAtom = 0xC000;

// Case-insensitive lookup by name in registration order; the caller holds g_lock.
ClassRecord* FindClass(const char* name)
{
    for (ClassRecord& record : g_classes) {
        if (strcasecmp(record.name.c_str(), name) == 0) return &record;
    }
    return nullptr;
}

}  // namespace

// Subtracts the frame margins from the outer rectangle. WS_CAPTION|WS_THICKFRAME with no menu
// gives margins 4 on the sides and bottom and 27 on top, so {0,0,640,480} becomes {4,27,636,476}.
RECT ClientOf(const WindowObject& window, const RECT& outer)
{
    RECT margins = FrameMargins(window.style, window.exStyle, window.menu != nullptr);
    RECT client{outer.left + margins.left, outer.top + margins.top, outer.right - margins.right,
                outer.bottom - margins.bottom};
    // An outer rectangle smaller than its margins yields a zero-sized client area rather than an
    // inverted one.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

namespace {

// The parent's client origin on the screen (0, 0 for top-level windows).
POINT ParentOrigin(HWND parent)
{
    // Window rectangles are stored in screen coordinates, so a child's x and y are offset by this;
    // a dead or null parent counts as the screen.
    WindowObject* p = LiveWindow(parent);
    if (p == nullptr) return POINT{0, 0};
    return POINT{p->clientRect.left, p->clientRect.top};
}

// Moves the outer rectangle and tells the window what changed, as the system does after
// a move or size: WM_MOVE with the client origin, WM_SIZE with the client size.
void ApplyOuterRect(WindowObject* window, const RECT& outer)
{
    // Compares the old client rectangle with the new one to decide which notifications to send;
    // the lock is released before the back-end and the procedure are called.
    RECT oldClient;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        oldClient = window->clientRect;
        window->windowRect = outer;
        window->clientRect = ClientOf(*window, outer);
    }
    Backend().placeWindow(window);
    const RECT client = window->clientRect;
    const bool moved = client.left != oldClient.left || client.top != oldClient.top;
    const bool sized = Width(client) != Width(oldClient) || Height(client) != Height(oldClient);
    // A resize leaves the whole client area pending with erase requested; a pure move neither
    // invalidates nor sends WM_SIZE.
    if (sized) InvalidateRect(window, nullptr, TRUE);
    if (moved) {
        POINT origin = ParentOrigin(window->parent);
        // WM_MOVE carries the client origin relative to the parent's client origin: a child whose
        // client starts at screen 110,220 under a parent client at 100,200 reports 10,20.
        SendMessageA(window, WM_MOVE, 0, PackPoint(client.left - origin.x, client.top - origin.y));
    }
    // A minimised window gets no WM_SIZE here; ShowWindow sends the size when it is restored.
    if (sized && !window->minimised) {
        SendMessageA(window, WM_SIZE, window->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED, PackSize(client));
    }
}

}  // namespace

// A function-local static, so it already exists when g_lock binds to it during static
// initialisation.
std::recursive_mutex& WindowLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool PendingPaintMessage(DWORD threadId, HWND filter, UINT filterMin, UINT filterMax, MSG* msg)
{
    // A 0,0 range means no filter; any other range must contain WM_PAINT.
    if (!(filterMin == 0 && filterMax == 0) && !(WM_PAINT >= filterMin && WM_PAINT <= filterMax)) return false;
    // The thread-messages-only filter excludes every window, so no WM_PAINT can match it.
    if (filter == ThreadMessagesOnly()) return false;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (!window->alive || window->foreign || window->threadId != threadId) continue;
        if (filter != nullptr && filter != window) continue;
        // The message is made up here rather than queued, so it keeps coming back for the first
        // such window in creation order until its update area is emptied, normally by BeginPaint
        // through the window's own handler or DefWindowProcA.
        if (!window->updatePending || !window->visible || window->minimised) continue;
        *msg = MSG{window, WM_PAINT, 0, 0, 0, {0, 0}};
        return true;
    }
    return false;
}

RECT FrameMargins(DWORD style, DWORD exStyle, bool menu)
{
    RECT m{0, 0, 0, 0};
    int frame = 0;
    // WS_THICKFRAME takes precedence: the sizing frame of 4 replaces the fixed frame of 1 rather
    // than adding to it.
    if (style & WS_THICKFRAME) {
        frame = kSizingFrame;
    } else if (style & (WS_BORDER | WS_DLGFRAME)) {
        frame = kFixedFrame;
    }
    if (exStyle & WS_EX_CLIENTEDGE) frame += kClientEdge;
    if (exStyle & WS_EX_STATICEDGE) frame += kStaticEdge;
    m.left = m.right = m.top = m.bottom = frame;
    // All WS_CAPTION bits must be set for a caption. WS_CAPTION|WS_THICKFRAME with a menu gives 4
    // on the sides and bottom and 4+23+20 = 47 on top.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        m.top += (exStyle & WS_EX_TOOLWINDOW) ? kToolCaptionHeight : kCaptionHeight;
    }
    if (menu) m.top += kMenuHeight;
    return m;
}

// A topmost popup with no caption, system menu, sizing frame, child bit or edge counts as full
// screen.
bool IsFullScreenStyle(DWORD style, DWORD exStyle)
{
    const DWORD framing = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CHILD;
    return (style & WS_POPUP) != 0 && (style & framing) == 0 && (exStyle & WS_EX_TOPMOST) != 0 &&
           (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) == 0;
}

// Grows a client rectangle into its outer one; {0,0,640,480} with WS_CAPTION|WS_THICKFRAME and no
// menu becomes {-4,-27,644,484}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (rect == nullptr) return FALSE;
    RECT m = FrameMargins(style, exStyle, menu != FALSE);
    rect->left -= m.left;
    rect->top -= m.top;
    rect->right += m.right;
    rect->bottom += m.bottom;
    return TRUE;
}

// The inverse of ClientOf: ClientOf(window, OuterOf(window, c)) gives back any non-inverted c.
RECT OuterOf(const WindowObject& window, const RECT& client)
{
    RECT outer = client;
    AdjustWindowRectEx(&outer, window.style, window.menu != nullptr ? TRUE : FALSE, window.exStyle);
    return outer;
}

WindowObject* LiveWindow(HWND hwnd)
{
    if (hwnd == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (window == hwnd) return window->alive && !window->foreign ? window : nullptr;
    }
    return nullptr;
}

// Records a size or position the host has already applied. The outer rectangle is derived from the
// new client one, and no message, invalidation or back-end call follows.
void SetWindowClientFromHost(HWND hwnd, const RECT& client)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    window->clientRect = client;
    window->windowRect = OuterOf(*window, client);
}

void SetWindowStateFromHost(HWND hwnd, bool minimised, bool maximised)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    SetMinimised(*window, minimised);
    window->maximised = maximised;
}


// ---- Classes ------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    // Fails on a null name or procedure, on an injected fault, and on a duplicate name.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || faults::ShouldFail("RegisterClassExA")) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Names compare without regard to case, so registering "Main" after "MAIN" fails.
    if (FindClass(windowClass->lpszClassName) != nullptr) return 0;  // already registered
    // The atom is taken only on success, so a refused registration does not use one up.
    ClassRecord record{windowClass->lpszClassName, windowClass->hInstance, *windowClass, g_nextAtom++};
    record.definition.lpszClassName = nullptr;
    record.definition.lpszMenuName = nullptr;
    g_classes.push_back(record);
    return record.atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE)
{
    if (className == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    auto it = std::find_if(g_classes.begin(), g_classes.end(), [className](const ClassRecord& r) {
        return strcasecmp(r.name.c_str(), className) == 0;
    });
    if (it == g_classes.end()) return FALSE;
    // A class still used by a live window of this process cannot be unregistered; the instance
    // handle is not compared.
    for (WindowObject* window : g_windows) {
        if (window->alive && !window->foreign && strcasecmp(window->className.c_str(), className) == 0) {
            return FALSE;
        }
    }
    g_classes.erase(it);
    return TRUE;
}

LONG_PTR GetClassLongPtrA(HWND hwnd, int index)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    ClassRecord* record = FindClass(window->className.c_str());
    if (record == nullptr) return 0;
    // Only the four handle slots are answered; any other index returns 0.
    switch (index) {
    case GCLP_HICON: return reinterpret_cast<LONG_PTR>(record->definition.hIcon);
    case GCLP_HICONSM: return reinterpret_cast<LONG_PTR>(record->definition.hIconSm);
    case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(record->definition.hCursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(record->definition.hbrBackground);
    default: return 0;
    }
}

LONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return 0;
    LONG_PTR previous = 0;
    std::vector<WindowObject*> sameClass;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        ClassRecord* record = FindClass(window->className.c_str());
        if (record == nullptr) return 0;
        // Stores value in the field as the field's own handle type, and keeps the old handle as an
        // integer to return.
        auto swap = [&previous, value](auto& field) {
            previous = reinterpret_cast<LONG_PTR>(field);
            field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(value);
        };
        switch (index) {
        case GCLP_HICON: swap(record->definition.hIcon); break;
        case GCLP_HICONSM: swap(record->definition.hIconSm); break;
        case GCLP_HCURSOR: swap(record->definition.hCursor); break;
        case GCLP_HBRBACKGROUND: swap(record->definition.hbrBackground); break;
        default: return 0;
        }
        for (WindowObject* w : g_windows) {
            if (w->alive && !w->foreign && strcasecmp(w->className.c_str(), record->name.c_str()) == 0) {
                sameClass.push_back(w);
            }
        }
    }
    // Only a new large icon reaches the back-end, for every live window of the class and after the
    // lock is released; the other slots are only stored.
    if (index == GCLP_HICON) {
        const IconImage* picture = IconPicture(reinterpret_cast<HICON>(value));
        for (WindowObject* w : sameClass) Backend().setWindowIcon(w, picture);
    }
    return previous;
}

// Own top-level windows are searched first, in creation order, and a null class or title matches
// any.
HWND FindWindowA(const char* className, const char* title)
{
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        for (WindowObject* window : g_windows) {
            if (!window->alive || window->foreign || window->parent != nullptr) continue;
            if (className != nullptr && strcasecmp(window->className.c_str(), className) != 0) continue;
            // The title match is exact and case-sensitive, unlike the class name.
            if (title != nullptr && window->title != title) continue;
            return window;
        }
    }
    // Other programs on the desktop are known by class only.
    if (className == nullptr || title != nullptr) return nullptr;
    // A class the desktop does not know yields null.
    int slot = desktop::FindForeignClassSlot(className);
    if (slot < 0) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (window->foreign && window->foreignSlot == slot &&
            strcasecmp(window->className.c_str(), className) == 0) {
            window->alive = true;
            return window;
        }
    }
    auto* stand = new WindowObject{};
    stand->className = className;
    stand->foreign = true;
    stand->foreignSlot = slot;
    g_windows.push_back(stand);
    return stand;
}

// ---- Windows ------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void*)
{
    if (className == nullptr || faults::ShouldFail("CreateWindowExA")) return nullptr;
    // A parent must be a live window of this process.
    if (parent != nullptr && LiveWindow(parent) == nullptr) return nullptr;
    auto* window = new WindowObject{};
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        ClassRecord* record = FindClass(className);
        if (record == nullptr) {
            // Freed here because it never entered g_windows; after the push below, a failed window
            // is only marked dead.
            delete window;
            return nullptr;
        }
        window->className = record->name;
        window->proc = record->definition.lpfnWndProc;
        window->title = title != nullptr ? title : "";
        // WS_VISIBLE is held back and applied through ShowWindow at the end, so showing runs its
        // usual invalidation and foreground steps after WM_CREATE.
        window->style = style & ~WS_VISIBLE;
        window->exStyle = exStyle;
        window->parent = parent;
        // Child windows never keep a menu, so their frame has no menu height.
        window->menu = (style & WS_CHILD) ? nullptr : menu;
        POINT origin = ParentOrigin(parent);
        // x and y are relative to the parent's client origin and stored in screen coordinates: a
        // child at 10,20 under a parent client at 100,200 gets an outer left and top of 110,220.
        window->windowRect = RECT{origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height};
        window->clientRect = ClientOf(*window, window->windowRect);
        window->instance = instance;
        window->threadId = GetCurrentThreadId();
        // Listed before the back-end and procedure calls below, which look the window up by its
        // handle.
        g_windows.push_back(window);
    }
    if (!Backend().createWindow(window)) {
        window->alive = false;
        return nullptr;
    }
    // Only top-level windows are announced to the desktop, matching the withdrawal in
    // DestroyWindow.
    if (parent == nullptr) desktop::AnnounceClass(window->className.c_str());
    if (HICON icon = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON))) {
        Backend().setWindowIcon(window, IconPicture(icon));
    }
    // The procedure is called directly, not through SendMessageA; returning -1 from WM_CREATE
    // destroys the window and fails creation.
    if (window->proc(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // The procedure may have destroyed the window itself during WM_CREATE, so each later step
    // checks IsWindow again.
    if (!IsWindow(window)) return nullptr;
    POINT origin = ParentOrigin(parent);
    // The first WM_SIZE and WM_MOVE are sent unconditionally, because ApplyOuterRect only reports
    // changes.
    window->proc(window, WM_SIZE, SIZE_RESTORED, PackSize(window->clientRect));
    window->proc(window, WM_MOVE, 0,
                 PackPoint(window->clientRect.left - origin.x, window->clientRect.top - origin.y));
    if ((style & WS_VISIBLE) && IsWindow(window)) ShowWindow(window, SW_SHOW);
    return IsWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    // Children go first, as the system does.
    std::vector<WindowObject*> children;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        for (WindowObject* w : g_windows) {
            if (w->alive && !w->foreign && w->parent == hwnd) children.push_back(w);
        }
    }
    // Children are collected under the lock and destroyed after it is released, each one
    // recursively, because destruction calls their procedures.
    for (WindowObject* child : children) DestroyWindow(child);
    // The window still counts as live during WM_DESTROY and WM_NCDESTROY; it is marked dead only
    // afterwards.
    window->proc(hwnd, WM_DESTROY, 0, 0);
    window->proc(hwnd, WM_NCDESTROY, 0, 0);
    Backend().destroyWindow(hwnd);
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        // The record stays in g_windows with alive false, so the handle keeps answering as dead.
        window->alive = false;
        ForgetForeground(hwnd);
    }
    if (window->parent == nullptr) desktop::WithdrawClass(window->className.c_str());
    // Timers and queued messages for the handle are dropped last, so nothing already posted
    // reaches the dead window.
    KillWindowTimers(hwnd);
    DropQueuedMessages(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (window != hwnd) continue;
        if (window->foreign && window->alive) {
            window->alive = desktop::ForeignSlotAlive(window->className.c_str(), window->foreignSlot);
        }
        return window->alive ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    return window != nullptr && window->visible ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    // The return value is the visibility before the call, not success.
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    bool wasMinimised = window->minimised;
    bool activates = false;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        switch (command) {
        case SW_HIDE:
            window->visible = false;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            window->visible = true;
            window->minimised = true;
            break;
        case SW_SHOWMAXIMIZED:
            window->visible = true;
            window->minimised = false;
            window->maximised = true;
            activates = true;
            break;
        // SW_SHOW and the other commands here keep the minimised and maximised state; only
        // SW_RESTORE and SW_SHOWNORMAL clear both, and only SW_SHOWNA and SW_SHOWNOACTIVATE skip
        // activation.
        default:
            window->visible = true;
            if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
                window->minimised = false;
                window->maximised = false;
            }
            activates = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
            break;
        }
        // WS_VISIBLE in the style is kept in step with the visible flag for every command.
        if (window->visible) {
            window->style |= WS_VISIBLE;
        } else {
            window->style &= ~WS_VISIBLE;
        }
        SetMinimised(*window, window->minimised);
        // Only a top-level window that is not minimised becomes the foreground record.
        if (activates && window->parent == nullptr && !window->minimised) SetForegroundRecord(hwnd);
    }
    Backend().showWindow(hwnd, command);
    // Becoming visible leaves the whole client area pending, so a WM_PAINT follows.
    if (window->visible && !wasVisible) InvalidateRect(hwnd, nullptr, TRUE);
    if (window->minimised != wasMinimised) {
        // A change of minimised state is reported as WM_SIZE, with 0 for the size when minimising
        // and the client size when restoring; a restore also invalidates the whole area.
        SendMessageA(hwnd, WM_SIZE, window->minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
                     window->minimised ? 0 : PackSize(window->clientRect));
        if (!window->minimised) InvalidateRect(hwnd, nullptr, TRUE);
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    // Sent directly, and only under the same conditions PendingPaintMessage checks, so nothing
    // happens when no update is pending.
    if (window->updatePending && window->visible && !window->minimised) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL IsIconic(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    return window != nullptr && window->minimised ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    return window != nullptr && window->maximised ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        window->title = text != nullptr ? text : "";
    }
    Backend().setWindowTitle(hwnd, window->title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || buffer == nullptr || size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Truncates to fit the terminator: with the title "Hello" and size 3, "He" is copied and 2
    // returned.
    int n = static_cast<int>(std::min<size_t>(window->title.size(), static_cast<size_t>(size - 1)));
    std::memcpy(buffer, window->title.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || rect == nullptr) return FALSE;
    // Client coordinates always start at 0,0; only the size comes from the stored screen
    // rectangle.
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    *rect = RECT{0, 0, Width(window->clientRect), Height(window->clientRect)};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || rect == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    *rect = window->windowRect;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || point == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // clientRect is in screen coordinates, so its origin is the offset; ScreenToClient below
    // subtracts the same offset.
    point->x += window->clientRect.left;
    point->y += window->clientRect.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || point == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    point->x -= window->clientRect.left;
    point->y -= window->clientRect.top;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    RECT outer;
    bool placeOnly = false;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        outer = window->windowRect;
        // x and y are relative to the parent's client origin; without SWP_NOSIZE's counterpart
        // here, the old size is kept at the new place.
        if (!(flags & SWP_NOMOVE)) {
            POINT origin = ParentOrigin(window->parent);
            int w = Width(outer), h = Height(outer);
            outer.left = origin.x + x;
            outer.top = origin.y + y;
            outer.right = outer.left + w;
            outer.bottom = outer.top + h;
        }
        if (!(flags & SWP_NOSIZE)) {
            // Negative sizes are clamped to 0.
            outer.right = outer.left + std::max(0, width);
            outer.bottom = outer.top + std::max(0, height);
        }
        if (!(flags & SWP_NOZORDER)) {
            // Z-order is kept only as the topmost bit; any other insertAfter changes nothing.
            if (insertAfter == HWND_TOPMOST()) {
                window->exStyle |= WS_EX_TOPMOST;
            } else if (insertAfter == HWND_NOTOPMOST()) {
                window->exStyle &= ~WS_EX_TOPMOST;
            }
        }
        // SWP_SHOWWINDOW shows a hidden window after it is placed; a window that is already
        // visible is left alone.
        if (flags & SWP_SHOWWINDOW) placeOnly = !window->visible;
    }
    // The client area is worked out from the current styles, so styles changed before a
    // SWP_FRAMECHANGED call take effect here too.
    ApplyOuterRect(window, outer);
    if (placeOnly) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    // SWP_HIDEWINDOW is applied after any show, so with both flags the window ends up hidden.
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // Moves never activate the window or touch z-order; repaint adds a whole-area invalidation
    // even when the size did not change.
    BOOL ok = SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (ok && repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_USERDATA: return window->userData;
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return 0;
    LONG_PTR previous = 0;
    bool show = false;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        switch (index) {
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(window->style);
            window->style = static_cast<DWORD>(value);
            // The visible bit shows the window; clearing it leaves the window as it is until
            // it is hidden, as on the system.
            show = (window->style & WS_VISIBLE) && !window->visible;
            if (window->visible) window->style |= WS_VISIBLE;
            break;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(window->exStyle);
            window->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_WNDPROC:
            previous = reinterpret_cast<LONG_PTR>(window->proc);
            // A zero value leaves the procedure as it is, but the old one is still returned.
            if (value != 0) window->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA:
            previous = window->userData;
            window->userData = value;
            break;
        default:
            // An unknown index changes nothing and returns 0, which a caller cannot tell apart
            // from a previous value of 0.
            return 0;
        }
    }
    // Style changes reach the back-end at once, but the stored client rectangle is recomputed only
    // by a later SetWindowPos.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) Backend().placeWindow(hwnd);
    if (show) ShowWindow(hwnd, SW_SHOWNA);
    return previous;
}

HWND GetParent(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    return window != nullptr ? window->parent : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    WindowObject* window = LiveWindow(hwnd);
    // The process id is always 1, and it is written even when the window is not alive.
    if (processId != nullptr) *processId = 1;
    return window != nullptr ? window->threadId : 0;
}

WNDPROC GetWindowProc(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    return window != nullptr ? window->proc : nullptr;
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc)
{
    WindowObject* window = LiveWindow(hwnd);
    // A null procedure is refused and null is returned, as for a dead window.
    if (window == nullptr || proc == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    WNDPROC old = window->proc;
    window->proc = proc;
    return old;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || window->proc == nullptr) return 0;
    // The procedure runs at once on the calling thread, whichever thread created the window.
    return window->proc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off before matching.
        switch (wParam & 0xFFF0) {
        // Close is posted rather than done at once, so the WM_CLOSE comes back through the queue
        // and the WM_CLOSE case above then destroys the window.
        case SC_CLOSE: PostMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_SIZE: break;
        default: break;
        }
        return 0;
    case WM_PAINT: {
        // A window that does not paint is painted by nobody: the update area is emptied so
        // that WM_PAINT does not come again and again.
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_SETCURSOR:
        // For the client area, the class cursor is set and TRUE returned; other hit codes return
        // FALSE without changing the cursor.
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
            SetCursor(reinterpret_cast<HCURSOR>(GetClassLongPtrA(hwnd, GCLP_HCURSOR)));
            return TRUE;
        }
        return FALSE;
    case WM_NCHITTEST:
        // Every point counts as client area; no part of the frame is hit-tested.
        return HTCLIENT;
    case WM_SIZING:
    case WM_MOVING:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null procedure gives 0 without any call.
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// ---- Inside the platform ------------------------------------------------------------

HWND PrimaryWindow()
{
    // The first live top-level window of this process in creation order; later top-level windows
    // are passed over while it lives.
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (window->alive && !window->foreign && window->parent == nullptr) return window;
    }
    return nullptr;
}

DWORD PrimaryWindowThread()
{
    WindowObject* window = PrimaryWindow();
    // Gives 0 when there is no such window.
    return window != nullptr ? window->threadId : 0;
}

}  // namespace qzp
