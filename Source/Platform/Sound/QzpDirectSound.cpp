// The DirectSound device object, the ids it answers to, its description, and the
// functions "DSOUND.DLL" exports.
#include "QzpDirectSound.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "QzpSoundBuffer.h"
#include "QzpSoundDevice.h"
#include "QzpSoundMixer.h"

namespace qzp {

// ---- Ids: the platform's own values ("QZS" in the first word) -------------------------
const CLSID CLSID_DirectSound = {0x515A5301, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x53, 0x4E, 0x44, 0x01}};
// The ids that follow are fixed values: nothing derives them, and each is compared only by
// IsEqualGUID.
const CLSID CLSID_DirectSound8 = {0x515A5302, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x53, 0x4E, 0x44, 0x08}};
const IID IID_IDirectSound = {0x515A5311, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x53, 0x4E, 0x44, 0x01}};
const IID IID_IDirectSound8 = {0x515A5312, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x53, 0x4E, 0x44, 0x08}};
const IID IID_IDirectSoundBuffer = {0x515A5321, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x53, 0x42, 0x55, 0x46}};
const GUID DSDEVID_DefaultPlayback = {0x515A5331, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x50, 0x4C, 0x41, 0x59}};

namespace sound {
namespace {

// Guards g_description so a replacement through SetDeviceDescription and a read through
// CurrentDeviceDescription never overlap on a half-copied record.
std::mutex g_descriptionLock;
// Starts as the default description during static initialisation; ResetDeviceDescription goes back
// to it.
DeviceDescription g_description = DefaultDeviceDescription();

}  // namespace

DeviceDescription DefaultDeviceDescription()
{
    DeviceDescription description{};
    // Every mono or stereo, 8- or 16-bit combination is offered for both primary and secondary
    // buffers, so under this description the channel and sample-size flag checks in
    // CreateSoundBuffer and SetFormat always pass.
    description.flags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    description.minRate = DSBFREQUENCY_MIN;
    description.maxRate = DSBFREQUENCY_MAX;
    // No hardware memory: under this description, a buffer that asks for DSBCAPS_LOCHARDWARE alone
    // is refused with DSERR_CONTROLUNAVAIL.
    description.totalHwMemBytes = 0;
    description.freeHwMemBytes = 0;
    return description;
}

DeviceDescription CurrentDeviceDescription()
{
    std::lock_guard<std::mutex> hold(g_descriptionLock);
    // Returns a copy, so a caller works from one consistent record after the lock is released.
    return g_description;
}

void SetDeviceDescription(const DeviceDescription& description)
{
    std::lock_guard<std::mutex> hold(g_descriptionLock);
    g_description = description;
}

void ResetDeviceDescription() { SetDeviceDescription(DefaultDeviceDescription()); }

}  // namespace sound

namespace {

using sound::DeviceDescription;

// Answers both IID_IDirectSound and IID_IDirectSound8.
class DirectSoundObject final : public ComObject<IDirectSound> {
public:
    DirectSoundObject() : ComObject(IID_IDirectSound, IID_IDirectSound8) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // A null out-pointer is refused with DirectSound's own error before the base class sees
        // it.
        if (object == nullptr) return DSERR_INVALIDPARAM;
        return ComObject::QueryInterface(iid, object);
    }

