// Where a back-end hands over the keys (and mouse buttons and movement) the host reports.
// The input area turns them into the Win32 key state, DirectInput data and key messages.
#pragma once

#include "../QzpTypes.h"

namespace qzp {
namespace input {

// A key went down or up on the host. `usbScancode` is the key's USB HID usage id (the
// numbering SDL scancodes use); `window` is the window that has the keyboard focus (null:
// the program's first window). A key the keyboard does not have (QzpKeyTable.h) is
// ignored. A repeated down of a held key is an auto-repeat: one more WM_KEYDOWN, no change
// of state.
void OnHostKey(HWND window, int usbScancode, bool down);

// The host lost the keyboard (for example the window lost focus): every key is up.
void OnHostKeysReleased();

// Mouse buttons (0 left, 1 right, 2 middle, 3 and 4 the side buttons), relative movement
// in counts and the wheel in 1/120 notches, for the DirectInput mouse and the button keys
// of the Win32 key state (VK_LBUTTON ...). Window messages for the mouse are the window
// area's.
void OnHostMouseButton(int button, bool down);
void OnHostMouseMotion(int dx, int dy, int wheel);

}  // namespace input
}  // namespace qzp
