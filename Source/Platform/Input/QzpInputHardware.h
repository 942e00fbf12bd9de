// Inside the input area: the keyboard and mouse as the host reports them, and the devices
// that read them. The host-key seam (QzpHostKeys.cpp) feeds these calls; every live
// DirectInput device sees the change (state, buffered event, notification).
#pragma once

#include "../QzpTypes.h"
#include "../System/QzpCom.h"
#include "QzpDirectInput.h"

namespace qzp {
namespace input {

constexpr int kMouseButtonCount = 5;  // left, right, middle, two side buttons

void HardwareKey(int dik, bool down);
bool HardwareKeyDown(int dik);
void HardwareMouseButton(int button, bool down);
void HardwareMouseMotion(int dx, int dy, int wheel);

// Makes a keyboard or mouse device (GUID_SysKeyboard or GUID_SysMouse) of the given
// DirectInput version; DIERR_DEVICENOTREG for any other device.
HRESULT CreateInputDevice(const GUID& device, bool version8, void** object);
// The devices the system has, for EnumDevices: the keyboard and the mouse.
bool IsKnownInputDevice(const GUID& device);
// Describes the keyboard or the mouse, as GetDeviceInfo and EnumDevices report it.
void FillDeviceInstance(const GUID& device, bool version8, DIDEVICEINSTANCEA* instance);

// Joysticks (QzpDirectInputJoystick.cpp): whether a GUID names an attached pad, making its
// device, and listing the attached pads (false when the callback asked to stop).
bool IsJoystickInstance(const GUID& device);
HRESULT CreateJoystickDevice(const GUID& device, bool version8, void** object);
bool EnumJoysticks(bool version8, LPDIENUMDEVICESCALLBACKA callback, void* reference);

}  // namespace input
}  // namespace qzp
