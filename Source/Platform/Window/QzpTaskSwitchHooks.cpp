// The task-switch hook library: a module that programs carry as an image file and load from
// disk. Its one entry, "SetMSGHookDll"(window, first hook out, second hook out), installs two
// low-level keyboard hooks that keep the system's task-switching keys away from the system
// while that window is in the foreground: Alt+Tab, Alt+Esc and Ctrl+Esc in the first, the
// Windows and application keys in the second. Other keys, and every key while another window
// is in front, pass on.
#include <atomic>

#include "../System/QzpModuleTable.h"
#include "QzpKeyboard.h"
#include "QzpWindow.h"

namespace qzp {
namespace {

std::atomic<HWND> g_guarded{nullptr};

bool Guarding(int code) { return code == HC_ACTION && g_guarded.load() != nullptr && GetForegroundWindow() == g_guarded.load(); }

const KBDLLHOOKSTRUCT& Event(LPARAM lParam) { return *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam); }

LRESULT SwitchKeysHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (Guarding(code)) {
        const KBDLLHOOKSTRUCT& event = Event(lParam);
        const bool alt = (event.flags & LLKHF_ALTDOWN) != 0;
        const bool control = keyboard::IsVirtualKeyDown(VK_CONTROL);
        if (event.vkCode == VK_TAB && alt) return 1;
        if (event.vkCode == VK_ESCAPE && (alt || control)) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT WindowsKeysHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (Guarding(code)) {
        const DWORD key = Event(lParam).vkCode;
        if (key == VK_LWIN || key == VK_RWIN || key == VK_APPS) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int SetMsgHookDll(HWND window, HHOOK* first, HHOOK* second)
{
    g_guarded = window;
    HHOOK a = SetWindowsHookExA(WH_KEYBOARD_LL, SwitchKeysHook, nullptr, 0);
    HHOOK b = SetWindowsHookExA(WH_KEYBOARD_LL, WindowsKeysHook, nullptr, 0);
    if (first != nullptr) *first = a;
    if (second != nullptr) *second = b;
    return a != nullptr && b != nullptr ? 0 : -1;
}

const ModuleExport kExports[] = {
    {"SetMSGHookDll", AsProc(SetMsgHookDll)},
};

}  // namespace

const ModuleDefinition kTaskSwitchHooksModule{"TaskSwitchHooks", kExports, sizeof(kExports) / sizeof(kExports[0])};

}  // namespace qzp
