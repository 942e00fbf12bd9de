/*
 * Keeps the keyboard state that GetKeyboardState and GetAsyncKeyState report, fed by
 * keyboard::SetVirtualKey. Each virtual key counts the presses holding it. A left or right Shift,
 * Control or Alt also presses its common key, which goes up only when both sides are up. One lock
 * guards all the state.
 */
#include "QzpKeyboard.h"

#include <cstring>
#include <mutex>

#include "../QzpFaults.h"

namespace qzp {
namespace {

struct KeyboardState {
    int presses[256];       // physical presses holding each virtual key down
    BYTE bytes[256];        // what GetKeyboardState hands out
    bool pressedSince[256]; // went down since the last GetAsyncKeyState of that key
};

std::mutex g_lock;
KeyboardState g_state;

void Press(int virtualKey, bool down)
{
    int& presses = g_state.presses[virtualKey];
    if (down) {
        // Only the first press flips the toggle bit 0x01 and sets the down bit 0x80; later presses
        // only count. Example: left then right Shift down gives VK_SHIFT 2 presses, and releasing
        // left leaves it down.
        if (presses++ == 0) {
            g_state.bytes[virtualKey] = static_cast<BYTE>((g_state.bytes[virtualKey] ^ 0x01) | 0x80);
            g_state.pressedSince[virtualKey] = true;
        }
    } else if (presses > 0 && --presses == 0) {
        g_state.bytes[virtualKey] = static_cast<BYTE>(g_state.bytes[virtualKey] & 0x01);
    }
}

}  // namespace

BOOL GetKeyboardState(BYTE* keyState)
{
    if (keyState == nullptr || faults::ShouldFail("GetKeyboardState")) return FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    std::memcpy(keyState, g_state.bytes, sizeof(g_state.bytes));
    return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    // Bit 0x8000 means down now and bit 1 a press since the last call for this key. This call
    // clears the latter.
    int value = (g_state.bytes[virtualKey] & 0x80) != 0 ? 0x8000 : 0;
    if (g_state.pressedSince[virtualKey]) value |= 1;
    g_state.pressedSince[virtualKey] = false;
    return static_cast<SHORT>(value);
}

namespace keyboard {

void SetVirtualKey(int virtualKey, bool down)
{
    // Key 0 is refused here, though the readers accept it.
    if (virtualKey <= 0 || virtualKey > 255) return;
    std::lock_guard<std::mutex> hold(g_lock);
    Press(virtualKey, down);
    int common = CommonModifier(virtualKey);
    if (common != 0) Press(common, down);
}

void ReleaseAllVirtualKeys()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Each toggle bit survives; the pressedSince flags are left as they are.
    for (int vk = 0; vk < 256; ++vk) {
        g_state.presses[vk] = 0;
        g_state.bytes[vk] = static_cast<BYTE>(g_state.bytes[vk] & 0x01);
    }
}

bool IsVirtualKeyDown(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    return (g_state.bytes[virtualKey] & 0x80) != 0;
}

int CommonModifier(int virtualKey)
{
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return 0;
    }
}

}  // namespace keyboard
}  // namespace qzp
