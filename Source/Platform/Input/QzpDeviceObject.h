// The COM face of a DirectInput device, for one interface version. Both versions behave
// alike, so every method goes to the device's core; the core type says what the device is
// (keyboard or mouse, joystick) and is built from the version plus its own arguments.
#pragma once

#include <utility>

#include "../System/QzpComObject.h"
#include "QzpDirectInput.h"

namespace qzp {
namespace input {

template <typename Interface, typename Core>
class DeviceObjectFor final : public ComObject<Interface> {
public:
    template <typename... Args>
    explicit DeviceObjectFor(const IID& iid, Args&&... args)
        : ComObject<Interface>(iid), core_(std::forward<Args>(args)...)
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
    ~DeviceObjectFor() override = default;

    Core core_;
};

// A new device object of the version asked for, as CreateDevice hands it out; its core is
// built as Core(version8, args...).
template <typename Core, typename... Args>
void* NewDeviceObject(bool version8, const Args&... args)
{
    if (version8) {
        return static_cast<IDirectInputDevice8A*>(
            new DeviceObjectFor<IDirectInputDevice8A, Core>(IID_IDirectInputDevice8A, true, args...));
    }
    return static_cast<IDirectInputDevice7A*>(
        new DeviceObjectFor<IDirectInputDevice7A, Core>(IID_IDirectInputDevice7A, false, args...));
}

}  // namespace input
}  // namespace qzp
