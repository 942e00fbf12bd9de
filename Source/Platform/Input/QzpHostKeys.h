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

// The mouse, as the host reports it. Each call changes the DirectInput mouse and the button
// keys of the Win32 key state (VK_LBUTTON ...) and posts the window message the system
// would send to `window` (null: no message; the input still changes). Positions are in
// the window's client coordinates.
//
// A button (0 left, 1 right, 2 middle, 3 and 4 the side buttons) went down or up at
// (x, y): WM_LBUTTONDOWN ... WM_XBUTTONUP with the MK_ state after the change. A report of
// the state a button already has changes nothing.
void OnHostMouseButton(HWND window, int button, bool down, int x, int y);
// The pointer moved to (x, y); (dx, dy) is the movement in counts: WM_MOUSEMOVE.
void OnHostMouseMotion(HWND window, int x, int y, int dx, int dy);
// The wheel turned, in 1/120 notches (positive: away from the user, and to the right):
// WM_MOUSEWHEEL and WM_MOUSEHWHEEL at the pointer's screen position.
void OnHostMouseWheel(HWND window, int vertical, int horizontal);

// The MK_ flags of the buttons and modifier keys held now, as mouse messages carry them.
WPARAM HostMouseKeyFlags();

}  // namespace input
}  // namespace qzp
