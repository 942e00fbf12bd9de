// Timers and system information. Internal entry points.
#pragma once

#include <cstdint>

#include "QzLib.h"

// Reads the performance counter's frequency into the timer state; the counter is used for
// GetHighResCount when the frequency is not 0.
int QueryPerformanceFrequencyIntoTimer();
int64_t PerformanceCounterFrequency();
// Sets the multimedia timer to its finest period (once; RestoreTimerPeriod undoes it).
int SetFinestTimerPeriod();
// The finest period in milliseconds, 0 when unknown.
int FinestTimerPeriod();
int RestoreTimerPeriod();
// Counts the updates of both clocks for up to a second and falls back to the multimedia
// timer when it is the finer one.
int RunTimerTest();
// count x 1 000 000 / frequency through a 128-bit product; -1 when frequency is 0.
int64_t CountToMicroseconds(uint64_t count, uint64_t frequency);