    HRESULT Initialize(const GUID* device) override
    {
        // Checked first, so a second Initialize returns DSERR_ALREADYINITIALIZED without acquiring
        // the output a second time.
        if (initialised_) return DSERR_ALREADYINITIALIZED;
        if (faults::ShouldFail("DirectSound.Initialize")) return DSERR_GENERIC;
        // Only null (the default device) or the one enumerated device id is accepted.
        if (device != nullptr && !IsEqualGUID(*device, DSDEVID_DefaultPlayback)) return DSERR_NODRIVER;
        // A system without an audio output has no driver to open.
        if (!sound::AcquireOutput()) return DSERR_NODRIVER;
        // Set only after AcquireOutput succeeded; the destructor relies on this to pair one
        // ReleaseOutput with it.
        initialised_ = true;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        if (!initialised_) return DSERR_UNINITIALIZED;
        // Levels 1 (DSSCL_NORMAL) to 4 (DSSCL_WRITEPRIMARY) are accepted, and a window is
        // required. The level goes into the state shared with the primary buffer, whose SetFormat
        // needs DSSCL_PRIORITY or higher.
        if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        if (faults::ShouldFail("DirectSound.SetCooperativeLevel")) return DSERR_GENERIC;
        shared_->level = level;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override
    {
        // *buffer is cleared before every other check, so each later failure leaves it null.
        if (buffer == nullptr) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (outer != nullptr) return DSERR_NOAGGREGATION;
        if (desc == nullptr || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        // Zero means no level has been stored: SetCooperativeLevel only stores 1 to 4. So no
        // buffer can be created before it is called.
        if (shared_->level.load() == 0) return DSERR_PRIOLEVELNEEDED;
        const DWORD location = desc->dwFlags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE);
        // Asking for both locations at once is refused; asking for neither is allowed.
        if (location == (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
        const DeviceDescription device = sound::CurrentDeviceDescription();
        // Every buffer is mixed in software; one that must live on the card cannot be made.
        if (location == DSBCAPS_LOCHARDWARE && device.totalHwMemBytes == 0) return DSERR_CONTROLUNAVAIL;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (faults::ShouldFail("DirectSound.CreateSoundBuffer.Primary")) return DSERR_GENERIC;
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
            // The primary buffer gets the device's shared state, so its SetFormat sees the
            // cooperative level. It is always marked as a software buffer.
            return sound::CreatePrimaryBuffer(shared_, desc->dwFlags | DSBCAPS_LOCSOFTWARE, buffer);
        }
        if (faults::ShouldFail("DirectSound.CreateSoundBuffer")) return DSERR_GENERIC;
        if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
        const WAVEFORMATEX& format = *desc->lpwfxFormat;
        // The rate must lie in the current description's range, which tests may narrow.
        if (!sound::IsValidPcmFormat(format, device.minRate, device.maxRate)) return DSERR_BADFORMAT;
        // Any channel count other than 2 is checked against the mono flag, and any sample size
        // other than 16 against the 8-bit flag. For example, stereo 8-bit needs
        // DSCAPS_SECONDARYSTEREO and DSCAPS_SECONDARY8BIT.
        const DWORD channelFlag = format.nChannels == 2 ? DSCAPS_SECONDARYSTEREO : DSCAPS_SECONDARYMONO;
        const DWORD bitsFlag = format.wBitsPerSample == 16 ? DSCAPS_SECONDARY16BIT : DSCAPS_SECONDARY8BIT;
        if ((device.flags & channelFlag) == 0 || (device.flags & bitsFlag) == 0) return DSERR_BADFORMAT;
        // The size must hold at least one whole frame; CreateSecondaryBuffer then rounds it down
        // to a multiple of nBlockAlign.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < format.nBlockAlign) {
            return DSERR_INVALIDPARAM;
        }
        return sound::CreateSecondaryBuffer(*desc, buffer);
    }

    HRESULT GetCaps(DSCAPS* caps) override
    {
        if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (faults::ShouldFail("DirectSound.GetCaps")) return DSERR_GENERIC;
        const DeviceDescription device = sound::CurrentDeviceDescription();
        // Zeroing first leaves every hardware-mixing and 3D count at 0, as fits a software mixer.
        std::memset(caps, 0, sizeof(*caps));
        caps->dwSize = sizeof(DSCAPS);
        caps->dwFlags = device.flags;
        caps->dwMinSecondarySampleRate = device.minRate;
        caps->dwMaxSecondarySampleRate = device.maxRate;
        caps->dwPrimaryBuffers = 1;
        caps->dwTotalHwMemBytes = device.totalHwMemBytes;
        caps->dwFreeHwMemBytes = device.freeHwMemBytes;
        // All free hardware memory is reported as one contiguous block.
        caps->dwMaxContigFreeHwMemBytes = device.freeHwMemBytes;
        return DS_OK;
    }

    // Copies share their sound with the original in the system; the mixer keeps one copy
    // per buffer and offers no duplicates.
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer*, IDirectSoundBuffer** duplicate) override
    {
        // Cleared even though the call always fails, so the caller is never left holding an unset
        // pointer.
        if (duplicate != nullptr) *duplicate = nullptr;
        return DSERR_UNSUPPORTED;
    }

