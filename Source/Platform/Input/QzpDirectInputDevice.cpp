// DirectInput keyboard and mouse devices.
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "../QzpFaults.h"
#include "../System/QzpClock.h"
#include "../System/QzpKernelObject.h"
#include "../System/QzpThread.h"
#include "QzpDeviceFormat.h"
#include "QzpDeviceObject.h"
#include "QzpDirectInput.h"
#include "QzpInputHardware.h"
#include "QzpKeyTable.h"

namespace qzp {
namespace input {
namespace {

// Picks the object list, the device type numbers, the fault-name suffix and which hardware changes
// a device hears.
enum class DeviceKind { Keyboard, Mouse };

// The sources of the device objects: the key code on a keyboard; on a mouse 0-2 the axes,
// 3 on the buttons.
constexpr int kMouseAxisCount = 3;

// An object the program's data format selected, and where its value goes.
struct MappedObject {
    // Index into the hardware: a key code on keyboards; on a mouse, 0-2 for the axes and 3 upward
    // for the buttons.
    int source;
    // Byte offset in the program's buffer as the format entry gave it; also used as dwOfs in
    // buffered events.
    DWORD offset;
    // Axes are written as a four-byte LONG; keys and buttons as one byte of 0x80 or 0.
    bool axis;
};

// One queued change, copied field by field into a DIDEVICEOBJECTDATA record by GetDeviceData.
struct BufferedEvent {
    DWORD offset;
    DWORD data;
    DWORD time;
    DWORD sequence;
};

// Zero-initialised global state of the host keys and mouse buttons. Mouse motion is not stored
// here but summed in each device.
struct Hardware {
    bool keys[256];
    bool mouseButtons[kMouseButtonCount];
    // Incremented for each event any device keeps, so sequence numbers rise across all devices.
    DWORD sequence;
};

class DeviceCore;

std::mutex g_lock;  // guards the hardware state and every device's state
Hardware g_hardware;
// Every live DeviceCore. Each adds itself in its constructor and removes itself in its destructor,
// both under g_lock, and hardware changes walk this list.
std::vector<DeviceCore*> g_devices;

// Built once from the host key table: one push button per distinct key code, with instance and
// source both equal to that code. A format entry asking for instance 30 thus reads key code 30;
// repeated codes in the table are skipped.
const std::vector<DeviceObject>& KeyboardObjects()
{
    static const std::vector<DeviceObject> objects = [] {
        std::vector<DeviceObject> list;
        bool seen[256] = {};
        int count = 0;
        const HostKey* keys = HostKeyTable(&count);
        for (int i = 0; i < count; ++i) {
            int dik = keys[i].dik;
            if (seen[dik]) continue;
            seen[dik] = true;
            list.push_back({&GUID_Key, DIDFT_PSHBUTTON, static_cast<DWORD>(dik), dik});
        }
        return list;
    }();
    return objects;
}

// X, Y and the wheel as relative axes with instance and source 0-2, then each button with instance
// and source 3 plus its index.
const std::vector<DeviceObject>& MouseObjects()
{
    static const std::vector<DeviceObject> objects = [] {
        std::vector<DeviceObject> list = {
            {&GUID_XAxis, DIDFT_RELAXIS, 0, 0},
            {&GUID_YAxis, DIDFT_RELAXIS, 1, 1},
            {&GUID_ZAxis, DIDFT_RELAXIS, 2, 2},
        };
        for (int b = 0; b < kMouseButtonCount; ++b) {
            list.push_back({&GUID_Button, DIDFT_PSHBUTTON, static_cast<DWORD>(3 + b), 3 + b});
        }
        return list;
    }();
    return objects;
}

const char* KindName(DeviceKind kind) { return kind == DeviceKind::Keyboard ? "Keyboard" : "Mouse"; }

// Reading a device runs every frame: the call's name is only built while a fault is armed.
bool ShouldFail(DeviceKind kind, const char* method)
{
    // Skips building the string when no fault is armed.
    if (!faults::AnyArmed()) return false;
    const std::string name = std::string("DirectInputDevice.") + method + "." + KindName(kind);
    return faults::ShouldFail(name.c_str());
}

// The behaviour of one device; the interface objects of both versions forward to it.
class DeviceCore {
public:
    // Once registered, the device hears hardware changes; until it is acquired, only its mouse
    // position totals move.
    DeviceCore(bool version8, DeviceKind kind) : kind_(kind), version8_(version8)
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_devices.push_back(this);
    }

