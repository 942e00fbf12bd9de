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
    const int rate = DisplayModeInForce().refreshRate;
    return kNsPerSecond / (rate > 0 ? rate : 60);
}

LONGLONG VerticalBlankLengthNs() { return VerticalBlankPeriodNs() / 20; }

bool InVerticalBlank()
{
    const LONGLONG period = VerticalBlankPeriodNs();
    const LONGLONG now = ClockNanosecondsNow();
    return now % period < period / 20;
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
    const LONGLONG length = period / 20;
    const LONGLONG now = ClockNanosecondsNow();
    LONGLONG end = (now / period) * period + length;
    if (end <= now) end += period;
    return WaitUntil(end);
}

}  // namespace qzp