    HRESULT Compact() override { return initialised_ ? DS_OK : DSERR_UNINITIALIZED; }

    HRESULT GetSpeakerConfig(DWORD* config) override
    {
        if (config == nullptr) return DSERR_INVALIDPARAM;
        if (!initialised_) return DSERR_UNINITIALIZED;
        *config = speakerConfig_;
        return DS_OK;
    }

    HRESULT SetSpeakerConfig(DWORD config) override
    {
        if (!initialised_) return DSERR_UNINITIALIZED;
        // Any value is stored and returned as given by GetSpeakerConfig; nothing else here reads
        // it.
        speakerConfig_ = config;
        return DS_OK;
    }

private:
    ~DirectSoundObject() override
    {
        // Releases the output only for an object whose Initialize succeeded, matching its one
        // AcquireOutput.
        if (initialised_) sound::ReleaseOutput();
    }

    // Lets the performance's opener set the cooperative level directly in shared_.
    friend HRESULT sound::OpenDeviceForPerformance(IDirectSound** out);

    bool initialised_ = false;
    DWORD speakerConfig_ = 4;  // stereo
    std::shared_ptr<sound::DeviceShared> shared_ = std::make_shared<sound::DeviceShared>();
};

HRESULT MakeDirectSound(const IID& iid, void** object)
{
    // Only the two DirectSound interface ids are served; both get the object as IDirectSound.
    if (!IsEqualGUID(iid, IID_IDirectSound) && !IsEqualGUID(iid, IID_IDirectSound8)) return E_NOINTERFACE;
    *object = static_cast<IDirectSound*>(new DirectSoundObject());
    return S_OK;
}

HRESULT CreateDirectSoundClass(const IID& iid, void** object)
{
    // An injected failure looks to the caller like an unregistered class.
    if (faults::ShouldFail("DirectSound.Create")) return REGDB_E_CLASSNOTREG;
    return MakeDirectSound(iid, object);
}

// Constructing the static object below registers both class ids with the same factory during
// static initialisation.
struct RegisterDirectSoundClasses {
    RegisterDirectSoundClasses()
    {
        RegisterComClass(CLSID_DirectSound, CreateDirectSoundClass);
        RegisterComClass(CLSID_DirectSound8, CreateDirectSoundClass);
    }
};
const RegisterDirectSoundClasses g_registration;

}  // namespace

HRESULT sound::OpenDeviceForPerformance(IDirectSound** out)
{
    *out = nullptr;
    // Skips the DirectSound.Create fault check; Initialize(nullptr) still opens the default output
    // and can still fail.
    auto* device = new DirectSoundObject();
    HRESULT result = device->Initialize(nullptr);
    if (FAILED(result)) {
        device->Release();
        return result;
    }
    // The performance's device gets DSSCL_PRIORITY without SetCooperativeLevel, which would need a
    // window. It can therefore create buffers and set the primary format straight away.
    device->shared_->level = DSSCL_PRIORITY;
    *out = device;
    return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (callback == nullptr) return DSERR_INVALIDPARAM;
    // The primary sound driver comes first, with a null GUID; a FALSE answer ends the enumeration
    // there.
    if (callback(nullptr, "Primary Sound Driver", "", context) == FALSE) return DS_OK;
    // A local copy, because the callback takes a non-const GUID pointer. The second callback's
    // answer is ignored since nothing follows it.
    GUID device = DSDEVID_DefaultPlayback;
    callback(&device, Backend().audioDeviceName(), "qzmixer", context);
    return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** object, IUnknown* outer)
{
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    // Same fault name as the class factory, but here it is reported as DSERR_NODRIVER.
    if (faults::ShouldFail("DirectSound.Create")) return DSERR_NODRIVER;
    void* made = nullptr;
    HRESULT result = MakeDirectSound(IID_IDirectSound, &made);
    if (FAILED(result)) return result;
    auto* sound = static_cast<IDirectSound*>(made);
    // Unlike the class factory, which leaves Initialize to the caller, this opens the device at
    // once. On failure the new object is released and *object stays null.
    result = sound->Initialize(device);
    if (FAILED(result)) {
        sound->Release();
        return result;
    }
    *object = sound;
    return DS_OK;
}

}  // namespace qzp
