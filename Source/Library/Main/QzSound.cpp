// Sound system start-up and shut-down: DirectSound (or DirectMusic with its own
// DirectSound), the primary format, the silent keep-alive buffer, the device report in the
// log, the three sound handle tables and the stream thread; pausing and resuming every
// buffer when the program leaves and regains the foreground.
#include "QzSound.h"

#include <cstdio>
#include <cstring>

#include "../../Platform/System/QzpCom.h"
#include "../../Platform/System/QzpThread.h"
#include "../../Platform/System/QzpWideChar.h"
#include "../../Platform/Window/QzpWindow.h"
#include "QzLib.h"
#include "QzLog.h"
#include "QzSystemReport.h"
#include "Windows/QzWindowAccess.h"

SoundSystemState g_sound;

namespace {

constexpr qzp::DWORD kPrimaryRateCap = 44100;
constexpr qzp::DWORD kStreamWaitMs = 10;
constexpr qzp::DWORD kShutdownWaitMs = 2;
constexpr int kPortDescriptionBytes = 512;

template <typename Interface>
void ReleaseInterface(Interface** object)
{
    if (*object == nullptr) return;
    (*object)->Release();
    *object = nullptr;
}

// Everything start-up may have made, released in shut-down's order. Start-up's failure paths
// use it too, so nothing made before the failure is left behind.
void ReleaseSoundObjects()
{
    if (g_sound.musicPerformance != nullptr) {
        g_sound.musicPerformance->Stop(nullptr, nullptr, 0, 0);
        g_sound.musicPerformance->CloseDown();
        ReleaseInterface(&g_sound.musicPerformance);
    }
    ReleaseInterface(&g_sound.musicLoader);
    if (g_sound.primaryBuffer != nullptr) g_sound.primaryBuffer->Stop();
    ReleaseInterface(&g_sound.primaryBuffer);
    if (g_sound.silenceBuffer != nullptr) g_sound.silenceBuffer->Stop();
    ReleaseInterface(&g_sound.silenceBuffer);
    ReleaseInterface(&g_sound.directSound);
}

qzp::WAVEFORMATEX PcmFormat(qzp::DWORD rate, qzp::WORD channels, qzp::WORD bits)
{
    qzp::WAVEFORMATEX format{};
    format.wFormatTag = qzp::WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<qzp::WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

qzp::DSCAPS ReadDeviceCaps()
{
    qzp::DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    if (qzp::FAILED(g_sound.directSound->GetCaps(&caps))) {
        std::memset(&caps, 0, sizeof(caps));
        caps.dwSize = sizeof(caps);
    }
    return caps;
}

qzp::DWORD LocationFlag() { return g_sound.softwareBuffers != 0 ? qzp::DSBCAPS_LOCSOFTWARE : qzp::DSBCAPS_STATIC; }

// ---- DirectSound mode ---------------------------------------------------------------------

int StartDirectSound()
{
    LogAdd("DirectSound の初期化を行います\n");
    LogAdd("DirectSound インターフェースの取得を行います....  ");
    void* object = nullptr;
    if (qzp::FAILED(qzp::CoCreateInstance(qzp::CLSID_DirectSound, nullptr, qzp::CLSCTX_INPROC_SERVER,
                                          qzp::IID_IDirectSound, &object))) {
        g_sound.directSound = nullptr;
        return LogAdd("DirectSoundインターフェースの作成に失敗しました\n");
    }
    g_sound.directSound = static_cast<qzp::IDirectSound*>(object);
    LogAdd("成功\n");
    LogAdd("引き続きインターフェースの初期化処理...  ");
    const qzp::HRESULT initialised = g_sound.directSound->Initialize(nullptr);
    if (qzp::FAILED(initialised)) {
        LogAdd("初期化に失敗しました\n");
        LogAddFormatted("エラーコード %x", static_cast<unsigned>(initialised));
        ReleaseSoundObjects();
        return -1;
    }
    LogAdd("成功\n");
    if (qzp::FAILED(g_sound.directSound->SetCooperativeLevel(qzp::GetDesktopWindow(), qzp::DSSCL_PRIORITY))) {
        LogAdd("DirectSoundの協調レベルの設定に失敗しました\n");
        ReleaseSoundObjects();
        return -1;
    }

    qzp::DSBUFFERDESC primary{};
    primary.dwSize = sizeof(primary);
    primary.dwFlags = qzp::DSBCAPS_PRIMARYBUFFER | (g_sound.softwareBuffers != 0 ? qzp::DSBCAPS_LOCSOFTWARE : 0);
    if (qzp::FAILED(g_sound.directSound->CreateSoundBuffer(&primary, &g_sound.primaryBuffer, nullptr))) {
        g_sound.primaryBuffer = nullptr;
        LogAdd("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        ReleaseSoundObjects();
        return -1;
    }

    const qzp::DSCAPS caps = ReadDeviceCaps();
    const qzp::WORD channels = (caps.dwFlags & qzp::DSCAPS_PRIMARYSTEREO) != 0 ? 2 : 1;
    const qzp::WORD bits = (caps.dwFlags & qzp::DSCAPS_PRIMARY16BIT) != 0 ? 16 : 8;
    qzp::DWORD rate = caps.dwMaxSecondarySampleRate;
    if (rate > kPrimaryRateCap) rate = kPrimaryRateCap;
    const qzp::WAVEFORMATEX format = PcmFormat(rate, channels, bits);
    if (qzp::FAILED(g_sound.primaryBuffer->SetFormat(&format))) {
        LogAdd("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    }
    return 0;
}

// ---- DirectMusic mode ---------------------------------------------------------------------

void LogMusicPorts(qzp::IDirectMusic8* music)
{
    for (qzp::DWORD index = 0;; ++index) {
        qzp::DMUS_PORTCAPS caps{};
        caps.dwSize = sizeof(caps);
        if (music->EnumPort(index, &caps) != qzp::S_OK) break;
        char description[kPortDescriptionBytes] = {};
        if (qzp::WideCharToMultiByte(qzp::CP_ACP, 0, caps.wszDescription, -1, description, sizeof(description) - 1,
                                     nullptr, nullptr) == 0) {
            description[0] = '\0';
        }
        LogAddFormatted("%s  Device%d:%s ", caps.dwClass == qzp::DMUS_PC_OUTPUTCLASS ? "出力ポート" : "入力ポート",
                        static_cast<int>(index), description);
    }
}

// 1: fell back to the DirectSound mode (its result in *result); 0 started; -1 failed.
int StartDirectMusic(int* fallbackResult)
{
    LogAdd("DirectSound8 の初期化を行います\n");
    void* object = nullptr;
    if (qzp::FAILED(qzp::CoCreateInstance(qzp::CLSID_DirectMusicLoader, nullptr, qzp::CLSCTX_INPROC_SERVER,
                                          qzp::IID_IDirectMusicLoader8, &object))) {
        LogAdd("DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
        LogAdd("前バージョンでの初期化処理に移ります\n");
        g_sound.soundMode = 0;
        *fallbackResult = InitSoundSystem();
        return 1;
    }
    g_sound.musicLoader = static_cast<qzp::IDirectMusicLoader8*>(object);

    object = nullptr;
    if (qzp::FAILED(qzp::CoCreateInstance(qzp::CLSID_DirectMusicPerformance, nullptr, qzp::CLSCTX_INPROC_SERVER,
                                          qzp::IID_IDirectMusicPerformance8, &object))) {
        LogAdd("DirectMusicPerformance オブジェクトの作成に失敗しました\n");
        ReleaseSoundObjects();
        return -1;
    }
    g_sound.musicPerformance = static_cast<qzp::IDirectMusicPerformance8*>(object);

    object = nullptr;
    if (qzp::FAILED(qzp::CoCreateInstance(qzp::CLSID_DirectMusic, nullptr, qzp::CLSCTX_INPROC_SERVER,
                                          qzp::IID_IDirectMusic, &object))) {
        LogAdd("DirectMusic オブジェクトの取得に失敗しました\n");
        ReleaseSoundObjects();
        return -1;
    }
    auto* music = static_cast<qzp::IDirectMusic*>(object);
    void* object8 = nullptr;
    if (qzp::FAILED(music->QueryInterface(qzp::IID_IDirectMusic8, &object8))) {
        music->Release();
        LogAdd("DirectMusic8 オブジェクトの取得に失敗しました\n");
        ReleaseSoundObjects();
        return -1;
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
    g_sound.directSound = nullptr;
    if (qzp::FAILED(g_sound.musicPerformance->InitAudio(nullptr, &g_sound.directSound, nullptr,
                                                        qzp::DMUS_APATH_SHARED_STEREOPLUSREVERB, 64,
                                                        qzp::DMUS_AUDIOF_ALL, &params))) {
        g_sound.directSound = nullptr;
        LogAdd("DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
        ReleaseSoundObjects();
        return -1;
    }
    qzp::LONG volume = 0;
    if (qzp::SUCCEEDED(g_sound.musicPerformance->GetGlobalParam(qzp::GUID_PerfMasterVolume, &volume, sizeof(volume)))) {
        g_sound.masterVolume = volume;
    }
    return 0;
}

// ---- Both modes -----------------------------------------------------------------------------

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
    void* part1 = nullptr;
    void* part2 = nullptr;
    qzp::DWORD bytes1 = 0, bytes2 = 0;
    if (qzp::FAILED(g_sound.silenceBuffer->Lock(0, kSilenceBufferBytes, &part1, &bytes1, &part2, &bytes2, 0))) {
        LogAddFormatted("無音バッファのロックに失敗しました");
        ReleaseInterface(&g_sound.silenceBuffer);
        return;
    }
    std::memset(part1, 0, bytes1);
    if (part2 != nullptr) std::memset(part2, 0, bytes2);
    g_sound.silenceBuffer->Unlock(part1, bytes1, part2, bytes2);
    g_sound.silenceBuffer->SetCurrentPosition(0);
    g_sound.silenceBuffer->Play(0, 0, qzp::DSBPLAY_LOOPING);
}

qzp::BOOL LogOneDevice(qzp::GUID*, const char* description, const char* module, void*)
{
    LogAddFormatted("モジュール名:%15s  ドライバ記述:%s ", module != nullptr ? module : "",
                    description != nullptr ? description : "");
    return qzp::TRUE;
}

const char* OkOrNo(qzp::DWORD flags, qzp::DWORD flag) { return (flags & flag) != 0 ? "OK" : "NO"; }

void LogDeviceReport()
{
    LogIndentIncrease();
    const qzp::DSCAPS caps = ReadDeviceCaps();
    LogAdd("DirectSound デバイスを列挙します\n");
    LogIndentIncrease();
    qzp::HMODULE library = qzp::LoadLibraryA("DSOUND.DLL");
    // Both levels raised above are lowered again on the way out, so the rest of the log
    // keeps its indentation.
    if (library == nullptr) {
        LogAdd("DSOUND.DLL のロードに失敗しました\n");
        LogIndentDecrease();
        LogIndentDecrease();
        return;
    }
    using EnumerateFunction = qzp::HRESULT (*)(qzp::LPDSENUMCALLBACKA, void*);
    auto enumerate = reinterpret_cast<EnumerateFunction>(qzp::GetProcAddress(library, "DirectSoundEnumerateA"));
    if (enumerate == nullptr) {
        qzp::FreeLibrary(library);
        LogAdd("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        LogIndentDecrease();
        LogIndentDecrease();
        return;
    }
    enumerate(LogOneDevice, nullptr);
    LogIndentDecrease();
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
    LogIndentDecrease();
    qzp::FreeLibrary(library);
}

// ---- Handle tables ------------------------------------------------------------------------

void ReleaseSlot(SoundBufferSlot* slot)
{
    if (slot->buffer == nullptr) return;
    slot->buffer->Stop();
    slot->buffer->Release();
    *slot = SoundBufferSlot{};
}

void InitSoundRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<SoundRecord*>(header);
    std::memset(reinterpret_cast<char*>(record) + sizeof(HandleHeader), 0, sizeof(SoundRecord) - sizeof(HandleHeader));
}

int DeleteSoundRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<SoundRecord*>(header);
    if (record->streaming != 0) {
        RemoveHandleList(&record->streamNode);
        record->streaming = 0;
    }
    for (SoundBufferSlot& slot : record->buffers) ReleaseSlot(&slot);
    return 0;
}

void InitSoftSoundRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<SoftSoundRecord*>(header);
    std::memset(reinterpret_cast<char*>(record) + sizeof(HandleHeader), 0,
                sizeof(SoftSoundRecord) - sizeof(HandleHeader));
}

int DeleteSoftSoundRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<SoftSoundRecord*>(header);
    if (record->isPlayer != 0) {
        RemoveHandleList(&record->playerNode);
        record->isPlayer = 0;
    }
    ReleaseSlot(&record->player);
    return 0;
}

void InitMusicRecord(HandleHeader*) {}
int DeleteMusicRecord(HandleHeader*) { return 0; }

// Deletion filters: 0 for the records to delete.
int KeepPlayers(HandleHeader* header) { return reinterpret_cast<SoftSoundRecord*>(header)->isPlayer != 0; }
int KeepPlainData(HandleHeader* header) { return reinterpret_cast<SoftSoundRecord*>(header)->isPlayer == 0; }

// Deletes every sound handle, then the software sounds (plain data first, then players).
void DeleteAllSoundHandles()
{
    DeleteAllHandlesOfType(HandleTypeSound, nullptr);
    g_sound.softSoundPlayerHandle = -1;
    DeleteAllHandlesOfType(HandleTypeSoftSound, KeepPlayers);
    DeleteAllHandlesOfType(HandleTypeSoftSound, KeepPlainData);
}

// ---- Streaming ----------------------------------------------------------------------------

// Refills the part of a playing buffer that has been played since the last refill.
void RefillPlayed(qzp::IDirectSoundBuffer* buffer, SoundStreamState* stream)
{
    qzp::DWORD status = 0;
    if (buffer == nullptr || qzp::FAILED(buffer->GetStatus(&status)) || (status & qzp::DSBSTATUS_PLAYING) == 0) return;
    qzp::DWORD play = 0, write = 0;
    if (qzp::FAILED(buffer->GetCurrentPosition(&play, &write))) return;
    const qzp::DWORD size = stream->bufferBytes;
    const qzp::DWORD played = (play + size - stream->nextWrite) % size;
    if (played == 0) return;
    void* part1 = nullptr;
    void* part2 = nullptr;
    qzp::DWORD bytes1 = 0, bytes2 = 0;
    if (qzp::FAILED(buffer->Lock(stream->nextWrite, played, &part1, &bytes1, &part2, &bytes2, 0))) return;
    stream->fill(stream->user, static_cast<uint8_t*>(part1), static_cast<int>(bytes1));
    if (part2 != nullptr) stream->fill(stream->user, static_cast<uint8_t*>(part2), static_cast<int>(bytes2));
    buffer->Unlock(part1, bytes1, part2, bytes2);
    stream->nextWrite = play;
}

qzp::DWORD StreamThread(void*)
{
    while (g_sound.streamThreadState.load() != 1 && g_sound.soundInitialised.load() != 0) {
        RunSoundStreamServices();
        // Waits on the host's time; shut-down ends the wait at once.
        qzp::WaitForSingleObject(g_sound.streamWake, kStreamWaitMs);
    }
    g_sound.streamThreadState.store(2);
    return 0;
}

void StartStreamThread()
{
    g_sound.streamThread = nullptr;
    if (g_processorCount <= 1) return;
    g_sound.streamWake = qzp::CreateEventA(nullptr, qzp::FALSE, qzp::FALSE, nullptr);
    if (g_sound.streamWake == nullptr) return;
    g_sound.streamThreadState.store(0);
    g_sound.streamThread = qzp::CreateThread(nullptr, 0, StreamThread, nullptr, 0, &g_sound.streamThreadId);
    if (g_sound.streamThread == nullptr) {
        qzp::CloseHandle(g_sound.streamWake);
        g_sound.streamWake = nullptr;
        return;
    }
    qzp::SetThreadPriority(g_sound.streamThread, qzp::THREAD_PRIORITY_TIME_CRITICAL);
}

// Asks the stream thread to end and waits until it has, keeping the window's messages
// moving meanwhile.
void StopStreamThread()
{
    if (g_sound.streamThread == nullptr) return;
    g_sound.streamThreadState.store(1);
    qzp::SetEvent(g_sound.streamWake);
    bool pumping = true;
    while (qzp::WaitForSingleObject(g_sound.streamThread, kShutdownWaitMs) == qzp::WAIT_TIMEOUT) {
        if (pumping && PumpWindowMessagesBody() != 0) pumping = false;
    }
    qzp::CloseHandle(g_sound.streamThread);
    qzp::CloseHandle(g_sound.streamWake);
    g_sound.streamThread = nullptr;
    g_sound.streamWake = nullptr;
}

// ---- Pausing ------------------------------------------------------------------------------

void PauseSlot(SoundBufferSlot* slot)
{
    if (slot->buffer == nullptr || slot->paused != 0) return;
    qzp::DWORD status = 0;
    slot->buffer->GetStatus(&status);
    slot->paused = 1;
    slot->wasPlaying = (status & qzp::DSBSTATUS_PLAYING) != 0 ? 1 : 0;
    if (slot->wasPlaying != 0) slot->buffer->Stop();
}

void ResumeSlot(SoundBufferSlot* slot, bool mayPlay)
{
    if (slot->buffer == nullptr || slot->paused == 0) return;
    if (slot->wasPlaying != 0 && mayPlay) slot->buffer->Play(0, 0, slot->looping != 0 ? qzp::DSBPLAY_LOOPING : 0);
    slot->paused = 0;
    slot->wasPlaying = 0;
}

template <typename Record, typename Visit>
void ForEachRecord(int type, Visit visit)
{
    HandleTable* table = GetHandleTable(type);
    if (table == nullptr || table->initialised == 0) return;
    for (HandleListNode* node = table->listHead.next; node != nullptr && node != &table->listTail; node = node->next) {
        visit(static_cast<Record*>(node->data));
    }
}

int StartSoundSystem()
{
    if (g_sound.soundInitialised.load() != 0 || g_sound.directSound != nullptr) return -1;
    if (g_sound.soundMode == 1) {
        int fallback = 0;
        const int started = StartDirectMusic(&fallback);
        if (started == 1) return fallback;
        if (started != 0) return -1;
    } else if (StartDirectSound() != 0) {
        return -1;
    }

    StartSilenceBuffer();
    g_sound.defaultSoundSettings[0] = 0;
    g_sound.defaultSoundSettings[2] = 2;
    if (g_sound.directSound != nullptr) LogDeviceReport();

    InitHandleTable(HandleTypeSound, sizeof(SoundRecord), kSoundHandleMax, InitSoundRecord, DeleteSoundRecord,
                    "サウンド");
    InitHandleTable(HandleTypeSoftSound, sizeof(SoftSoundRecord), kSoftSoundHandleMax, InitSoftSoundRecord,
                    DeleteSoftSoundRecord, "ソフトサウンド");
    InitHandleTable(HandleTypeMusic, sizeof(MusicRecord), kMusicHandleMax, InitMusicRecord, DeleteMusicRecord,
                    "ミュージック");
    InitHandleList(&g_sound.streamHead, &g_sound.streamTail);
    InitHandleList(&g_sound.playerHead, &g_sound.playerTail);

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
    if (g_sound.soundInitialised.load() == 0 || g_sound.directSound == nullptr) return -1;
    StopStreamThread();
    DeleteAllSoundHandles();
    DeleteAllHandlesOfType(HandleTypeMusic, nullptr);
    TerminateHandleTable(HandleTypeSound);
    TerminateHandleTable(HandleTypeSoftSound);
    TerminateHandleTable(HandleTypeMusic);
    ReleaseSoundObjects();
    LogAdd("DirectSound の終了処理は正常に終了しました\n");
    g_sound.soundInitialised.store(0);
    return 0;
}

int SetSoundMode(int mode)
{
    if (mode != 0 && mode != 1) return -1;
    if (mode == g_sound.soundMode) return 0;
    g_sound.soundMode = mode;
    if (g_sound.directSound == nullptr) return 0;
    EndSoundSystem();
    return InitSoundSystem();
}

int SetSoundSoftwareBuffers(int flag)
{
    g_sound.softwareBuffers = flag != 0 ? 1 : 0;
    return 0;
}

int RunSoundStreamServices()
{
    if (g_sound.soundInitialised.load() == 0) return -1;
    if (LockHandleTable(HandleTypeSound) == 0) {
        for (HandleListNode* node = g_sound.streamHead.next; node != nullptr && node != &g_sound.streamTail;
             node = node->next) {
            auto* record = static_cast<SoundRecord*>(node->data);
            RefillPlayed(record->buffers[0].buffer, &record->stream);
        }
        UnlockHandleTable(HandleTypeSound);
    }
    if (LockHandleTable(HandleTypeSoftSound) == 0) {
        if (g_sound.directSound != nullptr) {
            for (HandleListNode* node = g_sound.playerHead.next; node != nullptr && node != &g_sound.playerTail;
                 node = node->next) {
                auto* record = static_cast<SoftSoundRecord*>(node->data);
                if (record->playing != 0) RefillPlayed(record->player.buffer, &record->stream);
            }
        }
        UnlockHandleTable(HandleTypeSoftSound);
    }
    return 0;
}

int PauseAllSound()
{
    if (g_sound.soundInitialised.load() == 0 || g_sound.directSound == nullptr) return -1;
    LockHandleTable(HandleTypeSound);
    ForEachRecord<SoundRecord>(HandleTypeSound, [](SoundRecord* record) {
        for (SoundBufferSlot& slot : record->buffers) PauseSlot(&slot);
    });
    UnlockHandleTable(HandleTypeSound);
    LockHandleTable(HandleTypeSoftSound);
    ForEachRecord<SoftSoundRecord>(HandleTypeSoftSound, [](SoftSoundRecord* record) {
        if (record->isPlayer != 0) PauseSlot(&record->player);
    });
    UnlockHandleTable(HandleTypeSoftSound);
    return 0;
}

int ResumeAllSound()
{
    if (g_sound.soundInitialised.load() == 0 || g_sound.directSound == nullptr) return -1;
    LockHandleTable(HandleTypeSound);
    ForEachRecord<SoundRecord>(HandleTypeSound, [](SoundRecord* record) {
        for (SoundBufferSlot& slot : record->buffers) ResumeSlot(&slot, true);
    });
    UnlockHandleTable(HandleTypeSound);
    LockHandleTable(HandleTypeSoftSound);
    ForEachRecord<SoftSoundRecord>(HandleTypeSoftSound, [](SoftSoundRecord* record) {
        if (record->isPlayer != 0) ResumeSlot(&record->player, record->playing != 0);
    });
    UnlockHandleTable(HandleTypeSoftSound);
    return 0;
}

// Music playback is not part of this engine's program; there is never a music handle to
// stop or to follow.
int EndMusic() { return 0; }
int UpdateMusicState() { return 0; }

// ---- Sound handles --------------------------------------------------------------------------

namespace {

// A looping-capable buffer of `bytes` in `format`, filled once from `fill`.
qzp::IDirectSoundBuffer* MakeStreamBuffer(const qzp::WAVEFORMATEX& format, int bytes, SoundFillFunction fill,
                                          void* user)
{
    if (g_sound.directSound == nullptr || bytes <= 0) return nullptr;
    qzp::WAVEFORMATEX copy = format;
    qzp::DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = qzp::DSBCAPS_GLOBALFOCUS | qzp::DSBCAPS_GETCURRENTPOSITION2 |
                   (g_sound.softwareBuffers != 0 ? qzp::DSBCAPS_LOCSOFTWARE : 0);
    desc.dwBufferBytes = static_cast<qzp::DWORD>(bytes);
    desc.lpwfxFormat = &copy;
    qzp::IDirectSoundBuffer* buffer = nullptr;
    if (qzp::FAILED(g_sound.directSound->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    void* part1 = nullptr;
    void* part2 = nullptr;
    qzp::DWORD bytes1 = 0, bytes2 = 0;
    if (qzp::FAILED(buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, qzp::DSBLOCK_ENTIREBUFFER))) {
        buffer->Release();
        return nullptr;
    }
    fill(user, static_cast<uint8_t*>(part1), static_cast<int>(bytes1));
    buffer->Unlock(part1, bytes1, part2, bytes2);
    return buffer;
}

qzp::DWORD BufferBytes(qzp::IDirectSoundBuffer* buffer)
{
    qzp::DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    buffer->GetCaps(&caps);
    return caps.dwBufferBytes;
}

}  // namespace

int CreateStreamSoundHandle(const qzp::WAVEFORMATEX& format, int bufferBytes, SoundFillFunction fill, void* user)
{
    if (g_sound.soundInitialised.load() == 0 || fill == nullptr) return -1;
    qzp::IDirectSoundBuffer* buffer = MakeStreamBuffer(format, bufferBytes, fill, user);
    if (buffer == nullptr) return -1;
    const int handle = CreateHandle(HandleTypeSound, -1);
    if (handle == -1) {
        buffer->Release();
        return -1;
    }
    LockHandleTable(HandleTypeSound);
    auto* record = reinterpret_cast<SoundRecord*>(GetHandleRecordOfType(HandleTypeSound, handle));
    record->buffers[0].buffer = buffer;
    record->stream = SoundStreamState{fill, user, BufferBytes(buffer), 0};
    record->streaming = 1;
    AppendToHandleList(&g_sound.streamHead, &record->streamNode, handle, record);
    UnlockHandleTable(HandleTypeSound);
    return handle;
}

int CreateSoftSoundHandle(const qzp::WAVEFORMATEX& format, int bufferBytes, SoundFillFunction fill, void* user)
{
    if (g_sound.soundInitialised.load() == 0) return -1;
    qzp::IDirectSoundBuffer* buffer = nullptr;
    if (fill != nullptr) {
        buffer = MakeStreamBuffer(format, bufferBytes, fill, user);
        if (buffer == nullptr) return -1;
    }
    const int handle = CreateHandle(HandleTypeSoftSound, -1);
    if (handle == -1) {
        if (buffer != nullptr) buffer->Release();
        return -1;
    }
    LockHandleTable(HandleTypeSoftSound);
    auto* record = reinterpret_cast<SoftSoundRecord*>(GetHandleRecordOfType(HandleTypeSoftSound, handle));
    if (buffer != nullptr) {
        record->player.buffer = buffer;
        record->stream = SoundStreamState{fill, user, BufferBytes(buffer), 0};
        record->isPlayer = 1;
        AppendToHandleList(&g_sound.playerHead, &record->playerNode, handle, record);
    }
    UnlockHandleTable(HandleTypeSoftSound);
    return handle;
}

namespace {

// The slot a handle plays through (with its table locked), or null.
SoundBufferSlot* LockedSlot(int handle, int* lockedType, int** playing)
{
    *playing = nullptr;
    if (g_sound.soundInitialised.load() == 0) return nullptr;
    for (int type : {HandleTypeSound, HandleTypeSoftSound}) {
        if (LockHandleTable(type) != 0) continue;
        HandleHeader* header = GetHandleRecordOfType(type, handle);
        if (header != nullptr) {
            *lockedType = type;
            if (type == HandleTypeSound) return &reinterpret_cast<SoundRecord*>(header)->buffers[0];
            auto* soft = reinterpret_cast<SoftSoundRecord*>(header);
            *playing = &soft->playing;
            return &soft->player;
        }
        UnlockHandleTable(type);
    }
    return nullptr;
}

}  // namespace

int PlaySoundHandle(int handle, int loop)
{
    int type = 0;
    int* playing = nullptr;
    SoundBufferSlot* slot = LockedSlot(handle, &type, &playing);
    if (slot == nullptr) return -1;
    int result = -1;
    if (slot->buffer != nullptr &&
        qzp::SUCCEEDED(slot->buffer->Play(0, 0, loop != 0 ? qzp::DSBPLAY_LOOPING : 0))) {
        slot->looping = loop != 0 ? 1 : 0;
        if (playing != nullptr) *playing = 1;
        result = 0;
    }
    UnlockHandleTable(type);
    return result;
}

int StopSoundHandle(int handle)
{
    int type = 0;
    int* playing = nullptr;
    SoundBufferSlot* slot = LockedSlot(handle, &type, &playing);
    if (slot == nullptr) return -1;
    int result = -1;
    if (slot->buffer != nullptr) {
        slot->buffer->Stop();
        slot->paused = 0;
        if (playing != nullptr) *playing = 0;
        result = 0;
    }
    UnlockHandleTable(type);
    return result;
}

qzp::IDirectSoundBuffer* SoundHandleBuffer(int handle, int index)
{
    if (index < 0 || index >= kSoundBuffersPerHandle) return nullptr;
    if (HandleHeader* header = GetHandleRecordOfType(HandleTypeSound, handle)) {
        return reinterpret_cast<SoundRecord*>(header)->buffers[index].buffer;
    }
    if (HandleHeader* header = GetHandleRecordOfType(HandleTypeSoftSound, handle)) {
        return index == 0 ? reinterpret_cast<SoftSoundRecord*>(header)->player.buffer : nullptr;
    }
    return nullptr;
}
