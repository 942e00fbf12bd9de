// DirectInput joystick devices over the system's pads (QzpPads.h), with their force-feedback
// effects.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "../System/QzpKernelObject.h"
#include "../System/QzpThread.h"
#include "../Window/QzpWindowObject.h"
#include "QzpDirectInput.h"
#include "QzpInputHardware.h"
#include "QzpPads.h"

namespace qzp {
namespace input {
namespace {

// Sources of a joystick's values: axes 0-5 (X Y Z Rx Ry Rz), sliders 6-7, hats 8-11,
// buttons 12-43.
constexpr int kSliderSource = 6;
constexpr int kHatSource = 8;
constexpr int kButtonSource = 12;
constexpr int kValueAxes = 8;  // the axes and sliders have ranges
constexpr int kNoSource = -1;
const char* const kAxisNames[kValueAxes] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1"};

// The instance GUID of a pad: ours, with the pad's serial in the last four bytes.
constexpr DWORD kInstanceData1 = 0x515A4A50;
const GUID kProductXInput = {0x515A4A60, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x58, 0x33, 0x36, 0x30}};
const GUID kProductJoystick = {0x515A4A61, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4A, 0x4F, 0x59, 0x00}};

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

static_assert(sizeof(PadView::name) == sizeof(DIDEVICEINSTANCEA::tszInstanceName), "pad names fit the instance record");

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

// One object of the pad as a data format can select it.
struct DeviceObject {
    const GUID* type;
    DWORD typeBits;
    DWORD instance;
    int source;
};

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

enum class ObjectKind { Axis, Hat, Button };

struct MappedObject {
    int source;  // kNoSource: a hat the format asked for and the pad does not have
    DWORD offset;
    ObjectKind kind;
};

struct AxisSettings {
    LONG min = 0, max = 65535;
    DWORD deadZone = 0, saturation = 10000;
};

// -32768..32767 into the axis's range through its dead zone and saturation.
LONG ScaleAxis(int32_t raw, const AxisSettings& axis)
{
    // Position as a fraction of the half range, in ten-thousandths (-10000..10000).
    long long position = raw < 0 ? static_cast<long long>(raw) * 10000 / 32768
                                  : static_cast<long long>(raw) * 10000 / 32767;
    const long long magnitude = position < 0 ? -position : position;
    const long long dead = axis.deadZone;
    const long long saturation = axis.saturation > axis.deadZone ? axis.saturation : axis.deadZone + 1;
    long long scaled;
    if (magnitude <= dead) {
        scaled = 0;
    } else if (magnitude >= saturation) {
        scaled = 10000;
    } else {
        scaled = (magnitude - dead) * 10000 / (saturation - dead);
    }
    if (position < 0) scaled = -scaled;
    // -10000..10000 onto min..max: the ends exactly, the rest around the middle alike on
    // both sides.
    if (scaled == 10000) return axis.max;
    if (scaled == -10000) return axis.min;
    const long long span = static_cast<long long>(axis.max) - axis.min;
    const long long middle = (static_cast<long long>(axis.min) + axis.max) / 2;
    return static_cast<LONG>(middle + scaled * span / 20000);
}

class EffectObject;
class JoystickCore;

std::mutex g_lock;  // guards every joystick device and effect
std::vector<JoystickCore*> g_devices;

bool ShouldFail(const char* method, const char* detail = nullptr)
{
    if (!faults::AnyArmed()) return false;
    std::string name = std::string("DirectInputDevice.") + method + ".Joystick";
    if (faults::ShouldFail(name.c_str())) return true;
    if (detail == nullptr) return false;
    name += ".";
    name += detail;
    return faults::ShouldFail(name.c_str());
}

HRESULT ValidateEffect(const GUID& type, const DIEFFECT* effect)
{
    if (effect == nullptr) return DI_OK;  // parameters may come later
    if (effect->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
    if (effect->cAxes > 0 && effect->rgdwAxes == nullptr) return DIERR_INVALIDPARAM;
    if (effect->cAxes > 2) return DIERR_INVALIDPARAM;
    if (effect->lpEnvelope != nullptr && effect->lpEnvelope->dwSize != sizeof(DIENVELOPE)) return DIERR_INVALIDPARAM;
    const DWORD size = IsEqualGUID(type, GUID_ConstantForce) ? sizeof(DICONSTANTFORCE) : sizeof(DIPERIODIC);
    if (effect->lpvTypeSpecificParams != nullptr && effect->cbTypeSpecificParams != size) return DIERR_INVALIDPARAM;
    if (effect->dwGain > DI_FFNOMINALMAX) return DIERR_INVALIDPARAM;
    return DI_OK;
}

// The behaviour of one joystick device; the interface objects of both versions forward to it.
class JoystickCore {
public:
    JoystickCore(uint32_t serial, bool version8, const PadShape& shape)
        : serial_(serial), version8_(version8), shape_(shape)
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_devices.push_back(this);
    }

    ~JoystickCore();

    uint32_t serial() const { return serial_; }

    HRESULT GetCapabilities(DIDEVCAPS* caps)
    {
        if (caps == nullptr || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        PadView view;
        const bool attached = Read(&view);
        caps->dwFlags = (attached ? DIDC_ATTACHED : 0) | (shape_.forceFeedback ? DIDC_FORCEFEEDBACK : 0);
        caps->dwDevType = version8_ ? DI8DEVTYPE_JOYSTICK : DIDEVTYPE_JOYSTICK;
        caps->dwAxes = static_cast<DWORD>(shape_.axes + shape_.sliders);
        caps->dwButtons = static_cast<DWORD>(shape_.buttons);
        caps->dwPOVs = static_cast<DWORD>(shape_.hats);
        return DI_OK;
    }

    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header)
    {
        if (header == nullptr || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(g_lock);
        int axis = 0;
        HRESULT found = AxisOf(*header, &axis);
        if (FAILED(found)) return found;
        if (axis < 0) axis = 0;  // the device's value: the first axis's
        const AxisSettings& settings = axes_[axis];
        if (property == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            auto* range = reinterpret_cast<DIPROPRANGE*>(header);
            range->lMin = settings.min;
            range->lMax = settings.max;
            return DI_OK;
        }
        if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
        auto* value = reinterpret_cast<DIPROPDWORD*>(header);
        switch (property) {
        case DIPROP_DEADZONE: value->dwData = settings.deadZone; return DI_OK;
        case DIPROP_SATURATION: value->dwData = settings.saturation; return DI_OK;
        case DIPROP_BUFFERSIZE: value->dwData = 0; return DI_OK;
        default: return DIERR_UNSUPPORTED;
        }
    }

    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header)
    {
        if (header == nullptr || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            int axis = 0;
            if (SUCCEEDED(AxisOf(*header, &axis)) && FaultFor(property, axis)) return E_FAIL;
        }
        std::lock_guard<std::mutex> hold(g_lock);
        int axis = 0;
        HRESULT found = AxisOf(*header, &axis);
        if (FAILED(found)) return found;
        AxisSettings wanted;
        if (property == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
            if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
            for (int i = 0; i < kValueAxes; ++i) {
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

    HRESULT Acquire()
    {
        if (ShouldFail("Acquire")) return DIERR_OTHERAPPHASPRIO;
        if (SlotOfSerial(serial_) < 0) return DIERR_UNPLUGGED;
        std::lock_guard<std::mutex> hold(g_lock);
        if (!formatSet_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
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

    HRESULT Unacquire()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        // Effects stop when the device is given up.
        StopEffectsLocked();
        return DI_OK;
    }

    HRESULT Poll()
    {
        if (ShouldFail("Poll")) return LoseInput();
        if (SlotOfSerial(serial_) < 0) return LoseInput();
        std::lock_guard<std::mutex> hold(g_lock);
        return acquired_ ? DI_OK : DIERR_NOTACQUIRED;
    }

    HRESULT GetDeviceState(DWORD size, void* data)
    {
        if (ShouldFail("GetDeviceState")) return LoseInput();
        PadView view;
        if (!Read(&view)) return LoseInput();
        std::lock_guard<std::mutex> hold(g_lock);
        if (!acquired_) return DIERR_NOTACQUIRED;
        if (data == nullptr || size != dataSize_) return DIERR_INVALIDPARAM;
        auto* bytes = static_cast<BYTE*>(data);
        std::memset(bytes, 0, size);
        for (const MappedObject& object : map_) {
            if (object.kind == ObjectKind::Button) {
                const int button = object.source - kButtonSource;
                bytes[object.offset] = (view.state.buttons >> button) & 1 ? 0x80 : 0x00;
                continue;
            }
            LONG value;
            if (object.kind == ObjectKind::Hat) {
                value = object.source == kNoSource ? -1 : view.state.hats[object.source - kHatSource];
                if (value < 0) value = -1;
            } else if (object.source < kSliderSource) {
                value = ScaleAxis(view.state.axes[object.source], axes_[object.source]);
            } else {
                value = ScaleAxis(view.state.sliders[object.source - kSliderSource], axes_[object.source]);
            }
            std::memcpy(bytes + object.offset, &value, sizeof(value));
        }
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD, void*, DWORD* inOut, DWORD)
    {
        if (inOut != nullptr) *inOut = 0;
        return DIERR_NOTBUFFERED;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format)
    {
        if (ShouldFail("SetDataFormat")) return E_FAIL;
        if (format == nullptr || format->dwSize != sizeof(DIDATAFORMAT) ||
            format->dwObjSize != sizeof(DIOBJECTDATAFORMAT) || format->dwDataSize % 4 != 0 ||
            (format->dwNumObjs > 0 && format->rgodf == nullptr)) {
            return DIERR_INVALIDPARAM;
        }
        std::vector<MappedObject> map;
        HRESULT result = BuildMap(*format, &map);
        if (FAILED(result)) return result;
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        map_ = std::move(map);
        dataSize_ = format->dwDataSize;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event)
    {
        if (ShouldFail("SetEventNotification")) return E_FAIL;
        KernelObjectBase* object = nullptr;
        if (event != nullptr) {
            object = KernelObjectAs<KernelObjectBase>(event);
            if (object == nullptr) return DIERR_HANDLE;
        }
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        ForgetEvent();
        if (object != nullptr) object->references.fetch_add(1);
        event_ = object;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags)
    {
        if (ShouldFail("SetCooperativeLevel")) return E_FAIL;
        const DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND;
        const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0;
        const bool foreground = (flags & DISCL_FOREGROUND) != 0;
        if ((flags & ~known) != 0 || exclusive == ((flags & DISCL_NONEXCLUSIVE) != 0) ||
            foreground == ((flags & DISCL_BACKGROUND) != 0)) {
            return DIERR_INVALIDPARAM;
        }
        WindowObject* object = window != nullptr ? LiveWindow(window) : nullptr;
        if (window != nullptr && (object == nullptr || object->parent != nullptr)) return DIERR_HANDLE;
        if (window == nullptr && (exclusive || foreground)) return DIERR_HANDLE;
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        level_ = flags;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance)
    {
        if (instance == nullptr || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        PadView view;
        if (!Read(&view)) return DIERR_UNPLUGGED;
        FillInstance(view, version8_, instance);
        return DI_OK;
    }

    HRESULT CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out, IUnknown* outer);

    // ---- Called with g_lock held ----------------------------------------------------
    void Signal()
    {
        if (acquired_ && event_ != nullptr) SetEvent(event_);
    }
    void ForgetEffect(EffectObject* effect);
    // Sends the motors the playing effects ask for to the pad.
    void UpdateMotorsLocked();
    bool ExclusivelyAcquired() const { return acquired_ && (level_ & DISCL_EXCLUSIVE) != 0; }

private:
    bool Read(PadView* view) const { return ReadPad(SlotOfSerial(serial_), view); }

    HRESULT LoseInput()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        acquired_ = false;
        StopEffectsLocked();
        return DIERR_INPUTLOST;
    }

    void StopEffectsLocked();

    bool FaultFor(DIPROPID property, int axis) const
    {
        if (!faults::AnyArmed()) return false;
        const char* kind = property == DIPROP_RANGE      ? "Range"
                           : property == DIPROP_DEADZONE ? "DeadZone"
                                                         : "Saturation";
        const std::string detail = axis >= 0 ? std::string(kind) + kAxisNames[axis] : std::string(kind);
        return ShouldFail("SetProperty", detail.c_str());
    }

    // The axis a property header names: -1 for the whole device; an offset must be an axis
    // of the data format.
    HRESULT AxisOf(const DIPROPHEADER& header, int* axis) const
    {
        if (header.dwHow == DIPH_DEVICE) {
            if (header.dwObj != 0) return DIERR_INVALIDPARAM;
            *axis = -1;
            return DI_OK;
        }
        if (header.dwHow != DIPH_BYOFFSET) return DIERR_UNSUPPORTED;
        for (const MappedObject& object : map_) {
            if (object.offset == header.dwObj && object.kind == ObjectKind::Axis) {
                *axis = object.source;
                return DI_OK;
            }
        }
        return DIERR_OBJECTNOTFOUND;
    }

    HRESULT BuildMap(const DIDATAFORMAT& format, std::vector<MappedObject>* map) const
    {
        const std::vector<DeviceObject> objects = ObjectsOf(shape_);
        std::vector<bool> used(objects.size(), false);
        for (DWORD i = 0; i < format.dwNumObjs; ++i) {
            const DIOBJECTDATAFORMAT& wanted = format.rgodf[i];
            const DWORD typeBits = wanted.dwType & 0xFF;
            const DWORD instance = DIDFT_GETINSTANCE(wanted.dwType);
            const bool anyInstance = instance == 0xFFFF;
            int found = -1;
            for (size_t k = 0; k < objects.size() && found < 0; ++k) {
                const DeviceObject& object = objects[k];
                if (used[k]) continue;
                if (typeBits != 0 && (object.typeBits & typeBits) == 0) continue;
                if (wanted.pguid != nullptr && !IsEqualGUID(*wanted.pguid, *object.type)) continue;
                if (!anyInstance && object.instance != instance) continue;
                found = static_cast<int>(k);
            }
            const bool wantsHat = (typeBits & DIDFT_POV) != 0;
            if (found < 0) {
                if ((wanted.dwType & DIDFT_OPTIONAL) == 0) return DIERR_INVALIDPARAM;
                // A hat the pad does not have reads as centred.
                if (wantsHat && wanted.dwOfs % 4 == 0 && wanted.dwOfs + 4 <= format.dwDataSize) {
                    map->push_back({kNoSource, wanted.dwOfs, ObjectKind::Hat});
                }
                continue;
            }
            const DeviceObject& object = objects[found];
            const ObjectKind kind = (object.typeBits & DIDFT_AXIS) != 0  ? ObjectKind::Axis
                                    : (object.typeBits & DIDFT_POV) != 0 ? ObjectKind::Hat
                                                                         : ObjectKind::Button;
            const DWORD width = kind == ObjectKind::Button ? 1 : 4;
            if ((width == 4 && wanted.dwOfs % 4 != 0) || wanted.dwOfs > format.dwDataSize ||
                format.dwDataSize - wanted.dwOfs < width) {
                return DIERR_INVALIDPARAM;
            }
            used[found] = true;
            map->push_back({object.source, wanted.dwOfs, kind});
        }
        return DI_OK;
    }

    void ForgetEvent()
    {
        if (event_ != nullptr) ReleaseKernelObject(event_);
        event_ = nullptr;
    }

    const uint32_t serial_;
    const bool version8_;
    const PadShape shape_;
    bool formatSet_ = false;
    std::vector<MappedObject> map_;
    DWORD dataSize_ = 0;
    DWORD level_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool acquired_ = false;
    KernelObjectBase* event_ = nullptr;
    AxisSettings axes_[kValueAxes];
    std::vector<EffectObject*> effects_;
};

// A force-feedback effect of a joystick device: a constant force or a sine.
class EffectObject final : public ComObject<IDirectInputEffect> {
public:
    EffectObject(JoystickCore* device, const GUID& type, const IID& iid)
        : ComObject<IDirectInputEffect>(iid), device_(device), type_(type)
    {
    }

    HRESULT GetEffectGuid(GUID* guid) override
    {
        if (guid == nullptr) return DIERR_INVALIDPARAM;
        *guid = type_;
        return DI_OK;
    }

    HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) override
    {
        if (effect == nullptr) return DIERR_INVALIDPARAM;
        HRESULT valid = ValidateEffect(type_, effect);
        if (FAILED(valid)) return valid;
        std::lock_guard<std::mutex> hold(g_lock);
        if (device_ == nullptr) return DIERR_INPUTLOST;
        Take(*effect, flags);
        if ((flags & DIEP_START) != 0) {
            if (!device_->ExclusivelyAcquired()) return DIERR_NOTEXCLUSIVEACQUIRED;
            playing_ = true;
        }
        device_->UpdateMotorsLocked();
        return DI_OK;
    }

    HRESULT Start(DWORD, DWORD) override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (device_ == nullptr) return DIERR_INPUTLOST;
        if (!device_->ExclusivelyAcquired()) return DIERR_NOTEXCLUSIVEACQUIRED;
        if (!complete_) return DIERR_INCOMPLETEEFFECT;
        playing_ = true;
        device_->UpdateMotorsLocked();
        return DI_OK;
    }

    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (device_ == nullptr) return DIERR_INPUTLOST;
        if (!device_->ExclusivelyAcquired()) return DIERR_NOTEXCLUSIVEACQUIRED;
        playing_ = false;
        device_->UpdateMotorsLocked();
        return DI_OK;
    }

    HRESULT GetEffectStatus(DWORD* status) override
    {
        if (status == nullptr) return DIERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(g_lock);
        if (device_ == nullptr) return DIERR_INPUTLOST;
        *status = playing_ ? DIEGES_PLAYING : 0;
        return DI_OK;
    }

    // ---- Called with g_lock held ----------------------------------------------------
    void Take(const DIEFFECT& effect, DWORD flags)
    {
        if ((flags & DIEP_GAIN) != 0) gain_ = effect.dwGain;
        if ((flags & DIEP_TYPESPECIFICPARAMS) != 0 && effect.lpvTypeSpecificParams != nullptr) {
            if (IsEqualGUID(type_, GUID_ConstantForce)) {
                magnitude_ = static_cast<const DICONSTANTFORCE*>(effect.lpvTypeSpecificParams)->lMagnitude;
            } else {
                magnitude_ = static_cast<LONG>(static_cast<const DIPERIODIC*>(effect.lpvTypeSpecificParams)->dwMagnitude);
            }
            complete_ = true;
        }
    }
    bool constant() const { return IsEqualGUID(type_, GUID_ConstantForce); }
    bool playing() const { return playing_; }
    void Halt() { playing_ = false; }
    // The motor speed the effect asks for while it plays (0..65535).
    WORD MotorSpeed() const
    {
        long long strength = magnitude_ < 0 ? -static_cast<long long>(magnitude_) : magnitude_;
        if (strength > 10000) strength = 10000;
        strength = strength * gain_ / 10000;
        return static_cast<WORD>(strength * 65535 / 10000);
    }
    void Orphan() { device_ = nullptr; }

private:
    ~EffectObject() override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (device_ != nullptr) {
            playing_ = false;
            device_->ForgetEffect(this);
            device_->UpdateMotorsLocked();
        }
    }

