// The headless audio output: a thread that wakes every 10 ms of host time and pulls as
// many frames as real time says are due since the output opened.
#include "QzpHeadlessAudio.h"

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qzp {
namespace headless {
namespace {

constexpr auto kPeriod = std::chrono::milliseconds(10);
// At most this many frames per pull, so a late wake-up does not need a large buffer.
constexpr uint64_t kChunkFrames = 4096;

struct AudioThread {
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

std::mutex g_openLock;  // serialises open and close
AudioThread* g_running = nullptr;

void Run(AudioThread* self, AudioOutputFormat format, AudioPullFunction pull)
{
    const uint64_t frameBytes = static_cast<uint64_t>(format.channels) * static_cast<uint64_t>(format.bits / 8);
    const auto started = std::chrono::steady_clock::now();
    uint64_t framesTaken = 0;
    std::vector<uint8_t> scratch(kChunkFrames * frameBytes);
    std::unique_lock<std::mutex> hold(self->lock);
    while (!self->stopping) {
        self->wake.wait_for(hold, kPeriod, [self] { return self->stopping; });
        if (self->stopping) break;
        hold.unlock();
        const auto elapsed = std::chrono::steady_clock::now() - started;
        const uint64_t nanoseconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
        const uint64_t due = nanoseconds / 1000 * static_cast<uint64_t>(format.rate) / 1000000;
        while (framesTaken < due) {
            const uint64_t frames = due - framesTaken < kChunkFrames ? due - framesTaken : kChunkFrames;
            pull(scratch.data(), static_cast<size_t>(frames * frameBytes));
            framesTaken += frames;
        }
        hold.lock();
    }
}

}  // namespace

bool OpenAudio(const AudioOutputFormat& format, AudioPullFunction pull)
{
    if (pull == nullptr || format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
        (format.bits != 8 && format.bits != 16)) {
        return false;
    }
    std::lock_guard<std::mutex> open(g_openLock);
    if (g_running != nullptr) return false;
    // A program that ends without closing its output: the thread stops before the
    // process's statics go away.
    static const bool stopAtExit = [] { return std::atexit(CloseAudio) == 0; }();
    (void)stopAtExit;
    auto* self = new AudioThread();
    self->thread = std::thread(Run, self, format, pull);
    g_running = self;
    return true;
}

void CloseAudio()
{
    std::lock_guard<std::mutex> open(g_openLock);
    AudioThread* self = g_running;
    if (self == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(self->lock);
        self->stopping = true;
    }
    self->wake.notify_all();
    self->thread.join();
    delete self;
    g_running = nullptr;
}

const char* AudioDeviceName() { return "headless output"; }

}  // namespace headless
}  // namespace qzp
