// The mixer: the voice list, the output format and the host output, and the sum of the
// playing voices into the output format.
#include "QzpSoundMixer.h"

#include <algorithm>
#include <cmath>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"
#include "QzpPcmFormat.h"

namespace qzp {
namespace sound {
namespace {

// Frames mixed per pass over the voices: the accumulator lives on the stack.
constexpr size_t kChunkFrames = 512;

std::mutex g_lock;         // voices, format, counters
// Where both locks are held (AcquireOutput, ReleaseOutput, SetOutputFormat, SnapshotOutput),
// g_outputLock is taken first and g_lock second. PullFromHost takes only g_lock, so the host's
// pulling thread never waits on an open or close in progress.
std::mutex g_outputLock;   // opening and closing the host output
std::vector<Voice*> g_voices;
WAVEFORMATEX g_format = DefaultOutputFormat();
// Counts AcquireOutput calls not yet matched by ReleaseOutput; it changes only under g_outputLock.
int g_users = 0;
bool g_open = false;
// While true, PullFromHost hands out silence and leaves every voice where it is.
bool g_held = false;
// Bytes requested through PullFromHost, counted even while held. It is reset when the host output
// opens or is reopened.
uint64_t g_bytesToHost = 0;

// Hundredths of a decibel to a gain in 1/65536 steps.
int32_t GainOf(LONG hundredthsDb)
{
    // Anything at or below DSBVOLUME_MIN is silent, and any value at or above 0 is unity. For
    // example, -600 gives 65536 × 10^-0.3 ≈ 32845, about half.
    if (hundredthsDb <= DSBVOLUME_MIN) return 0;
    if (hundredthsDb >= 0) return 65536;
    return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// One sample of a voice's frame, as a signed 16-bit value.
inline int32_t Sample(const uint8_t* frame, int channel, WORD bits)
{
    // Unsigned 8-bit data centred on 128 is scaled up to the 16-bit range, so 0 becomes -32768 and
    // 255 becomes 32512. 16-bit data is assembled little-endian byte by byte, whatever the host's
    // byte order.
    if (bits == 8) return (static_cast<int32_t>(frame[channel]) - 128) * 256;
    const uint8_t* p = frame + channel * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Adds `frames` frames of the voice into the accumulator (output channel count `outChannels`)
// and moves it on; stops a voice that is not looping at its end.
void MixVoice(Voice& voice, int32_t* acc, size_t frames, int outChannels, DWORD outRate)
{
    // The position is 32.32 fixed point, with the whole frame in the high half. The step is the
    // voice rate over the output rate: 11025 into 22050 gives 0x80000000, half a frame. Each
    // source frame is then used twice, with no interpolation. An empty voice or a zero output rate
    // adds nothing and does not move.
    const uint64_t voiceFrames = voice.size / voice.format.nBlockAlign;
    if (voiceFrames == 0 || outRate == 0) return;
    const uint64_t end = voiceFrames << 32;
    const uint64_t step = (static_cast<uint64_t>(voice.frequency) << 32) / outRate;
    const int32_t gain = GainOf(voice.volume);
    // Pan only lowers the far side. Pan 600 keeps the right at full gain and scales the left by
    // GainOf(-600), about half; negative pan does the same to the right.
    const int32_t leftGain = static_cast<int32_t>((static_cast<int64_t>(gain) * GainOf(voice.pan > 0 ? -voice.pan : 0)) >> 16);
    const int32_t rightGain = static_cast<int32_t>((static_cast<int64_t>(gain) * GainOf(voice.pan < 0 ? voice.pan : 0)) >> 16);
    const bool stereo = voice.format.nChannels == 2;
    const WORD bits = voice.format.wBitsPerSample;
    const uint8_t* data = voice.audible.data();
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = data + (voice.position >> 32) * voice.format.nBlockAlign;
        const int32_t left = Sample(frame, 0, bits);
        const int32_t right = stereo ? Sample(frame, 1, bits) : left;
        if (outChannels == 2) {
            acc[i * 2] += static_cast<int32_t>((static_cast<int64_t>(left) * leftGain) / 65536);
            acc[i * 2 + 1] += static_cast<int32_t>((static_cast<int64_t>(right) * rightGain) / 65536);
        } else {
            // Mono output averages both source channels and ignores pan.
            acc[i] += static_cast<int32_t>((static_cast<int64_t>((left + right) / 2) * gain) / 65536);
        }
        voice.position += step;
        // A one-shot voice stops and rewinds at its end, adding nothing for the rest of this
        // chunk. A looping one wraps and keeps the fractional part.
        if (voice.position >= end) {
            if (!voice.looping) {
                voice.playing = false;
                voice.position = 0;
                return;
            }
            voice.position %= end;
        }
    }
}

// Mixes whole frames into `out` under g_lock.
void MixLocked(uint8_t* out, size_t bytes)
{
    // Only whole frames are mixed. Trailing partial-frame bytes, or the whole buffer when
    // nBlockAlign is 0, get silence: 0x80 for unsigned 8-bit, 0 for 16-bit.
    const WAVEFORMATEX& format = g_format;
    const size_t frameBytes = format.nBlockAlign;
    const int channels = format.nChannels;
    const uint8_t silence = format.wBitsPerSample == 8 ? 0x80 : 0x00;
    const size_t frames = frameBytes != 0 ? bytes / frameBytes : 0;
    std::fill(out + frames * frameBytes, out + bytes, silence);
    int32_t acc[kChunkFrames * 2];
    // Each chunk of up to kChunkFrames is cleared, gets every playing voice added, is clamped to
    // 16 bits and is then written out. For 8-bit output, -32768 becomes 0, 0 becomes 128 and 32767
    // becomes 255.
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kChunkFrames, frames - done);
        std::fill(acc, acc + n * static_cast<size_t>(channels), 0);
        for (Voice* voice : g_voices) {
            if (voice->playing) MixVoice(*voice, acc, n, channels, format.nSamplesPerSec);
        }
        uint8_t* dst = out + done * frameBytes;
        for (size_t i = 0; i < n * static_cast<size_t>(channels); ++i) {
            const int32_t value = std::max(-32768, std::min(32767, acc[i]));
            if (format.wBitsPerSample == 8) {
                dst[i] = static_cast<uint8_t>((value + 32768) / 256);
            } else {
                const uint16_t bitsOut = static_cast<uint16_t>(static_cast<int16_t>(value));
                dst[i * 2] = static_cast<uint8_t>(bitsOut & 0xFF);
                dst[i * 2 + 1] = static_cast<uint8_t>(bitsOut >> 8);
            }
        }
        done += n;
    }
}

// The pull callback handed to the back-end; it runs on the back-end's thread.
void PullFromHost(uint8_t* out, size_t bytes)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_bytesToHost += bytes;
    if (g_held) {
        const uint8_t silence = g_format.wBitsPerSample == 8 ? 0x80 : 0x00;
        std::fill(out, out + bytes, silence);
        return;
    }
    MixLocked(out, bytes);
}

AudioOutputFormat HostFormat(const WAVEFORMATEX& format)
{
    return AudioOutputFormat{static_cast<int>(format.nSamplesPerSec), format.nChannels, format.wBitsPerSample};
}

// With g_outputLock held.
bool OpenHost(const WAVEFORMATEX& format)
{
    // The "OpenAudioDevice" fault point makes the host refuse, as a missing output would.
    if (faults::ShouldFail("OpenAudioDevice")) return false;
    return Backend().openAudio(HostFormat(format), PullFromHost);
}

}  // namespace

