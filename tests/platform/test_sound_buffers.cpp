// DirectSound-style device and buffers: creation by class id and its refusals, formats,
// Lock/Unlock with the two-part wrap, cursors that follow the mix, looping and one-shot
// play, and the mixer's sum of several buffers in the primary format. The output is held
// in every test, so the test decides when sound time passes (PullSoundOutput).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Sound/QzpAcm.h"
#include "Sound/QzpDirectMusic.h"
#include "Sound/QzpDirectSound.h"
#include "Sound/QzpPcmFormat.h"
#include "System/QzpCom.h"
#include "System/QzpModule.h"
#include "Window/QzpWindow.h"

namespace {

using namespace qzp;

// Reads 16-bit sample number index from little-endian bytes, low byte first. The cast through
// uint16_t makes, for example, bytes 0x30 0xF8 read as -2000.
int16_t SampleAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[index * 2] | (bytes[index * 2 + 1] << 8)));
}

class SoundBuffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // While output is held, sound time passes only through PullSoundOutput, so the cursor and
        // mix values below are exact.
        control::HoldSoundOutput(true);
        void* object = nullptr;
        // The device is created through COM by class id. It then needs Initialize and a
        // cooperative level, in that order, before it makes buffers.
        ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object), S_OK);
        device_ = static_cast<IDirectSound*>(object);
        ASSERT_EQ(device_->Initialize(nullptr), DS_OK);
        // The priority level is needed to set the primary buffer's format below.
        ASSERT_EQ(device_->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        // A primary buffer description carries no byte count and no format.
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        ASSERT_EQ(device_->CreateSoundBuffer(&desc, &primary_, nullptr), DS_OK);
        // Output for most tests is 44100 Hz, stereo, 16-bit: one output frame is 4 bytes, so
        // PullSoundOutput(n * 4) pulls n frames.
        const WAVEFORMATEX output = PcmFormat(44100, 2, 16);
        ASSERT_EQ(primary_->SetFormat(&output), DS_OK);
    }

    void TearDown() override
    {
        // Secondary buffers are released before the primary buffer and the device. Afterwards the
        // control surface's sound device is reset for the next test.
        for (IDirectSoundBuffer* buffer : buffers_) buffer->Release();
        if (primary_ != nullptr) primary_->Release();
        if (device_ != nullptr) device_->Release();
        control::ClearFaults();
        control::ResetSoundDevice();
    }

    // Creates a secondary buffer and records it for TearDown to release. A failed creation is
    // reported as a test failure and returns null.
    IDirectSoundBuffer* MakeBuffer(const WAVEFORMATEX& format, DWORD bytes, DWORD flags = 0)
    {
        WAVEFORMATEX copy = format;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        // The description points at a local copy of the format, not at the caller's object.
        desc.lpwfxFormat = &copy;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (buffer != nullptr) buffers_.push_back(buffer);
        return buffer;
    }

    // Fills a 16-bit buffer: every sample of frame i gets value(i).
    template <typename Value>
    void Fill16(IDirectSoundBuffer* buffer, Value value)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // DSBLOCK_ENTIREBUFFER locks from offset 0 to the end, so the whole buffer arrives in the
        // first part.
        ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        WAVEFORMATEX format{};
        buffer->GetFormat(&format, sizeof(format), nullptr);
        auto* samples = static_cast<int16_t*>(p1);
        // Loops over n1/2 samples. Dividing the sample index by the channel count gives the frame,
        // so both samples of a stereo frame get the same value.
        for (DWORD i = 0; i < n1 / 2; ++i) samples[i] = value(i / format.nChannels);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }

    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    std::vector<IDirectSoundBuffer*> buffers_;
};

}  // namespace

