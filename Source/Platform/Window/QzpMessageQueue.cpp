/*
 * Implements per-thread message queues. Each thread id owns a deque of posted messages, a deque of
 * messages the system sends for direct delivery, and a pending quit with its code, all under one
 * lock whose condition variable wakes waiting GetMessageA calls. PeekMessageA pumps host events on
 * the primary window thread, runs sent messages through their procedures and turns a pending
 * termination signal into a quit. It then takes the first matching posted message, and only after
 * that falls back to WM_PAINT and a due WM_TIMER. Dispatched and sent messages both pass through
 * CallWindowProcedure, which appends each one to the trace.
 */
#include <signal.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "../Backend/QzpBackend.h"
#include "../System/QzpClock.h"
#include "../System/QzpThread.h"
#include "QzpMessages.h"
#include "QzpPaint.h"
#include "QzpWindowObject.h"
#include "QzpWindowTimer.h"

namespace qzp {
namespace {

struct ThreadQueue {
    std::deque<MSG> messages;
    std::deque<MSG> sent;  // sent by the system, for the window procedure directly
    bool quitPosted = false;
    int quitCode = 0;
};

std::mutex g_lock;  // guards every queue and the trace
std::condition_variable g_posted;
std::map<DWORD, ThreadQueue> g_queues;
std::vector<DispatchTraceEntry> g_trace;

// Set by the signal handler and cleared by the thread that turns it into a quit. A g_signalThread
// of 0 lets any thread take it.
std::atomic<int> g_signalQuit{0};
std::atomic<DWORD> g_signalThread{0};

void OnTerminationSignal(int)
{
    // Only an atomic store here: the quit message is made by the next look at the queue.
    g_signalQuit.store(1);
}

bool Matches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax)
{
    // The ThreadMessagesOnly value selects messages without a window, null selects all, and any
    // other value selects one window.
    if (filter == ThreadMessagesOnly()) {
        if (msg.hwnd != nullptr) return false;
    } else if (filter != nullptr && msg.hwnd != filter) {
        return false;
    }
    // A range of 0 and 0 means every message number; otherwise both bounds are inclusive.
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool Post(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Thread id 0 names no thread, so the post fails and nothing is queued.
    if (threadId == 0) return false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        MSG msg{hwnd, message, wParam, lParam, timeGetTime(), {0, 0}};
        // operator[] creates the queue of a thread that has never looked at its messages, so the
        // message waits until that thread does.
        g_queues[threadId].messages.push_back(msg);
    }
    g_posted.notify_all();
    return true;
}

void TakeSignalQuit(DWORD me)
{
    if (g_signalQuit.load() == 0) return;
    DWORD target = g_signalThread.load();
    if (target != 0 && target != me) return;
    // The exchange lets only one caller consume the signal, even when two threads pass the checks
    // above together.
    if (g_signalQuit.exchange(0) == 0) return;
    std::lock_guard<std::mutex> hold(g_lock);
    ThreadQueue& queue = g_queues[me];
    queue.quitPosted = true;
    queue.quitCode = 0;
}

bool Take(DWORD me, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_queues.find(me);
    // A thread that has no queue yet has nothing to take.
    if (found == g_queues.end()) return false;
    ThreadQueue& queue = found->second;
    // The first match in posting order is taken, and the rest keep their places, so a filtered
    // peek can skip older messages.
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (!Matches(*it, filter, filterMin, filterMax)) continue;
        *msg = *it;
        if (remove) queue.messages.erase(it);
        return true;
    }
    // A quit has no window, so a filter for one window never yields it.
    bool quitSelected = filter == nullptr || filter == ThreadMessagesOnly();
    bool quitInRange = (filterMin == 0 && filterMax == 0) ||
                       (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
    if (queue.quitPosted && quitSelected && quitInRange) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, timeGetTime(), {0, 0}};
        // Without PM_REMOVE the quit stays pending and the same WM_QUIT is returned again.
        if (remove) queue.quitPosted = false;
        return true;
    }
    return false;
}

// Runs a message through its window's procedure, noting it in the dispatch trace.
LRESULT CallWindowProcedure(const MSG& msg)
{
    WindowObject* window = LiveWindow(msg.hwnd);
    // Messages for dead windows or windows without a procedure return 0 and are not traced.
    if (window == nullptr || window->proc == nullptr) return 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_trace.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
    }
    return window->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Hands every message sent to this thread to its window procedure, oldest first. The lock
