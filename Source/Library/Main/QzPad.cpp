// Joypads: reading up to 16 pads over three routes (XInput, DirectInput, the Win32 joystick
// calls), normalised into the DirectInput joystick layout; the button mask with the keyboard
// key map, sticks, hats, names, the dead zone, and the any-input check. Start-up is in
// QzPadSetup.cpp, vibration in QzPadRumble.cpp.
#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Input/QzpJoystick.h"
#include "../../Platform/Input/QzpXInput.h"
#include "../../Platform/System/QzpThread.h"
#include "../../Platform/Window/QzpCursor.h"
#include "../../Platform/Window/QzpWindow.h"
#include "QzInput.h"
#include "QzPadShared.h"
#include "QzSystemFunctions.h"
#include "QzTimer.h"
#include "Windows/QzWindowAccess.h"

// RefreshDirectInput copies a DIJOYSTATE straight into pad.state with memcpy, which is only sound
// while the two layouts match.
static_assert(sizeof(JoypadState) == sizeof(qzp::DIJOYSTATE), "JoypadState is the DirectInput joystick layout");

namespace {

using JoyGetPosEx = qzp::UINT (*)(qzp::UINT, qzp::JOYINFOEX*);

// The JOYPAD_WITH_KEYS bit in a pad code makes the readers mix in the keyboard.
bool WithKeys(int padCode) { return (padCode & JOYPAD_WITH_KEYS) != 0; }
// Codes outside 1..255 never count as down. The state is whatever UpdateKeyboardState last stored
// in keyState.
bool KeyDown(int keyCode) { return keyCode > 0 && keyCode < 256 && (g_input.keyState[keyCode] & 0x80) != 0; }

// ---- Axis rules --------------------------------------------------------------------------

// A Win32 joystick value 0..65535 (centre 32767).
int Win32Axis(qzp::DWORD value, int deadZone)
{
    // The two ends and the exact centre map straight to -1000, 1000 and 0, without the dead-zone
    // arithmetic.
    const long long v = value;
    if (v == 0) return -1000;
    if (v == 32767) return 0;
    if (v == 65535) return 1000;
    // Half the dead zone lies on each side of the centre. For example, deadZone 6554 gives d 3277
    // and e 29491. Then v 14745 gives -(14746 * 1000 / 29491) = -500, and every v from e up to
    // 32768 + d gives 0.
    const long long d = deadZone / 2;
    const long long e = 32768 - d;
    if (e <= 0) return 0;  // a dead zone over the whole range
    if (v < e) return static_cast<int>(-((e - v) * 1000 / e));
    // Above the zone the scale mirrors the negative side. For example, with d 3277, v 50000 gives
    // (46723000 - 32768000) / 29491 = 473.
    if (v > 32768 + d) return static_cast<int>(((v - d) * 1000 - 32768000) / e);
    return 0;
}

// An XInput thumb value -32768..32767.
int ThumbAxis(int value, int deadZone)
{
    if (value == -32768) return -1000;
    if (value == 32767) return 1000;
    // The dead zone is on a 0..65536 scale and is brought to the thumb range. For example, 6554
    // gives h 3276, and value 16384 then gives 13108000 / 29491 = 444.
    const long long h = static_cast<long long>(deadZone) * 32767 / 65536;
    // A zone covering the whole range makes every value 0, and it keeps the divisor 32767 - h
    // above zero.
    if (h >= 32767) return 0;
    if (value < -h) return static_cast<int>((value + h) * 1000 / (32767 - h));
    if (value > h) return static_cast<int>((value - h) * 1000 / (32767 - h));
    return 0;
}

// One XInput trigger 0..255 above its dead zone, 0..1000.
int TriggerAmount(int value, int deadZone)
{
    // The zone is brought to the 0..255 trigger scale. For example, 6554 gives t 25, so a value of
    // 255 gives 1000 and any value up to 25 gives 0.
    const int t = static_cast<int>(static_cast<long long>(deadZone) * 255 / 65536);
    if (t >= 255 || value <= t) return 0;
    return (value - t) * 1000 / (255 - t);
}

// ---- Refresh by route ----------------------------------------------------------------------

int RefreshWin32(JoypadRecord& pad, int index)
{
    const int now = GetTickMs(0);
    // A pad is read at most once per millisecond tick; further calls in the same tick keep the
    // stored state.
    if (now == pad.lastRefresh) return 0;
    pad.lastRefresh = now;
    auto getPos = reinterpret_cast<JoyGetPosEx>(g_sys.joyGetPosEx);
    qzp::JOYINFOEX info{};
    info.dwSize = sizeof(info);
    info.dwFlags = qzp::JOY_RETURNALL;
    // If joyGetPosEx is missing or the read fails, the state is cleared instead of keeping old
    // values.
    if (getPos == nullptr || getPos(static_cast<qzp::UINT>(index), &info) != qzp::JOYERR_NOERROR) {
        ClearJoypadState(&pad.state);
        return 0;
    }
    pad.state.X = Win32Axis(info.dwXpos, pad.deadZone);
    pad.state.Y = Win32Axis(info.dwYpos, pad.deadZone);
    // Z, R (into Rz) and U (into Rx) are read only for pads that reported both Z and R when they
    // were counted. On other pads these fields keep whatever they held.
    if (pad.hasZR != 0) {
        pad.state.Z = Win32Axis(info.dwZpos, pad.deadZone);
        pad.state.Rz = Win32Axis(info.dwRpos, pad.deadZone);
        pad.state.Rx = Win32Axis(info.dwUpos, pad.deadZone);
    }
    // The first 24 buttons use the DirectInput convention 0x80 / 0x00, which is what
    // ReadJoypadButtons tests.
    for (int k = 0; k < 24; ++k) pad.state.Buttons[k] = (info.dwButtons >> k) & 1 ? 0x80 : 0x00;
    return 0;
}

bool EventSignalled(qzp::HANDLE event)
{
    // A zero timeout makes this a poll that never blocks.
    return event != nullptr && qzp::WaitForSingleObject(event, 0) == qzp::WAIT_OBJECT_0;
}

int RefreshDirectInput(JoypadRecord& pad)
{
    const int now = GetTickMs(0);
    // The event is only asked about within the millisecond of the last refresh.
    if (now == pad.lastRefresh && !EventSignalled(pad.dataEvent)) return 0;
    pad.lastRefresh = now;
    qzp::DIJOYSTATE state;
    // Poll comes before GetDeviceState so that polled devices have new data to return.
    pad.device->Poll();
    if (qzp::FAILED(pad.device->GetDeviceState(sizeof(state), &state))) {
        // Lost (another program, or the pad was unplugged): re-acquire once, keeping the
        // window alive around it.
        if (PumpWindowMessagesBody() != 0 || IsDirectInputUsed() == 0) return -1;
        pad.device->Acquire();
        if (PumpWindowMessagesBody() != 0 || IsDirectInputUsed() == 0) return -1;
        // pad.device is tested again because it is read after the message pump. A failed second
        // read returns 0 and leaves pad.state as it was.
        if (pad.device == nullptr || qzp::FAILED(pad.device->GetDeviceState(sizeof(state), &state))) return 0;
    }
    std::memcpy(&pad.state, &state, sizeof(state));
    // The event is created manual-reset in AddDirectInputPad, so it stays signalled until it is
    // reset here. Without the reset, every call would count as new data.
    if (EventSignalled(pad.dataEvent)) qzp::ResetEvent(pad.dataEvent);
    return 0;
}

// The cross of an XInput pad as a hat value.
unsigned int CrossHat(qzp::WORD buttons)
{
    const bool up = (buttons & qzp::XINPUT_GAMEPAD_DPAD_UP) != 0;
    const bool down = (buttons & qzp::XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    const bool left = (buttons & qzp::XINPUT_GAMEPAD_DPAD_LEFT) != 0;
    const bool right = (buttons & qzp::XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    // Diagonals are tested first; values are hundredths of a degree clockwise from up. Opposite
    // directions pressed together fall through, so up + down reads as up. Nothing pressed gives
    // 0xFFFFFFFF, the centred hat of the DirectInput layout.
    if (up && right) return 4500;
    if (down && right) return 13500;
    if (down && left) return 22500;
    if (up && left) return 31500;
    if (up) return 0;
    if (right) return 9000;
    if (down) return 18000;
    if (left) return 27000;
    return 0xFFFFFFFFu;
}

int RefreshXInput(JoypadRecord& pad)
{
    const int now = GetTickMs(0);
    if (now == pad.lastRefresh) return 0;
    pad.lastRefresh = now;
    qzp::XINPUT_STATE read{};
    if (g_input.xinputGetState == nullptr ||
        g_input.xinputGetState(static_cast<qzp::DWORD>(pad.xinputUser), &read) != qzp::ERROR_SUCCESS) {
        // On failure only the raw XInput copy is zeroed.
        std::memset(&pad.xinputState, 0, sizeof(pad.xinputState));
        return 0;
    }
    pad.xinputState = read;
    const qzp::XINPUT_GAMEPAD& g = read.Gamepad;
    pad.state.X = ThumbAxis(g.sThumbLX, pad.deadZone);
    // The Y axes are negated so that up is negative, as in the DirectInput layout;
    // ReadJoypadButtons maps Y < 0 to bit 3.
    pad.state.Y = -ThumbAxis(g.sThumbLY, pad.deadZone);
    pad.state.Rx = ThumbAxis(g.sThumbRX, pad.deadZone);
    pad.state.Ry = -ThumbAxis(g.sThumbRY, pad.deadZone);
    // The order here fixes the button numbers: A is button 0 and the right thumb is button 9.
    static const qzp::WORD kButtons[10] = {
        qzp::XINPUT_GAMEPAD_A,           qzp::XINPUT_GAMEPAD_B,          qzp::XINPUT_GAMEPAD_X,
        qzp::XINPUT_GAMEPAD_Y,           qzp::XINPUT_GAMEPAD_LEFT_SHOULDER, qzp::XINPUT_GAMEPAD_RIGHT_SHOULDER,
        qzp::XINPUT_GAMEPAD_BACK,        qzp::XINPUT_GAMEPAD_START,      qzp::XINPUT_GAMEPAD_LEFT_THUMB,
        qzp::XINPUT_GAMEPAD_RIGHT_THUMB};
    for (int k = 0; k < 10; ++k) pad.state.Buttons[k] = (g.wButtons & kButtons[k]) != 0 ? 0x80 : 0x00;
    pad.state.POV[0] = CrossHat(g.wButtons);
    pad.state.POV[1] = pad.state.POV[2] = pad.state.POV[3] = 0xFFFFFFFFu;
    // Both triggers share Z: left pushes it positive and right negative. With both fully pressed Z
    // is 0.
    pad.state.Z = TriggerAmount(g.bLeftTrigger, pad.deadZone) - TriggerAmount(g.bRightTrigger, pad.deadZone);
    return 0;
}

bool CursorInClientArea()
{
    qzp::POINT point{0, 0};
    qzp::RECT client{};
    qzp::HWND window = GetMainWindowHandle();
    // If any of the three calls fails, the cursor counts as outside. The right and bottom edges
    // are exclusive.
    if (!qzp::GetCursorPos(&point) || !qzp::ScreenToClient(window, &point) || !qzp::GetClientRect(window, &client)) {
        return false;
    }
    return point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
}

// Keys of the stick directions: keypad and arrows.
void KeyStick(int* x, int* y)
{
    // A key sets the axis only while it is down, overriding the pad's value. When opposite keys
    // are both down, the later test wins: right over left and up over down.
    if (KeyDown(75) || KeyDown(203)) *x = -1000;
    if (KeyDown(77) || KeyDown(205)) *x = 1000;
    if (KeyDown(80) || KeyDown(208)) *y = 1000;
    if (KeyDown(72) || KeyDown(200)) *y = -1000;
}

}  // namespace

// Each public pad call starts here. If input has not been started and no close is posted,
// InitInput runs and the caller returns its result, so that call reads nothing.
bool PadCallMustStartInput(int* result)
{
    WaitWhileInactive();
    if (g_input.inputObject == nullptr && IsMainWindowClosePosted() == 0) {
        *result = InitInput();
        return true;
    }
    return false;
}

int RefreshJoypad(int index)
{
    if (index < 0 || index >= kJoypadMax) return -1;
    JoypadRecord& pad = PadRecord(index);
    // The route is chosen as follows: the Win32 joystick calls when DirectInput is not in use,
    // otherwise the record's DirectInput device, and XInput for records without one.
    if (IsDirectInputUsed() == 0) return RefreshWin32(pad, index);
    if (pad.device != nullptr) return RefreshDirectInput(pad);
    return RefreshXInput(pad);
}

// ---- Reading ------------------------------------------------------------------------------

int CountJoypads()
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    return g_input.joypadCount;
}

int ReadJoypadButtons(int padCode)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    const bool keys = WithKeys(padCode);
    // When pads exist and keys are not asked for, a pad index outside -1..count-1 yields an empty
    // mask.
    if (g_input.joypadCount > 0 && !keys && (n < -1 || n >= g_input.joypadCount)) return 0;
    unsigned int mask = 0;
    if (ValidPadIndex(n)) {
        RefreshJoypad(n);
        const JoypadState& state = PadRecord(n).state;
        // The mask layout is bit 0 down, bit 1 left, bit 2 right, bit 3 up, then buttons 0..23 in
        // bits 4..27. For example, X = -500 with button 0 held gives 2 | 16 = 18.
        if (state.X < 0) mask |= 1u << 1;
        if (state.X > 0) mask |= 1u << 2;
        if (state.Y < 0) mask |= 1u << 3;
        if (state.Y > 0) mask |= 1u << 0;
        for (int k = 0; k < 24; ++k) {
            if ((state.Buttons[k] & 0x80) != 0) mask |= 1u << (4 + k);
        }
    }
    // The key map of pad n, or of pad 1 without a pad number; a number beyond the 16 maps
    // has none.
    const int map = n == -1 ? 0 : n;
    // For each mask bit, any one of its four mapped codes being down sets the bit. A code of 0 is
    // an empty slot.
    if (keys && map >= 0 && map < kJoypadMax) {
        UpdateKeyboardState(1);
        for (int bit = 0; bit < kJoypadMaskBits; ++bit) {
            for (int code : g_input.joypadKeyMap[map][bit]) {
                if (code > 0 && KeyDown(code)) {
                    mask |= 1u << bit;
                    break;
                }
            }
        }
    }
    return static_cast<int>(mask);
}

