// A small program for the real-keyboard test: starts the engine in a window, reads the keys
// with GetAllKeyStates every frame and prints each change as "down <code>" or "up <code>".
// It prints "backend <name>" and "ready" once its frame loop runs, and ends when its window
// is closed, on SIGTERM, or after the number of seconds given as its first argument (default
// 60). A second argument "directinput" has the keyboard read through DirectInput.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Control/QzpControl.h"
#include "QzLib.h"
#include "System/QzpEntry.h"
#include "System/QzpThread.h"

namespace {

int g_seconds = 60;
bool g_directInput = false;

int ProbeMain(qzp::HINSTANCE, qzp::HINSTANCE, char*, int)
{
    SetMainWindowTitle("KeyProbe");
    ChangeWindowMode(1);
    if (g_directInput) SetUseDirectInput(1);
    if (EngineInit() != 0) {
        std::printf("engine init failed\n");
        return 1;
    }
    std::printf("backend %s\n", qzp::control::BackendName());
    std::printf("keyboard %s\n", g_directInput ? "directinput" : "win32");
    std::printf("ready\n");
    std::fflush(stdout);

    char previous[256] = {};
    const int start = GetTickMs(0);
    while (PumpWindowMessages() == 0 && GetTickMs(0) - start < g_seconds * 1000) {
        char keys[256];
        GetAllKeyStates(keys);
        for (int code = 0; code < 256; ++code) {
            if (keys[code] != previous[code]) {
                std::printf("%s %d\n", keys[code] != 0 ? "down" : "up", code);
                previous[code] = keys[code];
            }
        }
        std::fflush(stdout);
        qzp::Sleep(16);
    }
    EngineEnd();
    std::printf("end\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) g_seconds = std::atoi(argv[1]);
    g_directInput = argc > 2 && std::strcmp(argv[2], "directinput") == 0;
    return qzp::RunWinMain(ProbeMain, 1, argv);
}
