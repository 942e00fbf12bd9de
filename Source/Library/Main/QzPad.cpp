// Joypads: up to 16 pads over three routes (XInput, DirectInput, the Win32 joystick calls),
// normalised into the DirectInput joystick layout; the button mask with the keyboard key
// map, sticks, hats, names, dead zone, vibration and the any-input check.
#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Input/QzpJoystick.h"
#include "../../Platform/Input/QzpXInput.h"
#include "../../Platform/System/QzpThread.h"
#include "../../Platform/Window/QzpCursor.h"
#include "../../Platform/Window/QzpWindow.h"
#include "QzInput.h"
#include "QzLog.h"
#include "QzSystemFunctions.h"
#include "QzTimer.h"
#include "Windows/QzWindowAccess.h"

static_assert(sizeof(JoypadState) == sizeof(qzp::DIJOYSTATE), "JoypadState is the DirectInput joystick layout");

namespace {

constexpr int kPadNumberMask = 0x3FFFEFFF;  // the pad specification without the keyboard bit
constexpr int kInitialDeadZone = 22937;     // 35 % of 65536
constexpr int kFullPower = 10000;
constexpr qzp::DWORD kExclusiveForeground = qzp::DISCL_EXCLUSIVE | qzp::DISCL_FOREGROUND;  // 5
constexpr qzp::DWORD kSharedBackground = qzp::DISCL_NONEXCLUSIVE | qzp::DISCL_BACKGROUND;  // 10
constexpr qzp::DWORD kDirectInputDeadZone = 3499;  // of 10000
constexpr qzp::DWORD kAxisOffsets[6] = {qzp::DIJOFS_X, qzp::DIJOFS_Y, qzp::DIJOFS_Z,
                                        qzp::DIJOFS_RX, qzp::DIJOFS_RY, qzp::DIJOFS_RZ};
// The multimedia joystick's capability bits for Z and R.
constexpr qzp::UINT kHasZ = qzp::JOYCAPS_HASZ;
constexpr qzp::UINT kHasR = qzp::JOYCAPS_HASR;

using JoyGetDevCaps = qzp::UINT (*)(uintptr_t, qzp::JOYCAPSA*, qzp::UINT);
using JoyGetPosEx = qzp::UINT (*)(qzp::UINT, qzp::JOYINFOEX*);

JoypadRecord& Pad(int index) { return g_input.joypads[index]; }

bool IsDirectInputPad(const JoypadRecord& pad) { return pad.xinputUser < 0; }

// A record without state: hats centred.
void ClearState(JoypadState* state)
{
    std::memset(state, 0, sizeof(*state));
    for (unsigned int& pov : state->POV) pov = 0xFFFFFFFFu;
}

// Shared start of every pad operation: waits while inactive and starts input when nobody
// did. True when the caller must return `*result` without reading.
bool PadCallMustStartInput(int* result)
{
    WaitWhileInactive();
    if (g_input.inputObject == nullptr && IsMainWindowClosePosted() == 0) {
        *result = InitInput();
        return true;
    }
    return false;
}

// The pad index of a specification (pad number - 1, without the keyboard bit).
int PadIndexOf(int spec) { return (spec & kPadNumberMask) - 1; }
bool WithKeys(int spec) { return (spec & JOYPAD_WITH_KEYS) != 0; }
bool ValidIndex(int index) { return index >= 0 && index < g_input.joypadCount; }

bool KeyDown(int keyCode) { return keyCode > 0 && keyCode < 256 && (g_input.keyState[keyCode] & 0x80) != 0; }

// ---- Axis rules --------------------------------------------------------------------------

// A Win32 joystick value 0..65535 (centre 32767).
int Win32Axis(qzp::DWORD value, int deadZone)
{
    const long long v = value;
    if (v == 0) return -1000;
    if (v == 32767) return 0;
    if (v == 65535) return 1000;
    const long long d = deadZone / 2;
    const long long e = 32768 - d;
    if (e <= 0) return 0;  // a dead zone over the whole range
    if (v < e) return static_cast<int>(-((e - v) * 1000 / e));
    if (v > 32768 + d) return static_cast<int>(((v - d) * 1000 - 32768000) / e);
    return 0;
}

// An XInput thumb value -32768..32767.
int ThumbAxis(int value, int deadZone)
{
    if (value == -32768) return -1000;
    if (value == 32767) return 1000;
    const long long h = static_cast<long long>(deadZone) * 32767 / 65536;
    if (h >= 32767) return 0;
    if (value < -h) return static_cast<int>((value + h) * 1000 / (32767 - h));
    if (value > h) return static_cast<int>((value - h) * 1000 / (32767 - h));
    return 0;
}

// One XInput trigger 0..255 above its dead zone, 0..1000.
int TriggerAmount(int value, int deadZone)
{
    const int t = static_cast<int>(static_cast<long long>(deadZone) * 255 / 65536);
    if (t >= 255 || value <= t) return 0;
    return (value - t) * 1000 / (255 - t);
}

// ---- Refresh by route ----------------------------------------------------------------------

int RefreshWin32(JoypadRecord& pad, int index)
{
    const int now = GetTickMs(0);
    if (now == pad.lastRefresh) return 0;
    pad.lastRefresh = now;
    auto getPos = reinterpret_cast<JoyGetPosEx>(g_sys.joyGetPosEx);
    qzp::JOYINFOEX info{};
    info.dwSize = sizeof(info);
    info.dwFlags = qzp::JOY_RETURNALL;
    if (getPos == nullptr || getPos(static_cast<qzp::UINT>(index), &info) != qzp::JOYERR_NOERROR) {
        ClearState(&pad.state);
        return 0;
    }
    pad.state.X = Win32Axis(info.dwXpos, pad.deadZone);
    pad.state.Y = Win32Axis(info.dwYpos, pad.deadZone);
    if (pad.hasZR != 0) {
        pad.state.Z = Win32Axis(info.dwZpos, pad.deadZone);
        pad.state.Rz = Win32Axis(info.dwRpos, pad.deadZone);
        pad.state.Rx = Win32Axis(info.dwUpos, pad.deadZone);
    }
    for (int k = 0; k < 24; ++k) pad.state.Buttons[k] = (info.dwButtons >> k) & 1 ? 0x80 : 0x00;
    return 0;
}

bool EventSignalled(qzp::HANDLE event)
{
    return event != nullptr && qzp::WaitForSingleObject(event, 0) == qzp::WAIT_OBJECT_0;
}

int RefreshDirectInput(JoypadRecord& pad)
{
    const int now = GetTickMs(0);
    // The event is only asked about within the millisecond of the last refresh.
    if (now == pad.lastRefresh && !EventSignalled(pad.dataEvent)) return 0;
    pad.lastRefresh = now;
    qzp::DIJOYSTATE state;
    pad.device->Poll();
    if (qzp::FAILED(pad.device->GetDeviceState(sizeof(state), &state))) {
        // Lost (another program, or the pad was unplugged): re-acquire once, keeping the
        // window alive around it.
        if (PumpWindowMessagesBody() != 0 || IsDirectInputUsed() == 0) return -1;
        pad.device->Acquire();
        if (PumpWindowMessagesBody() != 0 || IsDirectInputUsed() == 0) return -1;
        if (pad.device == nullptr || qzp::FAILED(pad.device->GetDeviceState(sizeof(state), &state))) return 0;
    }
    std::memcpy(&pad.state, &state, sizeof(state));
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
        std::memset(&pad.xinputState, 0, sizeof(pad.xinputState));
        return 0;
    }
    pad.xinputState = read;
    const qzp::XINPUT_GAMEPAD& g = read.Gamepad;
    pad.state.X = ThumbAxis(g.sThumbLX, pad.deadZone);
    pad.state.Y = -ThumbAxis(g.sThumbLY, pad.deadZone);
    pad.state.Rx = ThumbAxis(g.sThumbRX, pad.deadZone);
    pad.state.Ry = -ThumbAxis(g.sThumbRY, pad.deadZone);
    static const qzp::WORD kButtons[10] = {
        qzp::XINPUT_GAMEPAD_A,           qzp::XINPUT_GAMEPAD_B,          qzp::XINPUT_GAMEPAD_X,
        qzp::XINPUT_GAMEPAD_Y,           qzp::XINPUT_GAMEPAD_LEFT_SHOULDER, qzp::XINPUT_GAMEPAD_RIGHT_SHOULDER,
        qzp::XINPUT_GAMEPAD_BACK,        qzp::XINPUT_GAMEPAD_START,      qzp::XINPUT_GAMEPAD_LEFT_THUMB,
        qzp::XINPUT_GAMEPAD_RIGHT_THUMB};
    for (int k = 0; k < 10; ++k) pad.state.Buttons[k] = (g.wButtons & kButtons[k]) != 0 ? 0x80 : 0x00;
    pad.state.POV[0] = CrossHat(g.wButtons);
    pad.state.POV[1] = pad.state.POV[2] = pad.state.POV[3] = 0xFFFFFFFFu;
    pad.state.Z = TriggerAmount(g.bLeftTrigger, pad.deadZone) - TriggerAmount(g.bRightTrigger, pad.deadZone);
    return 0;
}