TEST_F(SoundBuffers, LockHandsOutTwoPartsWhenTheRegionWraps)
{
    IDirectSoundBuffer* buffer = MakeBuffer(PcmFormat(44100, 2, 16), 400);
    ASSERT_NE(buffer, nullptr);
    struct Case {
        DWORD offset, bytes, flags;
        HRESULT result;
        DWORD first, second;
    };
    // Worked rows on the 400-byte buffer. 300+200 runs 100 bytes to the end and wraps for 100 more
    // from the start; 396+8 splits 4 and 4. With the entire-buffer flag the size is ignored, and
    // offset 100 gives 300 then 100. A zero size without the flag, an offset at the end, and a
    // size past the buffer are refused with both counts set to 0.
    const Case cases[] = {
        {0, 400, 0, DS_OK, 400, 0},
        {300, 200, 0, DS_OK, 100, 100},
        {396, 8, 0, DS_OK, 4, 4},
        {100, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 300, 100},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0},
        {400, 4, 0, DSERR_INVALIDPARAM, 0, 0},
        {0, 404, 0, DSERR_INVALIDPARAM, 0, 0},
    };
    for (const Case& c : cases) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        // The counts start at 99, so the refused rows prove that Lock writes 0 into them.
        DWORD n1 = 99, n2 = 99;
        ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result) << c.offset << "+" << c.bytes;
        EXPECT_EQ(n1, c.first) << c.offset << "+" << c.bytes;
        EXPECT_EQ(n2, c.second) << c.offset << "+" << c.bytes;
        if (c.result != DS_OK) continue;
        // A second pointer is present exactly when the region wraps.
        EXPECT_EQ(p2 == nullptr, c.second == 0);
        if (p2 != nullptr) {
            // The second part is the buffer's start: it ends where the first began.
            EXPECT_EQ(static_cast<uint8_t*>(p2) + c.offset, static_cast<uint8_t*>(p1));
        }
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // A wrapping region needs somewhere to put its second part.
    void* p1 = nullptr;
    DWORD n1 = 0;
    // The 300+200 region wraps, but no second pointer or count is supplied, so the lock is
    // refused.
    EXPECT_EQ(buffer->Lock(300, 200, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(SoundBuffers, WrittenBytesPlayOnlyAfterUnlockAndAcrossTheWrap)
{
    // 200 bytes of mono 16-bit sound is 100 frames of 2 bytes each.
    IDirectSoundBuffer* buffer = MakeBuffer(PcmFormat(44100, 1, 16), 200);  // 100 frames
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Frames 90..99 and 0..9 through one wrapping lock.
    ASSERT_EQ(buffer->Lock(180, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
    // 180+40 on 200 bytes: 20 bytes (10 samples) up to the end, then 20 bytes from the start.
    ASSERT_EQ(n1, 20u);
    ASSERT_EQ(n2, 20u);
    for (int i = 0; i < 10; ++i) {
        static_cast<int16_t*>(p1)[i] = static_cast<int16_t>(900 + i);
        static_cast<int16_t*>(p2)[i] = static_cast<int16_t>(100 + i);
    }
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Pulls 10 output frames (20 samples). While the region is locked, the mix reads silence
    // there.
    std::vector<uint8_t> before = control::PullSoundOutput(10 * 4);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(SampleAt(before, i), 0) << i;  // still locked: silence

    // Unlock must receive the pointers Lock handed out: a pointer 2 bytes further in is refused. A
    // second unlock of a region already returned is refused too.
    EXPECT_EQ(buffer->Unlock(reinterpret_cast<uint8_t*>(p1) + 2, n1, p2, n2), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM);  // already taken back
    // Moves the play cursor back to byte 180, so the pull starts at frame 90 and crosses the wrap.
    ASSERT_EQ(buffer->SetCurrentPosition(180), DS_OK);
    // 20 output frames: buffer frames 90..99 and then 0..9, each mono sample copied to both output
    // channels.
    std::vector<uint8_t> after = control::PullSoundOutput(20 * 4);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(SampleAt(after, static_cast<size_t>(i) * 2), 900 + i);      // left
        EXPECT_EQ(SampleAt(after, static_cast<size_t>(i) * 2 + 1), 900 + i);  // right: mono on both
        EXPECT_EQ(SampleAt(after, static_cast<size_t>(10 + i) * 2), 100 + i);
    }
}

TEST_F(SoundBuffers, CursorsFollowTheConsumedMix)
{
    // One second of stereo 16-bit sound at 44100 Hz: 176400 bytes.
    IDirectSoundBuffer* buffer = MakeBuffer(PcmFormat(44100, 2, 16), 44100 * 4);
    DWORD play = 1, write = 1;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);  // stopped: both at the same place
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // At the same rate, 1000 output frames move the play cursor 1000 frames, which is 4000 bytes.
    control::PullSoundOutput(1000 * 4);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 4000u);
    // The write cursor leads by 661 frames of 4 bytes: 44100 * 0.015 = 661.5, taken as 661.
    EXPECT_EQ(write, 4000u + 661u * 4u);  // 15 ms ahead at 44100 Hz
    control::PullSoundOutput(500 * 4);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    // 500 more frames add 2000 bytes: 4000 + 2000 = 6000.
    EXPECT_EQ(play, 6000u);

    // A buffer at half the output rate moves half as far.
    IDirectSoundBuffer* slow = MakeBuffer(PcmFormat(22050, 2, 16), 22050 * 4);
    ASSERT_EQ(slow->Play(0, 0, 0), DS_OK);
    // The 22050 Hz buffer advances half a frame per output frame, so 1000 output frames give 500
    // of its frames, 2000 bytes. This pull also moves the first buffer on by 4000 bytes.
    control::PullSoundOutput(1000 * 4);
    ASSERT_EQ(slow->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 500u * 4u);

    // Stopping keeps the position; the write cursor joins the play cursor.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    control::PullSoundOutput(1000 * 4);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // 6000 plus the 4000 from the slow buffer's pull gives 10000. The pull after Stop adds
    // nothing.
    EXPECT_EQ(play, 10000u);
    EXPECT_EQ(write, 10000u);
}

TEST_F(SoundBuffers, LoopingRepeatsAndAOneShotStopsAtItsEnd)
{
    IDirectSoundBuffer* loop = MakeBuffer(PcmFormat(44100, 1, 16), 200);  // 100 frames
    // 100 frames, each holding its own number plus one, so the values run 1 to 100.
    Fill16(loop, [](DWORD frame) { return static_cast<int16_t>(frame + 1); });
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(loop->GetStatus(&status), DS_OK);
    // Looping play reports both the playing and the looping flag.
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // 250 frames pulled: buffer frames 0..99, 0..99, then 0..49. Output frame 249 is therefore
    // buffer frame 49, with value 50.
    std::vector<uint8_t> out = control::PullSoundOutput(250 * 4);
    EXPECT_EQ(SampleAt(out, 99 * 2), 100);
    EXPECT_EQ(SampleAt(out, 100 * 2), 1);  // back at the start
    EXPECT_EQ(SampleAt(out, 249 * 2), 50);
    DWORD play = 0;
    loop->GetCurrentPosition(&play, nullptr);
    // After 250 frames of a 100-frame loop the cursor is at frame 50, byte 100.
    EXPECT_EQ(play, 50u * 2u);
    ASSERT_EQ(loop->Stop(), DS_OK);

    IDirectSoundBuffer* once = MakeBuffer(PcmFormat(44100, 1, 16), 200);
    Fill16(once, [](DWORD) { return static_cast<int16_t>(7); });
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    // The one-shot gives 100 frames of 7 and then silence for the other 50. Afterwards it reports
    // no status flags, and the output counts no buffer as playing, since the loop was stopped.
    out = control::PullSoundOutput(150 * 4);
    EXPECT_EQ(SampleAt(out, 99 * 2), 7);
    EXPECT_EQ(SampleAt(out, 100 * 2), 0);  // ended
    ASSERT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(control::SoundOutput().playingBuffers, 0);
}

TEST_F(SoundBuffers, PlayingBuffersAreSummedAndClippedInThePrimaryFormat)
{
    // Both buffers share the output format, so their samples are added without conversion.
    IDirectSoundBuffer* a = MakeBuffer(PcmFormat(44100, 2, 16), 400);
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(44100, 2, 16), 400);
    Fill16(a, [](DWORD) { return static_cast<int16_t>(1000); });
    Fill16(b, [](DWORD) { return static_cast<int16_t>(-3000); });
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<uint8_t> out = control::PullSoundOutput(10 * 4);
    // 1000 + (-3000) = -2000 on each of the 20 samples of 10 stereo frames.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(SampleAt(out, i), -2000) << i;

    // Refilling through Lock and Unlock while playing changes the next pull. 30000 + 30000 exceeds
    // 32767 and is clipped to it.
    Fill16(a, [](DWORD) { return static_cast<int16_t>(30000); });
    Fill16(b, [](DWORD) { return static_cast<int16_t>(30000); });
    out = control::PullSoundOutput(10 * 4);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(SampleAt(out, i), 32767) << i;
    // Both looping buffers are still counted as playing.
    EXPECT_EQ(control::SoundOutput().playingBuffers, 2);
}

