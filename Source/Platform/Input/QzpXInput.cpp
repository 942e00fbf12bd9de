// The XInput libraries over the system's XInput pads (QzpPads.h).
#include "QzpXInput.h"

#include "../QzpFaults.h"
#include "../System/QzpModuleTable.h"
#include "QzpPads.h"

namespace qzp {
namespace {

// Hands back the pad's whole XINPUT_STATE, dwPacketNumber included, so a program can compare
// packet numbers between calls to detect a change.
DWORD XInputGetState(DWORD user, XINPUT_STATE* state)
{
    if (user >= XUSER_MAX_COUNT || state == nullptr) return ERROR_BAD_ARGUMENTS;
    if (faults::AnyArmed() && faults::ShouldFail("XInputGetState")) return ERROR_DEVICE_NOT_CONNECTED;
    input::PadView view;
    // A user with no pad gives slot -1, which ReadPad rejects.
    if (!input::ReadPad(input::SlotOfXInputUser(static_cast<int>(user)), &view)) return ERROR_DEVICE_NOT_CONNECTED;
    *state = view.xinput;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD user, XINPUT_VIBRATION* vibration)
{
    if (user >= XUSER_MAX_COUNT || vibration == nullptr) return ERROR_BAD_ARGUMENTS;
    if (faults::AnyArmed() && faults::ShouldFail("XInputSetState")) return ERROR_DEVICE_NOT_CONNECTED;
    const int slot = input::SlotOfXInputUser(static_cast<int>(user));
    if (slot < 0) return ERROR_DEVICE_NOT_CONNECTED;
    // The speeds are stored on the pad, and the listener hears them only when they differ from the
    // last ones.
    input::SetPadMotors(slot, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed);
    return ERROR_SUCCESS;
}

const ModuleExport kXInputExports[] = {
    {"XInputGetState", AsProc(XInputGetState)},
    {"XInputSetState", AsProc(XInputSetState)},
};

}  // namespace

// Two releases of the same library; a program takes whichever it finds first.
const ModuleDefinition kXInput13Module = {"xinput1_3.dll", kXInputExports, 2};
// Uses the same kXInputExports table; the 2 is its entry count.
const ModuleDefinition kXInput910Module = {"xinput9_1_0.dll", kXInputExports, 2};

namespace xinput {

void AttachPad(int user, const XINPUT_GAMEPAD& gamepad)
{
    if (user < 0 || user >= static_cast<int>(XUSER_MAX_COUNT)) return;
    int slot = input::SlotOfXInputUser(user);
    // The first call attaches the pad and then sets its state; if attaching fails, the slot stays
    // -1 and SetXInputState ignores it.
    if (slot < 0) slot = input::AttachXInputPad(user);
    input::SetXInputState(slot, gamepad);
}

void DetachPad(int user)
{
    if (user < 0 || user >= static_cast<int>(XUSER_MAX_COUNT)) return;
    // Nothing happens when the user has no pad, because DetachPad rejects slot -1.
    input::DetachPad(input::SlotOfXInputUser(user));
}

bool PadVibration(int user, XINPUT_VIBRATION* vibration)
{
    if (user < 0 || user >= static_cast<int>(XUSER_MAX_COUNT)) return false;
    return input::PadMotors(input::SlotOfXInputUser(user), &vibration->wLeftMotorSpeed,
                            &vibration->wRightMotorSpeed);
}

}  // namespace xinput
}  // namespace qzp