// ---- Set-up of DirectInput pads ------------------------------------------------------------

qzp::HRESULT SetAxisProperty(qzp::IDirectInputDeviceA* device, qzp::DIPROPID property, qzp::DWORD offset,
                             qzp::DWORD value)
{
    qzp::DIPROPDWORD prop{};
    prop.diph = {sizeof(prop), sizeof(prop.diph), offset, qzp::DIPH_BYOFFSET};
    prop.dwData = value;
    return device->SetProperty(property, &prop.diph);
}

qzp::HRESULT SetAxisRange(qzp::IDirectInputDeviceA* device, qzp::DWORD offset)
{
    qzp::DIPROPRANGE range{};
    range.diph = {sizeof(range), sizeof(range.diph), offset, qzp::DIPH_BYOFFSET};
    range.lMin = -1000;
    range.lMax = 1000;
    return device->SetProperty(qzp::DIPROP_RANGE, &range.diph);
}

qzp::HRESULT CreatePadDevice(const qzp::GUID& instance, qzp::IDirectInputDeviceA** device)
{
    *device = nullptr;
    if (g_input.inputVersion8 != 0) {
        qzp::IDirectInputDevice8A* made = nullptr;
        qzp::HRESULT result =
            static_cast<qzp::IDirectInput8A*>(g_input.inputObject)->CreateDevice(instance, &made, nullptr);
        if (qzp::SUCCEEDED(result)) *device = made;
        return result;
    }
    void* made = nullptr;
    qzp::HRESULT result = static_cast<qzp::IDirectInput7A*>(g_input.inputObject)
                              ->CreateDeviceEx(instance, qzp::IID_IDirectInputDevice7A, &made, nullptr);
    if (qzp::SUCCEEDED(result)) *device = static_cast<qzp::IDirectInputDevice7A*>(made);
    return result;
}