TEST_F(SoundBuffers, EightBitMonoSoundIsConvertedToTheOutputFormat)
{
    // An 8-bit mono buffer at 22050 Hz into a 16-bit stereo output at 44100 Hz: each frame
    // twice, on both channels, centred on 128.
    IDirectSoundBuffer* buffer = MakeBuffer(PcmFormat(22050, 1, 8), 4);
    void* p1 = nullptr;
    DWORD n1 = 0;
    // 4 bytes is 4 frames of 8-bit mono sound.
    ASSERT_EQ(buffer->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    const uint8_t bytes[4] = {128, 129, 127, 255};
    std::memcpy(p1, bytes, 4);
    ASSERT_EQ(buffer->Unlock(p1, 4, nullptr, 0), DS_OK);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<uint8_t> out = control::PullSoundOutput(8 * 4);
    // 8-bit samples are unsigned around 128 and are expanded as (b - 128) << 8: 128 gives 0, 129
    // gives 256, 127 gives -256, 255 gives 127 << 8. Each value fills two output frames because
    // the buffer runs at half the output rate.
    const int16_t expected[4] = {0, 256, -256, 127 << 8};
    for (size_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(SampleAt(out, frame * 2), expected[frame / 2]) << frame;
        EXPECT_EQ(SampleAt(out, frame * 2 + 1), expected[frame / 2]) << frame;
    }

    // An 8-bit output of the same mix: the silent frame is 128.
    const WAVEFORMATEX eightBit = PcmFormat(44100, 1, 8);
    // With 8-bit mono output at 44100 Hz, PullSoundOutput returns one byte per frame.
    ASSERT_EQ(primary_->SetFormat(&eightBit), DS_OK);
    buffer->SetCurrentPosition(0);
    out = control::PullSoundOutput(4);
    // Byte 0 is buffer frame 0, silence as 128. Byte 2 is buffer frame 1, 129, because each buffer
    // frame still spans two output frames.
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[2], 129);
}

