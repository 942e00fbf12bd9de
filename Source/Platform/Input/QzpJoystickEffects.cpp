// The force-feedback effects of a joystick device (a constant force or a sine) and the pad
// motors they drive.
#include <mutex>

#include "../System/QzpComObject.h"
#include "QzpDeviceFormat.h"
#include "QzpJoystickDevice.h"

namespace qzp {
namespace input {
namespace joystick {
namespace {

HRESULT ValidateEffect(const GUID& type, const DIEFFECT* effect)
{
    // A null DIEFFECT is accepted at creation; SetParameters rejects null before calling here.
    if (effect == nullptr) return DI_OK;  // parameters may come later
    if (effect->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
    if (effect->cAxes > 0 && effect->rgdwAxes == nullptr) return DIERR_INVALIDPARAM;
    // At most two axes are accepted.
    if (effect->cAxes > 2) return DIERR_INVALIDPARAM;
    if (effect->lpEnvelope != nullptr && effect->lpEnvelope->dwSize != sizeof(DIENVELOPE)) return DIERR_INVALIDPARAM;
    // A constant force must carry DICONSTANTFORCE; any other type is checked against DIPERIODIC.
    // CreateEffect lets only the sine through as that other type.
    const DWORD size = IsEqualGUID(type, GUID_ConstantForce) ? sizeof(DICONSTANTFORCE) : sizeof(DIPERIODIC);
    if (effect->lpvTypeSpecificParams != nullptr && effect->cbTypeSpecificParams != size) return DIERR_INVALIDPARAM;
    // Gain above DI_FFNOMINALMAX (10000) is refused.
    if (effect->dwGain > DI_FFNOMINALMAX) return DIERR_INVALIDPARAM;
    return DI_OK;
}

}  // namespace

// A force-feedback effect of a joystick device: a constant force or a sine.
class EffectObject final : public ComObject<IDirectInputEffect> {
public:
    // device_ is a plain pointer; the device's destructor clears it through Orphan, after which
    // every call returns DIERR_INPUTLOST.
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
        // Parameters are stored before the start check, so a start refused for lack of exclusive
        // acquisition still keeps them.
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
        // Starting needs type-specific parameters taken at least once, either at creation or
        // through SetParameters.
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
        // Gain changes only when DIEP_GAIN is set. The effect becomes complete only when
        // type-specific parameters are actually supplied.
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
        // Worked example: magnitude -6000 at gain 5000 gives strength 3000, and a speed of
        // 3000*65535/10000 = 19660. The magnitude's sign is dropped and it is capped at 10000.
        long long strength = magnitude_ < 0 ? -static_cast<long long>(magnitude_) : magnitude_;
        if (strength > 10000) strength = 10000;
        strength = strength * gain_ / 10000;
        return static_cast<WORD>(strength * 65535 / 10000);
    }
    void Orphan() { device_ = nullptr; }

private:
    // The destructor is private, so release happens through the ComObject reference count. It
    // takes g_lock, so the lock must not be held when the last reference goes.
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

namespace {

const IID kIID_IDirectInputEffect = {0x515A4A70, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x45, 0x46, 0x46, 0x00}};

}  // namespace

// Every effect is orphaned first so later calls on it return DIERR_INPUTLOST and its destructor
// leaves the device alone. The motors are resent only if effects existed.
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
    // Passing nullptr drops the held notification object.
    HoldEvent(&event_, nullptr);
}

HRESULT JoystickCore::CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out,
                                   IUnknown* outer)
{
    if (out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DIERR_NOINTERFACE;
    const bool constant = IsEqualGUID(type, GUID_ConstantForce);
    // The fault name is picked before the type is checked, so any non-constant type uses "Sine".
    if (ShouldFail("CreateEffect", constant ? "ConstantForce" : "Sine")) return E_FAIL;
    if (!shape_.forceFeedback) return DIERR_UNSUPPORTED;
    if (!constant && !IsEqualGUID(type, GUID_Sine)) return DIERR_DEVICENOTREG;
    HRESULT valid = ValidateEffect(type, effect);
    if (FAILED(valid)) return valid;
    if (SlotOfSerial(serial_) < 0) return DIERR_UNPLUGGED;
    auto* made = new EffectObject(this, type, kIID_IDirectInputEffect);
    std::lock_guard<std::mutex> hold(g_lock);
    // Initial parameters are taken as if both DIEP_GAIN and DIEP_TYPESPECIFICPARAMS were set. The
    // new effect starts stopped.
    if (effect != nullptr) made->Take(*effect, DIEP_GAIN | DIEP_TYPESPECIFICPARAMS);
    // The device lists the effect so it can halt it on unacquire and orphan it on destruction.
    // ForgetEffect removes it again when the effect is released first.
    effects_.push_back(made);
    *out = made;
    return DI_OK;
}

void JoystickCore::ForgetEffect(EffectObject* effect)
{
    for (auto it = effects_.begin(); it != effects_.end(); ++it) {
        if (*it == effect) {
            // Only the first match is removed.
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
    // Pads without force feedback are never sent motor values.
    if (!shape_.forceFeedback) return;
    WORD left = 0, right = 0;
    for (const EffectObject* effect : effects_) {
        if (!effect->playing()) continue;
        // Constant forces drive the left motor and sines the right. Each motor takes the fastest
        // playing effect, not the sum, and both are 0 when nothing plays.
        WORD& motor = effect->constant() ? left : right;
        const WORD speed = effect->MotorSpeed();
        if (speed > motor) motor = speed;
    }
    SetPadMotors(SlotOfSerial(serial_), left, right);
}
}  // namespace joystick
}  // namespace input
}  // namespace qzp
