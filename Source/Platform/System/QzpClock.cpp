// The system clocks. Both the millisecond timer and the performance counter read one time
// base: the host's monotonic clock, or, while a test asks for it, a manual clock that stands
// still until it is advanced (AdvanceClock, or a Sleep on any thread).
#include "QzpClock.h"

#include <sched.h>
#include <time.h>

#include <atomic>

namespace qzp {
namespace {

constexpr LONGLONG kNativeFrequency = 10000000;  // 100 ns counts, as modern systems report
constexpr LONGLONG kNsPerMs = 1000000;

// A reader that spins on a manual clock (a busy-wait for time to pass, as the start-up's
// processor-speed measurement does) would never see it move. After this many readings in a
// row with no advance, every further kCreepReads readings move the clock by one
// millisecond, so such a loop ends quickly; a test that reads the clock a few times between
// its advances never gets near this.
constexpr uint32_t kSpinReads = 10000;
constexpr uint32_t kCreepReads = 100;

std::atomic<DWORD> g_tickOffset{0};
std::atomic<LONGLONG> g_frequency{kNativeFrequency};
std::atomic<LONGLONG> g_granularity{1};

std::atomic<bool> g_manual{false};
std::atomic<LONGLONG> g_manualNs{0};  // the manual clock's reading
std::atomic<LONGLONG> g_shiftNs{0};   // added to the host clock (advances made on real time)
std::atomic<uint32_t> g_stalledReads{0};

LONGLONG HostNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

LONGLONG ManualReading()
{
    const uint32_t stalled = g_stalledReads.fetch_add(1, std::memory_order_relaxed) + 1;
    if (stalled > kSpinReads && (stalled - kSpinReads) % kCreepReads == 0) {
        return g_manualNs.fetch_add(kNsPerMs, std::memory_order_acq_rel) + kNsPerMs;
    }
    return g_manualNs.load(std::memory_order_acquire);
}

// Nanoseconds on the clock the platform's time calls read.
LONGLONG ClockNanoseconds()
{
    if (g_manual.load(std::memory_order_acquire)) return ManualReading();
    return HostNanoseconds() + g_shiftNs.load(std::memory_order_relaxed);
}

}  // namespace

DWORD timeGetTime()
{
    return static_cast<DWORD>(ClockNanoseconds() / kNsPerMs) + g_tickOffset.load();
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
    LONGLONG ns = ClockNanoseconds();
    LONGLONG value = (ns / 1000000000LL) * frequency + (ns % 1000000000LL) * frequency / 1000000000LL;
    LONGLONG granularity = g_granularity.load();
    if (granularity > 1) value -= value % granularity;
    *count = value;
    return TRUE;
}

LONGLONG ClockNanosecondsNow() { return ClockNanoseconds(); }

bool SleepOnManualClock(DWORD milliseconds)
{
    if (!g_manual.load(std::memory_order_acquire)) return false;
    if (milliseconds != 0) AdvanceClockBy(static_cast<LONGLONG>(milliseconds) * kNsPerMs);
    sched_yield();
    return true;
}

void SetTickOffsetMs(DWORD offsetMs) { g_tickOffset = offsetMs; }

void SetPerformanceCounterShape(LONGLONG frequency, LONGLONG granularityCounts)
{
    if (frequency < 0) {
        g_frequency = kNativeFrequency;
        g_granularity = 1;
        return;
    }
    g_frequency = frequency;
    g_granularity = granularityCounts < 1 ? 1 : granularityCounts;
}

void SetManualClock(bool manual)
{
    if (manual == g_manual.load()) return;
    const LONGLONG host = HostNanoseconds();
    if (manual) {
        // Start on the next whole millisecond: both clocks keep going forward, and a
        // manual millisecond then begins exactly where an advance of 1 ms ends.
        const LONGLONG now = host + g_shiftNs.load();
        g_manualNs.store((now / kNsPerMs + 1) * kNsPerMs);
        g_stalledReads.store(0);
        g_manual.store(true, std::memory_order_release);
    } else {
        // Real time resumes from where the manual clock stood.
        g_shiftNs.store(g_manualNs.load() - host);
        g_manual.store(false, std::memory_order_release);
    }
}

bool ManualClockInUse() { return g_manual.load(std::memory_order_acquire); }

void AdvanceClockBy(LONGLONG nanoseconds)
{
    if (nanoseconds <= 0) return;
    if (g_manual.load(std::memory_order_acquire)) {
        g_manualNs.fetch_add(nanoseconds, std::memory_order_acq_rel);
        g_stalledReads.store(0, std::memory_order_relaxed);
    } else {
        g_shiftNs.fetch_add(nanoseconds);
    }
}

}  // namespace qzp