    // Leaving g_devices under the lock before dropping the event ensures no hardware change can
    // reach this object or its event afterwards.
    ~DeviceCore()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (auto it = g_devices.begin(); it != g_devices.end(); ++it) {
            if (*it == this) {
                g_devices.erase(it);
                break;
            }
        }
        HoldEvent(&event_, nullptr);
    }

    DeviceKind kind() const { return kind_; }

    // dwSize must match exactly. The keyboard reports as many buttons as it has distinct key
    // codes; the mouse reports three axes and its button count. Both always report as attached.
    HRESULT GetCapabilities(DIDEVCAPS* caps)
    {
        if (caps == nullptr || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        caps->dwFlags = DIDC_ATTACHED;
        caps->dwDevType = DeviceType();
        caps->dwAxes = kind_ == DeviceKind::Mouse ? kMouseAxisCount : 0;
        caps->dwButtons = static_cast<DWORD>(kind_ == DeviceKind::Mouse ? kMouseButtonCount : KeyboardObjects().size());
        caps->dwPOVs = 0;
        return DI_OK;
    }

    // Only device-wide DWORD properties are read. ValidDeviceHeader requires a DIPROPDWORD-sized
    // record with DIPH_DEVICE and object 0, so any other record fails with DIERR_INVALIDPARAM
    // before the property is looked at.
    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header)
    {
        if (!ValidDeviceHeader(header, sizeof(DIPROPDWORD))) return DIERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(g_lock);
        auto* value = reinterpret_cast<DIPROPDWORD*>(header);
        switch (property) {
        case DIPROP_BUFFERSIZE:
            value->dwData = bufferSize_;
            return DI_OK;
        case DIPROP_AXISMODE:
            if (kind_ != DeviceKind::Mouse) return DIERR_UNSUPPORTED;
            value->dwData = absoluteAxes_ ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL;
            return DI_OK;
        default:
            return DIERR_UNSUPPORTED;
        }
    }

