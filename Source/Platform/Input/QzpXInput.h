// XInput-style pads: the library "xinput1_3.dll" (or "xinput9_1_0.dll") with XInputGetState
// and XInputSetState, loaded by name. Hide it with control::HideModule to run as a system
// without XInput. Four users; a pad is attached and moved through the control surface.
#pragma once

#include "../QzpTypes.h"
#include "../System/QzpLastError.h"

namespace qzp {

constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD XUSER_MAX_COUNT = 4;

struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    int16_t sThumbLX;
    int16_t sThumbLY;
    int16_t sThumbRX;
    int16_t sThumbRY;
};

struct XINPUT_STATE {
    DWORD dwPacketNumber;  // changes whenever the pad's state changes
    XINPUT_GAMEPAD Gamepad;
};

struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};

using XInputGetStateProc = DWORD (*)(DWORD userIndex, XINPUT_STATE* state);
using XInputSetStateProc = DWORD (*)(DWORD userIndex, XINPUT_VIBRATION* vibration);

// ---- For the control surface: pads attached, moved and detached by tests ----------------
namespace xinput {
// Attaches the pad of `user` (0-3) or changes its state; each change is a new packet.
void AttachPad(int user, const XINPUT_GAMEPAD& gamepad);
void DetachPad(int user);
// The motor speeds the program last sent; false while no pad is attached.
bool PadVibration(int user, XINPUT_VIBRATION* vibration);
}  // namespace xinput

}  // namespace qzp