int ReadJoypadStick(int* x, int* y, int padCode)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    int sx = 0, sy = 0;
    if (ValidPadIndex(n)) {
        RefreshJoypad(n);
        sx = PadRecord(n).state.X;
        sy = PadRecord(n).state.Y;
    }
    // Keys override the pad's stick values per axis, and only while they are held.
    if (WithKeys(padCode)) {
        UpdateKeyboardState(1);
        KeyStick(&sx, &sy);
    }
    if (x != nullptr) *x = sx;
    if (y != nullptr) *y = sy;
    return 0;
}

int ReadJoypadRightStick(int* x, int* y, int padCode)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    int sx = 0, sy = 0;
    if (ValidPadIndex(n)) {
        RefreshJoypad(n);
        const JoypadRecord& pad = PadRecord(n);
        // DirectInput pads give the right stick on Z and Rz. The XInput route fills Rx and Ry
        // instead.
        const bool directInput = IsDirectInputUsed() != 0 && pad.device != nullptr;
        sx = directInput ? pad.state.Z : pad.state.Rx;
        sy = directInput ? pad.state.Rz : pad.state.Ry;
    }
    if (x != nullptr) *x = sx;
    if (y != nullptr) *y = sy;
    return 0;
}

int ReadJoypadFullState(int padCode, JoypadState* state)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    // An invalid pad still gets a cleared state, so the caller never reads uninitialised data.
    if (!ValidPadIndex(n)) {
        if (state != nullptr) ClearJoypadState(state);
        return -1;
    }
    RefreshJoypad(n);
    if (state != nullptr) *state = PadRecord(n).state;
    return 0;
}

