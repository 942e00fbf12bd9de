#include "QzpClock.h"

#include <time.h>

#include <atomic>

#include "../Control/QzpControl.h"
#include "../Control/QzpFaults.h"

namespace qzp {
namespace {

constexpr LONGLONG kNativeFrequency = 10000000;  // 100 ns counts, as modern systems report

std::atomic<DWORD> g_tickOffset{0};
std::atomic<LONGLONG> g_frequency{kNativeFrequency};
std::atomic<LONGLONG> g_granularity{1};

LONGLONG MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

DWORD timeGetTime()
{
    return static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL) + g_tickOffset.load();
}

UINT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
UINT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

UINT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

BOOL QueryPerformanceFrequency(LONGLONG* frequency)
{
    if (frequency == nullptr) return FALSE;
    *frequency = g_frequency.load();
    return *frequency != 0 ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(LONGLONG* count)
{
    if (count == nullptr) return FALSE;
    LONGLONG frequency = g_frequency.load();
    if (frequency == 0) {
        *count = 0;
        return FALSE;
    }
    // Scale nanoseconds to the counter's frequency without overflowing for long uptimes.
    LONGLONG ns = MonotonicNanoseconds();
    LONGLONG value = (ns / 1000000000LL) * frequency + (ns % 1000000000LL) * frequency / 1000000000LL;
    LONGLONG granularity = g_granularity.load();
    if (granularity > 1) value -= value % granularity;
    *count = value;
    return TRUE;
}

namespace control {

void SetTickOffset(DWORD offsetMs) { g_tickOffset = offsetMs; }

void SetPerformanceCounter(LONGLONG frequency, LONGLONG granularityCounts)
{
    if (frequency < 0) {
        g_frequency = kNativeFrequency;
        g_granularity = 1;
        return;
    }
    g_frequency = frequency;
    g_granularity = granularityCounts < 1 ? 1 : granularityCounts;
}

}  // namespace control
}  // namespace qzp