TEST_F(SoundBuffers, VolumeAndPanNeedTheirControlsAndAttenuate)
{
    IDirectSoundBuffer* plain = MakeBuffer(PcmFormat(44100, 1, 16), 8);
    // Without the control flags, volume, pan and frequency changes are all refused with
    // DSERR_CONTROLUNAVAIL.
    EXPECT_EQ(plain->SetVolume(-600), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    plain->Stop();

    IDirectSoundBuffer* buffer = MakeBuffer(PcmFormat(44100, 1, 16), 8, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    Fill16(buffer, [](DWORD) { return static_cast<int16_t>(20000); });
    // Volume is attenuation in hundredths of a decibel, so a positive value is refused. -2000 is
    // -20 dB, a factor of ten, so 20000 becomes about 2000.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->SetVolume(-2000), DS_OK);  // -20 dB: a tenth
    // Full right pan silences the left channel. The right channel keeps only the volume's
    // attenuation, checked within 2.
    ASSERT_EQ(buffer->SetPan(DSBPAN_RIGHT), DS_OK);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<uint8_t> out = control::PullSoundOutput(4);
    EXPECT_EQ(SampleAt(out, 0), 0);                // left silenced
    EXPECT_NEAR(SampleAt(out, 1), 2000, 2);        // right at a tenth
}

TEST_F(SoundBuffers, FormatsAndDescriptionsAreChecked)
{
    struct Case {
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT result;
    };
    // Formats each broken in one field: a block alignment of 2 where 16-bit stereo needs 4, an
    // average byte rate of 1, and a non-PCM format tag.
    WAVEFORMATEX badAlign = PcmFormat(44100, 2, 16);
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX badRate = PcmFormat(44100, 2, 16);
    badRate.nAvgBytesPerSec = 1;
    WAVEFORMATEX compressed = PcmFormat(44100, 2, 16);
    compressed.wFormatTag = 2;
    // Refused as formats: 3 channels, 24 bits, rates of 50 and 300000 Hz, and the three broken
    // fields. Refused as parameters: a 2-byte size, smaller than one 4-byte frame of this format,
    // and a size above DSBSIZE_MAX.
    const Case cases[] = {
        {PcmFormat(44100, 2, 16), 400, DS_OK},
        {PcmFormat(8000, 1, 8), 4, DS_OK},
        {PcmFormat(44100, 3, 16), 400, DSERR_BADFORMAT},
        {PcmFormat(44100, 2, 24), 400, DSERR_BADFORMAT},
        {PcmFormat(50, 2, 16), 400, DSERR_BADFORMAT},
        {PcmFormat(300000, 2, 16), 400, DSERR_BADFORMAT},
        {badAlign, 400, DSERR_BADFORMAT},
        {badRate, 400, DSERR_BADFORMAT},
        {compressed, 400, DSERR_BADFORMAT},
        {PcmFormat(44100, 2, 16), 2, DSERR_INVALIDPARAM},
        {PcmFormat(44100, 2, 16), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwBufferBytes = c.bytes;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), c.result)
            << format.nSamplesPerSec << " Hz " << format.nChannels << " ch " << format.wBitsPerSample << " bits "
            << c.bytes << " bytes";
        // A buffer comes back exactly when creation succeeds.
        EXPECT_EQ(buffer != nullptr, c.result == DS_OK);
        if (buffer != nullptr) {
            DSBCAPS caps{};
            caps.dwSize = sizeof(caps);
            ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
            EXPECT_EQ(caps.dwBufferBytes, c.bytes);
            // A created buffer reports the size it was asked for and the software location.
            EXPECT_EQ(caps.dwFlags & DSBCAPS_LOCSOFTWARE, DSBCAPS_LOCSOFTWARE);
            buffer->Release();
        }
    }

    // The description itself: its size, a primary buffer without bytes or format, one place.
    WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    DSBUFFERDESC desc{};
    // A description 4 bytes short of its own structure size is refused.
    desc.dwSize = sizeof(desc) - 4;
    desc.dwBufferBytes = 400;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_INVALIDPARAM);
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    // With the primary flag, a byte count and a format in the description are refused.
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_INVALIDPARAM);
    desc.dwFlags = DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE;
    // Asking for both the hardware and the software location is refused as a parameter.
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_INVALIDPARAM);
    desc.dwFlags = DSBCAPS_LOCHARDWARE;  // the mixer has no card memory
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_CONTROLUNAVAIL);
    // The refused hardware request leaves the out pointer null.
    EXPECT_EQ(buffer, nullptr);

    // The primary buffer cannot be written directly and takes only formats the device has.
    void* p1 = nullptr;
    DWORD n1 = 0;
    // Lock on the primary buffer is refused with DSERR_PRIOLEVELNEEDED even though the device
    // holds the priority level.
    EXPECT_EQ(primary_->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    const WAVEFORMATEX fine = PcmFormat(48000, 2, 16);
    // 48000 Hz stereo is accepted, and the control surface reports the output rate as 48000.
    EXPECT_EQ(primary_->SetFormat(&fine), DS_OK);
    WAVEFORMATEX got{};
    DWORD written = 0;
    ASSERT_EQ(primary_->GetFormat(&got, sizeof(got), &written), DS_OK);
    EXPECT_EQ(got.nSamplesPerSec, 48000u);
    EXPECT_EQ(control::SoundOutput().rate, 48000);
    control::SoundDeviceCaps caps = control::SoundDeviceCapsInUse();
    // Clearing the primary-stereo capability makes a stereo format refused, and the output stays
    // at 48000 Hz.
    caps.flags &= ~DSCAPS_PRIMARYSTEREO;
    control::SetSoundDeviceCaps(caps);
    const WAVEFORMATEX stereo = PcmFormat(44100, 2, 16);
    EXPECT_EQ(primary_->SetFormat(&stereo), DSERR_BADFORMAT);
    EXPECT_EQ(control::SoundOutput().rate, 48000);
}

