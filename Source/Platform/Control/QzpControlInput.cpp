// The control surface's part of input: keys and the mouse take the host's own path through
// the input area, and XInput pads are attached, moved and read back.
#include "../Input/QzpHostKeys.h"
#include "../Input/QzpKeyTable.h"
#include "../Input/QzpPads.h"
#include "../Input/QzpXInput.h"
#include "../Window/QzpCursor.h"
#include "../Window/QzpWindow.h"
#include "QzpControl.h"

namespace qzp {
namespace control {
namespace {

// Where the pointer is, in the client coordinates of the program's window.
POINT PointerInClient(HWND window)
{
    POINT point{0, 0};
    GetCursorPos(&point);
    if (window != nullptr) ScreenToClient(window, &point);
    return point;
}

bool PressHostKey(const input::HostKey* key, bool down)
{
    if (key == nullptr) return false;
    input::OnHostKey(PrimaryWindow(), key->usb, down);
    return true;
}

}  // namespace

bool KeyDown(int dik) { return PressHostKey(input::HostKeyFromDik(dik), true); }
bool KeyUp(int dik) { return PressHostKey(input::HostKeyFromDik(dik), false); }
bool VirtualKeyDown(int virtualKey) { return PressHostKey(input::HostKeyFromVirtualKey(virtualKey), true); }
bool VirtualKeyUp(int virtualKey) { return PressHostKey(input::HostKeyFromVirtualKey(virtualKey), false); }
// The mouse takes the host's path: DirectInput, the button keys and the window's messages
// at the pointer's position.
void MouseButton(int button, bool down)
{
    HWND window = PrimaryWindow();
    const POINT point = PointerInClient(window);
    input::OnHostMouseButton(window, button, down, point.x, point.y);
}

void MouseMove(int dx, int dy, int wheel)
{
    HWND window = PrimaryWindow();
    if (dx != 0 || dy != 0) {
        const POINT point = PointerInClient(window);
        input::OnHostMouseMotion(window, point.x, point.y, dx, dy);
    }
    if (wheel != 0) input::OnHostMouseWheel(window, wheel, 0);
}

}  // namespace control

namespace control {

void AttachXInputPad(int user, const PadState& state)
{
    xinput::AttachPad(user, XINPUT_GAMEPAD{state.buttons, state.leftTrigger, state.rightTrigger, state.thumbLX,
                                           state.thumbLY, state.thumbRX, state.thumbRY});
}

void DetachXInputPad(int user) { xinput::DetachPad(user); }

bool XInputPadVibration(int user, WORD* leftMotor, WORD* rightMotor)
{
    XINPUT_VIBRATION vibration{};
    if (!xinput::PadVibration(user, &vibration)) return false;
    if (leftMotor != nullptr) *leftMotor = vibration.wLeftMotorSpeed;
    if (rightMotor != nullptr) *rightMotor = vibration.wRightMotorSpeed;
    return true;
}

}  // namespace control
namespace control {

int PlugJoystick(const char* name, const JoystickShape& shape) { return input::AttachJoystick(name, shape); }
int PlugXInputPad(int user) { return input::AttachXInputPad(user); }
void UnplugPad(int slot) { input::DetachPad(slot); }
void MoveJoystick(int slot, const JoystickPosition& position) { input::SetJoystickState(slot, position); }

void MoveXInputPad(int slot, const PadState& state)
{
    input::SetXInputState(slot, XINPUT_GAMEPAD{state.buttons, state.leftTrigger, state.rightTrigger, state.thumbLX,
                                               state.thumbLY, state.thumbRX, state.thumbRY});
}

bool PadMotors(int slot, WORD* leftMotor, WORD* rightMotor) { return input::PadMotors(slot, leftMotor, rightMotor); }

JoystickPosition RestingJoystick()
{
    JoystickPosition position{};
    for (int32_t& hat : position.hats) hat = -1;
    return position;
}

}  // namespace control
}  // namespace qzp
