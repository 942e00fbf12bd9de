// Sound streaming: the stream thread (more than one processor) or the message pump (one
// processor) refills what a streamed sound has played; shut-down stops the thread and waits
// for it; pausing and resuming every buffer around the loss of the foreground.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Control/QzpControl.h"
#include "QzLib.h"
#include "QzSound.h"
#include "QzSystemReport.h"
#include "QzTestSupport.h"

namespace {

// A source that counts up: the n-th 16-bit sample it writes is n.
struct CountingSource {
    std::atomic<int> samples{0};
};

void FillCounting(void* user, uint8_t* out, int bytes)
{
    auto* source = static_cast<CountingSource*>(user);
    auto* samples = reinterpret_cast<int16_t*>(out);
    for (int i = 0; i < bytes / 2; ++i) samples[i] = static_cast<int16_t>(source->samples.fetch_add(1));
}

qzp::WAVEFORMATEX Mono16()
{
    qzp::WAVEFORMATEX format{};
    format.wFormatTag = qzp::WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 88200;
    return format;
}

// The left samples of a 16-bit stereo output.
std::vector<int> LeftSamples(const std::vector<uint8_t>& out)
{
    std::vector<int> left;
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        left.push_back(static_cast<int16_t>(static_cast<uint16_t>(out[i] | (out[i + 1] << 8))));
    }
    return left;
}

// Waits on the host's clock (at most five seconds) until `done` holds.
template <typename Done>
bool WaitFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SoundStreamBase : public ::testing::Test {
protected:
    void SetUp() override { qzp::control::HoldSoundOutput(true); }
    void TearDown() override
    {
        EngineEnd();
        qzp::control::ClearFaults();
    }
    qztest::ScopedTempDir dir_;
};

class SoundStreamThreads : public SoundStreamBase {};
class SoundStream : public SoundStreamBase {};

}  // namespace

TEST_F(SoundStreamThreads, TheThreadRefillsWhatWasPlayed)
{
    ASSERT_EQ(EngineInit(), 0);
    if (g_processorCount <= 1) GTEST_SKIP() << "one logical processor: the pump streams";
    ASSERT_NE(g_sound.streamThread, nullptr);
    EXPECT_EQ(qzp::GetThreadPriority(g_sound.streamThread), qzp::THREAD_PRIORITY_TIME_CRITICAL);

    CountingSource source;
    const int handle = CreateStreamSoundHandle(Mono16(), 400, FillCounting, &source);  // 200 frames
    ASSERT_NE(handle, -1);
    EXPECT_EQ(source.samples.load(), 200);
    ASSERT_EQ(PlaySoundHandle(handle, 1), 0);

    // The mixer takes 100 frames; the thread refills those 100 with the next samples.
    std::vector<int> heard = LeftSamples(qzp::control::PullSoundOutput(100 * 4));
    ASSERT_TRUE(WaitFor([&] { return source.samples.load() >= 300; }));
    heard = LeftSamples(qzp::control::PullSoundOutput(200 * 4));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(heard[static_cast<size_t>(i)], 100 + i) << i;

    // And again past the wrap, many times over.
    for (int round = 0; round < 20; ++round) {
        const int before = source.samples.load();
        qzp::control::PullSoundOutput(150 * 4);
        ASSERT_TRUE(WaitFor([&] { return source.samples.load() >= before + 150; })) << round;
    }
    EXPECT_EQ(StopSoundHandle(handle), 0);
}

TEST_F(SoundStreamThreads, ShutDownStopsTheThreadAndWaitsForIt)
{
    ASSERT_EQ(EngineInit(), 0);
    if (g_processorCount <= 1) GTEST_SKIP() << "one logical processor: no thread";
    ASSERT_NE(g_sound.streamThread, nullptr);
    CountingSource source;
    const int handle = CreateStreamSoundHandle(Mono16(), 4000, FillCounting, &source);
    ASSERT_EQ(PlaySoundHandle(handle, 1), 0);
    qzp::control::HoldSoundOutput(false);  // the headless output mixes in real time meanwhile
    ASSERT_EQ(EndSoundSystem(), 0);
    EXPECT_EQ(g_sound.streamThreadState.load(), 2);
    EXPECT_EQ(g_sound.streamThread, nullptr);
    EXPECT_EQ(qzp::control::SoundOutput().buffers, 0);
    EXPECT_EQ(EndSoundSystem(), -1);
}

TEST_F(SoundStreamThreads, ShutDownWaitsForTheThreadEvenAfterTheWindowClosed)
{
    ASSERT_EQ(EngineInit(), 0);
    if (g_processorCount <= 1) GTEST_SKIP() << "one logical processor: no thread";
    qzp::control::Close();
    int result = 0;
    for (int i = 0; i < 100 && result == 0; ++i) result = PumpWindowMessages();
    ASSERT_EQ(result, -1);  // the pump now answers "end" at once
    ASSERT_NE(g_sound.streamThread, nullptr);
    ASSERT_EQ(EngineEnd(), 0);
    EXPECT_EQ(g_sound.streamThreadState.load(), 2);
    EXPECT_EQ(g_sound.streamThread, nullptr);
}