int ReadJoypadHat(int padCode, int hat)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    if (!ValidPadIndex(n) || hat < 0 || hat > 3) return -1;
    // Only pads with a DirectInput device answer. Because the value is returned as int, a centred
    // hat (0xFFFFFFFF) reads as -1, the same as a refused call.
    if (PadRecord(n).device == nullptr) return -1;
    RefreshJoypad(n);
    return static_cast<int>(PadRecord(n).state.POV[hat]);
}

int ReadJoypadNames(int padCode, char* instanceName, char* productName)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    if (!ValidPadIndex(n) || PadRecord(n).device == nullptr) return -1;
    // Whole kJoypadNameSize blocks are copied, so each buffer must hold that many bytes.
    if (instanceName != nullptr) std::memcpy(instanceName, PadRecord(n).instanceName, kJoypadNameSize);
    if (productName != nullptr) std::memcpy(productName, PadRecord(n).productName, kJoypadNameSize);
    return 0;
}

int ChangeJoypadDeadZone(int padCode, double zone)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(padCode);
    if (!ValidPadIndex(n) || PadRecord(n).device == nullptr) return 0;
    JoypadRecord& pad = PadRecord(n);
    // The fraction is stored on a 0..65536 scale and converted to DirectInput's 0..10000 scale.
    // For example, 0.1 gives 6553, which becomes 999. Pads without a DirectInput device return
    // early and keep their zone.
    const int z = static_cast<int>(zone * 65536);
    if (z == pad.deadZone) return 0;
    pad.deadZone = z;
    const qzp::DWORD directInputZone = static_cast<qzp::DWORD>(static_cast<long long>(z) * 10000 / 65536);
    // Only X, Y, Z and Rz get the new zone, although setup gave all six axes one.
    for (qzp::DWORD offset : {qzp::DIJOFS_X, qzp::DIJOFS_Y, qzp::DIJOFS_Z, qzp::DIJOFS_RZ}) {
        SetPadAxisProperty(pad.device, qzp::DIPROP_DEADZONE, offset, directInputZone);
    }
    return 0;
}

