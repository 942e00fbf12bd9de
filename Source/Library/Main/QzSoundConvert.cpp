// The sound-format conversion layer's start-up: the audio compression manager's library
// and the eight functions the conversion of compressed wave data needs.
#include "QzSound.h"

namespace {

const char* const kAcmFunctionNames[8] = {
    "acmFormatSuggest",       "acmStreamOpen",    "acmStreamClose",           "acmMetrics",
    "acmStreamPrepareHeader", "acmStreamConvert", "acmStreamUnprepareHeader", "acmStreamSize",
};

}  // namespace

int InitSoundConvert()
{
    if (g_sound.acmLoaded != 0) return -1;
    if (g_sound.acmLibrary != nullptr) {
        g_sound.acmLoaded = 1;
        return 0;
    }
    g_sound.acmLibrary = qzp::LoadLibraryA("msacm32.dll");
    if (g_sound.acmLibrary == nullptr) return -1;
    for (int i = 0; i < 8; ++i) {
        g_sound.acmFunctions[i] = qzp::GetProcAddress(g_sound.acmLibrary, kAcmFunctionNames[i]);
        // The library stays loaded: a later call finds it and takes what it has.
        if (g_sound.acmFunctions[i] == nullptr) return -1;
    }
    g_sound.acmLoaded = 1;
    return 0;
}

int EndSoundConvert()
{
    if (g_sound.acmLoaded == 0) {
        // A start-up that found the library without all of its functions kept it loaded;
        // it is let go here all the same, so no reference outlives the engine.
        if (g_sound.acmLibrary != nullptr) qzp::FreeLibrary(g_sound.acmLibrary);
        g_sound.acmLibrary = nullptr;
        return -1;
    }
    qzp::FreeLibrary(g_sound.acmLibrary);
    g_sound.acmLibrary = nullptr;
    for (qzp::FARPROC& function : g_sound.acmFunctions) function = nullptr;
    g_sound.acmLoaded = 0;
    return 0;
}