// The two effects every pad with force feedback gets, on X and Y, for ever, at full gain.
void CreateEffects(qzp::IDirectInputDeviceA* device, JoypadRecord& pad)
{
    qzp::DWORD axes[2] = {qzp::DIJOFS_X, qzp::DIJOFS_Y};
    qzp::LONG direction[2] = {0, 0};
    qzp::DIEFFECT effect{};
    effect.dwSize = sizeof(effect);
    effect.dwFlags = qzp::DIEFF_CARTESIAN | qzp::DIEFF_OBJECTOFFSETS;
    effect.dwDuration = qzp::INFINITE;
    effect.dwSamplePeriod = 0;
    effect.dwGain = qzp::DI_FFNOMINALMAX;
    effect.dwTriggerButton = qzp::DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.cAxes = 2;
    effect.rgdwAxes = axes;
    effect.rglDirection = direction;
    effect.dwStartDelay = 0;

    // The sine: full strength, 1.5 s period, rising over 0.5 s and fading over 1 s.
    qzp::DIENVELOPE envelope{sizeof(qzp::DIENVELOPE), 0, qzp::DI_SECONDS / 2, 0, qzp::DI_SECONDS};
    qzp::DIPERIODIC periodic{qzp::DI_FFNOMINALMAX, 0, 0, qzp::DI_SECONDS * 3 / 2};
    effect.lpEnvelope = &envelope;
    effect.cbTypeSpecificParams = sizeof(periodic);
    effect.lpvTypeSpecificParams = &periodic;
    if (qzp::FAILED(device->CreateEffect(qzp::GUID_Sine, &effect, &pad.periodicEffect, nullptr))) {
        pad.periodicEffect = nullptr;
    }

    qzp::DICONSTANTFORCE constant{kFullPower};
    effect.lpEnvelope = nullptr;
    effect.cbTypeSpecificParams = sizeof(constant);
    effect.lpvTypeSpecificParams = &constant;
    if (qzp::FAILED(device->CreateEffect(qzp::GUID_ConstantForce, &effect, &pad.forceEffect, nullptr))) {
        pad.forceEffect = nullptr;
        LogAdd("周期的エフェクトの作成に失敗しました。\n");
    }
}

