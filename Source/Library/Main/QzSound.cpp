// Sound system start-up and shut-down: DirectSound (or DirectMusic with its own
// DirectSound), the primary format, the silent keep-alive buffer, the device report in the
// log, and the mode and buffer-location settings. The handle tables live in
// QzSoundHandles.cpp, the stream thread and pausing in QzSoundStream.cpp.
#include <cstring>

#include "../../Platform/System/QzpCom.h"
#include "../../Platform/System/QzpWideChar.h"
#include "../../Platform/Window/QzpWindow.h"
#include "QzLib.h"
#include "QzLog.h"
#include "QzSoundState.h"

// Starts and stops the sound system in one of two modes: plain DirectSound, or DirectMusic, whose
// performance supplies its own DirectSound object. StartSoundSystem makes the device, then a
// looping silent buffer, logs a device report, and then starts the handle tables, the initialised
// flag and the stream thread. EndSoundSystem stops the stream thread, then the handle tables, then
// the objects. Every start-up failure path goes through ReleaseSoundObjects, so objects made
// before the failure are released. All of this state lives in g_sound, and the settings functions
// change it, restarting the system for a mode change when it is running.
SoundSystemState g_sound;

namespace {

// The primary format's rate is the device's maximum secondary rate capped here, so a 48000 Hz
// device gets a 44100 Hz primary buffer.
constexpr qzp::DWORD kPrimaryRateCap = 44100;
// The wide-to-multibyte conversion gets one byte less than this, so the zeroed last byte always
// stays a terminator.
constexpr int kPortDescriptionBytes = 512;

template <typename Interface>
void ReleaseInterface(Interface** object)
{
    // A null pointer is skipped and a released pointer is set to null, so releasing twice does
    // nothing.
    if (*object == nullptr) return;
    (*object)->Release();
    *object = nullptr;
}

void StopAndRelease(qzp::IDirectSoundBuffer** buffer)
{
    if (*buffer != nullptr) (*buffer)->Stop();
    ReleaseInterface(buffer);
}

// Everything start-up may have made, released in shut-down's order. Start-up's failure paths
// use it too, so nothing made before the failure is left behind.
void ReleaseSoundObjects()
{
    // The performance is stopped and closed down before it is released, and the DirectSound object
    // goes last, after the buffers made from it.
    if (g_sound.musicPerformance != nullptr) {
        g_sound.musicPerformance->Stop(nullptr, nullptr, 0, 0);
        g_sound.musicPerformance->CloseDown();
        ReleaseInterface(&g_sound.musicPerformance);
    }
    ReleaseInterface(&g_sound.musicLoader);
    StopAndRelease(&g_sound.primaryBuffer);
    StopAndRelease(&g_sound.silenceBuffer);
    ReleaseInterface(&g_sound.directSound);
}

// Logs why start-up stopped and releases what it had made. -1.
int AbandonStart(const char* why)
{
    LogAdd(why);
    ReleaseSoundObjects();
    return -1;
}

// A new object of class `clsid` seen through `iid`, or null.
template <typename Interface>
Interface* CreateObject(const qzp::CLSID& clsid, const qzp::IID& iid)
{
    void* object = nullptr;
    // The object is created as an in-process server; any failure gives null, and the pointer is
    // cast to the interface asked for.
    if (qzp::FAILED(qzp::CoCreateInstance(clsid, nullptr, qzp::CLSCTX_INPROC_SERVER, iid, &object))) return nullptr;
    return static_cast<Interface*>(object);
}

qzp::WAVEFORMATEX PcmFormat(qzp::DWORD rate, qzp::WORD channels, qzp::WORD bits)
{
    qzp::WAVEFORMATEX format{};
    format.wFormatTag = qzp::WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    // For 2 channels of 16 bits a block is 4 bytes, so 44100 samples per second give 176400 bytes
    // per second.
    format.nBlockAlign = static_cast<qzp::WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

qzp::DSCAPS ReadDeviceCaps()
{
    qzp::DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    // On failure the caps are zeroed, so start-up picks mono, 8 bits and a rate of 0.
    if (qzp::FAILED(g_sound.directSound->GetCaps(&caps))) {
        std::memset(&caps, 0, sizeof(caps));
        caps.dwSize = sizeof(caps);
    }
    return caps;
}

// Secondary buffers go into software memory when softwareBuffers is set, else they are static
// buffers.
qzp::DWORD LocationFlag() { return g_sound.softwareBuffers != 0 ? qzp::DSBCAPS_LOCSOFTWARE : qzp::DSBCAPS_STATIC; }

// ---- DirectSound mode ---------------------------------------------------------------------

int StartDirectSound()
{
    LogAdd("DirectSound の初期化を行います\n");
    LogAdd("DirectSound インターフェースの取得を行います....  ");
    g_sound.directSound = CreateObject<qzp::IDirectSound>(qzp::CLSID_DirectSound, qzp::IID_IDirectSound);
    if (g_sound.directSound == nullptr) return LogAdd("DirectSoundインターフェースの作成に失敗しました\n");
    LogAdd("成功\n");
    LogAdd("引き続きインターフェースの初期化処理...  ");
    // Initialize with null takes the default sound device.
    const qzp::HRESULT initialised = g_sound.directSound->Initialize(nullptr);
    if (qzp::FAILED(initialised)) {
        LogAdd("初期化に失敗しました\n");
        LogAddFormatted("エラーコード %x", static_cast<unsigned>(initialised));
        ReleaseSoundObjects();
        return -1;
    }
    LogAdd("成功\n");
    // The priority level, with the desktop window as focus window, is what lets the primary
    // buffer's format be set below.
    if (qzp::FAILED(g_sound.directSound->SetCooperativeLevel(qzp::GetDesktopWindow(), qzp::DSSCL_PRIORITY))) {
        return AbandonStart("DirectSoundの協調レベルの設定に失敗しました\n");
    }

    qzp::DSBUFFERDESC primary{};
    primary.dwSize = sizeof(primary);
    primary.dwFlags = qzp::DSBCAPS_PRIMARYBUFFER | (g_sound.softwareBuffers != 0 ? qzp::DSBCAPS_LOCSOFTWARE : 0);
    if (qzp::FAILED(g_sound.directSound->CreateSoundBuffer(&primary, &g_sound.primaryBuffer, nullptr))) {
        g_sound.primaryBuffer = nullptr;
        return AbandonStart("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    }

    const qzp::DSCAPS caps = ReadDeviceCaps();
    const qzp::WORD channels = (caps.dwFlags & qzp::DSCAPS_PRIMARYSTEREO) != 0 ? 2 : 1;
    const qzp::WORD bits = (caps.dwFlags & qzp::DSCAPS_PRIMARY16BIT) != 0 ? 16 : 8;
    qzp::DWORD rate = caps.dwMaxSecondarySampleRate;
    if (rate > kPrimaryRateCap) rate = kPrimaryRateCap;
    const qzp::WAVEFORMATEX format = PcmFormat(rate, channels, bits);
    // A failed format is only logged; start-up goes on with the primary buffer's own format.
    if (qzp::FAILED(g_sound.primaryBuffer->SetFormat(&format))) {
        LogAdd("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    }
    return 0;
}

// ---- DirectMusic mode ---------------------------------------------------------------------

void LogMusicPorts(qzp::IDirectMusic8* music)
{
    // Ports are listed until EnumPort returns anything but S_OK.
    for (qzp::DWORD index = 0;; ++index) {
        qzp::DMUS_PORTCAPS caps{};
        caps.dwSize = sizeof(caps);
        if (music->EnumPort(index, &caps) != qzp::S_OK) break;
        char description[kPortDescriptionBytes] = {};
        // A failed conversion leaves an empty description instead of partial text.
        if (qzp::WideCharToMultiByte(qzp::CP_ACP, 0, caps.wszDescription, -1, description, sizeof(description) - 1,
                                     nullptr, nullptr) == 0) {
            description[0] = '\0';
        }
        LogAddFormatted("%s  Device%d:%s ", caps.dwClass == qzp::DMUS_PC_OUTPUTCLASS ? "出力ポート" : "入力ポート",
                        static_cast<int>(index), description);
    }
}

// 1: fell back to the DirectSound mode (its result in *fallbackResult); 0 started; -1 failed.
int StartDirectMusic(int* fallbackResult)
{
    LogAdd("DirectSound8 の初期化を行います\n");
    g_sound.musicLoader =
        CreateObject<qzp::IDirectMusicLoader8>(qzp::CLSID_DirectMusicLoader, qzp::IID_IDirectMusicLoader8);
    // Without a loader nothing has been made yet. The mode switches to DirectSound and start-up
    // runs again from the top, and its result goes back through fallbackResult.
    if (g_sound.musicLoader == nullptr) {
        LogAdd("DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
        LogAdd("前バージョンでの初期化処理に移ります\n");
        g_sound.soundMode = 0;
        *fallbackResult = InitSoundSystem();
        return 1;
    }

    g_sound.musicPerformance = CreateObject<qzp::IDirectMusicPerformance8>(qzp::CLSID_DirectMusicPerformance,
                                                                           qzp::IID_IDirectMusicPerformance8);
    if (g_sound.musicPerformance == nullptr) {
        return AbandonStart("DirectMusicPerformance オブジェクトの作成に失敗しました\n");
    }

    auto* music = CreateObject<qzp::IDirectMusic>(qzp::CLSID_DirectMusic, qzp::IID_IDirectMusic);
    if (music == nullptr) return AbandonStart("DirectMusic オブジェクトの取得に失敗しました\n");
    // The DirectMusic objects are only needed to list the ports, and both are released right
    // after.
    void* object8 = nullptr;
    if (qzp::FAILED(music->QueryInterface(qzp::IID_IDirectMusic8, &object8))) {
        music->Release();
        return AbandonStart("DirectMusic8 オブジェクトの取得に失敗しました\n");
    }
    auto* music8 = static_cast<qzp::IDirectMusic8*>(object8);
    LogMusicPorts(music8);
    music8->Release();
    music->Release();

    qzp::DMUS_AUDIOPARAMS params{};
    params.dwSize = sizeof(params);
    params.fInitNow = qzp::TRUE;
    params.dwValidData = qzp::DMUS_AUDIOPARAMS_FEATURES | qzp::DMUS_AUDIOPARAMS_SAMPLERATE;
    params.dwFeatures = qzp::DMUS_AUDIOF_ALL;
    params.dwSampleRate = 44100;
    // InitAudio fills g_sound.directSound with the performance's own DirectSound, which the
    // silence buffer and the device report then use.
    g_sound.directSound = nullptr;
    if (qzp::FAILED(g_sound.musicPerformance->InitAudio(nullptr, &g_sound.directSound, nullptr,
                                                        qzp::DMUS_APATH_SHARED_STEREOPLUSREVERB, 64,
                                                        qzp::DMUS_AUDIOF_ALL, &params))) {
        g_sound.directSound = nullptr;
        return AbandonStart("DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    }
    // The master volume is stored only when it could be read; otherwise the earlier value stays.
    qzp::LONG volume = 0;
    if (qzp::SUCCEEDED(g_sound.musicPerformance->GetGlobalParam(qzp::GUID_PerfMasterVolume, &volume, sizeof(volume)))) {
        g_sound.masterVolume = volume;
    }
    return 0;
}

// ---- Both modes -----------------------------------------------------------------------------

void FillSilence(void*, uint8_t* out, int bytes) { std::memset(out, 0, static_cast<size_t>(bytes)); }

// The silent buffer is 44100 Hz stereo 16-bit, filled with zeros and played looping. It has global
// focus, so it plays even when another application has the focus. Any failure is logged and
// start-up goes on without it.
void StartSilenceBuffer()
{
    qzp::WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    qzp::DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = qzp::DSBCAPS_GLOBALFOCUS | LocationFlag();
    desc.dwBufferBytes = kSilenceBufferBytes;
    desc.lpwfxFormat = &format;
    if (g_sound.directSound == nullptr ||
        qzp::FAILED(g_sound.directSound->CreateSoundBuffer(&desc, &g_sound.silenceBuffer, nullptr))) {
        g_sound.silenceBuffer = nullptr;
        LogAddFormatted("無音バッファの作成に失敗しました");
        return;
    }
    // FillSoundBuffer writes the whole buffer through FillSilence; when it fails the buffer is
    // released and never played.
    if (!FillSoundBuffer(g_sound.silenceBuffer, 0, kSilenceBufferBytes, 0, FillSilence, nullptr)) {
        LogAddFormatted("無音バッファのロックに失敗しました");
        ReleaseInterface(&g_sound.silenceBuffer);
        return;
    }
    g_sound.silenceBuffer->SetCurrentPosition(0);
    g_sound.silenceBuffer->Play(0, 0, qzp::DSBPLAY_LOOPING);
}

qzp::BOOL LogOneDevice(qzp::GUID*, const char* description, const char* module, void*)
{
    // Returning TRUE asks the enumeration to go on to the next device.
    LogAddFormatted("モジュール名:%15s  ドライバ記述:%s ", module != nullptr ? module : "",
                    description != nullptr ? description : "");
    return qzp::TRUE;
}

// Lists every DirectSound device in the log through the system library's enumeration. False,
// with the reason logged, when that cannot be reached.
bool LogDeviceList()
{
    // The library is loaded only for the enumeration and freed on every path after a successful
    // load.
    qzp::HMODULE library = qzp::LoadLibraryA("DSOUND.DLL");
    if (library == nullptr) {
        LogAdd("DSOUND.DLL のロードに失敗しました\n");
        return false;
    }
    using EnumerateFunction = qzp::HRESULT (*)(qzp::LPDSENUMCALLBACKA, void*);
    auto enumerate = reinterpret_cast<EnumerateFunction>(qzp::GetProcAddress(library, "DirectSoundEnumerateA"));
    if (enumerate == nullptr) {
        qzp::FreeLibrary(library);
        LogAdd("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        return false;
    }
    enumerate(LogOneDevice, nullptr);
    qzp::FreeLibrary(library);
    return true;
}

const char* OkOrNo(qzp::DWORD flags, qzp::DWORD flag) { return (flags & flag) != 0 ? "OK" : "NO"; }

void LogDeviceCaps(const qzp::DSCAPS& caps)
{
    LogAddFormattedNoNewline("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                             caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    LogAddFormattedNoNewline("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n",
                             caps.dwTotalHwMemBytes / 256.0, caps.dwFreeHwMemBytes / 256.0);
    LogAdd("利用可能サンプリング精度\n");
    LogAddFormattedNoNewline(" プライマリ １６bit = %s  ８bit = %s ", OkOrNo(caps.dwFlags, qzp::DSCAPS_PRIMARY16BIT),
                             OkOrNo(caps.dwFlags, qzp::DSCAPS_PRIMARY8BIT));
    LogAddFormattedNoNewline(" セカンダリ １６bit = %s  ８bit = %s \n", OkOrNo(caps.dwFlags, qzp::DSCAPS_SECONDARY16BIT),
                             OkOrNo(caps.dwFlags, qzp::DSCAPS_SECONDARY8BIT));
    LogAdd("利用可能チャンネル\n");
    LogAddFormattedNoNewline(" プライマリ MONO = %s  STEREO = %s ", OkOrNo(caps.dwFlags, qzp::DSCAPS_PRIMARYMONO),
                             OkOrNo(caps.dwFlags, qzp::DSCAPS_PRIMARYSTEREO));
    LogAddFormattedNoNewline(" セカンダリ MONO = %s  STEREO = %s \n", OkOrNo(caps.dwFlags, qzp::DSCAPS_SECONDARYMONO),
                             OkOrNo(caps.dwFlags, qzp::DSCAPS_SECONDARYSTEREO));
}

// The devices, then (when they could be listed) what this one can do. Both indentation levels
// raised here are lowered again on every way out, so the rest of the log keeps its own.
void LogDeviceReport()
{
    LogIndentIncrease();
    // The caps are read before listing, but logged only when the list could be made.
    const qzp::DSCAPS caps = ReadDeviceCaps();
    LogAdd("DirectSound デバイスを列挙します\n");
    LogIndentIncrease();
    const bool listed = LogDeviceList();
    LogIndentDecrease();
    if (listed) LogDeviceCaps(caps);
    LogIndentDecrease();
}

int StartSoundSystem()
{
    // A second start while running, or while a DirectSound object exists, is refused with -1.
    if (g_sound.soundInitialised.load() != 0 || g_sound.directSound != nullptr) return -1;
    if (g_sound.soundMode == 1) {
        int fallback = 0;
        const int started = StartDirectMusic(&fallback);
        // After a fallback the nested InitSoundSystem has already done the whole start-up, so its
        // result is returned as it stands.
        if (started == 1) return fallback;
        if (started != 0) return -1;
    } else if (StartDirectSound() != 0) {
        return -1;
    }

    // Start-up goes on in both modes even when the silence buffer could not be made.
    StartSilenceBuffer();
    g_sound.defaultSoundSettings[0] = 0;
    g_sound.defaultSoundSettings[2] = 2;
    if (g_sound.directSound != nullptr) LogDeviceReport();

    // The handle tables exist before the initialised flag is set, and the flag is set before
    // existing handles are deleted and the stream thread starts.
    StartSoundHandleTables();
    g_sound.soundInitialised.store(1);
    DeleteAllSoundHandles();
    StartStreamThread();
    LogAdd("DirectSound の初期化は正常に終了しました\n");
    return 0;
}

}  // namespace

// ---- Start-up and shut-down -----------------------------------------------------------------

int InitSoundSystem() { return StartSoundSystem(); }

int EndSoundSystem()
{
    // Ending is refused with -1 unless start-up completed and a DirectSound object exists.
    if (g_sound.soundInitialised.load() == 0 || g_sound.directSound == nullptr) return -1;
    // The stream thread is stopped before the handle tables and sound objects are released.
    StopStreamThread();
    EndSoundHandleTables();
    ReleaseSoundObjects();
    LogAdd("DirectSound の終了処理は正常に終了しました\n");
    g_sound.soundInitialised.store(0);
    return 0;
}

// ---- Settings -------------------------------------------------------------------------------

int SetSoundMode(int mode)
{
    if (mode != 0 && mode != 1) return -1;
    if (mode == g_sound.soundMode) return 0;
    g_sound.soundMode = mode;
    // When nothing is running the mode is only recorded for the next start-up; otherwise the
    // system restarts and the restart's result is returned.
    if (g_sound.directSound == nullptr) return 0;
    EndSoundSystem();
    return InitSoundSystem();
}

int SetSoundSoftwareBuffers(int flag)
{
    // Any non-zero flag stores 1; it is read when buffers are made, as in start-up's primary and
    // silence buffers.
    g_sound.softwareBuffers = flag != 0 ? 1 : 0;
    return 0;
}

// Music playback is not part of this engine's program; there is never a music handle to
// stop or to follow.
int EndMusic() { return 0; }
int UpdateMusicState() { return 0; }
