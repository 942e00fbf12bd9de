// The software mixer behind the DirectSound-style buffers: it keeps every secondary
// buffer's sound (a voice), sums the playing voices into the output format (the primary
// buffer's) and feeds the back-end's audio output, which pulls mixed bytes from a thread of
// its own.
//
// One lock guards every voice and the output format; the mixer thread takes it for each
// pull, the buffer calls take it around each change. Opening and closing the host output
// happen outside that lock (a back-end waits for its pulling thread to finish there).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "QzpDirectSound.h"

namespace qzp {
namespace sound {

// A secondary buffer's sound as the mixer sees it. Fields are read and written under
// MixerLock().
struct Voice {
    WAVEFORMATEX format;
    DWORD size;                    // bytes, a multiple of the block align
    std::vector<uint8_t> audible;  // what the mixer plays: the bytes last unlocked
    uint64_t position;             // frames, 32.32 fixed point
    DWORD frequency;               // frames per second it plays at
    LONG volume;                   // hundredths of a decibel, -10000..0
    LONG pan;                      // -10000 left .. 10000 right
    bool playing;
    bool looping;
};

std::mutex& MixerLock();
// Voices take part in the mix from AddVoice until RemoveVoice (both take the lock).
void AddVoice(Voice* voice);
void RemoveVoice(Voice* voice);
// The play position of a voice in bytes (under the lock).
DWORD VoicePlayByte(const Voice& voice);

// ---- The output ---------------------------------------------------------------------
// An initialised device holds the output open; the first holder opens the host's output at
// the current format, the last one closes it. False when the host has no audio output.
bool AcquireOutput();
void ReleaseOutput();
// The output format (the primary buffer's). Setting it reopens the host output at the new
// format; false (and the old format kept) when the host refuses it.
WAVEFORMATEX OutputFormat();
bool SetOutputFormat(const WAVEFORMATEX& format);
// The output format before any primary buffer sets one: 22050 Hz, 8 bits, stereo.
WAVEFORMATEX DefaultOutputFormat();

// Mixes `bytes` bytes of output (whole frames; the rest is silence) and advances every
// playing voice by as much. What the back-end's audio thread calls.
void Mix(uint8_t* out, size_t bytes);

// ---- For the control surface --------------------------------------------------------
struct OutputSnapshot {
    bool open;                // the host output is open
    int users;                // devices holding it
    WAVEFORMATEX format;      // the output format
    uint64_t bytesToHost;     // bytes the back-end has taken since the output opened
    int playingVoices;
    int voices;
};
OutputSnapshot SnapshotOutput();
// While held, the back-end gets silence and no voice moves; PullOutput mixes for a test
// instead, exactly as the back-end would.
void HoldOutput(bool held);
std::vector<uint8_t> PullOutput(size_t bytes);

// Common checks of a PCM format: 1 or 2 channels, 8 or 16 bits, consistent block align
// and byte rate, a rate in [minRate, maxRate].
bool IsValidPcmFormat(const WAVEFORMATEX& format, DWORD minRate, DWORD maxRate);

}  // namespace sound
}  // namespace qzp