void ReleaseEffect(qzp::IDirectInputEffect** effect)
{
    if (*effect == nullptr) return;
    (*effect)->Stop();
    (*effect)->Release();
    *effect = nullptr;
}

// Everything a DirectInput pad record holds, given back.
void ReleasePadDevice(JoypadRecord& pad)
{
    if (pad.device != nullptr) {
        pad.device->Unacquire();
        pad.device->SetEventNotification(nullptr);
    }
    ReleaseEffect(&pad.forceEffect);
    ReleaseEffect(&pad.periodicEffect);
    if (pad.device != nullptr) pad.device->Release();
    pad.device = nullptr;
    if (pad.dataEvent != nullptr) qzp::CloseHandle(pad.dataEvent);
    pad.dataEvent = nullptr;
}

qzp::BOOL AddDirectInputPad(const qzp::DIDEVICEINSTANCEA* found, void*)
{
    if (g_input.joypadCount >= kJoypadMax) return qzp::DIENUM_STOP;
    qzp::IDirectInputDeviceA* device = nullptr;
    if (qzp::FAILED(CreatePadDevice(found->guidInstance, &device))) {
        LogAdd("入力装置の取得に失敗しました\n");
        return qzp::DIENUM_CONTINUE;
    }
    qzp::DIDEVICEINSTANCEA instance{};
    instance.dwSize = sizeof(instance);
    device->GetDeviceInfo(&instance);
    if (std::strstr(instance.tszInstanceName, "XBOX 360 For Windows") != nullptr) {
        // XInput serves this one.
        device->Release();
        return qzp::DIENUM_CONTINUE;
    }
    JoypadRecord& pad = Pad(g_input.joypadCount);
    std::memset(&pad, 0, sizeof(pad));
    pad.xinputUser = -1;
    LogAdd("入力装置を見つけました\n");
    std::memcpy(pad.instanceName, instance.tszInstanceName, kJoypadNameSize);
    std::memcpy(pad.productName, instance.tszProductName, kJoypadNameSize);
    pad.instanceName[kJoypadNameSize - 1] = '\0';
    pad.productName[kJoypadNameSize - 1] = '\0';
    LogIndentIncrease();
    LogAddFormatted("デバイスの登録名:%s", pad.instanceName);
    LogAddFormatted("デバイスの製品登録名:%s", pad.productName);
    LogIndentDecrease();

    if (qzp::FAILED(device->SetDataFormat(&qzp::c_dfDIJoystick))) {
        device->Release();
        LogAdd("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
        return qzp::DIENUM_CONTINUE;
    }
    if (qzp::FAILED(device->SetCooperativeLevel(GetMainWindowHandle(), kExclusiveForeground))) {
        LogAdd("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
    }
    if (qzp::FAILED(SetAxisRange(device, qzp::DIJOFS_X))) LogAdd("ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n");
    if (qzp::FAILED(SetAxisRange(device, qzp::DIJOFS_Y))) LogAdd("ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n");
    for (int axis = 2; axis < 6; ++axis) SetAxisRange(device, kAxisOffsets[axis]);
    pad.deadZone = kInitialDeadZone;
    if (qzp::FAILED(SetAxisProperty(device, qzp::DIPROP_DEADZONE, qzp::DIJOFS_X, kDirectInputDeadZone))) {
        LogAdd("ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n");
    }
    if (qzp::FAILED(SetAxisProperty(device, qzp::DIPROP_DEADZONE, qzp::DIJOFS_Y, kDirectInputDeadZone))) {
        LogAdd("ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n");
    }
    for (int axis = 2; axis < 6; ++axis) {
        SetAxisProperty(device, qzp::DIPROP_DEADZONE, kAxisOffsets[axis], kDirectInputDeadZone);
    }
    if (g_input.joypadForceFeedbackOff == 0) CreateEffects(device, pad);
    pad.rumblePower = kFullPower;

    pad.dataEvent = qzp::CreateEventA(nullptr, qzp::TRUE, qzp::FALSE, nullptr);
    pad.device = device;
    const qzp::HRESULT notified = device->SetEventNotification(pad.dataEvent);
    if (notified != qzp::DI_OK && notified != qzp::DI_POLLEDDEVICE) {
        LogAdd("ジョイパッドイベントのセットアップが失敗しました\n");
        // The pad is left out: what was made for it is given back.
        ReleasePadDevice(pad);
        std::memset(&pad, 0, sizeof(pad));
        return qzp::DIENUM_CONTINUE;
    }
    device->Acquire();
    ClearState(&pad.state);
    g_input.joypadCount += 1;
    LogAdd("ジョイパッドの追加は正常に終了しました\n");
    return g_input.joypadCount >= kJoypadMax ? qzp::DIENUM_STOP : qzp::DIENUM_CONTINUE;
}

// ---- Vibration -----------------------------------------------------------------------------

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
    pad.rumblePower = kFullPower;
}

bool CursorInClientArea()
{
    qzp::POINT point{0, 0};
    qzp::RECT client{};
    qzp::HWND window = GetMainWindowHandle();
    if (!qzp::GetCursorPos(&point) || !qzp::ScreenToClient(window, &point) || !qzp::GetClientRect(window, &client)) {
        return false;
    }
    return point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
}

// Keys of the stick directions: keypad and arrows.
void KeyStick(int* x, int* y)
{
    if (KeyDown(75) || KeyDown(203)) *x = -1000;
    if (KeyDown(77) || KeyDown(205)) *x = 1000;
    if (KeyDown(80) || KeyDown(208)) *y = 1000;
    if (KeyDown(72) || KeyDown(200)) *y = -1000;
}

}  // namespace

