// The joystick device core shared by the files of the joystick devices: the values a data
// format can select, the axis settings, and the device's behaviour, which the interface
// objects of both versions forward to.
#pragma once

#include <mutex>
#include <vector>

#include "../System/QzpKernelObject.h"
#include "QzpDirectInput.h"
#include "QzpPads.h"

namespace qzp {
namespace input {
namespace joystick {

// Sources of a joystick's values: axes 0-5 (X Y Z Rx Ry Rz), sliders 6-7, hats 8-11,
// buttons 12-43.
constexpr int kSliderSource = 6;
constexpr int kHatSource = 8;
constexpr int kButtonSource = 12;
constexpr int kValueAxes = 8;  // the axes and sliders have ranges
constexpr int kNoSource = -1;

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

class EffectObject;
class JoystickCore;

extern std::mutex g_lock;  // guards every joystick device and effect
extern std::vector<JoystickCore*> g_devices;

// Whether the fault "DirectInputDevice.<method>.Joystick" (or that name with ".<detail>")
// is armed to fail now.
bool ShouldFail(const char* method, const char* detail = nullptr);

// The instance record of a pad, as enumeration and GetDeviceInfo give it.
void FillInstance(const PadView& view, bool version8, DIDEVICEINSTANCEA* instance);

// The behaviour of one joystick device; the interface objects of both versions forward to it.
// Its effect methods, the destructor among them, are in QzpJoystickEffects.cpp.
class JoystickCore {
public:
    JoystickCore(bool version8, uint32_t serial, const PadShape& shape);
    ~JoystickCore();

    uint32_t serial() const { return serial_; }

    HRESULT GetCapabilities(DIDEVCAPS* caps);
    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header);
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header);
    HRESULT Acquire();
    HRESULT Unacquire();
    HRESULT Poll();
    HRESULT GetDeviceState(DWORD size, void* data);
    HRESULT GetDeviceData(DWORD, void*, DWORD* inOut, DWORD);
    HRESULT SetDataFormat(const DIDATAFORMAT* format);
    HRESULT SetEventNotification(HANDLE event);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance);
    HRESULT CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out, IUnknown* outer);

    // ---- Called with g_lock held ----------------------------------------------------
    void Signal();
    void ForgetEffect(EffectObject* effect);
    // Sends the motors the playing effects ask for to the pad.
    void UpdateMotorsLocked();
    bool ExclusivelyAcquired() const { return acquired_ && (level_ & DISCL_EXCLUSIVE) != 0; }

private:
    bool Read(PadView* view) const { return ReadPad(SlotOfSerial(serial_), view); }

    HRESULT LoseInput();
    void StopEffectsLocked();  // with g_lock held
    bool FaultFor(DIPROPID property, int axis) const;

    // The axis a property header names: -1 for the whole device; an offset must be an axis
    // of the data format.
    HRESULT AxisOf(const DIPROPHEADER& header, int* axis) const;
    HRESULT BuildMap(const DIDATAFORMAT& format, std::vector<MappedObject>* map) const;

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

}  // namespace joystick
}  // namespace input
}  // namespace qzp
