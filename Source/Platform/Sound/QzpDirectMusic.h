// DirectMusic-style objects as far as sound start-up uses them: the loader, the
// performance (whose InitAudio opens a DirectSound device of its own at 44100 Hz, 16 bits,
// stereo) and the DirectMusic object that lists the ports. Nothing here plays music: the
// performance has one software synthesizer port and no segments.
//
// Failures can be injected with control::FailCall under "DirectMusicLoader.Create",
// "DirectMusicPerformance.Create", "DirectMusic.Create", "DirectMusic8.Query" (the
// DirectMusic object does not answer IID_IDirectMusic8) and
// "DirectMusicPerformance.InitAudio".
#pragma once

#include "../QzpTypes.h"
#include "../System/QzpCom.h"
#include "QzpDirectSound.h"

namespace qzp {

extern const CLSID CLSID_DirectMusicLoader;
extern const CLSID CLSID_DirectMusicPerformance;
extern const CLSID CLSID_DirectMusic;
extern const IID IID_IDirectMusicLoader8;
extern const IID IID_IDirectMusicPerformance8;
extern const IID IID_IDirectMusic;
extern const IID IID_IDirectMusic8;
extern const GUID GUID_PerfMasterVolume;

constexpr HRESULT DMUS_E_ALREADY_INITED = static_cast<HRESULT>(0x88781203u);
constexpr HRESULT DMUS_E_NOT_INIT = static_cast<HRESULT>(0x88781202u);
constexpr HRESULT DMUS_E_BAD_PARAM = static_cast<HRESULT>(0x80070057u);

// ---- Ports --------------------------------------------------------------------------
constexpr DWORD DMUS_PC_INPUTCLASS = 0;
constexpr DWORD DMUS_PC_OUTPUTCLASS = 1;
constexpr DWORD DMUS_PORT_USER_MODE_SYNTH = 1;

struct DMUS_PORTCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidPort;
    DWORD dwClass;  // DMUS_PC_OUTPUTCLASS or DMUS_PC_INPUTCLASS
    DWORD dwType;
    DWORD dwMemorySize;
    DWORD dwMaxChannelGroups;
    DWORD dwMaxVoices;
    DWORD dwMaxAudioChannels;
    DWORD dwEffectFlags;
    wchar_t wszDescription[128];  // the platform's wide text (one code point a character)
};

// ---- Audio set-up -------------------------------------------------------------------
constexpr DWORD DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;
constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;
constexpr DWORD DMUS_AUDIOPARAMS_FEATURES = 0x00000001;
constexpr DWORD DMUS_AUDIOPARAMS_VOICES = 0x00000002;
constexpr DWORD DMUS_AUDIOPARAMS_SAMPLERATE = 0x00000004;
constexpr DWORD DMUS_AUDIOPARAMS_DEFAULTSYNTH = 0x00000008;
constexpr DWORD DMUS_SEGF_DEFAULT = 0x00004000;

// 6 DWORDs and a class id: 40 bytes.
struct DMUS_AUDIOPARAMS {
    DWORD dwSize;
    BOOL fInitNow;
    DWORD dwValidData;   // DMUS_AUDIOPARAMS_ bits: which of the following are given
    DWORD dwFeatures;
    DWORD dwVoices;
    DWORD dwSampleRate;
    CLSID clsidDefaultSynth;
};
static_assert(sizeof(DMUS_AUDIOPARAMS) == 40, "DMUS_AUDIOPARAMS is 6 DWORDs and a class id");

// ---- Interfaces ---------------------------------------------------------------------
struct IDirectMusicLoader8 : IUnknown {
    virtual HRESULT SetSearchDirectory(const GUID& objectClass, const wchar_t* path, BOOL clear) = 0;
    virtual HRESULT ClearCache(const GUID& objectClass) = 0;

protected:
    ~IDirectMusicLoader8() = default;
};

struct IDirectMusic : IUnknown {
    // S_OK and the port's description, or S_FALSE past the last port.
    virtual HRESULT EnumPort(DWORD index, DMUS_PORTCAPS* caps) = 0;

protected:
    ~IDirectMusic() = default;
};
struct IDirectMusic8 : IDirectMusic {
protected:
    ~IDirectMusic8() = default;
};

struct IDirectMusicPerformance8 : IUnknown {
    // With *sound null the performance opens a DirectSound device of its own and hands
    // out a reference to it; `music` likewise for a DirectMusic object (both may be null).
    virtual HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND window, DWORD defaultPathType,
                              DWORD performanceChannels, DWORD flags, DMUS_AUDIOPARAMS* params) = 0;
    virtual HRESULT GetGlobalParam(const GUID& param, void* data, DWORD size) = 0;
    virtual HRESULT SetGlobalParam(const GUID& param, const void* data, DWORD size) = 0;
    // Stops segments (all of them with nulls) at `time` (0: now).
    virtual HRESULT Stop(void* segment, void* segmentState, LONG time, DWORD flags) = 0;
    virtual HRESULT CloseDown() = 0;

protected:
    ~IDirectMusicPerformance8() = default;
};

}  // namespace qzp
