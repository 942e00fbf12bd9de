// Sound system start-up and shut-down. Internal entry points.
#pragma once

#include <atomic>
#include <cstdint>

#include "../../Platform/Sound/QzpDirectMusic.h"
#include "../../Platform/Sound/QzpDirectSound.h"
#include "../../Platform/System/QzpModule.h"
#include "QzHandle.h"

int InitSoundConvert();
int EndSoundConvert();
int InitSoundSystem();
int EndSoundSystem();
// The two services that keep streamed sounds fed (the pump runs them on one-processor
// machines, the stream thread otherwise).
int RunSoundStreamServices();
int PauseAllSound();
int ResumeAllSound();
int EndMusic();
int UpdateMusicState();

// ---- Sound handles ----------------------------------------------------------------------
constexpr int kSoundBuffersPerHandle = 10;
constexpr int kSoundHandleMax = 32768;
constexpr int kSoftSoundHandleMax = 8192;
constexpr int kMusicHandleMax = 256;
constexpr int kSilenceBufferBytes = 400;

// Writes `bytes` bytes of sound into `out`: the next part of a streamed sound. Called by the
// stream services with the owning table's lock held.
using SoundFillFunction = void (*)(void* user, uint8_t* out, int bytes);

// One buffer of a sound handle and its pause mark.
struct SoundBufferSlot {
    qzp::IDirectSoundBuffer* buffer;
    int paused;       // 1 while stopped by PauseAllSound
    int wasPlaying;   // playing when paused
    int looping;      // the looping flag it was last started with
};

// What the stream services need of a streamed sound: where its source is and how far the
// buffer has been written.
struct SoundStreamState {
    SoundFillFunction fill;
    void* user;
    qzp::DWORD bufferBytes;
    qzp::DWORD nextWrite;  // the first byte not yet refilled
};

struct SoundRecord {
    HandleHeader header;
    SoundBufferSlot buffers[kSoundBuffersPerHandle];
    int streaming;           // 1: in the streaming list
    SoundStreamState stream;
    HandleListNode streamNode;
};

struct SoftSoundRecord {
    HandleHeader header;
    int isPlayer;            // 1: a player (in the player list); 0: plain sound data
    int playing;             // the player's own state: started and not stopped
    SoundBufferSlot player;
    SoundStreamState stream;
    HandleListNode playerNode;
};

struct MusicRecord {
    HandleHeader header;
};

// ---- Sound system state -----------------------------------------------------------------
struct SoundSystemState {
    std::atomic<int> soundInitialised;
    int soundMode;                 // 0 DirectSound, 1 DirectMusic
    int softwareBuffers;
    qzp::IDirectSound* directSound;
    qzp::IDirectSoundBuffer* primaryBuffer;
    qzp::IDirectSoundBuffer* silenceBuffer;
    qzp::IDirectMusicLoader8* musicLoader;
    qzp::IDirectMusicPerformance8* musicPerformance;
    int masterVolume;
    int defaultSoundSettings[4];
    qzp::HANDLE streamThread;
    qzp::DWORD streamThreadId;
    std::atomic<int> streamThreadState;   // 0 running, 1 stop requested, 2 stopped
    qzp::HANDLE streamWake;               // set to end the stream thread's wait at once
    HandleListNode streamHead, streamTail;  // streamed sounds (type 3)
    HandleListNode playerHead, playerTail;  // software-sound players (type 4)
    int softSoundPlayerHandle;            // the internal software-sound player, -1 none
    // Sound conversion (msacm32).
    int acmLoaded;
    qzp::HMODULE acmLibrary;
    qzp::FARPROC acmFunctions[8];
};
extern SoundSystemState g_sound;

// A streamed sound: a looping buffer of `bufferBytes` in `format`, filled from `fill` at
// creation and refilled by the stream services as it plays. The handle, or -1.
int CreateStreamSoundHandle(const qzp::WAVEFORMATEX& format, int bufferBytes, SoundFillFunction fill, void* user);
// A software-sound player fed the same way (type 4), or plain software-sound data when
// `fill` is null (no buffer). The handle, or -1.
int CreateSoftSoundHandle(const qzp::WAVEFORMATEX& format, int bufferBytes, SoundFillFunction fill, void* user);
// Starts or stops a sound handle's first buffer, or a software-sound player.
int PlaySoundHandle(int handle, int loop);
int StopSoundHandle(int handle);
// The buffer behind a sound handle (index 0-9) or a player (index 0); null otherwise.
qzp::IDirectSoundBuffer* SoundHandleBuffer(int handle, int index);
