// Timers and system information. Internal entry points.
#pragma once

#include <cstdint>

#include "QzLib.h"

extern int g_processorCount;  // logical processors (the system report fills it)
extern int g_osCode;          // operating-system code; 0 until the report runs

int QueryPerformanceFrequencyIntoTimer();
int WriteSystemReport();
int WriteMemoryReport();
int RunTimerTest();
int RestoreTimerPeriod();
