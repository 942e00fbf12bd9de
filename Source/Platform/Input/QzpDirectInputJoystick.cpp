// DirectInput joystick devices over the system's pads (QzpPads.h): their instance ids and
// records, creation and enumeration. The device itself is in QzpJoystickCore.cpp, its
// effects in QzpJoystickEffects.cpp.
#include <cstring>
#include <mutex>

#include "../QzpFaults.h"
#include "QzpDeviceObject.h"
#include "QzpJoystickDevice.h"

namespace qzp {
namespace input {
namespace {

// The instance GUID of a pad: ours, with the pad's serial in the last four bytes.
constexpr DWORD kInstanceData1 = 0x515A4A50;
// Two product GUIDs, one for each pad kind; FillInstance picks between them by PadKind.
const GUID kProductXInput = {0x515A4A60, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x58, 0x33, 0x36, 0x30}};
const GUID kProductJoystick = {0x515A4A61, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4A, 0x4F, 0x59, 0x00}};

// Stores the serial most significant byte first in Data4[4..7], leaving Data4[2..3] zero; for
// example, serial 0x00000102 gives Data4[4..7] = 00 00 01 02.
GUID InstanceGuid(uint32_t serial)
{
    GUID guid = {kInstanceData1, 0x7A01, 0x11D0, {0x9E, 0x01, 0, 0, 0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) guid.Data4[4 + i] = static_cast<unsigned char>(serial >> (8 * (3 - i)));
    return guid;
}

bool SerialOf(const GUID& guid, uint32_t* serial)
{
    if (guid.Data1 != kInstanceData1 || guid.Data2 != 0x7A01 || guid.Data3 != 0x11D0 || guid.Data4[0] != 0x9E ||
        guid.Data4[1] != 0x01) {
        return false;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | guid.Data4[4 + i];
    *serial = value;
    return true;
}

// This guarantees the whole-buffer memcpy of the name in FillInstance reads and writes exactly
// within both arrays.
static_assert(sizeof(PadView::name) == sizeof(DIDEVICEINSTANCEA::tszInstanceName), "pad names fit the instance record");

}  // namespace

namespace joystick {

// Only the identity fields are written; the caller sets dwSize and zeroes the rest first, as
// EnumJoysticks does. Without version8, every pad reports DIDEVTYPE_JOYSTICK whatever its kind.
void FillInstance(const PadView& view, bool version8, DIDEVICEINSTANCEA* instance)
{
    instance->guidInstance = InstanceGuid(view.serial);
    instance->guidProduct = view.kind == PadKind::XInput ? kProductXInput : kProductJoystick;
    if (version8) {
        instance->dwDevType = view.kind == PadKind::XInput ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
    } else {
        instance->dwDevType = DIDEVTYPE_JOYSTICK;
    }
    // The pad's name is kept terminated within the same 260 bytes.
    std::memcpy(instance->tszInstanceName, view.name, sizeof(instance->tszInstanceName));
    std::memcpy(instance->tszProductName, view.name, sizeof(instance->tszProductName));
    instance->guidFFDriver = GUID{};
    instance->wUsagePage = 1;
    instance->wUsage = view.kind == PadKind::XInput ? 5 : 4;  // game pad, joystick
}

}  // namespace joystick

// The GUID must have the instance layout and its serial must still map to a slot, so a pad
// detached since enumeration is no longer recognised.
bool IsJoystickInstance(const GUID& device)
{
    uint32_t serial = 0;
    return SerialOf(device, &serial) && SlotOfSerial(serial) >= 0;
}

HRESULT CreateJoystickDevice(const GUID& device, bool version8, void** object)
{
    if (object == nullptr) return DIERR_INVALIDPARAM;
    *object = nullptr;
    uint32_t serial = 0;
    PadView view;
    // A GUID of another layout and a serial without a readable pad both end as DIERR_DEVICENOTREG.
    if (!SerialOf(device, &serial) || !ReadPad(SlotOfSerial(serial), &view)) return DIERR_DEVICENOTREG;
    // The injected fault is checked only after the pad is found, so it fails creation of a device
    // that could otherwise exist.
    if (faults::ShouldFail("DirectInput.CreateDevice.Joystick")) return DIERR_DEVICENOTREG;
    *object = NewDeviceObject<joystick::JoystickCore>(version8, serial, view.shape);
    return DI_OK;
}

// Empty slots are skipped; pads are reported in slot order until the callback stops.
bool EnumJoysticks(bool version8, LPDIENUMDEVICESCALLBACKA callback, void* reference)
{
    for (int slot = 0; slot < kMaxPads; ++slot) {
        PadView view;
        if (!ReadPad(slot, &view)) continue;
        // Zero-initialised so every field FillInstance does not set stays zero.
        DIDEVICEINSTANCEA instance{};
        instance.dwSize = sizeof(instance);
        joystick::FillInstance(view, version8, &instance);
        if (callback(&instance, reference) == DIENUM_STOP) return false;
    }
    return true;
}

// Holding g_lock keeps g_devices stable while walking it; every live device with this serial is
// signalled, so several devices on one pad all wake.
void NotifyJoystickDevices(uint32_t serial)
{
    std::lock_guard<std::mutex> hold(joystick::g_lock);
    for (joystick::JoystickCore* device : joystick::g_devices) {
        if (device->serial() == serial) device->Signal();
    }
}

}  // namespace input
}  // namespace qzp