    JoystickCore* device_;
    const GUID type_;
    DWORD gain_ = DI_FFNOMINALMAX;
    LONG magnitude_ = 0;
    bool complete_ = false;
    bool playing_ = false;
};

const IID kIID_IDirectInputEffect = {0x515A4A70, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x45, 0x46, 0x46, 0x00}};

JoystickCore::~JoystickCore()
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (EffectObject* effect : effects_) effect->Orphan();
    const bool hadEffects = !effects_.empty();
    effects_.clear();
    if (hadEffects) UpdateMotorsLocked();
    for (auto it = g_devices.begin(); it != g_devices.end(); ++it) {
        if (*it == this) {
            g_devices.erase(it);
            break;
        }
    }
    ForgetEvent();
}

HRESULT JoystickCore::CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out,
                                   IUnknown* outer)
{
    if (out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DIERR_NOINTERFACE;
    const bool constant = IsEqualGUID(type, GUID_ConstantForce);
    if (ShouldFail("CreateEffect", constant ? "ConstantForce" : "Sine")) return E_FAIL;
    if (!shape_.forceFeedback) return DIERR_UNSUPPORTED;
    if (!constant && !IsEqualGUID(type, GUID_Sine)) return DIERR_DEVICENOTREG;
    HRESULT valid = ValidateEffect(type, effect);
    if (FAILED(valid)) return valid;
    if (SlotOfSerial(serial_) < 0) return DIERR_UNPLUGGED;
    auto* made = new EffectObject(this, type, kIID_IDirectInputEffect);
    std::lock_guard<std::mutex> hold(g_lock);
    if (effect != nullptr) made->Take(*effect, DIEP_GAIN | DIEP_TYPESPECIFICPARAMS);
    effects_.push_back(made);
    *out = made;
    return DI_OK;
}

void JoystickCore::ForgetEffect(EffectObject* effect)
{
    for (auto it = effects_.begin(); it != effects_.end(); ++it) {
        if (*it == effect) {
            effects_.erase(it);
            return;
        }
    }
}

void JoystickCore::StopEffectsLocked()
{
    for (EffectObject* effect : effects_) effect->Halt();
    UpdateMotorsLocked();
}

void JoystickCore::UpdateMotorsLocked()
{
    if (!shape_.forceFeedback) return;
    WORD left = 0, right = 0;
    for (const EffectObject* effect : effects_) {
        if (!effect->playing()) continue;
        WORD& motor = effect->constant() ? left : right;
        const WORD speed = effect->MotorSpeed();
        if (speed > motor) motor = speed;
    }
    SetPadMotors(SlotOfSerial(serial_), left, right);
}

// The COM face of a joystick, for one interface version.
template <typename Interface>
class JoystickObjectFor final : public ComObject<Interface> {
public:
    JoystickObjectFor(uint32_t serial, bool version8, const PadShape& shape, const IID& iid)
        : ComObject<Interface>(iid), core_(serial, version8, shape)
    {
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override { return core_.GetCapabilities(caps); }
    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) override
    {
        return core_.GetProperty(property, header);
    }
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override
    {
        return core_.SetProperty(property, header);
    }
    HRESULT Acquire() override { return core_.Acquire(); }
    HRESULT Unacquire() override { return core_.Unacquire(); }
    HRESULT GetDeviceState(DWORD size, void* data) override { return core_.GetDeviceState(size, data); }
    HRESULT GetDeviceData(DWORD recordSize, void* records, DWORD* inOut, DWORD flags) override
    {
        return core_.GetDeviceData(recordSize, records, inOut, flags);
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override { return core_.SetDataFormat(format); }
    HRESULT SetEventNotification(HANDLE event) override { return core_.SetEventNotification(event); }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        return core_.SetCooperativeLevel(window, flags);
    }
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override { return core_.GetDeviceInfo(instance); }
    HRESULT Poll() override { return core_.Poll(); }
    HRESULT CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out,
                         IUnknown* outer) override
    {
        return core_.CreateEffect(type, effect, out, outer);
    }

private:
    ~JoystickObjectFor() override = default;

    JoystickCore core_;
};

}  // namespace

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
    if (!SerialOf(device, &serial) || !ReadPad(SlotOfSerial(serial), &view)) return DIERR_DEVICENOTREG;
    if (faults::ShouldFail("DirectInput.CreateDevice.Joystick")) return DIERR_DEVICENOTREG;
    if (version8) {
        *object = static_cast<IDirectInputDevice8A*>(
            new JoystickObjectFor<IDirectInputDevice8A>(serial, true, view.shape, IID_IDirectInputDevice8A));
    } else {
        *object = static_cast<IDirectInputDevice7A*>(
            new JoystickObjectFor<IDirectInputDevice7A>(serial, false, view.shape, IID_IDirectInputDevice7A));
    }
    return DI_OK;
}

bool EnumJoysticks(bool version8, LPDIENUMDEVICESCALLBACKA callback, void* reference)
{
    for (int slot = 0; slot < kMaxPads; ++slot) {
        PadView view;
        if (!ReadPad(slot, &view)) continue;
        DIDEVICEINSTANCEA instance{};
        instance.dwSize = sizeof(instance);
        FillInstance(view, version8, &instance);
        if (callback(&instance, reference) == DIENUM_STOP) return false;
    }
    return true;
}

void NotifyJoystickDevices(uint32_t serial)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (JoystickCore* device : g_devices) {
        if (device->serial() == serial) device->Signal();
    }
}

}  // namespace input
}  // namespace qzp