// ---- Key map, force feedback, any input ------------------------------------------------------

int MapKeysToJoypad(int padCode, int mask, int key1, int key2, int key3, int key4)
{
    const int n = PadIndexOf(padCode);
    // Only indices 0..15 are accepted, so a pad code meaning "no pad number" (-1) maps nothing
    // here. ReadJoypadButtons reads map 0 for that code.
    if (n < 0 || n >= kJoypadMax) return 0;
    for (int bit = 0; bit < kJoypadMaskBits; ++bit) {
        // Every bit set in mask gets the same four codes, and earlier codes for that bit are
        // overwritten.
        if ((static_cast<unsigned int>(mask) >> bit & 1u) == 0) continue;
        int* entry = g_input.joypadKeyMap[n][bit];
        entry[0] = key1;
        entry[1] = key2;
        entry[2] = key3;
        entry[3] = key4;
    }
    return 0;
}

int EnableJoypadForceFeedback(int flag)
{
    // The flag is stored inverted and read only by AddDirectInputPad, so it affects pads set up by
    // the next StartJoypads.
    g_input.joypadForceFeedbackOff = flag == 0 ? 1 : 0;
    return 0;
}

int AnyInputPressed(int which)
{
    // With no main window the call returns -1. The return value is the first key code found down;
    // pad and mouse input give -1.
    if (GetMainWindowHandle() == nullptr) return -1;
    if ((which & 1) != 0) {
        UpdateKeyboardState(1);
        for (int code = 0; code < 256; ++code) {
            // Lock-type keys are skipped because they can read as down while untouched.
            if (code == 58 || code == 112 || code == 148) continue;  // caps lock, kana, kanji
            if (KeyDown(code)) return code;
        }
        // When the F10 notification flag is set, 68 is returned even though no key reads down.
        if (g_input.f10Notification != 0) return 68;
    }
    if ((which & 2) != 0) {
        for (int i = 0; i < g_input.joypadCount; ++i) {
            // Pad codes are 1-based here, so pad i is asked for as i + 1.
            if (ReadJoypadButtons(i + 1) != 0) return -1;
        }
    }
    if ((which & 4) != 0) {
        // Mouse buttons count only while the cursor is inside the client area and the application
        // is active.
        if (CursorInClientArea() && GetAppActive() == 1 && ReadMouseButtons() != 0) return -1;
    }
    return 0;
}
