// The system clocks: the multimedia millisecond timer and the performance counter.
//
// Both read one time base, the host's monotonic clock, unless a test switches to the manual
// clock (control::UseManualClock): then time stands still until the test advances it
// (control::AdvanceClock) or some thread calls Sleep, which on a manual clock advances it by
// the time asked for and only yields. Timed waits on kernel objects and the message queue
// keep real time. Window timers are due by the millisecond timer, so they follow the clock.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD timeGetTime();
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
UINT timeGetDevCaps(TIMECAPS* caps, UINT size);

BOOL QueryPerformanceCounter(LONGLONG* count);
BOOL QueryPerformanceFrequency(LONGLONG* frequency);

// ---- Inside the platform ------------------------------------------------------------
// Sleep's answer on a manual clock: advances it by `milliseconds`, yields and returns true.
// False on the real clock (the caller then really sleeps).
bool SleepOnManualClock(DWORD milliseconds);
// The clock's reading in nanoseconds, the base of the millisecond timer and the performance
// counter (without the tick offset and the counter's shape). Read like any other reading
// (on a manual clock it counts towards the creep of a reader that spins).
LONGLONG ClockNanosecondsNow();

// ---- For the control surface ----------------------------------------------------------
// Added to the millisecond timer only (not to the performance counter).
void SetTickOffsetMs(DWORD offsetMs);
// The performance counter's frequency (0: none) and coarseness in counts; frequency < 0
// restores the native counter.
void SetPerformanceCounterShape(LONGLONG frequency, LONGLONG granularityCounts);
// Manual: the clock stands at its current reading (rounded up to the next millisecond)
// until advanced. Back to real time: the clock continues from where it stood.
void SetManualClock(bool manual);
bool ManualClockInUse();
// Moves the clock forward: the manual clock's reading, or, on real time, every later
// reading. Not negative.
void AdvanceClockBy(LONGLONG nanoseconds);

}  // namespace qzp
