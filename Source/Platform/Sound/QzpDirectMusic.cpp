// The DirectMusic loader, performance and DirectMusic objects, and their ids.
#include "QzpDirectMusic.h"

#include <cstring>
#include <cwchar>

#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "QzpSoundDevice.h"
#include "QzpSoundMixer.h"

namespace qzp {

// ---- Ids: the platform's own values ("QZM" in the first word) -------------------------
const CLSID CLSID_DirectMusicLoader = {0x515A4D01, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x4C, 0x44, 0x52}};
const CLSID CLSID_DirectMusicPerformance = {0x515A4D02, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x50, 0x46, 0x4D}};
const CLSID CLSID_DirectMusic = {0x515A4D03, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x55, 0x53, 0x43}};
const IID IID_IDirectMusicLoader8 = {0x515A4D11, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x4C, 0x44, 0x08}};
const IID IID_IDirectMusicPerformance8 = {0x515A4D12, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x50, 0x46, 0x08}};
const IID IID_IDirectMusic = {0x515A4D13, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x55, 0x53, 0x01}};
const IID IID_IDirectMusic8 = {0x515A4D14, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x55, 0x53, 0x08}};
const GUID GUID_PerfMasterVolume = {0x515A4D21, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x56, 0x4F, 0x4C}};

namespace {

// The synthesizer's rate when InitAudio gets no params, or params without
// DMUS_AUDIOPARAMS_SAMPLERATE.
constexpr DWORD kPerformanceRate = 44100;

class LoaderObject final : public ComObject<IDirectMusicLoader8> {
public:
    LoaderObject() : ComObject(IID_IDirectMusicLoader8) {}
    HRESULT SetSearchDirectory(const GUID&, const wchar_t* path, BOOL) override
    {
        // The path is only checked for null and is not stored.
        return path != nullptr ? S_OK : DMUS_E_BAD_PARAM;
    }
    HRESULT ClearCache(const GUID&) override { return S_OK; }
};

// Answers both IID_IDirectMusic and IID_IDirectMusic8.
class DirectMusicObject final : public ComObject<IDirectMusic8> {
public:
    DirectMusicObject() : ComObject(IID_IDirectMusic, IID_IDirectMusic8) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr) return E_FAIL;
        *object = nullptr;
        // The out pointer is cleared first, so a refused query leaves it null. The fault applies
        // only to IID_IDirectMusic8, so IID_IDirectMusic is still answered.
        if (IsEqualGUID(iid, IID_IDirectMusic8) && faults::ShouldFail("DirectMusic8.Query")) return E_NOINTERFACE;
        return ComObject::QueryInterface(iid, object);
    }

    // One port: the software synthesizer that renders into the DirectSound mix.
    HRESULT EnumPort(DWORD index, DMUS_PORTCAPS* caps) override
    {
        // The caller must set dwSize. Index 0 is the only port, and any higher index gives
        // S_FALSE, which ends an enumeration.
        if (caps == nullptr || caps->dwSize != sizeof(DMUS_PORTCAPS)) return DMUS_E_BAD_PARAM;
        if (index > 0) return S_FALSE;
        // Zeroing first leaves every field and character not set below at 0.
        std::memset(caps, 0, sizeof(*caps));
        caps->dwSize = sizeof(DMUS_PORTCAPS);
        caps->dwClass = DMUS_PC_OUTPUTCLASS;
        caps->dwType = DMUS_PORT_USER_MODE_SYNTH;
        caps->dwMaxChannelGroups = 1000;
        caps->dwMaxVoices = 1000;
        caps->dwMaxAudioChannels = 2;
        std::wcsncpy(caps->wszDescription, L"Software Synthesizer", 127);
        return S_OK;
    }

private:
    ~DirectMusicObject() override = default;
};

class PerformanceObject final : public ComObject<IDirectMusicPerformance8> {
public:
    PerformanceObject() : ComObject(IID_IDirectMusicPerformance8) {}

    HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD, DWORD performanceChannels, DWORD,
                      DMUS_AUDIOPARAMS* params) override
    {
        // A second InitAudio is refused while a device is held; after CloseDown the performance
        // can be initialised again.
        if (device_ != nullptr) return DMUS_E_ALREADY_INITED;
        if (params != nullptr && params->dwSize != sizeof(DMUS_AUDIOPARAMS)) return DMUS_E_BAD_PARAM;
        if (performanceChannels == 0) return DMUS_E_BAD_PARAM;
        // Every check and fault comes before a device is referenced or opened, so a failure here
        // leaves device_ null.
        if (faults::ShouldFail("DirectMusicPerformance.InitAudio")) return E_FAIL;
        DWORD rate = kPerformanceRate;
        if (params != nullptr && (params->dwValidData & DMUS_AUDIOPARAMS_SAMPLERATE) != 0) rate = params->dwSampleRate;
        // The rate must lie within the DirectSound buffer frequency bounds. For example, a
        // requested 22050 gives the format below an nAvgBytesPerSec of 88200.
        if (rate < DSBFREQUENCY_MIN || rate > DSBFREQUENCY_MAX) return DMUS_E_BAD_PARAM;

        IDirectSound* device = nullptr;
        // device_ holds one reference, which CloseDown releases: a passed-in device gets an AddRef
        // for it, while a device opened here is kept without an extra one.
        if (sound != nullptr && *sound != nullptr) {
            device = *sound;
            device->AddRef();
        } else {
            HRESULT result = sound::OpenDeviceForPerformance(&device);
            if (FAILED(result)) return result;
        }
        // The synthesizer renders 16-bit stereo at the performance's rate.
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.wBitsPerSample = 16;
        format.nSamplesPerSec = rate;
        // Four bytes per frame: two channels of two bytes each.
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = rate * 4;
        sound::SetOutputFormat(format);
        device_ = device;
        // A caller that passed a null IDirectSound pointer receives the device with a reference of
        // its own, separate from the one device_ holds.
        if (sound != nullptr && *sound == nullptr) {
            device->AddRef();
            *sound = device;
        }
        if (music != nullptr) {
            // A new DirectMusicObject goes to the caller with its creation reference, and a
            // passed-in one gains a reference instead; the performance keeps neither.
            if (*music == nullptr) {
                *music = new DirectMusicObject();
            } else {
                (*music)->AddRef();
            }
        }
        return S_OK;
    }

    HRESULT GetGlobalParam(const GUID& param, void* data, DWORD size) override
    {
        if (device_ == nullptr) return DMUS_E_NOT_INIT;
        // Only GUID_PerfMasterVolume with exactly one LONG is accepted, and only after InitAudio;
        // the value starts at 0 and is whatever SetGlobalParam last stored.
        if (data == nullptr || !IsEqualGUID(param, GUID_PerfMasterVolume) || size != sizeof(LONG)) {
            return DMUS_E_BAD_PARAM;
        }
        std::memcpy(data, &masterVolume_, sizeof(LONG));
        return S_OK;
    }

    HRESULT SetGlobalParam(const GUID& param, const void* data, DWORD size) override
    {
        if (device_ == nullptr) return DMUS_E_NOT_INIT;
        if (data == nullptr || !IsEqualGUID(param, GUID_PerfMasterVolume) || size != sizeof(LONG)) {
            return DMUS_E_BAD_PARAM;
        }
        std::memcpy(&masterVolume_, data, sizeof(LONG));
        return S_OK;
    }

    // No segment ever plays, so there is nothing to stop.
    HRESULT Stop(void*, void*, LONG, DWORD) override { return S_OK; }

    // A second call finds device_ null and does nothing; the destructor also calls it, so a
    // performance released without CloseDown still releases its device.
    HRESULT CloseDown() override
    {
        if (device_ != nullptr) device_->Release();
        device_ = nullptr;
        return S_OK;
    }

protected:
    ~PerformanceObject() override { CloseDown(); }

private:
    IDirectSound* device_ = nullptr;
    LONG masterVolume_ = 0;
};

HRESULT CreateLoader(const IID& iid, void** object)
{
    // The fault is checked before the interface id, so an armed failure is used up even by a
    // request for another interface.
    if (faults::ShouldFail("DirectMusicLoader.Create")) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(iid, IID_IDirectMusicLoader8)) return E_NOINTERFACE;
    *object = static_cast<IDirectMusicLoader8*>(new LoaderObject());
    return S_OK;
}

HRESULT CreatePerformance(const IID& iid, void** object)
{
    if (faults::ShouldFail("DirectMusicPerformance.Create")) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(iid, IID_IDirectMusicPerformance8)) return E_NOINTERFACE;
    *object = static_cast<IDirectMusicPerformance8*>(new PerformanceObject());
    return S_OK;
}

HRESULT CreateDirectMusic(const IID& iid, void** object)
{
    if (faults::ShouldFail("DirectMusic.Create")) return REGDB_E_CLASSNOTREG;
    auto* music = new DirectMusicObject();
    // Any interface the object answers can be requested here, and a request for IID_IDirectMusic8
    // also meets the DirectMusic8.Query fault; the Release then drops the creation reference,
    // leaving the caller's reference from a successful query.
    HRESULT result = music->QueryInterface(iid, object);
    music->Release();
    return result;
}

// The namespace-scope instance below registers the three classes while static objects are
// initialised.
struct RegisterDirectMusicClasses {
    RegisterDirectMusicClasses()
    {
        RegisterComClass(CLSID_DirectMusicLoader, CreateLoader);
        RegisterComClass(CLSID_DirectMusicPerformance, CreatePerformance);
        RegisterComClass(CLSID_DirectMusic, CreateDirectMusic);
    }
};
const RegisterDirectMusicClasses g_registration;

}  // namespace
}  // namespace qzp