// ---- Start and stop -----------------------------------------------------------------------

int StartJoypads()
{
    if (g_input.inputObject == nullptr) return 0;
    StopJoypads();
    LogAdd("ジョイパッドの初期化... \n");
    g_input.joypadCount = 0;
    if (g_input.xinputGetState != nullptr) {
        for (int user = 0; user < 4; ++user) {
            qzp::XINPUT_STATE state{};
            if (g_input.xinputGetState(static_cast<qzp::DWORD>(user), &state) != qzp::ERROR_SUCCESS) continue;
            LogAddFormatted("ジョイパッドナンバー %d は Xbox360 Controller です", g_input.joypadCount);
            JoypadRecord& pad = Pad(g_input.joypadCount);
            std::memset(&pad, 0, sizeof(pad));
            pad.xinputUser = user;
            pad.deadZone = kInitialDeadZone;
            ClearState(&pad.state);
            pad.rumblePower = kFullPower;
            g_input.joypadCount += 1;
        }
    }
    const qzp::DWORD attached = qzp::DIEDFL_ATTACHEDONLY;
    if (g_input.inputVersion8 != 0) {
        static_cast<qzp::IDirectInput8A*>(g_input.inputObject)
            ->EnumDevices(qzp::DIDEVCLASS_GAMECTRL, AddDirectInputPad, nullptr, attached);
    } else {
        static_cast<qzp::IDirectInput7A*>(g_input.inputObject)
            ->EnumDevices(qzp::DIDEVCLASS_GAMECTRL, AddDirectInputPad, nullptr, attached);
    }
    LogAdd("ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

int StopJoypads()
{
    for (JoypadRecord& pad : g_input.joypads) {
        if (pad.device != nullptr || pad.forceEffect != nullptr || pad.periodicEffect != nullptr ||
            pad.dataEvent != nullptr) {
            ReleasePadDevice(pad);
        }
        std::memset(&pad, 0, sizeof(pad));
    }
    g_input.joypadCount = 0;
    return 0;
}

int CountWin32Joypads()
{
    auto getCaps = reinterpret_cast<JoyGetDevCaps>(g_sys.joyGetDevCapsA);
    int count = 0;
    if (getCaps == nullptr) return 0;
    qzp::JOYCAPSA caps;
    while (count < kJoypadMax && getCaps(static_cast<uintptr_t>(count), &caps, sizeof(caps)) == qzp::JOYERR_NOERROR) {
        JoypadRecord& pad = Pad(count);
        std::memset(&pad, 0, sizeof(pad));
        ClearState(&pad.state);
        pad.hasZR = (caps.wCaps & kHasZ) != 0 && (caps.wCaps & kHasR) != 0 ? 1 : 0;
        pad.deadZone = kInitialDeadZone;
        pad.rumblePower = kFullPower;
        ++count;
    }
    return count;
}

int ReacquireJoypadDevices()
{
    const qzp::DWORD level = GetAppActive() == 1 ? kExclusiveForeground : kSharedBackground;
    for (int i = 0; i < g_input.joypadCount; ++i) {
        qzp::IDirectInputDeviceA* device = Pad(i).device;
        if (device == nullptr) continue;
        device->Unacquire();
        device->SetCooperativeLevel(GetMainWindowHandle(), level);
        device->Acquire();
    }
    return 0;
}

int RefreshJoypad(int index)
{
    if (index < 0 || index >= kJoypadMax) return -1;
    JoypadRecord& pad = Pad(index);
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

int ReadJoypadButtons(int spec)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    const bool keys = WithKeys(spec);
    if (g_input.joypadCount > 0 && !keys && (n < -1 || n >= g_input.joypadCount)) return 0;
    unsigned int mask = 0;
    if (ValidIndex(n)) {
        RefreshJoypad(n);
        const JoypadState& state = Pad(n).state;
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

int ReadJoypadStick(int* x, int* y, int spec)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    int sx = 0, sy = 0;
    if (ValidIndex(n)) {
        RefreshJoypad(n);
        sx = Pad(n).state.X;
        sy = Pad(n).state.Y;
    }
    if (WithKeys(spec)) {
        UpdateKeyboardState(1);
        KeyStick(&sx, &sy);
    }
    if (x != nullptr) *x = sx;
    if (y != nullptr) *y = sy;
    return 0;
}

int ReadJoypadRightStick(int* x, int* y, int spec)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    int sx = 0, sy = 0;
    if (ValidIndex(n)) {
        RefreshJoypad(n);
        const JoypadRecord& pad = Pad(n);
        const bool directInput = IsDirectInputUsed() != 0 && pad.device != nullptr;
        sx = directInput ? pad.state.Z : pad.state.Rx;
        sy = directInput ? pad.state.Rz : pad.state.Ry;
    }
    if (x != nullptr) *x = sx;
    if (y != nullptr) *y = sy;
    return 0;
}

int ReadJoypadFullState(int spec, JoypadState* state)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    if (!ValidIndex(n)) {
        if (state != nullptr) ClearState(state);
        return -1;
    }
    RefreshJoypad(n);
    if (state != nullptr) *state = Pad(n).state;
    return 0;
}

int ReadJoypadHat(int spec, int hat)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    if (!ValidIndex(n) || hat < 0 || hat > 3) return -1;
    if (Pad(n).device == nullptr) return -1;
    RefreshJoypad(n);
    return static_cast<int>(Pad(n).state.POV[hat]);
}

