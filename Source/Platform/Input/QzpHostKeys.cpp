#include "QzpHostKeys.h"

#include <mutex>
#include <vector>

#include "../Window/QzpCursor.h"
#include "../Window/QzpKeyboard.h"
#include "../Window/QzpMessages.h"
#include "../Window/QzpWindow.h"
#include "../Window/QzpWindowObject.h"
#include "QzpInputHardware.h"
#include "QzpKeyTable.h"

namespace qzp {
namespace input {
namespace {

constexpr int kMouseButtonKeys[kMouseButtonCount] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1,
                                                     VK_XBUTTON2};

// The MK_ flags mouse messages carry, and the side-button messages with their button
// number in the high word of wParam.
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
constexpr WPARAM kMouseButtonFlags[kMouseButtonCount] = {0x0001, 0x0002, 0x0010, 0x0020, 0x0040};
constexpr UINT kButtonDownMessages[kMouseButtonCount] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, 0x020B,
                                                         0x020B};
constexpr UINT kButtonUpMessages[kMouseButtonCount] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, 0x020C, 0x020C};

std::mutex g_lock;
bool g_usbDown[256];  // host keys held, by USB usage id
bool g_mouseDown[kMouseButtonCount];

// Key messages name the common code of the modifiers, not their left or right variant.
WPARAM MessageKey(int virtualKey)
{
    const int common = keyboard::CommonModifier(virtualKey);
    return static_cast<WPARAM>(common != 0 ? common : virtualKey);
}

// lParam of a key message: repeat count 1, scan code, extended-key flag, alt held,
// previous state, transition.
LPARAM KeyMessageParam(const HostKey& key, bool down, bool wasDown, bool altHeld)
{
    uint32_t value = 1;
    value |= static_cast<uint32_t>(key.dik & 0x7F) << 16;
    if ((key.dik & 0x80) != 0) value |= 1u << 24;
    if (altHeld) value |= 1u << 29;
    if (wasDown) value |= 1u << 30;
    if (!down) value |= 1u << 31;
    return static_cast<LPARAM>(value);
}

// With alt held, for alt itself and for F10 the system sends the "system" key messages.
UINT KeyMessage(const HostKey& key, bool down, bool altHeld)
{
    const bool system = altHeld || key.virtualKey == VK_F10 || MessageKey(key.virtualKey) == VK_MENU;
    return down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
}

void PostKeyMessage(HWND window, const HostKey& key, bool down, bool wasDown)
{
    if (key.virtualKey == 0) return;
    HWND target = window != nullptr ? window : PrimaryWindow();
    if (target == nullptr) return;
    const bool altHeld = keyboard::IsVirtualKeyDown(VK_MENU);
    const UINT message = KeyMessage(key, down, altHeld);
    PostMessageA(target, message, MessageKey(key.virtualKey), KeyMessageParam(key, down, wasDown, altHeld));
}

// Whether any held host key gives this key code (two positions may share one code).
bool AnyHeldWithCode(int dik)
{
    int count = 0;
    const HostKey* keys = HostKeyTable(&count);
    for (int i = 0; i < count; ++i) {
        if (keys[i].dik == dik && g_usbDown[keys[i].usb]) return true;
    }
    return false;
}

// Low-level keyboard hooks see a key before the key state and the window do; one that
// swallows it leaves both untouched.
bool SwallowedByHooks(const HostKey& key, bool down)
{
    if (key.virtualKey == 0) return false;
    const bool altHeld = keyboard::IsVirtualKeyDown(VK_MENU);
    KBDLLHOOKSTRUCT event{};
    event.vkCode = static_cast<DWORD>(key.virtualKey);
    event.scanCode = static_cast<DWORD>(key.dik & 0x7F);
    if ((key.dik & 0x80) != 0) event.flags |= LLKHF_EXTENDED;
    if (altHeld) event.flags |= LLKHF_ALTDOWN;
    if (!down) event.flags |= LLKHF_UP;
    return KeyEventSwallowedByHooks(KeyMessage(key, down, altHeld), event);
}

}  // namespace

void OnHostKey(HWND window, int usbScancode, bool down)
{
    const HostKey* key = HostKeyFromUsb(usbScancode);
    if (key == nullptr) return;
    if (SwallowedByHooks(*key, down)) return;
    bool wasDown = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        wasDown = g_usbDown[key->usb];
        if (!down && !wasDown) return;  // the release of a key that is not held
        if (down != wasDown) {
            g_usbDown[key->usb] = down;
            HardwareKey(key->dik, AnyHeldWithCode(key->dik));
            if (key->virtualKey != 0) keyboard::SetVirtualKey(key->virtualKey, down);
        }
    }
    PostKeyMessage(window, *key, down, wasDown);
}

void OnHostKeysReleased()
{
    std::vector<int> held;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (int usb = 0; usb < 256; ++usb) {
            if (g_usbDown[usb]) held.push_back(usb);
        }
    }
    for (int usb : held) OnHostKey(nullptr, usb, false);
    for (int button = 0; button < kMouseButtonCount; ++button) OnHostMouseButton(nullptr, button, false, 0, 0);
}

WPARAM HostMouseKeyFlags()
{
    WPARAM flags = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (int button = 0; button < kMouseButtonCount; ++button) {
            if (g_mouseDown[button]) flags |= kMouseButtonFlags[button];
        }
    }
    if (keyboard::IsVirtualKeyDown(VK_SHIFT)) flags |= kMkShift;
    if (keyboard::IsVirtualKeyDown(VK_CONTROL)) flags |= kMkControl;
    return flags;
}

void OnHostMouseButton(HWND window, int button, bool down, int x, int y)
{
    if (button < 0 || button >= kMouseButtonCount) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_mouseDown[button] == down) return;
        g_mouseDown[button] = down;
        HardwareMouseButton(button, down);
        keyboard::SetVirtualKey(kMouseButtonKeys[button], down);
    }
    if (window == nullptr) return;
    WPARAM wParam = HostMouseKeyFlags();
    if (button >= 3) wParam |= static_cast<WPARAM>(button - 2) << 16;  // XBUTTON1 or XBUTTON2
    PostMessageA(window, down ? kButtonDownMessages[button] : kButtonUpMessages[button], wParam, PackPoint(x, y));
}

void OnHostMouseMotion(HWND window, int x, int y, int dx, int dy)
{
    HardwareMouseMotion(dx, dy, 0);
    if (window != nullptr) PostMessageA(window, WM_MOUSEMOVE, HostMouseKeyFlags(), PackPoint(x, y));
}

void OnHostMouseWheel(HWND window, int vertical, int horizontal)
{
    HardwareMouseMotion(0, 0, vertical);
    if (window == nullptr) return;
    POINT screen{0, 0};
    GetCursorPos(&screen);
    const LPARAM where = PackPoint(screen.x, screen.y);
    const WORD keys = static_cast<WORD>(HostMouseKeyFlags());
    if (vertical != 0) {
        PostMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<int16_t>(vertical))), where);
    }
    if (horizontal != 0) {
        PostMessageA(window, WM_MOUSEHWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<int16_t>(horizontal))),
                     where);
    }
}

}  // namespace input

}  // namespace qzp
