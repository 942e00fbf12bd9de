// What the joypad units share (QzPad.cpp, QzPadSetup.cpp, QzPadRumble.cpp). Internal.
#pragma once

#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "QzInput.h"
#include "QzLib.h"

constexpr int kJoypadFullPower = 10000;      // the internal vibration scale
constexpr int kJoypadInitialDeadZone = 22937;  // 35 % of 65536
constexpr qzp::DWORD kJoypadExclusiveForeground = qzp::DISCL_EXCLUSIVE | qzp::DISCL_FOREGROUND;  // 5
constexpr qzp::DWORD kJoypadSharedBackground = qzp::DISCL_NONEXCLUSIVE | qzp::DISCL_BACKGROUND;  // 10

inline JoypadRecord& PadRecord(int index) { return g_input.joypads[index]; }
inline bool IsDirectInputPad(const JoypadRecord& pad) { return pad.xinputUser < 0; }

// The pad index of a pad code (pad number 1-16, perhaps with JOYPAD_WITH_KEYS): the number - 1.
inline int PadIndexOf(int padCode) { return (padCode & 0x3FFFEFFF) - 1; }
inline bool ValidPadIndex(int index) { return index >= 0 && index < g_input.joypadCount; }

// A state without input: hats centred.
inline void ClearJoypadState(JoypadState* state)
{
    std::memset(state, 0, sizeof(*state));
    for (unsigned int& pov : state->POV) pov = 0xFFFFFFFFu;
}

// Shared start of every pad operation: waits while inactive and starts input when nobody
// did. True when the caller must return `*result` without reading.
bool PadCallMustStartInput(int* result);

// A DirectInput property of one axis (by its offset in the joystick format).
qzp::HRESULT SetPadAxisProperty(qzp::IDirectInputDeviceA* device, qzp::DIPROPID property, qzp::DWORD offset,
                                qzp::DWORD value);
