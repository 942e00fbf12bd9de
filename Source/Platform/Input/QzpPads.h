// The game controllers attached to the system, as every input interface of the platform
// sees them: XInput (QzpXInput.h), DirectInput joystick devices (QzpDirectInputJoystick.cpp)
// and the multimedia joystick calls of winmm (QzpJoystick.h).
//
// Up to 16 pads are attached at once, each in a slot 0-15. A pad is one of two kinds:
//   - an XInput pad (an Xbox 360 controller): XInput user 0-3; DirectInput also lists it,
//     under the instance name "Controller (XBOX 360 For Windows)", as the system does;
//   - a joystick: only DirectInput and winmm see it.
// Back-ends (real controllers) and the control surface (tests) attach, move and detach
// pads here; the interfaces read them and send vibration back. Vibration is kept per pad
// as two motor speeds (0-65535) and reported to the listener a back-end installs.
#pragma once

#include <cstdint>

#include "../QzpTypes.h"
#include "QzpXInput.h"

namespace qzp {
namespace input {

constexpr int kMaxPads = 16;
constexpr int kPadAxes = 6;      // X, Y, Z, Rx, Ry, Rz
constexpr int kPadSliders = 2;
constexpr int kPadButtons = 32;
constexpr int kPadNameSize = 260;

enum class PadKind { XInput, Joystick };

// What a joystick has. XInput pads always have six axes, ten buttons, one hat and two motors.
struct PadShape {
    int axes;     // 0-6: how many of X, Y, Z, Rx, Ry, Rz, in that order
    int sliders;  // 0-2
    int buttons;  // 0-32
    int hats;     // 0-4
    bool forceFeedback;
};

// A joystick's state: axes and sliders -32768 (left, up, released) .. 32767, hats in
// hundredths of a degree clockwise from up or -1 when centred, one bit per button.
struct JoystickState {
    int32_t axes[kPadAxes];
    int32_t sliders[kPadSliders];
    int32_t hats[4];
    uint32_t buttons;
};

// A pad as the interfaces read it.
struct PadView {
    PadKind kind;
    int xinputUser;  // 0-3 for an XInput pad, else -1
    uint32_t serial;  // the device: kept when the same pad comes back into the same slot
    PadShape shape;
    char name[kPadNameSize];
    JoystickState state;    // for XInput pads: derived from the gamepad (DirectInput's view)
    XINPUT_STATE xinput;    // XInput pads only
    uint32_t changes;       // rises with every state change
};

// ---- Attaching (back-ends and the control surface) ----------------------------------
// Attaches a joystick; the slot, or -1 when 16 pads are attached. `name` may be null
// ("Joystick").
int AttachJoystick(const char* name, const PadShape& shape);
// Attaches an XInput pad as `user` (0-3; -1: the first free user); the slot, or -1 when the
// user is taken, no user is free, or 16 pads are attached. DirectInput and winmm name every
// XInput pad "Controller (XBOX 360 For Windows)", as the system does.
int AttachXInputPad(int user);
void DetachPad(int slot);
void SetJoystickState(int slot, const JoystickState& state);
void SetXInputState(int slot, const XINPUT_GAMEPAD& gamepad);
// The slot of an XInput user, or -1.
int SlotOfXInputUser(int user);

// ---- Reading (the interfaces) ---------------------------------------------------------
// False when nothing is attached in the slot.
bool ReadPad(int slot, PadView* view);
// The slot of the pad with this serial, or -1 when it has been detached.
int SlotOfSerial(uint32_t serial);

// ---- Vibration ------------------------------------------------------------------------
// An interface sets the motors of a pad (left: the low-frequency motor). The listener hears
// every change; it runs on the caller's thread.
void SetPadMotors(int slot, WORD left, WORD right);
bool PadMotors(int slot, WORD* left, WORD* right);
using PadMotorListener = void (*)(int slot, WORD left, WORD right);
void SetPadMotorListener(PadMotorListener listener);

// Called when a pad's state changes or the pad goes away: joystick devices signal their
// notification event (QzpDirectInputJoystick.cpp).
void NotifyJoystickDevices(uint32_t serial);

}  // namespace input
}  // namespace qzp
