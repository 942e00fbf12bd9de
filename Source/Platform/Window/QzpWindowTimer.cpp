/*
 * Keeps one process-wide list of timers, guarded by a single mutex. SetTimer adds a timer or
 * restarts an existing one, and KillTimer and KillWindowTimers remove them. The message loop polls
 * DueTimerMessage for a WM_TIMER and uses MillisecondsToNextTimer to decide how long it may sleep.
 * Due times are timeGetTime() values, so they wrap around.
 */
#include "QzpWindowTimer.h"

#include <mutex>
#include <vector>

#include "../QzpFaults.h"
#include "../System/QzpClock.h"
#include "../System/QzpThread.h"
#include "QzpWindowObject.h"

namespace qzp {
namespace {

// SetTimer finds an existing timer by hwnd, id and threadId together, but KillTimer matches on
// hwnd and id alone.
struct Timer {
    HWND hwnd;
    uintptr_t id;
    DWORD threadId;
    UINT elapse;
    DWORD due;  // timeGetTime() value
    TIMERPROC proc;
};

std::mutex g_lock;
std::vector<Timer> g_timers;
// The counter is pre-incremented, so the first thread timer gets id 0x8000.
uintptr_t g_nextThreadTimerId = 0x7FFF;

// The signed difference survives wraparound: with due 0xFFFFFFF0 and now 0x10 the difference is
// 0x20, so the timer counts as due.
bool IsDue(const Timer& timer, DWORD now) { return static_cast<int32_t>(now - timer.due) >= 0; }

}  // namespace

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapseMs, TIMERPROC proc)
{
    if (faults::ShouldFail("SetTimer")) return 0;
    DWORD threadId = GetCurrentThreadId();
    if (hwnd != nullptr) {
        WindowObject* window = LiveWindow(hwnd);
        if (window == nullptr) return 0;
        threadId = window->threadId;
        if (id == 0) id = 1;
    }
    // A request for 1 ms is stored as 10 ms.
    if (elapseMs < 10) elapseMs = 10;  // the system's shortest period
    std::lock_guard<std::mutex> hold(g_lock);
    // The id is taken under the lock, so two threads never get the same thread-timer id.
    if (hwnd == nullptr) id = ++g_nextThreadTimerId;
    const DWORD due = timeGetTime() + elapseMs;
    for (Timer& timer : g_timers) {
        if (timer.hwnd == hwnd && timer.id == id && timer.threadId == threadId) {
            timer.elapse = elapseMs;
            timer.due = due;
            timer.proc = proc;
            return id;
        }
    }
    g_timers.push_back(Timer{hwnd, id, threadId, elapseMs, due, proc});
    return id;
}

BOOL KillTimer(HWND hwnd, uintptr_t id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            g_timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

bool DueTimerMessage(DWORD threadId, HWND filter, UINT filterMin, UINT filterMax, bool remove, MSG* msg)
{
    // A filter range of 0..0 accepts every message.
    if (!(filterMin == 0 && filterMax == 0) && !(WM_TIMER >= filterMin && WM_TIMER <= filterMax)) return false;
    const DWORD now = timeGetTime();
    std::lock_guard<std::mutex> hold(g_lock);
    for (Timer& timer : g_timers) {
        if (timer.threadId != threadId || !IsDue(timer, now)) continue;
        // This filter passes only thread timers, which have a null hwnd.
        if (filter == ThreadMessagesOnly()) {
            if (timer.hwnd != nullptr) continue;
        } else if (filter != nullptr && filter != timer.hwnd) {
            continue;
        }
        *msg = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), now, {0, 0}};
        // Periods missed while nobody looked are not made up: one WM_TIMER at a time.
        if (remove) timer.due = now + timer.elapse;
        return true;
    }
    return false;
}

DWORD MillisecondsToNextTimer(DWORD threadId)
{
    const DWORD now = timeGetTime();
    DWORD best = INFINITE;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const Timer& timer : g_timers) {
        if (timer.threadId != threadId) continue;
        // Timers already past due give 0, so the caller does not sleep.
        DWORD wait = IsDue(timer, now) ? 0 : timer.due - now;
        if (wait < best) best = wait;
    }
    return best;
}

void KillWindowTimers(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        // erase returns the following element, so the loop never skips one.
        it = it->hwnd == hwnd ? g_timers.erase(it) : it + 1;
    }
}

}  // namespace qzp