// is not held while a procedure runs: it may post, send or look at messages itself.
void DeliverSentMessages(DWORD me)
{
    // Each message is popped under the lock and delivered without it, so messages sent while a
    // procedure runs are handled in this same loop.
    for (;;) {
        MSG msg;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            auto found = g_queues.find(me);
            if (found == g_queues.end() || found->second.sent.empty()) return;
            msg = found->second.sent.front();
            found->second.sent.pop_front();
        }
        CallWindowProcedure(msg);
    }
}

}  // namespace

void SendFromSystem(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject* window = LiveWindow(hwnd);
    // The message is queued for the window's thread and handled there at its next peek, not run on
    // the caller's thread.
    if (window == nullptr || window->threadId == 0) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_queues[window->threadId].sent.push_back(MSG{hwnd, message, wParam, lParam, timeGetTime(), {0, 0}});
    }
    g_posted.notify_all();
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window posts to the calling thread itself, as a thread message.
    if (hwnd == nullptr) return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    return Post(window->threadId, hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(threadId, nullptr, message, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ThreadQueue& queue = g_queues[GetCurrentThreadId()];
        queue.quitPosted = true;
        queue.quitCode = exitCode;
    }
    g_posted.notify_all();
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr) return FALSE;
    DWORD me = GetCurrentThreadId();
    // Host events become window messages, so a look at the thread's own messages only
    // has no use for them.
    if (hwnd != ThreadMessagesOnly() && me == PrimaryWindowThread()) Backend().pumpEvents();
    // Sent messages run before any posted message is returned, whatever the filter.
    DeliverSentMessages(me);
    TakeSignalQuit(me);
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (Take(me, msg, hwnd, filterMin, filterMax, remove)) return TRUE;
    // Nothing posted: a window waiting to be painted, then a due timer, as the system
    // makes these messages only when the queue is otherwise empty. WM_PAINT stays until
    // the window is painted.
    if (PendingPaintMessage(me, hwnd, filterMin, filterMax, msg)) return TRUE;
    return DueTimerMessage(me, hwnd, filterMin, filterMax, remove, msg) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    for (;;) {
        if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        std::unique_lock<std::mutex> hold(g_lock);
        // The 5 ms bound makes the loop look again without a notify, so paint and timer messages,
        // which are never posted, are found within about 5 ms.
        g_posted.wait_for(hold, std::chrono::milliseconds(5));
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    WPARAM vk = msg->wParam;
    WPARAM character = 0;
    // Digits, space, Enter, Backspace, Tab and Escape map to themselves, and letters always map to
    // lower case whatever the Shift state. Example: 'Q' (0x51) posts 'q', while other keys give no
    // character.
    if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == 13 || vk == 8 || vk == 9 || vk == 27) {
        character = vk;
    } else if (vk >= 'A' && vk <= 'Z') {
        character = vk - 'A' + 'a';
    }
    if (character == 0) return FALSE;
    UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The character is posted, not sent, so it arrives after the key message that is being handled
    // now.
    return PostMessageA(msg->hwnd, charMessage, character, msg->lParam);
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg)
{
    if (dialog == nullptr || msg == nullptr || msg->hwnd == nullptr || !IsWindow(dialog)) return FALSE;
    HWND owner = msg->hwnd;
    while (owner != nullptr && owner != dialog) owner = GetParent(owner);
    if (owner != dialog) return FALSE;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

int TranslateAcceleratorA(HWND, HACCEL, MSG*) { return 0; }

LRESULT DispatchMessageA(const MSG* msg)
{
    if (msg == nullptr) return 0;
    // A nonzero lParam is the timer's procedure, and its fourth argument is the message time.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // A timer with its own procedure calls it instead of the window procedure.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // A message without a window and without a timer procedure goes nowhere and returns 0.
    if (msg->hwnd == nullptr) return 0;
    return CallWindowProcedure(*msg);
}

void DropQueuedMessages(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Removes hwnd's messages from the posted and sent queues of every thread, so none already
    // queued reaches a procedure later.
    for (auto& entry : g_queues) {
        auto& messages = entry.second.messages;
        for (auto it = messages.begin(); it != messages.end();) {
            // erase returns the element after the removed one, so the loop stays on a valid
            // iterator.
            it = it->hwnd == hwnd ? messages.erase(it) : it + 1;
        }
        auto& sent = entry.second.sent;
        for (auto it = sent.begin(); it != sent.end();) {
            it = it->hwnd == hwnd ? sent.erase(it) : it + 1;
        }
    }
}

void RouteTerminationSignalsToQuit()
{
    // The thread is recorded before the handlers are installed, so even the earliest signal
    // already has its target.
    g_signalThread = GetCurrentThreadId();
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::vector<DispatchTraceEntry> DispatchTrace()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_trace;
}

void ClearDispatchTrace()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_trace.clear();
}
}  // namespace qzp
