// The SDL back-end's audio output: an SDL audio device opened at the mixer's format, fed
// from SDL's audio callback. SDL's "dummy" driver plays nothing, so it counts as no audio
// output at all; the "disk" driver writes the output to a file at real-time pace and counts
// as a device (tests use it to hear what the program played).
#include <cstring>
#include <string>

#include "QzpSdl.h"

namespace qzp {
namespace sdl {
namespace {

SDL_AudioDeviceID g_device = 0;
AudioPullFunction g_pull = nullptr;
std::string g_name = "SDL audio";

void Callback(void*, Uint8* stream, int length)
{
    if (length > 0) g_pull(stream, static_cast<size_t>(length));
}

bool OpenHostAudio(const AudioOutputFormat& format, AudioPullFunction pull)
{
    if (g_device != 0 || pull == nullptr) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = format.rate;
    wanted.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = 1024;
    wanted.callback = Callback;
    g_pull = pull;
    // No changes allowed: SDL converts to whatever the hardware plays.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_device = device;
    g_name = std::string("SDL audio (") + driver + ")";
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void CloseHostAudio()
{
    if (g_device == 0) return;
    // Returns once the callback has finished; it is not called again.
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* HostAudioName() { return g_name.c_str(); }

}  // namespace

void FillAudio(BackendTable* table)
{
    table->openAudio = OpenHostAudio;
    table->closeAudio = CloseHostAudio;
    table->audioDeviceName = HostAudioName;
}

}  // namespace sdl
}  // namespace qzp