TEST_F(SoundStream, WithOneProcessorThePumpStreams)
{
    ASSERT_EQ(EngineInit(), 0);
    // Sound restarted as on a one-processor machine.
    ASSERT_EQ(EndSoundSystem(), 0);
    const int processors = g_processorCount;
    g_processorCount = 1;
    ASSERT_EQ(InitSoundSystem(), 0);
    EXPECT_EQ(g_sound.streamThread, nullptr);

    CountingSource source;
    const int handle = CreateStreamSoundHandle(Mono16(), 400, FillCounting, &source);
    ASSERT_EQ(PlaySoundHandle(handle, 1), 0);
    qzp::control::PullSoundOutput(100 * 4);
    EXPECT_EQ(source.samples.load(), 200);  // nobody refills until the pump runs
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(source.samples.load(), 300);
    const std::vector<int> heard = LeftSamples(qzp::control::PullSoundOutput(200 * 4));
    EXPECT_EQ(heard[0], 100);
    EXPECT_EQ(heard[199], 299);
    // Nothing to wait for at the end.
    EXPECT_EQ(EndSoundSystem(), 0);
    g_processorCount = processors;
}

TEST_F(SoundStream, SoftSoundPlayersAreStreamedWhilePlaying)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(EndSoundSystem(), 0);
    const int processors = g_processorCount;
    g_processorCount = 1;
    ASSERT_EQ(InitSoundSystem(), 0);

    CountingSource source;
    const int player = CreateSoftSoundHandle(Mono16(), 400, FillCounting, &source);
    ASSERT_NE(player, -1);
    const int data = CreateSoftSoundHandle(Mono16(), 400, nullptr, nullptr);
    ASSERT_NE(data, -1);
    EXPECT_EQ(SoundHandleBuffer(data, 0), nullptr);
    EXPECT_EQ(PlaySoundHandle(data, 1), -1);  // plain data does not play
    ASSERT_EQ(PlaySoundHandle(player, 1), 0);
    qzp::control::PullSoundOutput(50 * 4);
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(source.samples.load(), 250);
    ASSERT_EQ(StopSoundHandle(player), 0);
    qzp::control::PullSoundOutput(50 * 4);
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(source.samples.load(), 250);  // a stopped player is left alone
    EXPECT_EQ(EndSoundSystem(), 0);
    EXPECT_EQ(GetHandleRecord(player), nullptr);
    g_processorCount = processors;
}

TEST_F(SoundStream, PausingStopsPlayingBuffersAndResumingRestartsThem)
{
    ASSERT_EQ(EngineInit(), 0);
    CountingSource source;
    const int looping = CreateStreamSoundHandle(Mono16(), 400, FillCounting, &source);
    const int once = CreateStreamSoundHandle(Mono16(), 400, FillCounting, &source);
    const int idle = CreateStreamSoundHandle(Mono16(), 400, FillCounting, &source);
    const int player = CreateSoftSoundHandle(Mono16(), 400, FillCounting, &source);
    const int stoppedPlayer = CreateSoftSoundHandle(Mono16(), 400, FillCounting, &source);
    ASSERT_EQ(PlaySoundHandle(looping, 1), 0);
    ASSERT_EQ(PlaySoundHandle(once, 0), 0);
    ASSERT_EQ(PlaySoundHandle(player, 1), 0);
    ASSERT_EQ(PlaySoundHandle(stoppedPlayer, 1), 0);
    auto status = [](int handle) {
        qzp::DWORD value = 0;
        SoundHandleBuffer(handle, 0)->GetStatus(&value);
        return value;
    };

    ASSERT_EQ(PauseAllSound(), 0);
    for (int handle : {looping, once, idle, player, stoppedPlayer}) EXPECT_EQ(status(handle), 0u) << handle;
    qzp::DWORD position = 0;
    qzp::control::PullSoundOutput(100 * 4);
    SoundHandleBuffer(looping, 0)->GetCurrentPosition(&position, nullptr);
    EXPECT_EQ(position, 0u);  // paused sounds do not move
    EXPECT_EQ(PauseAllSound(), 0);  // a second pause keeps the first one's record

    // The program stops a player while in the background: it stays stopped.
    auto* record = reinterpret_cast<SoftSoundRecord*>(GetHandleRecordOfType(HandleTypeSoftSound, stoppedPlayer));
    record->playing = 0;

    ASSERT_EQ(ResumeAllSound(), 0);
    EXPECT_EQ(status(looping), qzp::DSBSTATUS_PLAYING | qzp::DSBSTATUS_LOOPING);
    EXPECT_EQ(status(once), qzp::DSBSTATUS_PLAYING);
    EXPECT_EQ(status(idle), 0u);
    EXPECT_EQ(status(player), qzp::DSBSTATUS_PLAYING | qzp::DSBSTATUS_LOOPING);
    EXPECT_EQ(status(stoppedPlayer), 0u);
    // The silence buffer is no sound handle: it plays on throughout.
    qzp::DWORD silence = 0;
    g_sound.silenceBuffer->GetStatus(&silence);
    EXPECT_EQ(silence, qzp::DSBSTATUS_PLAYING | qzp::DSBSTATUS_LOOPING);
}

TEST_F(SoundStream, LosingTheForegroundPausesSoundAndRegainingItResumes)
{
    ASSERT_EQ(EngineInit(), 0);
    CountingSource source;
    const int handle = CreateStreamSoundHandle(Mono16(), 400, FillCounting, &source);
    ASSERT_EQ(PlaySoundHandle(handle, 1), 0);
    qzp::IDirectSoundBuffer* buffer = SoundHandleBuffer(handle, 0);
    qzp::DWORD status = 0;

    qzp::control::Deactivate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(GetAppActive(), 0);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    auto* record = reinterpret_cast<SoundRecord*>(GetHandleRecordOfType(HandleTypeSound, handle));
    EXPECT_EQ(record->buffers[0].paused, 1);
    EXPECT_EQ(record->buffers[0].wasPlaying, 1);

    qzp::control::Activate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(GetAppActive(), 1);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, qzp::DSBSTATUS_PLAYING | qzp::DSBSTATUS_LOOPING);
    EXPECT_EQ(record->buffers[0].paused, 0);
}
