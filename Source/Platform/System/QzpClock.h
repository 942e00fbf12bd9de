// The system clocks: the multimedia millisecond timer and the performance counter.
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

}  // namespace qzp