TEST_F(SoundBuffers, TheOrderOfDeviceCallsIsEnforced)
{
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object), S_OK);
    // A second device object besides the fixture's one.
    auto* fresh = static_cast<IDirectSound*>(object);
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    // Before Initialize, GetCaps, SetCooperativeLevel and CreateSoundBuffer all return
    // DSERR_UNINITIALIZED.
    EXPECT_EQ(fresh->GetCaps(&caps), DSERR_UNINITIALIZED);
    EXPECT_EQ(fresh->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DSERR_UNINITIALIZED);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(fresh->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_UNINITIALIZED);
    ASSERT_EQ(fresh->Initialize(nullptr), DS_OK);
    // Initialize succeeds once per object. The control surface then counts two devices: the
    // fixture's and this one.
    EXPECT_EQ(fresh->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(control::SoundOutput().devices, 2);
    // No cooperative level has been set yet, so even the primary buffer is refused. A null window
    // for the level is refused as a parameter.
    EXPECT_EQ(fresh->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    ASSERT_EQ(fresh->SetCooperativeLevel(GetDesktopWindow(), DSSCL_NORMAL), DS_OK);
    // The normal level is enough to create the primary buffer.
    ASSERT_EQ(fresh->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    const WAVEFORMATEX format = PcmFormat(22050, 2, 16);
    EXPECT_EQ(buffer->SetFormat(&format), DSERR_PRIOLEVELNEEDED);  // the normal level keeps the format
    // GetCaps requires dwSize to equal the structure size; 4 bytes more is refused.
    caps.dwSize = sizeof(caps) + 4;
    EXPECT_EQ(fresh->GetCaps(&caps), DSERR_INVALIDPARAM);
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(fresh->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, DSBFREQUENCY_MAX);
    buffer->Release();
    fresh->Release();
    // Releasing this device leaves the fixture's device, so the count drops to 1 and the output
    // stays open.
    EXPECT_EQ(control::SoundOutput().devices, 1);
    EXPECT_TRUE(control::SoundOutput().open);
}

TEST(SoundDevice, EveryStepCanBeRefusedThroughTheControlSurface)
{
    // Held here too, since this test has no fixture.
    control::HoldSoundOutput(true);
    void* object = nullptr;
    // FailCall(name, 1) arms one failure of the named step. The next call fails, and the retries
    // below show that the call after it succeeds.
    control::FailCall("DirectSound.Create", 1);
    // A failed creation returns REGDB_E_CLASSNOTREG and leaves the out pointer null.
    EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object), S_OK);
    auto* device = static_cast<IDirectSound*>(object);

    // No audio output on the host: no driver.
    control::FailCall("OpenAudioDevice", 1);
    // With the host's audio device refused, Initialize reports DSERR_NODRIVER and the output stays
    // closed.
    EXPECT_EQ(device->Initialize(nullptr), DSERR_NODRIVER);
    EXPECT_FALSE(control::SoundOutput().open);
    control::FailCall("DirectSound.Initialize", 1);
    EXPECT_EQ(device->Initialize(nullptr), DSERR_GENERIC);
    // Neither failed Initialize marked the object as initialized, so this third call succeeds and
    // opens the output.
    ASSERT_EQ(device->Initialize(nullptr), DS_OK);
    EXPECT_TRUE(control::SoundOutput().open);
    EXPECT_EQ(control::SoundOutput().rate, 22050);  // the device's own format until one is set
    EXPECT_EQ(control::SoundOutput().bits, 8);

    control::FailCall("DirectSound.SetCooperativeLevel", 1);
    EXPECT_EQ(device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DSERR_GENERIC);
    ASSERT_EQ(device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    control::FailCall("DirectSound.CreateSoundBuffer.Primary", 1);
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DSERR_GENERIC);
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    const WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    control::FailCall("DirectSoundBuffer.SetFormat", 1);
    // The failed SetFormat leaves the output at its initial 22050 Hz.
    EXPECT_EQ(primary->SetFormat(&format), DSERR_GENERIC);
    EXPECT_EQ(control::SoundOutput().rate, 22050);
    // The host refuses the new format: the output goes on in the old one.
    control::FailCall("OpenAudioDevice", 1);
    // The host refuses to reopen at the new format: the output stays open at 22050 Hz.
    EXPECT_EQ(primary->SetFormat(&format), DSERR_BADFORMAT);
    EXPECT_TRUE(control::SoundOutput().open);
    EXPECT_EQ(control::SoundOutput().rate, 22050);

    WAVEFORMATEX secondary = format;
    desc.dwFlags = 0;
    desc.dwBufferBytes = 400;
    desc.lpwfxFormat = &secondary;
    IDirectSoundBuffer* buffer = nullptr;
    control::FailCall("DirectSound.CreateSoundBuffer", 1);
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_GENERIC);
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* p1 = nullptr;
    DWORD n1 = 0;
    control::FailCall("DirectSoundBuffer.Lock", 1);
    EXPECT_EQ(buffer->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_GENERIC);
    control::FailCall("DirectSoundBuffer.Play", 1);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_GENERIC);
    // Every armed failure has been used, so none remain for later tests.
    EXPECT_EQ(control::ArmedFaultCount(), 0);
    buffer->Release();
    primary->Release();
    device->Release();
    // Releasing the last buffers and the device closes the output.
    EXPECT_FALSE(control::SoundOutput().open);
}