    // An injected fault wins before validation. Properties change only while the device is not
    // acquired.
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header)
    {
        if (ShouldFail(kind_, "SetProperty")) return E_FAIL;
        if (!ValidDeviceHeader(header, sizeof(DIPROPDWORD))) return DIERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        DWORD data = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        switch (property) {
        case DIPROP_BUFFERSIZE:
            // Shrinking drops the newest events and keeps the oldest: 10 queued with a new size of
            // 4 leaves the first 4. A size of 0 makes GetDeviceData return DIERR_NOTBUFFERED. The
            // overflow flag is left as it was.
            bufferSize_ = data;
            while (buffer_.size() > bufferSize_) buffer_.pop_back();
            return DI_OK;
        case DIPROP_AXISMODE:
            if (kind_ != DeviceKind::Mouse) return DIERR_UNSUPPORTED;
            if (data != DIPROPAXISMODE_ABS && data != DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
            // SetDataFormat resets this from the format's flags, so an axis mode set before
            // choosing a format is lost.
            absoluteAxes_ = data == DIPROPAXISMODE_ABS;
            return DI_OK;
        default:
            return DIERR_UNSUPPORTED;
        }
    }

    HRESULT Acquire()
    {
        if (ShouldFail(kind_, "Acquire")) return DIERR_OTHERAPPHASPRIO;
        std::lock_guard<std::mutex> hold(g_lock);
        // A data format must be set first.
        if (!formatSet_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
        // Only an exclusive request is checked, and only against another acquired, exclusive
        // device of the same kind in this process. A non-exclusive device acquires even while
        // another holds the kind exclusively.
        if ((level_ & DISCL_EXCLUSIVE) != 0) {
            for (const DeviceCore* other : g_devices) {
                if (other != this && other->kind_ == kind_ && other->acquired_ &&
                    (other->level_ & DISCL_EXCLUSIVE) != 0) {
                    return DIERR_OTHERAPPHASPRIO;
                }
            }
        }
        acquired_ = true;
        // Zeroing here makes the first reading report movement since this acquisition, not
        // anything left from an earlier one.
        for (LONG& moved : relative_) moved = 0;
        return DI_OK;
    }

    HRESULT Unacquire()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Unacquiring keeps the format, the queued events and the notification.
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data)
    {
        // An injected fault unacquires the device through LoseInput, so later calls return
        // DIERR_NOTACQUIRED until Acquire succeeds again.
        if (ShouldFail(kind_, "GetDeviceState")) return LoseInput();
        std::lock_guard<std::mutex> hold(g_lock);
        if (!acquired_) return DIERR_NOTACQUIRED;
        // size must equal the format's dwDataSize exactly.
        if (data == nullptr || size != dataSize_) return DIERR_INVALIDPARAM;
        auto* bytes = static_cast<BYTE*>(data);
        // Zeroed first, so optional entries that matched nothing read as 0.
        std::memset(bytes, 0, size);
        for (const MappedObject& object : map_) {
            if (object.axis) {
                // In absolute mode an axis reads its total since the device was created; in
                // relative mode it reads the movement since the last reading or acquisition. With
                // c_dfDIMouse, X fills bytes 0-3 and the first button byte 12.
                LONG value = absoluteAxes_ ? absolute_[object.source] : relative_[object.source];
                std::memcpy(bytes + object.offset, &value, sizeof(value));
            } else {
                bytes[object.offset] = SourceDown(object.source) ? 0x80 : 0x00;
            }
        }
        // Relative axes report the movement since the previous reading.
        for (LONG& moved : relative_) moved = 0;
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD recordSize, void* records, DWORD* inOut, DWORD flags)
    {
        // The fault check comes before the argument checks, so even a malformed call loses input
        // while a fault is armed.
        if (ShouldFail(kind_, "GetDeviceData")) return LoseInput();
        if (inOut == nullptr || (flags & ~DIGDD_PEEK) != 0) return DIERR_INVALIDPARAM;
        // 16-byte records are always accepted; 20-byte ones only by a DirectInput 8 device.
        const bool fullRecord = recordSize == sizeof(DIDEVICEOBJECTDATA);
        if (recordSize != sizeof(DIDEVICEOBJECTDATA_DX3) && !(fullRecord && version8_)) {
            return DIERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> hold(g_lock);
        if (!acquired_) return DIERR_NOTACQUIRED;
        if (bufferSize_ == 0) return DIERR_NOTBUFFERED;
        const bool peek = (flags & DIGDD_PEEK) != 0;
        size_t count = buffer_.size();
        // count is the smaller of the queue length and *inOut, unless *inOut is INFINITE. With 5
        // queued and *inOut 3, three records are written, three removed, and *inOut stays 3.
        if (*inOut != INFINITE && *inOut < count) count = *inOut;
        if (records != nullptr) {
            auto* out = static_cast<BYTE*>(records);
            for (size_t i = 0; i < count; ++i) {
                const BufferedEvent& event = buffer_[i];
                // A full record is built and only recordSize bytes are copied, so 16-byte records
                // leave out uAppData, which is always 0 here.
                DIDEVICEOBJECTDATA record{event.offset, event.data, event.time, event.sequence, 0};
                std::memcpy(out + i * recordSize, &record, recordSize);
            }
        }
        // Events dropped since the last removing read are reported as DI_BUFFEROVERFLOW. A
        // removing read clears the flag even if it took nothing; a peek keeps both the events and
        // the flag.
        HRESULT result = overflowed_ ? DI_BUFFEROVERFLOW : DI_OK;
        if (!peek) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
            overflowed_ = false;
        }
        *inOut = static_cast<DWORD>(count);
        return result;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format)
    {
        if (ShouldFail(kind_, "SetDataFormat")) return E_FAIL;
        if (!IsWellFormedFormat(format)) return DIERR_INVALIDPARAM;
        // Built before taking the lock because it reads only the constant object lists and kind_.
        // Any failure, or an acquired device, keeps the previous format.
        std::vector<MappedObject> map;
        HRESULT result = BuildMap(*format, &map);
        if (FAILED(result)) return result;
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        map_ = std::move(map);
        dataSize_ = format->dwDataSize;
        // A new format resets the axis mode from its flags and discards queued events and
        // overflow; the mouse axis counters are kept.
        absoluteAxes_ = (format->dwFlags & DIDF_ABSAXIS) != 0;
        formatSet_ = true;
        buffer_.clear();
        overflowed_ = false;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event)
    {
        if (ShouldFail(kind_, "SetEventNotification")) return E_FAIL;
        KernelObjectBase* object = nullptr;
        // Resolved outside the lock. A null handle gives a null object, which clears the
        // notification.
        HRESULT named = NotificationObject(event, &object);
        if (FAILED(named)) return named;
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        // HoldEvent takes the device's own reference and lets go of the previous one.
        HoldEvent(&event_, object);
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags)
    {
        if (ShouldFail(kind_, "SetCooperativeLevel")) return E_FAIL;
        const DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND |
                            DISCL_NOWINKEY;
        // Exclusive access to the keyboard or mouse is only granted in the foreground.
        HRESULT checked = CheckCooperativeLevel(window, flags, known, true);
        if (FAILED(checked)) return checked;
        std::lock_guard<std::mutex> hold(g_lock);
        if (acquired_) return DIERR_ACQUIRED;
        // Only the flags are kept; the window is checked but not stored. In this file the level
        // matters only to Acquire's exclusivity check.
        level_ = flags;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance)
    {
        if (instance == nullptr || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        // The same description EnumDevices hands out for this kind and version.
        FillInstance(kind_ == DeviceKind::Keyboard ? GUID_SysKeyboard : GUID_SysMouse, version8_, instance);
        return DI_OK;
    }

    HRESULT Poll()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Keyboards and mice report by themselves; polling has nothing to do.
        return acquired_ ? DI_NOEFFECT : DIERR_NOTACQUIRED;
    }

    HRESULT CreateEffect(const GUID&, const DIEFFECT*, IDirectInputEffect** out, IUnknown*)
    {
        // The out pointer is cleared even though no effect is made.
        if (out != nullptr) *out = nullptr;
        return DIERR_UNSUPPORTED;  // keyboards and mice have no force feedback
    }

    // ---- Called with g_lock held, when the hardware changed ------------------------
    void OnSourceChanged(int source, LONG delta)
    {
        // Mouse axis totals move on every change, acquired or not. Relative counters, buffered
        // events and the notification need the device to be acquired.
        if (kind_ == DeviceKind::Mouse && source < kMouseAxisCount) {
            absolute_[source] += delta;
            if (acquired_) relative_[source] += delta;
        }
        if (!acquired_) return;
        // Only the first map entry for this source counts; BuildMap never maps one device object
        // twice, so there is at most one.
        for (const MappedObject& object : map_) {
            if (object.source != source) continue;
            // Buttons report their state after the change, since callers update g_hardware first.
            // An axis reports the signed delta as a DWORD, so a move of -3 gives 0xFFFFFFFD.
            DWORD data = object.axis ? static_cast<DWORD>(delta) : (SourceDown(source) ? 0x80u : 0u);
            if (bufferSize_ > 0) {
                // A full buffer drops the new event and sets overflowed_, but the notification
                // still fires; the shared sequence advances only for events kept.
                if (buffer_.size() >= bufferSize_) {
                    overflowed_ = true;
                } else {
                    buffer_.push_back({object.offset, data, timeGetTime(), ++g_hardware.sequence});
                }
            }
            // Fires only for sources the format mapped, whether or not the device is buffered.
            if (event_ != nullptr) SetEvent(event_);
            break;
        }
    }

    // Static, so EnumDevices can describe a device without creating one. Any GUID other than the
    // keyboard's is described as the mouse, and dwSize is left as the caller set it.
    static void FillInstance(const GUID& device, bool version8, DIDEVICEINSTANCEA* instance)
    {
        const bool keyboard = IsEqualGUID(device, GUID_SysKeyboard);
        instance->guidInstance = device;
        instance->guidProduct = device;
        instance->dwDevType = TypeOf(keyboard, version8);
        std::strcpy(instance->tszInstanceName, keyboard ? "Keyboard" : "Mouse");
        std::strcpy(instance->tszProductName, keyboard ? "Keyboard" : "Mouse");
        instance->guidFFDriver = GUID{};
        instance->wUsagePage = 1;
        instance->wUsage = keyboard ? 6 : 2;
    }

    static DWORD TypeOf(bool keyboard, bool version8)
    {
        if (version8) return keyboard ? DI8DEVTYPE_KEYBOARD : DI8DEVTYPE_MOUSE;
        return keyboard ? DIDEVTYPE_KEYBOARD : DIDEVTYPE_MOUSE;
    }

private:
    DWORD DeviceType() const { return TypeOf(kind_ == DeviceKind::Keyboard, version8_); }

    static bool ValidDeviceHeader(const DIPROPHEADER* header, DWORD size)
    {
        return header != nullptr && header->dwHeaderSize == sizeof(DIPROPHEADER) && header->dwSize == size &&
               header->dwHow == DIPH_DEVICE && header->dwObj == 0;
    }

    bool SourceDown(int source) const
    {
        // Key codes are masked to 0-255. A mouse source below 3 is an axis and reads as up.
        if (kind_ == DeviceKind::Keyboard) return g_hardware.keys[source & 0xFF];
        int button = source - kMouseAxisCount;
        return button >= 0 && button < kMouseButtonCount && g_hardware.mouseButtons[button];
    }

    // Fits each object of the format to an object of the device, as DirectInput does:
    // by type, type id and instance, first free match; optional objects may go unmatched.
    HRESULT BuildMap(const DIDATAFORMAT& format, std::vector<MappedObject>* map) const
    {
        // Walks the format's entries in order and gives each the first unused device object it
        // matches, so entries for any button take the mouse buttons in turn. Under c_dfDIMouse, X,
        // Y and the wheel go to offsets 0, 4 and 8, and the buttons start at 12.
        const std::vector<DeviceObject>& objects = kind_ == DeviceKind::Keyboard ? KeyboardObjects() : MouseObjects();
        std::vector<bool> used(objects.size(), false);
        for (DWORD i = 0; i < format.dwNumObjs; ++i) {
            const DIOBJECTDATAFORMAT& wanted = format.rgodf[i];
            const int found = MatchFormatObject(objects, used, wanted);
            if (found < 0) {
                // An unmatched optional entry is skipped; an unmatched required one fails the
                // whole format.
                if ((wanted.dwType & DIDFT_OPTIONAL) != 0) continue;
                return DIERR_INVALIDPARAM;
            }
            const bool axis = (objects[found].typeBits & DIDFT_AXIS) != 0;
            const DWORD width = axis ? 4 : 1;
            // Axes need four in-range, aligned bytes at their offset; keys and buttons need one
            // in-range byte.
            if (!FitsFormat(format, wanted.dwOfs, width)) return DIERR_INVALIDPARAM;
            used[found] = true;
            map->push_back({objects[found].source, wanted.dwOfs, axis});
        }
        return DI_OK;
    }

    // Takes g_lock itself, so callers invoke it before taking the lock.
    HRESULT LoseInput()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        acquired_ = false;
        return DIERR_INPUTLOST;
    }

