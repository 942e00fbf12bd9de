// Joypad vibration: the power a program asks for, its end timed by the message pump, and
// what goes to the pads: the motor speeds of XInput pads and the constant-force and sine
// effects of DirectInput pads, switched off while the application is inactive.
#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Input/QzpXInput.h"
#include "QzInput.h"
#include "QzPadShared.h"
#include "QzTimer.h"

namespace {

// The motor speeds of an XInput pad for an internal power.
void MotorSpeeds(int power, int* left, int* right)
{
    if (power <= 0) {
        *left = *right = 0;
    } else if (power <= 5000) {
        *left = power * 65535 / 5000;
        *right = 0;
    } else {
        *left = 65535;
        *right = (power - 5000) * 65535 / 5000;
    }
}

void SetConstantForce(JoypadRecord& pad, int power, bool start)
{
    qzp::DICONSTANTFORCE constant{power};
    qzp::DIEFFECT effect{};
    effect.dwSize = sizeof(effect);
    effect.dwFlags = qzp::DIEFF_CARTESIAN | qzp::DIEFF_OBJECTOFFSETS;
    effect.cbTypeSpecificParams = sizeof(constant);
    effect.lpvTypeSpecificParams = &constant;
    pad.forceEffect->SetParameters(&effect, qzp::DIEP_TYPESPECIFICPARAMS | (start ? qzp::DIEP_START : 0));
}

void SwitchEffect(qzp::IDirectInputEffect* effect, int* on, int wanted)
{
    if (effect == nullptr || *on == wanted) return;
    if (wanted != 0) {
        effect->Start(1, 0);
    } else {
        effect->Stop();
    }
    *on = wanted;
}

void ApplyRumbleTo(JoypadRecord& pad, bool active)
{
    if (IsDirectInputUsed() == 0) return;  // the Win32 joystick calls have no vibration
    if (IsDirectInputPad(pad)) {
        if (pad.device == nullptr) return;
        const int constant = active && pad.rumbling != 0 ? 1 : 0;
        const int sine = active && pad.rumbling != 0 && pad.rumblePower > 5000 ? 1 : 0;
        SwitchEffect(pad.forceEffect, &pad.effectOn1, constant);
        SwitchEffect(pad.periodicEffect, &pad.effectOn2, sine);
        return;
    }
    if (g_input.xinputSetState == nullptr) return;
    int left = 0, right = 0;
    if (active && pad.rumbling != 0) MotorSpeeds(pad.rumblePower, &left, &right);
    if (left == pad.effectOn1 && right == pad.effectOn2) return;
    // Both motors are sent as they should run now, whichever of them changed.
    qzp::XINPUT_VIBRATION vibration{static_cast<qzp::WORD>(left), static_cast<qzp::WORD>(right)};
    g_input.xinputSetState(static_cast<qzp::DWORD>(pad.xinputUser), &vibration);
    pad.effectOn1 = left;
    pad.effectOn2 = right;
}

// The rumble of a pad ends; the caller applies it.
void StopRumble(JoypadRecord& pad)
{
    pad.rumbling = 0;
    pad.rumblePower = kJoypadFullPower;
}

}  // namespace

int BeginJoypadRumble(int padCode, int power, int time)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    if (!ValidPadIndex(n) || IsDirectInputUsed() == 0) return 0;
    JoypadRecord& pad = PadRecord(n);
    if (IsDirectInputPad(pad) && (pad.device == nullptr || pad.forceEffect == nullptr)) return 0;
    // -1 keeps the power stored, which is already on the internal scale.
    int internal = power == -1 ? pad.rumblePower : power * 10;
    if (internal > kJoypadFullPower) internal = kJoypadFullPower;
    if (internal < -kJoypadFullPower) internal = -kJoypadFullPower;
    pad.rumbleLastTick = GetTickMs(0);
    pad.rumbleTime = time;
    pad.rumbleElapsed = 0;
    if (pad.rumbling != 0 && pad.rumblePower == internal) return 0;
    if (IsDirectInputPad(pad)) SetConstantForce(pad, internal, pad.effectOn1 != 0);
    pad.rumbling = 1;
    pad.rumblePower = internal;
    RefreshJoypadVibrationState();
    return 0;
}

int EndJoypadRumble(int padCode)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    if (!ValidPadIndex(n)) return 0;
    JoypadRecord& pad = PadRecord(n);
    if (pad.rumbling == 0) return 0;
    StopRumble(pad);
    RefreshJoypadVibrationState();
    return 0;
}

int UpdateJoypadVibration()
{
    if (g_input.inputObject == nullptr || g_input.joypadCount == 0) return 0;
    const int now = GetTickMs(0);
    for (int i = 0; i < g_input.joypadCount; ++i) {
        JoypadRecord& pad = PadRecord(i);
        if (pad.rumbling == 0 || pad.rumbleTime < 0) continue;
        int passed = now - pad.rumbleLastTick;
        if (passed < 0) passed = 0;  // the counter went back: measure from here
        pad.rumbleElapsed += passed;
        pad.rumbleLastTick = now;
        if (pad.rumbleElapsed >= pad.rumbleTime) StopRumble(pad);
    }
    return RefreshJoypadVibrationState();
}

int RefreshJoypadVibrationState()
{
    if (g_input.inputObject == nullptr) return 0;
    const bool active = GetAppActive() == 1;
    for (int i = 0; i < g_input.joypadCount; ++i) ApplyRumbleTo(PadRecord(i), active);
    return 0;
}