TEST(SoundDevice, TheLibraryEnumeratesThePrimaryDriverAndTheOutput)
{
    // Loaded by the name without an extension here. The upper-case file name below reaches the
    // same module.
    HMODULE library = LoadLibraryA("dsound");
    ASSERT_NE(library, nullptr);
    using Enumerate = HRESULT (*)(LPDSENUMCALLBACKA, void*);
    auto enumerate = reinterpret_cast<Enumerate>(GetProcAddress(library, "DirectSoundEnumerateA"));
    ASSERT_NE(enumerate, nullptr);
    struct Seen {
        bool nullGuid;
        std::string description, module;
    };
    std::vector<Seen> seen;
    // A lambda without captures, so it converts to the plain callback pointer the export takes.
    // The context carries the result vector.
    auto record = [](GUID* guid, const char* description, const char* module, void* context) -> BOOL {
        static_cast<std::vector<Seen>*>(context)->push_back({guid == nullptr, description, module});
        return TRUE;
    };
    // Two entries: first the primary driver with a null GUID, then the mixer's device with a GUID
    // and a description.
    ASSERT_EQ(enumerate(record, &seen), DS_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].nullGuid);
    EXPECT_EQ(seen[0].description, "Primary Sound Driver");
    EXPECT_FALSE(seen[1].nullGuid);
    EXPECT_EQ(seen[1].module, "qzmixer");
    EXPECT_FALSE(seen[1].description.empty());
    // A callback that answers FALSE ends the list.
    seen.clear();
    // A callback that returns FALSE ends the enumeration after one entry, and the call still
    // returns DS_OK.
    ASSERT_EQ(enumerate([](GUID*, const char*, const char*, void* context) -> BOOL {
                  static_cast<std::vector<Seen>*>(context)->push_back({});
                  return FALSE;
              },
                        &seen),
              DS_OK);
    EXPECT_EQ(seen.size(), 1u);
    FreeLibrary(library);

    // Hiding one export leaves the module and its other exports available. Hiding the module by
    // its lower-case name makes the upper-case load fail.
    control::HideFunction("DSOUND.DLL", "DirectSoundEnumerateA");
    library = LoadLibraryA("DSOUND.DLL");
    EXPECT_EQ(GetProcAddress(library, "DirectSoundEnumerateA"), nullptr);
    EXPECT_NE(GetProcAddress(library, "DirectSoundCreate"), nullptr);
    FreeLibrary(library);
    control::HideModule("dsound.dll");
    EXPECT_EQ(LoadLibraryA("DSOUND.DLL"), nullptr);
    control::ClearFaults();
}

