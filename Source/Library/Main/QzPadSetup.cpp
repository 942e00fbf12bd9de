// Joypad start-up and shut-down: the XInput pads found, the DirectInput game controllers
// set up one by one (format, cooperative level, ranges, dead zones, effects, notification),
// the Win32 joysticks counted, and the cooperative level taken again on activation changes.
#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Input/QzpJoystick.h"
#include "../../Platform/Input/QzpXInput.h"
#include "../../Platform/System/QzpThread.h"
#include "QzInput.h"
#include "QzLog.h"
#include "QzPadShared.h"
#include "QzSystemFunctions.h"
#include "Windows/QzWindowAccess.h"

namespace {

// The value is on DirectInput's dead-zone scale of 10000 and is applied to all six axes at setup.
constexpr qzp::DWORD kDirectInputDeadZone = 3499;  // of 10000
// Entries 0 and 1 (X, Y) are set up one by one with their own log lines; the loops use entries
// 2..5.
constexpr qzp::DWORD kAxisOffsets[6] = {qzp::DIJOFS_X, qzp::DIJOFS_Y, qzp::DIJOFS_Z,
                                        qzp::DIJOFS_RX, qzp::DIJOFS_RY, qzp::DIJOFS_RZ};

using JoyGetDevCaps = qzp::UINT (*)(uintptr_t, qzp::JOYCAPSA*, qzp::UINT);

qzp::HRESULT SetAxisRange(qzp::IDirectInputDeviceA* device, qzp::DWORD offset)
{
    qzp::DIPROPRANGE range{};
    // Every axis reports -1000..1000, the same scale the Win32 and XInput routes produce.
    range.diph = {sizeof(range), sizeof(range.diph), offset, qzp::DIPH_BYOFFSET};
    range.lMin = -1000;
    range.lMax = 1000;
    return device->SetProperty(qzp::DIPROP_RANGE, &range.diph);
}

qzp::HRESULT CreatePadDevice(const qzp::GUID& instance, qzp::IDirectInputDeviceA** device)
{
    *device = nullptr;
    // The device comes from the version 8 or version 7 interface, whichever the input object is.
    // On failure *device stays null.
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
    // One DIEFFECT is filled once and reused for both effects; only the envelope and the
    // type-specific block change between them.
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
    // On failure the pointer is set to null, which SwitchEffect and ReleaseEffect take as "no
    // effect".
    if (qzp::FAILED(device->CreateEffect(qzp::GUID_Sine, &effect, &pad.periodicEffect, nullptr))) {
        pad.periodicEffect = nullptr;
    }

    // The constant force starts at full power; SetConstantForce in QzPadRumble.cpp replaces its
    // magnitude later.
    qzp::DICONSTANTFORCE constant{kJoypadFullPower};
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
    // The pointer is nulled after Release, so a second call on the same field does nothing.
    if (*effect == nullptr) return;
    (*effect)->Stop();
    (*effect)->Release();
    *effect = nullptr;
}

// Everything a DirectInput pad record holds, given back.
void ReleasePadDevice(JoypadRecord& pad)
{
    // The device is unacquired and detached from its event before the effects and the device are
    // released. Last, the event handle is closed.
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

// This is the EnumDevices callback. It stops at kJoypadMax records and skips any device it cannot
// use.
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
    // Devices whose instance name contains this text are not added here.
    if (std::strstr(instance.tszInstanceName, "XBOX 360 For Windows") != nullptr) {
        // XInput serves this one.
        device->Release();
        return qzp::DIENUM_CONTINUE;
    }
    // The record at index joypadCount is filled, but the count grows only at the end. A device
    // that fails part-way therefore leaves no pad behind, and the next device reuses the slot.
    JoypadRecord& pad = PadRecord(g_input.joypadCount);
    std::memset(&pad, 0, sizeof(pad));
    // -1 means the record has no XInput user.
    pad.xinputUser = -1;
    LogAdd("入力装置を見つけました\n");
    std::memcpy(pad.instanceName, instance.tszInstanceName, kJoypadNameSize);
    std::memcpy(pad.productName, instance.tszProductName, kJoypadNameSize);
    // Names longer than the buffer are cut, and the last byte is forced to zero.
    pad.instanceName[kJoypadNameSize - 1] = '\0';
    pad.productName[kJoypadNameSize - 1] = '\0';
    LogIndentIncrease();
    LogAddFormatted("デバイスの登録名:%s", pad.instanceName);
    LogAddFormatted("デバイスの製品登録名:%s", pad.productName);
    LogIndentDecrease();

    // Without the joystick data format the device cannot fill a DIJOYSTATE, so it is released and
    // skipped.
    if (qzp::FAILED(device->SetDataFormat(&qzp::c_dfDIJoystick))) {
        device->Release();
        LogAdd("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
        return qzp::DIENUM_CONTINUE;
    }
    // A failure here and in the axis settings below is only logged; the pad is still added.
    if (qzp::FAILED(device->SetCooperativeLevel(GetMainWindowHandle(), kJoypadExclusiveForeground))) {
        LogAdd("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
    }
    if (qzp::FAILED(SetAxisRange(device, qzp::DIJOFS_X))) LogAdd("ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n");
    if (qzp::FAILED(SetAxisRange(device, qzp::DIJOFS_Y))) LogAdd("ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n");
    // The results for the other four axes are not checked.
    for (int axis = 2; axis < 6; ++axis) SetAxisRange(device, kAxisOffsets[axis]);
    pad.deadZone = kJoypadInitialDeadZone;
    if (qzp::FAILED(SetPadAxisProperty(device, qzp::DIPROP_DEADZONE, qzp::DIJOFS_X, kDirectInputDeadZone))) {
        LogAdd("ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n");
    }
    if (qzp::FAILED(SetPadAxisProperty(device, qzp::DIPROP_DEADZONE, qzp::DIJOFS_Y, kDirectInputDeadZone))) {
        LogAdd("ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n");
    }
    for (int axis = 2; axis < 6; ++axis) {
        SetPadAxisProperty(device, qzp::DIPROP_DEADZONE, kAxisOffsets[axis], kDirectInputDeadZone);
    }
    if (g_input.joypadForceFeedbackOff == 0) CreateEffects(device, pad);
    pad.rumblePower = kJoypadFullPower;

    // The event is manual-reset and starts non-signalled; RefreshDirectInput resets it after each
    // read.
    pad.dataEvent = qzp::CreateEventA(nullptr, qzp::TRUE, qzp::FALSE, nullptr);
    // The device is stored before notification is set up, so that ReleasePadDevice frees it if
    // that fails.
    pad.device = device;
    const qzp::HRESULT notified = device->SetEventNotification(pad.dataEvent);
    // DI_POLLEDDEVICE is accepted too. Such a device never signals the event, so it is refreshed
    // only by the once-per-tick rule.
    if (notified != qzp::DI_OK && notified != qzp::DI_POLLEDDEVICE) {
        LogAdd("ジョイパッドイベントのセットアップが失敗しました\n");
        // The pad is left out: what was made for it is given back.
        ReleasePadDevice(pad);
        std::memset(&pad, 0, sizeof(pad));
        return qzp::DIENUM_CONTINUE;
    }
    device->Acquire();
    ClearJoypadState(&pad.state);
    g_input.joypadCount += 1;
    LogAdd("ジョイパッドの追加は正常に終了しました\n");
    // The enumeration stops as soon as the table is full.
    return g_input.joypadCount >= kJoypadMax ? qzp::DIENUM_STOP : qzp::DIENUM_CONTINUE;
}

}  // namespace

qzp::HRESULT SetPadAxisProperty(qzp::IDirectInputDeviceA* device, qzp::DIPROPID property, qzp::DWORD offset,
                             qzp::DWORD value)
{
    qzp::DIPROPDWORD prop{};
    // The property is addressed by data-format offset, so it applies to one axis.
    prop.diph = {sizeof(prop), sizeof(prop.diph), offset, qzp::DIPH_BYOFFSET};
    prop.dwData = value;
    return device->SetProperty(property, &prop.diph);
}

// ---- Start and stop -----------------------------------------------------------------------

int StartJoypads()
{
    if (g_input.inputObject == nullptr) return 0;
    // Any earlier records are released first, so a second start does not leak devices.
    StopJoypads();
    LogAdd("ジョイパッドの初期化... \n");
    g_input.joypadCount = 0;
    // XInput users 0..3 take the first records in user order. For example, with users 0 and 2
    // connected, records 0 and 1 get xinputUser 0 and 2. DirectInput pads follow them.
    if (g_input.xinputGetState != nullptr) {
        for (int user = 0; user < 4; ++user) {
            qzp::XINPUT_STATE state{};
            if (g_input.xinputGetState(static_cast<qzp::DWORD>(user), &state) != qzp::ERROR_SUCCESS) continue;
            LogAddFormatted("ジョイパッドナンバー %d は Xbox360 Controller です", g_input.joypadCount);
            JoypadRecord& pad = PadRecord(g_input.joypadCount);
            std::memset(&pad, 0, sizeof(pad));
            pad.xinputUser = user;
            pad.deadZone = kJoypadInitialDeadZone;
            ClearJoypadState(&pad.state);
            pad.rumblePower = kJoypadFullPower;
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
    // All kJoypadMax records are cleared, not only the first joypadCount, so leftovers from a
    // failed setup are released too.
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
    // Joystick ids are counted from 0 until the first one that fails. The count is returned, not
    // stored in joypadCount.
    while (count < kJoypadMax && getCaps(static_cast<uintptr_t>(count), &caps, sizeof(caps)) == qzp::JOYERR_NOERROR) {
        JoypadRecord& pad = PadRecord(count);
        std::memset(&pad, 0, sizeof(pad));
        ClearJoypadState(&pad.state);
        // The Z, R and U axes are read later only when both Z and R are reported.
        pad.hasZR = (caps.wCaps & qzp::JOYCAPS_HASZ) != 0 && (caps.wCaps & qzp::JOYCAPS_HASR) != 0 ? 1 : 0;
        pad.deadZone = kJoypadInitialDeadZone;
        pad.rumblePower = kJoypadFullPower;
        ++count;
    }
    return count;
}

int ReacquireJoypadDevices()
{
    // The level is exclusive foreground while the application is active and shared background
    // otherwise.
    const qzp::DWORD level = GetAppActive() == 1 ? kJoypadExclusiveForeground : kJoypadSharedBackground;
    for (int i = 0; i < g_input.joypadCount; ++i) {
        qzp::IDirectInputDeviceA* device = PadRecord(i).device;
        if (device == nullptr) continue;
        // The device is unacquired first because DirectInput refuses a cooperative level change on
        // an acquired device.
        device->Unacquire();
        device->SetCooperativeLevel(GetMainWindowHandle(), level);
        device->Acquire();
    }
    return 0;
}