    const DeviceKind kind_;
    const bool version8_;
    bool formatSet_ = false;
    std::vector<MappedObject> map_;
    DWORD dataSize_ = 0;
    bool absoluteAxes_ = false;
    // A new device is non-exclusive and in the background until SetCooperativeLevel changes it.
    DWORD level_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool acquired_ = false;
    // 0 means unbuffered: no events are queued, and GetDeviceData fails.
    DWORD bufferSize_ = 0;
    std::deque<BufferedEvent> buffer_;
    bool overflowed_ = false;
    // A reference taken through HoldEvent, released on replacement or in the destructor.
    KernelObjectBase* event_ = nullptr;
    // Mouse movement per axis since the last GetDeviceState or Acquire.
    LONG relative_[kMouseAxisCount] = {};
    // Mouse movement per axis summed since the device was created.
    LONG absolute_[kMouseAxisCount] = {};
};

// Callers hold g_lock, which both this walk of g_devices and OnSourceChanged rely on.
void ForEachDevice(DeviceKind kind, int source, LONG delta)
{
    for (DeviceCore* device : g_devices) {
        if (device->kind() == kind) device->OnSourceChanged(source, delta);
    }
}

}  // namespace

void HardwareKey(int dik, bool down)
{
    // Key code 0 and codes above 255 are ignored. A report that repeats the current state changes
    // nothing, so a held key produces no further events.
    if (dik <= 0 || dik > 255) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_hardware.keys[dik] == down) return;
    g_hardware.keys[dik] = down;
    ForEachDevice(DeviceKind::Keyboard, dik, 0);
}