TEST(SoundDevice, TheCompressionManagerHasItsFunctionsButNoCodec)
{
    // The compression manager loads and exports the functions listed below, but it has no codec.
    HMODULE library = LoadLibraryA("msacm32.dll");
    ASSERT_NE(library, nullptr);
    for (const char* name : {"acmFormatSuggest", "acmStreamOpen", "acmStreamClose", "acmMetrics",
                             "acmStreamPrepareHeader", "acmStreamConvert", "acmStreamUnprepareHeader",
                             "acmStreamSize"}) {
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    }
    WAVEFORMATEX source = PcmFormat(44100, 2, 16);
    WAVEFORMATEX destination{};
    // Starts non-null, so the check below shows that the failed open writes null.
    HACMSTREAM stream = reinterpret_cast<HACMSTREAM>(1);
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &source, &destination, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(acmFormatSuggest(nullptr, &source, &destination, sizeof(destination), 0), ACMERR_NOTPOSSIBLE);
    // Starts at 9, so the reported 0 is known to have been written.
    DWORD codecs = 9;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_COUNT_CODECS, &codecs), MMSYSERR_NOERROR);
    EXPECT_EQ(codecs, 0u);
    FreeLibrary(library);
    // Hiding the export by the short module name also affects the load by full file name.
    control::HideFunction("msacm32", "acmStreamSize");
    library = LoadLibraryA("msacm32.dll");
    EXPECT_EQ(GetProcAddress(library, "acmStreamSize"), nullptr);
    FreeLibrary(library);
    control::ClearFaults();
}

