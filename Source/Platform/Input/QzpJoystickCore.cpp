// A joystick device's behaviour apart from its effects: capabilities, axis properties, the
// data format, acquiring and reading the pad's state.
#include <cstring>
#include <string>

#include "../QzpFaults.h"
#include "../System/QzpThread.h"
#include "QzpDeviceFormat.h"
#include "QzpInputHardware.h"
#include "QzpJoystickDevice.h"

namespace qzp {
namespace input {
namespace joystick {
namespace {

// Indexed by value-axis source (0..7) so FaultFor can append an axis name to a property kind. For
// example, a dead zone set on source 3 becomes the fault detail "DeadZoneRx".
const char* const kAxisNames[kValueAxes] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1"};

// Lists the pad's objects in a fixed order: axes, sliders, hats, buttons. Axes and sliders share
// one running instance counter, so with 3 axes and 2 sliders the instances are 0,1,2 then 3,4.
// Hats and buttons each number from 0. Each object's source follows the
// kSliderSource/kHatSource/kButtonSource layout that GetDeviceState decodes. shape.axes is assumed
// to be at most kPadAxes, since it indexes the GUID table.
std::vector<DeviceObject> ObjectsOf(const PadShape& shape)
{
    const GUID* const axes[kPadAxes] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    std::vector<DeviceObject> list;
    DWORD instance = 0;
    for (int i = 0; i < shape.axes; ++i) list.push_back({axes[i], DIDFT_ABSAXIS, instance++, i});
    for (int i = 0; i < shape.sliders; ++i) list.push_back({&GUID_Slider, DIDFT_ABSAXIS, instance++, kSliderSource + i});
    for (int i = 0; i < shape.hats; ++i) list.push_back({&GUID_POV, DIDFT_POV, static_cast<DWORD>(i), kHatSource + i});
    for (int i = 0; i < shape.buttons; ++i) {
        list.push_back({&GUID_Button, DIDFT_PSHBUTTON, static_cast<DWORD>(i), kButtonSource + i});
    }
    return list;
}

// -32768..32767 into the axis's range through its dead zone and saturation.
LONG ScaleAxis(int32_t raw, const AxisSettings& axis)
{
    // Position as a fraction of the half range, in ten-thousandths (-10000..10000).
    long long position = raw < 0 ? static_cast<long long>(raw) * 10000 / 32768
                                  : static_cast<long long>(raw) * 10000 / 32767;
    // The two halves are divided by 32768 and 32767, so both -32768 and 32767 reach exactly
    // ±10000.
    const long long magnitude = position < 0 ? -position : position;
    const long long dead = axis.deadZone;
    // A saturation at or below the dead zone becomes deadZone+1. This keeps the divisor at 117
    // above zero and makes everything past the dead zone saturate. With deadZone 10000 and
    // saturation 10000 the limit is 10001, so every position reads 0.
    const long long saturation = axis.saturation > axis.deadZone ? axis.saturation : axis.deadZone + 1;
    long long scaled;
    if (magnitude <= dead) {
        scaled = 0;
    } else if (magnitude >= saturation) {
        scaled = 10000;
    } else {
        // Worked example: raw 16384 gives position 5000. With deadZone 1000 and saturation 9000,
        // scaled = 4000*10000/8000 = 5000. On the default 0..65535 range this returns 32767 +
        // 16383 = 49150.
        scaled = (magnitude - dead) * 10000 / (saturation - dead);
    }
    if (position < 0) scaled = -scaled;
    // -10000..10000 onto min..max: the ends exactly, the rest around the middle alike on
    // both sides.
    if (scaled == 10000) return axis.max;
    if (scaled == -10000) return axis.min;
    const long long span = static_cast<long long>(axis.max) - axis.min;
    const long long middle = (static_cast<long long>(axis.min) + axis.max) / 2;
    // Integer division truncates toward zero, so equal positive and negative positions land the
    // same distance either side of middle.
    return static_cast<LONG>(middle + scaled * span / 20000);
}

}  // namespace

// Held across every device's settings, acquisition state and effect list, and across g_devices
// itself.
std::mutex g_lock;
// Every live JoystickCore is listed here from construction until its destructor removes it.
// Acquire scans it for another exclusive holder of the same pad serial.
std::vector<JoystickCore*> g_devices;

// AnyArmed is checked first so nothing is built when no fault is armed. The broad name is tried
// before the detailed one. For example, "DirectInputDevice.SetProperty.Joystick" is tried, then
// "DirectInputDevice.SetProperty.Joystick.DeadZoneX".
bool ShouldFail(const char* method, const char* detail)
{
    if (!faults::AnyArmed()) return false;
    std::string name = std::string("DirectInputDevice.") + method + ".Joystick";
    if (faults::ShouldFail(name.c_str())) return true;
    if (detail == nullptr) return false;
    name += ".";
    name += detail;
    return faults::ShouldFail(name.c_str());
}

JoystickCore::JoystickCore(bool version8, uint32_t serial, const PadShape& shape)
    : serial_(serial), version8_(version8), shape_(shape)
{
    // Registration happens under g_lock because Acquire walks g_devices while holding it.
    std::lock_guard<std::mutex> hold(g_lock);
    g_devices.push_back(this);
}

HRESULT JoystickCore::GetCapabilities(DIDEVCAPS* caps)
{
    if (caps == nullptr || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    PadView view;
    // DIDC_ATTACHED reflects whether the pad can be read right now, not whether the device is
    // acquired.
    const bool attached = Read(&view);
    caps->dwFlags = (attached ? DIDC_ATTACHED : 0) | (shape_.forceFeedback ? DIDC_FORCEFEEDBACK : 0);
    caps->dwDevType = version8_ ? DI8DEVTYPE_JOYSTICK : DIDEVTYPE_JOYSTICK;
    // Sliders are counted as axes.
    caps->dwAxes = static_cast<DWORD>(shape_.axes + shape_.sliders);
    caps->dwButtons = static_cast<DWORD>(shape_.buttons);
    caps->dwPOVs = static_cast<DWORD>(shape_.hats);
    return DI_OK;
}

HRESULT JoystickCore::GetProperty(DIPROPID property, DIPROPHEADER* header)
{
    // dwHeaderSize must match exactly; AxisOf then resolves which axis the header names.
    if (header == nullptr || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(g_lock);
    int axis = 0;
    HRESULT found = AxisOf(*header, &axis);
    if (FAILED(found)) return found;
    // A device-wide query (axis -1) reports the first axis's settings, even though SetProperty may
    // have given the axes different values.
    if (axis < 0) axis = 0;  // the device's value: the first axis's
    const AxisSettings& settings = axes_[axis];
    if (property == DIPROP_RANGE) {
        if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
        auto* range = reinterpret_cast<DIPROPRANGE*>(header);
        range->lMin = settings.min;
        range->lMax = settings.max;
        return DI_OK;
    }
    // Every property other than the range needs the DIPROPDWORD size. Even an unsupported property
    // with the wrong size therefore returns DIERR_INVALIDPARAM, not DIERR_UNSUPPORTED.
    if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
    auto* value = reinterpret_cast<DIPROPDWORD*>(header);
    switch (property) {
    case DIPROP_DEADZONE: value->dwData = settings.deadZone; return DI_OK;
    case DIPROP_SATURATION: value->dwData = settings.saturation; return DI_OK;
    case DIPROP_BUFFERSIZE: value->dwData = 0; return DI_OK;
    default: return DIERR_UNSUPPORTED;
    }
}

HRESULT JoystickCore::SetProperty(DIPROPID property, const DIPROPHEADER* header)
{
    if (header == nullptr || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        int axis = 0;
        // The fault check runs only for headers AxisOf accepts. Its lock is released at the end of
        // this block, before the setting itself takes g_lock again.
        if (SUCCEEDED(AxisOf(*header, &axis)) && FaultFor(property, axis)) return E_FAIL;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    int axis = 0;
    HRESULT found = AxisOf(*header, &axis);
    if (FAILED(found)) return found;
    if (property == DIPROP_RANGE) {
        if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
        const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
        // An empty or reversed range is refused; lMin equal to lMax counts as empty.
        if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
        for (int i = 0; i < kValueAxes; ++i) {
            // A device-wide header (axis -1) writes all eight value axes; a by-offset header
            // writes only its own axis.
            if (axis < 0 || i == axis) {
                axes_[i].min = range->lMin;
                axes_[i].max = range->lMax;
            }
        }
        return DI_OK;
    }
    if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
    const DWORD data = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
        // Dead zone and saturation are in ten-thousandths of the half range. A dead zone above the
        // saturation is accepted; ScaleAxis then saturates just past the dead zone.
        if (data > 10000) return DIERR_INVALIDPARAM;
        for (int i = 0; i < kValueAxes; ++i) {
            if (axis >= 0 && i != axis) continue;
            (property == DIPROP_DEADZONE ? axes_[i].deadZone : axes_[i].saturation) = data;
        }
        return DI_OK;
    }
    if (property == DIPROP_BUFFERSIZE) return data == 0 ? DI_OK : DIERR_UNSUPPORTED;  // no buffered data
    return DIERR_UNSUPPORTED;
}

HRESULT JoystickCore::Acquire()
{
    // Order of checks: armed fault, unplugged pad, data format, already acquired, then exclusive
    // conflict. The pad check runs before g_lock is taken.
    if (ShouldFail("Acquire")) return DIERR_OTHERAPPHASPRIO;
    if (SlotOfSerial(serial_) < 0) return DIERR_UNPLUGGED;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (acquired_) return DI_NOEFFECT;
    // Only two exclusive holders of the same serial conflict. A nonexclusive acquire never checks,
    // and an exclusive one ignores nonexclusive holders.
    if ((level_ & DISCL_EXCLUSIVE) != 0) {
        for (const JoystickCore* other : g_devices) {
            if (other != this && other->serial_ == serial_ && other->acquired_ &&
                (other->level_ & DISCL_EXCLUSIVE) != 0) {
                return DIERR_OTHERAPPHASPRIO;
            }
        }
    }
    acquired_ = true;
    return DI_OK;
}

HRESULT JoystickCore::Unacquire()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    // Effects stop when the device is given up.
    StopEffectsLocked();
    return DI_OK;
}

HRESULT JoystickCore::Poll()
{
    // LoseInput takes g_lock itself, so it is called before this method takes the lock. An
    // unplugged pad reports DIERR_INPUTLOST even when the device was never acquired.
    if (ShouldFail("Poll")) return LoseInput();
    if (SlotOfSerial(serial_) < 0) return LoseInput();
    std::lock_guard<std::mutex> hold(g_lock);
    return acquired_ ? DI_OK : DIERR_NOTACQUIRED;
}

HRESULT JoystickCore::GetDeviceState(DWORD size, void* data)
{
    if (ShouldFail("GetDeviceState")) return LoseInput();
    PadView view;
    // The pad is read before g_lock is taken. A failed read unacquires the device and stops its
    // effects.
    if (!Read(&view)) return LoseInput();
    std::lock_guard<std::mutex> hold(g_lock);
    if (!acquired_) return DIERR_NOTACQUIRED;
    // size must equal the dwDataSize of the last accepted format exactly.
    if (data == nullptr || size != dataSize_) return DIERR_INVALIDPARAM;
    auto* bytes = static_cast<BYTE*>(data);
    // The buffer is zeroed first, so bytes not covered by a mapped object read as 0.
    std::memset(bytes, 0, size);
    for (const MappedObject& object : map_) {
        if (object.kind == ObjectKind::Button) {
            const int button = object.source - kButtonSource;
            // Buttons take one byte, 0x80 when pressed. Source 14 is button 2, bit 2 of the mask.
            bytes[object.offset] = (view.state.buttons >> button) & 1 ? 0x80 : 0x00;
            continue;
        }
        LONG value;
        if (object.kind == ObjectKind::Hat) {
            value = object.source == kNoSource ? -1 : view.state.hats[object.source - kHatSource];
            // A hat the pad lacks, or a negative hat reading, reads as -1 (centred).
            if (value < 0) value = -1;
        } else if (object.source < kSliderSource) {
            value = ScaleAxis(view.state.axes[object.source], axes_[object.source]);
        } else {
            // Sliders use the settings at index 6 and 7, the same index as their source.
            value = ScaleAxis(view.state.sliders[object.source - kSliderSource], axes_[object.source]);
        }
        std::memcpy(bytes + object.offset, &value, sizeof(value));
    }
    return DI_OK;
}

HRESULT JoystickCore::GetDeviceData(DWORD, void*, DWORD* inOut, DWORD)
{
    // No buffered data is kept, so the count is set to zero and the call always fails with
    // DIERR_NOTBUFFERED.
    if (inOut != nullptr) *inOut = 0;
    return DIERR_NOTBUFFERED;
}

HRESULT JoystickCore::SetDataFormat(const DIDATAFORMAT* format)
{
    if (ShouldFail("SetDataFormat")) return E_FAIL;
    if (!IsWellFormedFormat(format)) return DIERR_INVALIDPARAM;
    std::vector<MappedObject> map;
    // The map is built outside g_lock; BuildMap reads only the constant shape_. A failure here or
    // an acquired device leaves the previous format in place.
    HRESULT result = BuildMap(*format, &map);
    if (FAILED(result)) return result;
    std::lock_guard<std::mutex> hold(g_lock);
    if (acquired_) return DIERR_ACQUIRED;
    map_ = std::move(map);
    dataSize_ = format->dwDataSize;
    formatSet_ = true;
    return DI_OK;
}

HRESULT JoystickCore::SetEventNotification(HANDLE event)
{
    if (ShouldFail("SetEventNotification")) return E_FAIL;
    KernelObjectBase* object = nullptr;
    // The handle is resolved to a kernel object before taking g_lock. HoldEvent then replaces the
    // held object; the destructor releases it by passing nullptr.
    HRESULT named = NotificationObject(event, &object);
    if (FAILED(named)) return named;
    std::lock_guard<std::mutex> hold(g_lock);
    if (acquired_) return DIERR_ACQUIRED;
    HoldEvent(&event_, object);
    return DI_OK;
}

HRESULT JoystickCore::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (ShouldFail("SetCooperativeLevel")) return E_FAIL;
    const DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND;
    // Flags are validated outside the lock. The stored level is read later by Acquire and
    // ExclusivelyAcquired, and changing it needs the device unacquired.
    HRESULT checked = CheckCooperativeLevel(window, flags, known, false);
    if (FAILED(checked)) return checked;
    std::lock_guard<std::mutex> hold(g_lock);
    if (acquired_) return DIERR_ACQUIRED;
    level_ = flags;
    return DI_OK;
}

HRESULT JoystickCore::GetDeviceInfo(DIDEVICEINSTANCEA* instance)
{
    if (instance == nullptr || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    PadView view;
    // An unreadable pad yields DIERR_UNPLUGGED here, not DIERR_INPUTLOST, and acquisition is left
    // unchanged.
    if (!Read(&view)) return DIERR_UNPLUGGED;
    FillInstance(view, version8_, instance);
    return DI_OK;
}

void JoystickCore::Signal()
{
    // The event is set only while acquired; g_lock must already be held.
    if (acquired_ && event_ != nullptr) SetEvent(event_);
}

HRESULT JoystickCore::LoseInput()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Drops acquisition and halts effects under the lock, then reports the loss to the caller.
    acquired_ = false;
    StopEffectsLocked();
    return DIERR_INPUTLOST;
}

bool JoystickCore::FaultFor(DIPROPID property, int axis) const
{
    if (!faults::AnyArmed()) return false;
    // Any property other than the range and the dead zone is named "Saturation".
    const char* kind = property == DIPROP_RANGE      ? "Range"
                       : property == DIPROP_DEADZONE ? "DeadZone"
                                                     : "Saturation";
    // A device-wide header gives just the kind, such as "Range"; axis 4 gives "RangeRy".
    const std::string detail = axis >= 0 ? std::string(kind) + kAxisNames[axis] : std::string(kind);
    return ShouldFail("SetProperty", detail.c_str());
}

HRESULT JoystickCore::AxisOf(const DIPROPHEADER& header, int* axis) const
{
    if (header.dwHow == DIPH_DEVICE) {
        // A device-wide header must carry dwObj 0.
        if (header.dwObj != 0) return DIERR_INVALIDPARAM;
        *axis = -1;
        return DI_OK;
    }
    // Only device and by-offset headers are handled; any other dwHow is unsupported.
    if (header.dwHow != DIPH_BYOFFSET) return DIERR_UNSUPPORTED;
    // Only axis entries of the current data map match. An offset of a button or hat, or any offset
    // before a format is set, gives DIERR_OBJECTNOTFOUND.
    for (const MappedObject& object : map_) {
        if (object.offset == header.dwObj && object.kind == ObjectKind::Axis) {
            *axis = object.source;
            return DI_OK;
        }
    }
    return DIERR_OBJECTNOTFOUND;
}

HRESULT JoystickCore::BuildMap(const DIDATAFORMAT& format, std::vector<MappedObject>* map) const
{
    const std::vector<DeviceObject> objects = ObjectsOf(shape_);
    std::vector<bool> used(objects.size(), false);
    for (DWORD i = 0; i < format.dwNumObjs; ++i) {
        const DIOBJECTDATAFORMAT& wanted = format.rgodf[i];
        // used keeps one pad object from being claimed by two format entries.
        const int found = MatchFormatObject(objects, used, wanted);
        const bool wantsHat = (wanted.dwType & DIDFT_POV) != 0;
        if (found < 0) {
            // One required entry the pad cannot supply rejects the whole format.
            if ((wanted.dwType & DIDFT_OPTIONAL) == 0) return DIERR_INVALIDPARAM;
            // A hat the pad does not have reads as centred.
            if (wantsHat && FitsFormat(format, wanted.dwOfs, 4)) {
                map->push_back({kNoSource, wanted.dwOfs, ObjectKind::Hat});
            }
            // Other optional entries with no match get no map entry, so their bytes stay zero.
            continue;
        }
        const DeviceObject& object = objects[found];
        const ObjectKind kind = (object.typeBits & DIDFT_AXIS) != 0  ? ObjectKind::Axis
                                : (object.typeBits & DIDFT_POV) != 0 ? ObjectKind::Hat
                                                                     : ObjectKind::Button;
        // Buttons occupy one byte; axes and hats occupy a 4-byte LONG that must fit inside the
        // format's data size.
        const DWORD width = kind == ObjectKind::Button ? 1 : 4;
        if (!FitsFormat(format, wanted.dwOfs, width)) return DIERR_INVALIDPARAM;
        used[found] = true;
        map->push_back({object.source, wanted.dwOfs, kind});
    }
    return DI_OK;
}

}  // namespace joystick
}  // namespace input
}  // namespace qzp