bool HardwareKeyDown(int dik)
{
    if (dik <= 0 || dik > 255) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    return g_hardware.keys[dik];
}

void HardwareMouseButton(int button, bool down)
{
    if (button < 0 || button >= kMouseButtonCount) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_hardware.mouseButtons[button] == down) return;
    g_hardware.mouseButtons[button] = down;
    // Button b becomes mouse source 3 + b, after the axes.
    ForEachDevice(DeviceKind::Mouse, kMouseAxisCount + button, 0);
}

void HardwareMouseMotion(int dx, int dy, int wheel)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Each nonzero axis is sent separately. A move of (5, -2, 0) queues an X event with 5 and a Y
    // event with 0xFFFFFFFE, each with its own sequence number, and the wheel is skipped.
    const int moves[kMouseAxisCount] = {dx, dy, wheel};
    for (int axis = 0; axis < kMouseAxisCount; ++axis) {
        if (moves[axis] != 0) ForEachDevice(DeviceKind::Mouse, axis, moves[axis]);
    }
}

bool IsKnownInputDevice(const GUID& device)
{
    return IsEqualGUID(device, GUID_SysKeyboard) || IsEqualGUID(device, GUID_SysMouse);
}

HRESULT CreateInputDevice(const GUID& device, bool version8, void** object)
{
    if (object == nullptr) return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (!IsKnownInputDevice(device)) return DIERR_DEVICENOTREG;
    const DeviceKind kind = IsEqualGUID(device, GUID_SysKeyboard) ? DeviceKind::Keyboard : DeviceKind::Mouse;
    // The fault is checked only once the GUID is known, so an injected failure looks like an
    // unregistered device of that kind.
    if (faults::ShouldFail(kind == DeviceKind::Keyboard ? "DirectInput.CreateDevice.Keyboard"
                                                        : "DirectInput.CreateDevice.Mouse")) {
        return DIERR_DEVICENOTREG;
    }
    *object = NewDeviceObject<DeviceCore>(version8, kind);
    return DI_OK;
}

// Lets the DirectInput object's EnumDevices describe the keyboard and mouse without creating a
// device.
void FillDeviceInstance(const GUID& device, bool version8, DIDEVICEINSTANCEA* instance)
{
    DeviceCore::FillInstance(device, version8, instance);
}

}  // namespace input
}  // namespace qzp
