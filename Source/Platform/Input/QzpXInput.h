// XInput-style pads: the library "xinput1_3.dll" (or "xinput9_1_0.dll") with XInputGetState
// and XInputSetState, loaded by name. Hide it with control::HideModule to run as a system
// without XInput. Four users; the pads are the system's XInput pads (QzpPads.h), attached
// by a back-end or through the control surface. Faults: control::FailCall
// "XInputGetState" / "XInputSetState" make the call answer ERROR_DEVICE_NOT_CONNECTED.
#pragma once

#include "../QzpTypes.h"
#include "../System/QzpLastError.h"

namespace qzp {

constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD XUSER_MAX_COUNT = 4;

// Buttons of XINPUT_GAMEPAD::wButtons.
constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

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
