// winmm's joystick calls over the system's pads.
#include "QzpJoystick.h"

#include <algorithm>
#include <cstring>

#include "../QzpFaults.h"
#include "QzpPads.h"

namespace qzp {
namespace {

// -32768..32767 becomes 0..65535 with the centre, 0, at 32767.
DWORD Position(int32_t value)
{
    // The value is widened so the products cannot overflow: -32768 maps to 0, -1 to 32766, 0 to
    // 32767, and 32767 to 32767 + 32768 = 65535.
    const long long v = value;
    if (v < 0) return static_cast<DWORD>((v + 32768) * 32767 / 32768);
    return static_cast<DWORD>(32767 + v * 32768 / 32767);
}

}  // namespace

// The count is the number of slots, attached or not; empty slots fail later with JOYERR_UNPLUGGED.
UINT joyGetNumDevs() { return input::kMaxPads; }

UINT joyGetDevCapsA(uintptr_t id, JOYCAPSA* caps, UINT size)
{
    // Bad arguments give MMSYSERR codes, while an empty slot or an injected fault gives
    // JOYERR_UNPLUGGED.
    if (caps == nullptr || size < sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
    if (id >= static_cast<uintptr_t>(input::kMaxPads)) return MMSYSERR_BADDEVICEID;
    if (faults::ShouldFail("joyGetDevCapsA")) return JOYERR_UNPLUGGED;
    input::PadView view;
    if (!input::ReadPad(static_cast<int>(id), &view)) return JOYERR_UNPLUGGED;
    std::memset(caps, 0, sizeof(*caps));
    caps->wMid = 0x51;  // our own manufacturer and product numbers
    caps->wPid = view.kind == input::PadKind::XInput ? 0x0360 : 0x0001;
    // The name as far as it fits (the record was cleared, so it stays terminated).
    std::memcpy(caps->szPname, view.name, std::min(std::strlen(view.name), sizeof(caps->szPname) - 1));
    // The maxima match the range Position produces; the minima stay 0 from the memset.
    caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
    caps->wNumButtons = static_cast<UINT>(view.shape.buttons);
    caps->wPeriodMin = 10;
    caps->wPeriodMax = 1000;
    // winmm's axes: X, Y, Z, R (the joystick's Rz), U (Rx), V (Ry).
    const int axes = view.shape.axes;
    // Axis indices 3, 4 and 5 are U, V and R, so R needs six axes; for example, four axes set Z
    // and U but neither V nor R.
    if (axes >= 3) caps->wCaps |= JOYCAPS_HASZ;
    if (axes >= 6) caps->wCaps |= JOYCAPS_HASR;
    if (axes >= 4) caps->wCaps |= JOYCAPS_HASU;
    if (axes >= 5) caps->wCaps |= JOYCAPS_HASV;
    if (view.shape.hats > 0) caps->wCaps |= JOYCAPS_HASPOV | JOYCAPS_POVCTS;
    caps->wMaxAxes = 6;
    caps->wNumAxes = static_cast<UINT>(axes);
    caps->wMaxButtons = 32;
    std::strcpy(caps->szRegKey, "DINPUT.DLL");
    return JOYERR_NOERROR;
}

UINT joyGetPosEx(UINT id, JOYINFOEX* info)
{
    // dwSize must equal the structure size exactly, not merely be at least that large.
    if (info == nullptr || info->dwSize != sizeof(JOYINFOEX)) return JOYERR_PARMS;
    if (id >= static_cast<UINT>(input::kMaxPads)) return JOYERR_PARMS;
    if (faults::ShouldFail("joyGetPosEx")) return JOYERR_UNPLUGGED;
    input::PadView view;
    if (!input::ReadPad(static_cast<int>(id), &view)) return JOYERR_UNPLUGGED;
    // Fields whose JOY_RETURN flag is clear are left as the caller passed them.
    const DWORD flags = info->dwFlags;
    const input::JoystickState& s = view.state;
    const int axes = view.shape.axes;
    // An axis the joystick does not have rests in the middle.
    auto axis = [&](int index) { return index < axes ? Position(s.axes[index]) : 32767u; };
    if (flags & JOY_RETURNX) info->dwXpos = axis(0);
    if (flags & JOY_RETURNY) info->dwYpos = axis(1);
    if (flags & JOY_RETURNZ) info->dwZpos = axis(2);
    if (flags & JOY_RETURNR) info->dwRpos = axis(5);
    if (flags & JOY_RETURNU) info->dwUpos = axis(3);
    if (flags & JOY_RETURNV) info->dwVpos = axis(4);
    if (flags & JOY_RETURNBUTTONS) {
        info->dwButtons = s.buttons;
        DWORD pressed = 0;
        // Each pass clears the lowest set bit, so for example 0b1010 counts 2 pressed buttons.
        for (uint32_t bits = s.buttons; bits != 0; bits &= bits - 1) ++pressed;
        info->dwButtonNumber = pressed;
    }
    if (flags & (JOY_RETURNPOV | JOY_RETURNPOVCTS)) {
        // Only the first hat is reported; a negative value reads as centred, and any other value
        // is passed through unchanged.
        info->dwPOV = view.shape.hats > 0 && s.hats[0] >= 0 ? static_cast<DWORD>(s.hats[0]) : JOY_POVCENTERED;
    }
    return JOYERR_NOERROR;
}

}  // namespace qzp
