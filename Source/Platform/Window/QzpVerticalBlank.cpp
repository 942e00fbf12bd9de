// The vertical-blank source on the platform clock.
#include "QzpVerticalBlank.h"

#include <sched.h>
#include <time.h>

#include "../Backend/QzpBackend.h"
#include "../System/QzpClock.h"
#include "QzpDisplayMode.h"

namespace qzp {
namespace {

constexpr LONGLONG kNsPerSecond = 1000000000LL;

// A blank lasts this fraction of the period.
LONGLONG BlankLength(LONGLONG period) { return period / 20; }

// Waits until the platform clock reads `target` (see the header for the manual clock).
LONGLONG WaitUntil(LONGLONG target)
{
    for (;;) {
        const LONGLONG now = ClockNanosecondsNow();
        if (now >= target) return now;
        if (ManualClockInUse()) {
            AdvanceClockBy(target - now);
            sched_yield();
            continue;
        }
        const LONGLONG left = target - now;
        timespec request{static_cast<time_t>(left / kNsPerSecond), static_cast<long>(left % kNsPerSecond)};
        nanosleep(&request, nullptr);
    }
}

}  // namespace

LONGLONG VerticalBlankPeriodNs()
{
    // The mode in force always has a rate (60 Hz where the display does not say).
    return kNsPerSecond / DisplayModeInForce().refreshRate;
}

LONGLONG VerticalBlankLengthNs() { return BlankLength(VerticalBlankPeriodNs()); }

bool InVerticalBlank()
{
    const LONGLONG period = VerticalBlankPeriodNs();
    const LONGLONG now = ClockNanosecondsNow();
    return now % period < BlankLength(period);
}

LONGLONG WaitForVerticalBlankBegin()
{
    const LONGLONG period = VerticalBlankPeriodNs();
    const LONGLONG now = ClockNanosecondsNow();
    return WaitUntil((now / period + 1) * period);
}

LONGLONG WaitForVerticalBlankEnd()
{
    const LONGLONG period = VerticalBlankPeriodNs();
    const LONGLONG now = ClockNanosecondsNow();
    LONGLONG end = (now / period) * period + BlankLength(period);
    if (end <= now) end += period;
    return WaitUntil(end);
}

}  // namespace qzp
