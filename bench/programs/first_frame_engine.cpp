// Starts the engine the way the game does (a 640x480 window), clears the back screen to a
// colour and presents it once, then prints "frame <ns>": CLOCK_MONOTONIC in nanoseconds
// right after the present returned. The first-frame benchmark starts it and measures from
// its own clock reading before the start to that moment.
#include <time.h>

#include <cstdio>

#include "QzLib.h"

namespace {

long long MonotonicNanoseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int FirstFrameMain(qzp::HINSTANCE, qzp::HINSTANCE, char*, int)
{
    SetMainWindowTitle("FirstFrame");
    ChangeWindowMode(1);
    SetAllowDoubleStart(1);
    if (EngineInit() != 0) {
        EngineEnd();
        return 3;
    }
    SelectDrawTarget(-2);
    SetClearColor(40, 80, 160);
    const int cleared = ClearDrawTarget(nullptr);
    const int presented = PresentScreen();
    const long long at = MonotonicNanoseconds();
    if (cleared != 0 || presented != 0) {
        EngineEnd();
        return 4;
    }
    std::printf("frame %lld\n", at);
    std::fflush(stdout);
    EngineEnd();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return qzp::RunWinMain(FirstFrameMain, argc, argv); }
