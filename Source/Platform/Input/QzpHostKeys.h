// Where a back-end hands over the keys the host reports. The input area turns them into
// the keyboard state, DirectInput data and key messages.
#pragma once

#include "../QzpTypes.h"

namespace qzp {
namespace input {

// A key went down or up on the host. `usbScancode` is the key's USB HID usage id (the
// numbering SDL scancodes use); `window` is the window that has the keyboard focus.
void OnHostKey(HWND window, int usbScancode, bool down);

// The host lost the keyboard (for example the window lost focus): every key is up.
void OnHostKeysReleased();

}  // namespace input
}  // namespace qzp
