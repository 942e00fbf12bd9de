// Foreground window, focus and topmost, and the system-wide hooks.
#include <map>
#include <mutex>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"
#include "QzpWindow.h"
#include "QzpWindowObject.h"

namespace qzp {
namespace {

// The foreground window as last recorded. It can still hold a window that has since died, so
// GetForegroundWindow checks `alive` before returning it.
HWND g_foreground = nullptr;
struct Hook {
    int type;
    HOOKPROC proc;
};
std::map<HHOOK, Hook> g_hooks;  // by handle; handles grow, so the newest hook is last
// Hook handles are counter values starting at 1, so no hook ever gets the null handle that
// SetWindowsHookExA returns on failure.
uintptr_t g_nextHook = 1;

}  // namespace

void SetForegroundRecord(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    g_foreground = hwnd;
}

void ForgetForeground(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    // Clears the record only while it still names this window, so a late loss of focus cannot
    // erase a newer foreground window.
    if (g_foreground == hwnd) g_foreground = nullptr;
}

bool IsForegroundRecord(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    // Null never counts as the foreground, even when nothing is recorded.
    return hwnd != nullptr && g_foreground == hwnd;
}

void SetForegroundFromHost(HWND hwnd, bool gained)
{
    if (gained) {
        SetForegroundRecord(hwnd);
    } else {
        ForgetForeground(hwnd);
    }
}

// ---- Foreground, focus and topmost ---------------------------------------------------

BOOL SetForegroundWindow(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    SetForegroundRecord(hwnd);
    Backend().raiseWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    return g_foreground != nullptr && g_foreground->alive ? g_foreground : nullptr;
}

BOOL BringWindowToTop(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    Backend().raiseWindow(hwnd);
    return TRUE;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND previous = GetForegroundWindow();
    // Dead handles and child windows leave the foreground unchanged, but the previous foreground
    // window is still returned.
    if (LiveWindow(hwnd) != nullptr && hwnd->parent == nullptr) SetForegroundWindow(hwnd);
    return previous;
}

HWND SetFocus(HWND hwnd) { return SetActiveWindow(hwnd); }

BOOL AttachThreadInput(DWORD attachThread, DWORD toThread, BOOL)
{
    // All windows share one input state here; attaching succeeds between two threads.
    return attachThread != 0 && toThread != 0 ? TRUE : FALSE;
}

// ---- Hooks ----------------------------------------------------------------------------

HHOOK SetWindowsHookExA(int hookType, HOOKPROC proc, HINSTANCE, DWORD)
{
    // A null procedure or an injected fault installs nothing and returns null.
    if (proc == nullptr || faults::ShouldFail("SetWindowsHookExA")) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    HHOOK hook = reinterpret_cast<HHOOK>(g_nextHook++);
    g_hooks[hook] = Hook{hookType, proc};
    return hook;
}

// Always 0, because KeyEventSwallowedByHooks already walks the whole chain. Returning this result
// therefore passes the event on.
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

bool KeyEventSwallowedByHooks(WPARAM message, const KBDLLHOOKSTRUCT& event)
{
    std::vector<HOOKPROC> procs;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        // Walking in reverse gives newest-first order, since handles only grow. Only
        // WH_KEYBOARD_LL hooks are collected; other hook types are stored but never run here.
        for (auto it = g_hooks.rbegin(); it != g_hooks.rend(); ++it) {
            if (it->second.type == WH_KEYBOARD_LL) procs.push_back(it->second.proc);
        }
    }
    // Called without the lock: a hook may ask for the foreground window or key states.
    KBDLLHOOKSTRUCT copy = event;
    // The first non-zero result stops the walk, so older hooks never see that event. Every hook
    // gets a pointer to the same copy, so edits by one hook reach later hooks but not the caller.
    for (HOOKPROC proc : procs) {
        if (proc(HC_ACTION, message, reinterpret_cast<LPARAM>(&copy)) != 0) return true;
    }
    return false;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    // An unknown or already removed handle returns FALSE.
    return g_hooks.erase(hook) != 0 ? TRUE : FALSE;
}

int InstalledHookCount()
{
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    return static_cast<int>(g_hooks.size());
}

}  // namespace qzp