WAVEFORMATEX DefaultOutputFormat() { return PcmFormat(22050, 2, 8); }

std::mutex& MixerLock() { return g_lock; }

void AddVoice(Voice* voice)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_voices.push_back(voice);
}

void RemoveVoice(Voice* voice)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_voices.erase(std::remove(g_voices.begin(), g_voices.end(), voice), g_voices.end());
}

// The whole frame times the block align; 2.5 frames at 4 bytes per frame reads as byte 8.
DWORD VoicePlayByte(const Voice& voice)
{
    return static_cast<DWORD>((voice.position >> 32) * voice.format.nBlockAlign);
}

bool AcquireOutput()
{
    std::lock_guard<std::mutex> output(g_outputLock);
    // The first user resets the format to the default, so a format set for an earlier session does
    // not carry over. The host is opened with g_lock released. On failure g_users stays as it was.
    if (g_users == 0) {
        WAVEFORMATEX format;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_format = DefaultOutputFormat();
            format = g_format;
        }
        if (!OpenHost(format)) return false;
        std::lock_guard<std::mutex> hold(g_lock);
        g_open = true;
        g_bytesToHost = 0;
    }
    ++g_users;
    return true;
}

void ReleaseOutput()
{
    std::lock_guard<std::mutex> output(g_outputLock);
    // An unmatched release with no users is ignored.
    if (g_users == 0) return;
    if (--g_users > 0) return;
    if (g_open) Backend().closeAudio();
    std::lock_guard<std::mutex> hold(g_lock);
    g_open = false;
}

