// Timers and system information.
#include "QzTimer.h"

#include "QzSystem.h"

int g_processorCount = 1;
int g_osCode = 0;

int GetTickMs(int)
{
    if (g_sys.winmmModule == nullptr || g_sys.timeGetTime == nullptr) return -1;
    return static_cast<int>(g_sys.timeGetTime() & 0x7FFFFFFFu);
}

int64_t GetHighResCount()
{
    if (g_sys.winmmModule == nullptr || g_sys.timeGetTime == nullptr) return -1;
    return static_cast<int64_t>(g_sys.timeGetTime()) * 1000;
}

int QueryLocalDateTime(DateTimeRecord*) { return 0; }
int QueryPerformanceFrequencyIntoTimer() { return 0; }
int WriteSystemReport() { return 0; }
int WriteMemoryReport() { return 0; }
int RunTimerTest() { return 0; }
int RestoreTimerPeriod() { return 0; }
