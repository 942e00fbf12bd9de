#include "QzpWindow.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "../Control/QzpControl.h"
#include "../Control/QzpFaults.h"
#include "../System/QzpThread.h"
#include "QzpWindowObject.h"

namespace qzp {
namespace {

struct ClassRecord {
    std::string name;
    HINSTANCE instance;
    WNDCLASSEXA definition;
    ATOM atom;
};

std::recursive_mutex g_lock;
std::vector<ClassRecord> g_classes;
// Windows are never freed: a destroyed window's handle stays recognisably dead. The list
// itself is never destroyed either, so the records stay reachable until the process ends.
std::vector<WindowObject*>& g_windows = *new std::vector<WindowObject*>;
ATOM g_nextAtom = 0xC000;

ClassRecord* FindClass(const char* name)
{
    for (ClassRecord& record : g_classes) {
        if (strcasecmp(record.name.c_str(), name) == 0) return &record;
    }
    return nullptr;
}

}  // namespace

WindowObject* LiveWindow(HWND hwnd)
{
    if (hwnd == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (window == hwnd) return window->alive ? window : nullptr;
    }
    return nullptr;
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || faults::ShouldFail("RegisterClassExA")) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (FindClass(windowClass->lpszClassName) != nullptr) return 0;  // already registered
    ClassRecord record{windowClass->lpszClassName, windowClass->hInstance, *windowClass, g_nextAtom++};
    record.definition.lpszClassName = nullptr;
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
    for (WindowObject* window : g_windows) {
        if (window->alive && strcasecmp(window->className.c_str(), className) == 0) return FALSE;
    }
    g_classes.erase(it);
    return TRUE;
}

HWND FindWindowA(const char* className, const char* title)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (!window->alive || window->parent != nullptr) continue;
        if (className != nullptr && strcasecmp(window->className.c_str(), className) != 0) continue;
        if (title != nullptr && window->title != title) continue;
        return window;
    }
    return nullptr;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU, HINSTANCE instance,
                     void*)
{
    if (className == nullptr || faults::ShouldFail("CreateWindowExA")) return nullptr;
    auto* window = new WindowObject{};
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        ClassRecord* record = FindClass(className);
        if (record == nullptr) {
            delete window;
            return nullptr;
        }
        window->className = record->name;
        window->proc = record->definition.lpfnWndProc;
        window->title = title != nullptr ? title : "";
        window->style = style;
        window->exStyle = exStyle;
        window->windowRect = RECT{x, y, x + width, y + height};
        window->clientRect = window->windowRect;
        window->parent = parent;
        window->instance = instance;
        window->threadId = GetCurrentThreadId();
        window->visible = (style & WS_VISIBLE) != 0;
        g_windows.push_back(window);
    }
    if (!Backend().createWindow(window)) {
        window->alive = false;
        return nullptr;
    }
    if (window->proc(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

BOOL DestroyWindow(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    window->proc(hwnd, WM_DESTROY, 0, 0);
    window->proc(hwnd, WM_NCDESTROY, 0, 0);
    Backend().destroyWindow(hwnd);
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        window->alive = false;
    }
    DropQueuedMessages(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return LiveWindow(hwnd) != nullptr ? TRUE : FALSE; }

BOOL ShowWindow(HWND hwnd, int command)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    bool wasMinimised = window->minimised;
    switch (command) {
    case SW_HIDE:
        window->visible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        window->visible = true;
        window->minimised = true;
        break;
    default:
        window->visible = true;
        if (command == SW_RESTORE || command == SW_SHOWNORMAL) window->minimised = false;
        break;
    }
    Backend().showWindow(hwnd, command);
    if (window->minimised != wasMinimised) {
        SendMessageA(hwnd, WM_SIZE, window->minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(window->clientRect.right - window->clientRect.left),
                                static_cast<WORD>(window->clientRect.bottom - window->clientRect.top)));
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

BOOL IsIconic(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    return window != nullptr && window->minimised ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    window->title = text != nullptr ? text : "";
    Backend().setWindowTitle(hwnd, window->title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || buffer == nullptr || size <= 0) return 0;
    int n = static_cast<int>(std::min<size_t>(window->title.size(), static_cast<size_t>(size - 1)));
    std::memcpy(buffer, window->title.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, window->clientRect.right - window->clientRect.left,
                 window->clientRect.bottom - window->clientRect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = window->windowRect;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    WindowObject* window = LiveWindow(hwnd);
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
    if (window == nullptr || proc == nullptr) return nullptr;
    WNDPROC old = window->proc;
    window->proc = proc;
    return old;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || window->proc == nullptr) return 0;
    return window->proc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

HWND PrimaryWindow()
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (WindowObject* window : g_windows) {
        if (window->alive && window->parent == nullptr) return window;
    }
    return nullptr;
}

DWORD PrimaryWindowThread()
{
    WindowObject* window = PrimaryWindow();
    return window != nullptr ? window->threadId : 0;
}

namespace control {

// User actions arrive as the messages the system would send the program's window.
void Activate()
{
    HWND hwnd = PrimaryWindow();
    PostToEngine(hwnd, WM_ACTIVATEAPP, 1, 0);
    PostToEngine(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
}

void Deactivate()
{
    HWND hwnd = PrimaryWindow();
    PostToEngine(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    PostToEngine(hwnd, WM_ACTIVATEAPP, 0, 0);
}

void Minimise()
{
    HWND hwnd = PrimaryWindow();
    if (WindowObject* window = LiveWindow(hwnd)) window->minimised = true;
    PostToEngine(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    PostToEngine(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    PostToEngine(hwnd, WM_ACTIVATEAPP, 0, 0);
}

void Restore()
{
    HWND hwnd = PrimaryWindow();
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    window->minimised = false;
    LPARAM size = MAKELPARAM(static_cast<WORD>(window->clientRect.right - window->clientRect.left),
                             static_cast<WORD>(window->clientRect.bottom - window->clientRect.top));
    PostToEngine(hwnd, WM_SIZE, SIZE_RESTORED, size);
    PostToEngine(hwnd, WM_ACTIVATEAPP, 1, 0);
    PostToEngine(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
}

void Close()
{
    PostToEngine(PrimaryWindow(), WM_CLOSE, 0, 0);
}

}  // namespace control
}  // namespace qzp