TEST(SoundDevice, APerformanceOpensItsOwnDeviceAndListsItsPort)
{
    control::HoldSoundOutput(true);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDirectMusicPerformance8, &object),
              S_OK);
    auto* performance = static_cast<IDirectMusicPerformance8*>(object);
    LONG volume = 5;
    // Before InitAudio, the master volume query returns DMUS_E_NOT_INIT.
    EXPECT_EQ(performance->GetGlobalParam(GUID_PerfMasterVolume, &volume, sizeof(volume)), DMUS_E_NOT_INIT);
    DMUS_AUDIOPARAMS params{};
    params.dwSize = sizeof(params);
    params.fInitNow = TRUE;
    // Only the features and the sample rate are marked valid in the parameters.
    params.dwValidData = DMUS_AUDIOPARAMS_FEATURES | DMUS_AUDIOPARAMS_SAMPLERATE;
    params.dwFeatures = DMUS_AUDIOF_ALL;
    params.dwSampleRate = 44100;
    IDirectSound* sound = nullptr;
    IDirectMusic* music = nullptr;
    // The armed InitAudio failure returns E_FAIL and leaves the sound pointer null.
    control::FailCall("DirectMusicPerformance.InitAudio", 1);
    EXPECT_EQ(performance->InitAudio(&music, &sound, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64, DMUS_AUDIOF_ALL,
                                     &params),
              E_FAIL);
    EXPECT_EQ(sound, nullptr);
    ASSERT_EQ(performance->InitAudio(&music, &sound, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64, DMUS_AUDIOF_ALL,
                                     &params),
              S_OK);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(music, nullptr);
    // InitAudio opened the output at 44100 Hz, stereo, 16-bit. The master volume then reads 0.
    EXPECT_EQ(control::SoundOutput().rate, 44100);
    EXPECT_EQ(control::SoundOutput().channels, 2);
    EXPECT_EQ(control::SoundOutput().bits, 16);
    ASSERT_EQ(performance->GetGlobalParam(GUID_PerfMasterVolume, &volume, sizeof(volume)), S_OK);
    EXPECT_EQ(volume, 0);

    DMUS_PORTCAPS port{};
    port.dwSize = sizeof(port);
    // A single output port, the software synthesizer. Index 1 returns S_FALSE, the end of the
    // list.
    ASSERT_EQ(music->EnumPort(0, &port), S_OK);
    EXPECT_EQ(port.dwClass, DMUS_PC_OUTPUTCLASS);
    EXPECT_EQ(std::wstring(port.wszDescription), L"Software Synthesizer");
    EXPECT_EQ(music->EnumPort(1, &port), S_FALSE);
    void* music8 = nullptr;
    control::FailCall("DirectMusic8.Query", 1);
    // The query for IDirectMusic8 can be failed once. The retry succeeds, and its reference is
    // released at once.
    EXPECT_EQ(music->QueryInterface(IID_IDirectMusic8, &music8), E_NOINTERFACE);
    ASSERT_EQ(music->QueryInterface(IID_IDirectMusic8, &music8), S_OK);
    static_cast<IDirectMusic8*>(music8)->Release();
    music->Release();

    // The performance's device can make buffers at once (it holds the priority level).
    WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwBufferBytes = 400;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    buffer->Release();
    sound->Release();
    // CloseDown and the final releases close the output.
    EXPECT_EQ(performance->CloseDown(), S_OK);
    performance->Release();
    EXPECT_FALSE(control::SoundOutput().open);

    // One failure is armed per class. Each CoCreateInstance below uses one up and returns
    // REGDB_E_CLASSNOTREG, leaving none armed.
    for (const char* fault : {"DirectMusicLoader.Create", "DirectMusicPerformance.Create", "DirectMusic.Create"}) {
        control::FailCall(fault, 1);
    }
    EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusicLoader8, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDirectMusicPerformance8, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusic, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(control::ArmedFaultCount(), 0);
}