WAVEFORMATEX OutputFormat()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_format;
}

bool SetOutputFormat(const WAVEFORMATEX& format)
{
    std::lock_guard<std::mutex> output(g_outputLock);
    WAVEFORMATEX old;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        old = g_format;
    }
    // Only rate, channels and bits are taken from the caller; PcmFormat rebuilds the rest.
    const WAVEFORMATEX wanted = PcmFormat(format.nSamplesPerSec, format.nChannels, format.wBitsPerSample);
    // With the output closed, the format is simply stored for the next AcquireOutput.
    if (g_open) {
        if (wanted.nSamplesPerSec == old.nSamplesPerSec && wanted.nChannels == old.nChannels &&
            wanted.wBitsPerSample == old.wBitsPerSample) {
            return true;
        }
        Backend().closeAudio();
        bool opened = OpenHost(wanted);
        // Refused: the output goes on at the format it had.
        if (!opened && !OpenHost(old)) {
            std::lock_guard<std::mutex> hold(g_lock);
            g_open = false;
            return false;
        }
        std::lock_guard<std::mutex> hold(g_lock);
        g_bytesToHost = 0;
        if (!opened) return false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_format = wanted;
    return true;
}

// Unlike PullFromHost, this mixes even while held and does not add to bytesToHost.
void Mix(uint8_t* out, size_t bytes)
{
    std::lock_guard<std::mutex> hold(g_lock);
    MixLocked(out, bytes);
}

OutputSnapshot SnapshotOutput()
{
    std::lock_guard<std::mutex> output(g_outputLock);
    std::lock_guard<std::mutex> hold(g_lock);
    OutputSnapshot snapshot{};
    snapshot.open = g_open;
    snapshot.users = g_users;
    snapshot.format = g_format;
    snapshot.bytesToHost = g_bytesToHost;
    snapshot.voices = static_cast<int>(g_voices.size());
    for (const Voice* voice : g_voices) snapshot.playingVoices += voice->playing ? 1 : 0;
    return snapshot;
}

void HoldOutput(bool held)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_held = held;
}

// This mixes regardless of g_held and is not counted in bytesToHost. It advances the voices
// exactly as a host pull would.
std::vector<uint8_t> PullOutput(size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    std::lock_guard<std::mutex> hold(g_lock);
    MixLocked(out.data(), bytes);
    return out;
}

bool IsValidPcmFormat(const WAVEFORMATEX& format, DWORD minRate, DWORD maxRate)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
    // 22050 Hz stereo 16-bit must state a block align of 4 and 88200 bytes per second. The rate
    // bounds are inclusive.
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    if (format.nSamplesPerSec < minRate || format.nSamplesPerSec > maxRate) return false;
    return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

}  // namespace sound
}  // namespace qzp
