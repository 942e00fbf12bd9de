// qz_window_probe: a program on the engine that counts its frames, for the tests that run a
// real window. Options: --title TEXT, --allow-double-start, --frames FILE (the frame count
// is written there after every frame). Exits 0 after a normal end, 3 when EngineInit failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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
    for (int i = 1; i < g_argc; ++i) {
        if (std::strcmp(g_argv[i], "--title") == 0 && i + 1 < g_argc) {
            title = g_argv[++i];
        } else if (std::strcmp(g_argv[i], "--frames") == 0 && i + 1 < g_argc) {
            framesFile = g_argv[++i];
        } else if (std::strcmp(g_argv[i], "--allow-double-start") == 0) {
            allowDoubleStart = true;
        }
    }
    SetMainWindowTitle(title.c_str());
    ChangeWindowMode(1);
    SetAllowDoubleStart(allowDoubleStart ? 1 : 0);
    if (EngineInit() != 0) {
        EngineEnd();
        return 3;
    }
    int fd = framesFile.empty() ? -1 : open(framesFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    long frames = 0;
    while (PumpWindowMessages() == 0) {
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
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    return qzp::RunWinMain(ProbeMain, argc, argv);
}