int ReadJoypadNames(int spec, char* instanceName, char* productName)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    if (!ValidIndex(n) || Pad(n).device == nullptr) return -1;
    if (instanceName != nullptr) std::memcpy(instanceName, Pad(n).instanceName, kJoypadNameSize);
    if (productName != nullptr) std::memcpy(productName, Pad(n).productName, kJoypadNameSize);
    return 0;
}

int ChangeJoypadDeadZone(int spec, double zone)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    if (!ValidIndex(n) || Pad(n).device == nullptr) return 0;
    JoypadRecord& pad = Pad(n);
    const int z = static_cast<int>(zone * 65536);
    if (z == pad.deadZone) return 0;
    pad.deadZone = z;
    const qzp::DWORD directInputZone = static_cast<qzp::DWORD>(static_cast<long long>(z) * 10000 / 65536);
    for (qzp::DWORD offset : {qzp::DIJOFS_X, qzp::DIJOFS_Y, qzp::DIJOFS_Z, qzp::DIJOFS_RZ}) {
        SetAxisProperty(pad.device, qzp::DIPROP_DEADZONE, offset, directInputZone);
    }
    return 0;
}

// ---- Vibration ------------------------------------------------------------------------------

int BeginJoypadRumble(int spec, int power, int time)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    if (!ValidIndex(n) || IsDirectInputUsed() == 0) return 0;
    JoypadRecord& pad = Pad(n);
    if (IsDirectInputPad(pad) && (pad.device == nullptr || pad.forceEffect == nullptr)) return 0;
    // -1 keeps the power stored, which is already on the internal scale.
    int internal = power == -1 ? pad.rumblePower : power * 10;
    if (internal > kFullPower) internal = kFullPower;
    if (internal < -kFullPower) internal = -kFullPower;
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

