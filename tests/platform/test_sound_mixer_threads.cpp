// The mixer beside the back-end's audio thread: the headless output takes sound at the
// pace of real time (never ahead of it), and buffers are written, moved and re-formatted
// from the program's thread while the output mixes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Control/QzpControl.h"
#include "Sound/QzpDirectSound.h"
#include "Sound/QzpPcmFormat.h"
#include "System/QzpCom.h"
#include "Window/QzpWindow.h"

namespace {

using namespace qzp;

class SoundMixerThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion failing here ends SetUp and skips the test body, but TearDown still runs,
        // so it releases only the pointers that were set.
        ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        ASSERT_EQ(device_->CreateSoundBuffer(&desc, &primary_, nullptr), DS_OK);
    }
    void TearDown() override
    {
        if (primary_ != nullptr) primary_->Release();
        if (device_ != nullptr) device_->Release();
    }

    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
};

}  // namespace

TEST_F(SoundMixerThreads, TheHeadlessOutputTakesSoundAtTheRateOfRealTime)
{
    // The output reopens at the new format: from then on it cannot have taken more than
    // real time allows.
    const auto opened = std::chrono::steady_clock::now();
    // At 44100 Hz with 2 channels of 16 bits, a frame is 4 bytes and a second is 176400 bytes. The
    // loop waits for a tenth of that, 17640 bytes, for at most five seconds.
    const WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    ASSERT_EQ(primary_->SetFormat(&format), DS_OK);
    const auto until = opened + std::chrono::seconds(5);
    uint64_t taken = 0;
    while ((taken = control::SoundOutput().bytesToHost) < 176400 / 10 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Time is measured from before SetFormat, so the limit below is never tighter than the
    // output's own start. The extra 4.0 allows a single frame beyond exact real time.
    const auto elapsed = std::chrono::steady_clock::now() - opened;
    EXPECT_GE(taken, 176400u / 10u);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    EXPECT_LE(static_cast<double>(taken), seconds * 176400.0 + 4.0);
    EXPECT_EQ(taken % 4, 0u);  // whole frames
}

TEST_F(SoundMixerThreads, BuffersChangeSafelyWhileTheOutputMixes)
{
    WAVEFORMATEX format = PcmFormat(22050, 2, 16);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    // 2205 frames of 4 bytes at 22050 Hz.
    desc.dwBufferBytes = 2205 * 4;  // a tenth of a second
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    DWORD first = 0;
    buffer->GetCurrentPosition(&first, nullptr);
    bool moved = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int round = 0;
    // Runs until the play position has moved and at least 200 rounds have passed, or until five
    // seconds are up, whichever comes first.
    while (std::chrono::steady_clock::now() < until && (!moved || round < 200)) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // The 256 bytes are taken from the write cursor and may wrap past the buffer's end, which
        // gives a second pointer.
        ASSERT_EQ(buffer->Lock(0, 256, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
        std::memset(p1, round & 0xFF, n1);
        if (p2 != nullptr) std::memset(p2, round & 0xFF, n2);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
        // Values change every round, so each setter is called while mixing: volume 0 to -99, pan
        // -1000 to 1000 in steps of 100, frequency 22050, 22150 or 22250.
        buffer->SetVolume(-(round % 100));
        buffer->SetPan((round % 21 - 10) * 100);
        buffer->SetFrequency(22050 + (round % 3) * 100);
        // Every 50 rounds the output is re-formatted. Rounds 0, 100 and so on use 44100 Hz stereo
        // 16-bit; rounds 50, 150 and so on use 22050 Hz mono 8-bit.
        if (round % 50 == 0) {
            const WAVEFORMATEX output = round % 100 == 0 ? PcmFormat(44100, 2, 16) : PcmFormat(22050, 1, 8);
            ASSERT_EQ(primary_->SetFormat(&output), DS_OK);
        }
        DWORD play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        moved = moved || play != first;
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(moved);
    // After all that re-formatting the output must still be open with this one buffer playing.
    EXPECT_TRUE(control::SoundOutput().open);
    EXPECT_EQ(control::SoundOutput().playingBuffers, 1);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    buffer->Release();
    // The count must be zero after Release, even though primary_ is still held.
    EXPECT_EQ(control::SoundOutput().buffers, 0);
}
