// A program built against the installed engine: it starts the engine and ends it.
#include <QzLib.h>

#include <cstdio>

int main()
{
    SetMainWindowTitle("hello qz");
    if (EngineInit() != 0) return std::puts("EngineInit failed"), 1;
    if (IsEngineInitialised() != 1) return std::puts("engine not running"), 1;
    if (EngineEnd() != 0) return std::puts("EngineEnd failed"), 1;
    return IsEngineInitialised() == 0 ? 0 : 1;
}