int EndJoypadRumble(int spec)
{
    int result = 0;
    if (PadCallMustStartInput(&result)) return result;
    const int n = PadIndexOf(spec);
    if (!ValidIndex(n)) return 0;
    JoypadRecord& pad = Pad(n);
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
        JoypadRecord& pad = Pad(i);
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
    for (int i = 0; i < g_input.joypadCount; ++i) ApplyRumbleTo(Pad(i), active);
    return 0;
}

// ---- Key map, force feedback, any input ------------------------------------------------------

int MapKeysToJoypad(int spec, int mask, int key1, int key2, int key3, int key4)
{
    const int n = PadIndexOf(spec);
    if (n < 0 || n >= kJoypadMax) return 0;
    for (int bit = 0; bit < kJoypadMaskBits; ++bit) {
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
    g_input.joypadForceFeedbackOff = flag == 0 ? 1 : 0;
    return 0;
}

int AnyInputPressed(int which)
{
    if (GetMainWindowHandle() == nullptr) return -1;
    if ((which & 1) != 0) {
        UpdateKeyboardState(1);
        for (int code = 0; code < 256; ++code) {
            if (code == 58 || code == 112 || code == 148) continue;  // caps lock, kana, kanji
            if (KeyDown(code)) return code;
        }
        if (g_input.f10Notification != 0) return 68;
    }
    if ((which & 2) != 0) {
        for (int i = 0; i < g_input.joypadCount; ++i) {
            if (ReadJoypadButtons(i + 1) != 0) return -1;
        }
    }
    if ((which & 4) != 0) {
        if (CursorInClientArea() && GetAppActive() == 1 && ReadMouseButtons() != 0) return -1;
    }
    return 0;
}
