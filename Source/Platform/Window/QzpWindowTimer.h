// Window timers: SetTimer and KillTimer. A due timer comes as WM_TIMER from the message
// queue once nothing else is waiting, at most one pending per timer, as the system does.
#pragma once

#include "../QzpTypes.h"
#include "QzpMessages.h"

namespace qzp {

using TIMERPROC = void (*)(HWND hwnd, UINT message, uintptr_t id, DWORD time);

// hwnd set: the timer `id` of that window (replaced when it exists); returns id (or 1 for
// id 0). hwnd null: a thread timer with a new id. Returns 0 on failure.
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, uintptr_t id);

// ---- Inside the platform ------------------------------------------------------------
// A WM_TIMER of `threadId` that is due and matches the filter; when `remove` is set the
// timer starts its next period.
bool DueTimerMessage(DWORD threadId, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                     MSG* msg);
// The milliseconds until the next timer of the thread is due (INFINITE: none).
DWORD MillisecondsToNextTimer(DWORD threadId);
// Forgets every timer of a window (it was destroyed).
void KillWindowTimers(HWND hwnd);

}  // namespace qzp
