// The keyboard the platform presents: every host key by its USB HID usage id (the numbering
// SDL scancodes use), with its DirectInput key code (the DIK numbering, which is also the
// engine's key code) and its Win32 virtual key.
//
// The layout is the Japanese 106/109-key keyboard that the engine's own key table follows:
// the key right of "0" is "-", then "^" (DIK 144), "@" (145) above "[", ":" (146) right of
// ";", the yen key (125) and the "ro" key (VK_OEM_102, DIK 43). Keys a US or ISO keyboard
// has in those places report the Japanese key of the same position.
#pragma once

namespace qzp {
namespace input {

struct HostKey {
    int usb;         // USB HID usage id, keyboard page
    int dik;         // DirectInput key code 1-255
    int virtualKey;  // Win32 virtual key, 0 for none
};

// The key of a USB usage id, or null for a key the keyboard does not have.
const HostKey* HostKeyFromUsb(int usb);
// The first key with that DirectInput code (or virtual key), or null.
const HostKey* HostKeyFromDik(int dik);
const HostKey* HostKeyFromVirtualKey(int virtualKey);

// The whole table, in USB order.
const HostKey* HostKeyTable(int* count);

}  // namespace input
}  // namespace qzp
