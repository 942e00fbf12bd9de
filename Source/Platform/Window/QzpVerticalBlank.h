// The display's vertical blank, as a clock of its own: a blank begins at every whole
// multiple of the refresh period on the platform clock (System/QzpClock.h) and lasts a
// twentieth of the period. The period follows the refresh rate of the mode in force
// (Window/QzpDisplayMode.h: the host display's rate, 60 Hz where it is unknown, or the
// rate a test set through the control surface).
//
// Waiting follows Sleep: on the real clock the thread sleeps until the moment comes; on a
// test's manual clock the wait moves the clock to that moment and only yields, so a wait
// never hangs a test and timings measured across waits come out exact.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

// The period in nanoseconds (1e9 / the refresh rate, rounded down).
LONGLONG VerticalBlankPeriodNs();
// The blank's length in nanoseconds (a twentieth of the period).
LONGLONG VerticalBlankLengthNs();
// Whether the display is in its vertical blank now.
bool InVerticalBlank();
// Waits for the next beginning of a blank (strictly after now), or for the next end of one
// (the end of the blank in progress, if any). Both return the clock's reading then.
LONGLONG WaitForVerticalBlankBegin();
LONGLONG WaitForVerticalBlankEnd();

}  // namespace qzp
