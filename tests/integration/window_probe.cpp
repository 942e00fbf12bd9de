// qz_window_probe: a program on the engine that counts its frames, for the tests that run a
// real window. Options: --title TEXT, --allow-double-start, --frames FILE (the frame count
// is written there after every frame), --clear RRGGBB (every frame clears the back screen to
// that colour and presents it), --software (no Direct3D: the software drawing mode),
// --full-screen-at N and --windowed-at N (ChangeWindowMode(0) / (1) before frame N).
// Exits 0 after a normal end, 3 when EngineInit failed, 4 when a mode change failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QzLib.h"

namespace {

int g_argc = 0;
char** g_argv = nullptr;

int ProbeMain(qzp::HINSTANCE, qzp::HINSTANCE, char*, int)
{
    std::string title = "Probe";
    std::string framesFile;
    bool allowDoubleStart = false;
    bool software = false;
    long clearColor = -1;
    long fullScreenAt = -1, windowedAt = -1;
    for (int i = 1; i < g_argc; ++i) {
        if (std::strcmp(g_argv[i], "--title") == 0 && i + 1 < g_argc) {
            title = g_argv[++i];
        } else if (std::strcmp(g_argv[i], "--frames") == 0 && i + 1 < g_argc) {
            framesFile = g_argv[++i];
        } else if (std::strcmp(g_argv[i], "--allow-double-start") == 0) {
            allowDoubleStart = true;
        } else if (std::strcmp(g_argv[i], "--clear") == 0 && i + 1 < g_argc) {
            clearColor = std::strtol(g_argv[++i], nullptr, 16);
        } else if (std::strcmp(g_argv[i], "--software") == 0) {
            software = true;
        } else if (std::strcmp(g_argv[i], "--full-screen-at") == 0 && i + 1 < g_argc) {
            fullScreenAt = std::strtol(g_argv[++i], nullptr, 10);
        } else if (std::strcmp(g_argv[i], "--windowed-at") == 0 && i + 1 < g_argc) {
            windowedAt = std::strtol(g_argv[++i], nullptr, 10);
        }
    }
    SetMainWindowTitle(title.c_str());
    ChangeWindowMode(1);
    SetAllowDoubleStart(allowDoubleStart ? 1 : 0);
    if (software) SetUseDirect3D(0);
    if (EngineInit() != 0) {
        EngineEnd();
        return 3;
    }
    SelectDrawTarget(-2);
    if (clearColor >= 0) {
        SetClearColor(static_cast<int>(clearColor >> 16 & 0xFF), static_cast<int>(clearColor >> 8 & 0xFF),
                      static_cast<int>(clearColor & 0xFF));
    }
    int fd = framesFile.empty() ? -1 : open(framesFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    long frames = 0;
    int result = 0;
    while (PumpWindowMessages() == 0) {
        if (frames + 1 == fullScreenAt && ChangeWindowMode(0) != 0) result = 4;
        if (frames + 1 == windowedAt && ChangeWindowMode(1) != 0) result = 4;
        if (result != 0) break;
        if (clearColor >= 0) {
            ClearDrawTarget(nullptr);
            PresentScreen();
        }
        ++frames;
        if (fd >= 0) {
            char text[32];
            int n = std::snprintf(text, sizeof(text), "%-20ld\n", frames);
            if (pwrite(fd, text, static_cast<size_t>(n), 0) != n) break;
        }
        qzp::Sleep(16);
    }
    if (fd >= 0) close(fd);
    EngineEnd();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    return qzp::RunWinMain(ProbeMain, argc, argv);
}
