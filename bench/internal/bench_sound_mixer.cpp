// The mixer's cost: one pull of 10 ms of 44100 Hz 16-bit stereo output (what the headless
// output takes per wake-up) with 1, 4 and 16 looping buffers playing, and with a buffer at
// another rate and format that needs converting.
#include <benchmark/benchmark.h>

#include <vector>

#include "Control/QzpControl.h"
#include "Sound/QzpDirectSound.h"
#include "Sound/QzpPcmFormat.h"
#include "Window/QzpWindow.h"

namespace {

using namespace qzp;

// Plays range(0) looping voices; a nonzero range(1) makes each voice 22050 Hz mono 8-bit, so the
// mixer must convert it to the 44100 Hz stereo 16-bit output.
void BM_MixTenMilliseconds(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const bool convert = state.range(1) != 0;
    control::HoldSoundOutput(true);
    IDirectSound* device = nullptr;
    if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) {
        state.SkipWithError("no sound device");
        return;
    }
    device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    DSBUFFERDESC primaryDesc{};
    primaryDesc.dwSize = sizeof(primaryDesc);
    primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    device->CreateSoundBuffer(&primaryDesc, &primary, nullptr);
    // The primary buffer carries the output format, which the pulled bytes follow.
    const WAVEFORMATEX output = PcmFormat(44100, 2, 16);
    primary->SetFormat(&output);
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < voices; ++i) {
        WAVEFORMATEX format = convert ? PcmFormat(22050, 1, 8) : PcmFormat(44100, 2, 16);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        // One second of sound per voice: 176400 bytes unconverted, 22050 bytes when converting.
        desc.dwBufferBytes = format.nAvgBytesPerSec;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        device->CreateSoundBuffer(&desc, &buffer, nullptr);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    for (auto _ : state) {
        // 441 frames of 4 bytes (two 16-bit channels) make 1764 bytes, 10 ms at 44100 Hz.
        std::vector<uint8_t> out = control::PullSoundOutput(441 * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 441 * 4);
    // Released in the reverse order of creation: voices, primary, device.
    for (IDirectSoundBuffer* buffer : buffers) buffer->Release();
    primary->Release();
    device->Release();
}

}  // namespace

// Each pair is {voices, convert}: 1, 4 and 16 plain voices, then one voice that needs converting.
BENCHMARK(BM_MixTenMilliseconds)->Args({1, 0})->Args({4, 0})->Args({16, 0})->Args({1, 1});

BENCHMARK_MAIN();
