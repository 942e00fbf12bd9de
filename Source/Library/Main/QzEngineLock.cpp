// The engine call lock: serialises EngineInit, EngineEnd and PumpWindowMessages across
// threads. Recursive for its owner; other threads are served strictly in arrival order
// through a queue of 4096 waiting entries, each with its own manual-reset event.
#include "QzEngineLock.h"

#include "../../Platform/System/QzpThread.h"

namespace {

constexpr int kQueueSize = 4096;

struct WaitEntry {
    qzp::DWORD threadId;
    qzp::HANDLE event;
};

struct EngineCallLock {
    int lockReady;
    int lockHeld;
    qzp::DWORD lockOwner;  // (DWORD)-1 after a release, 0 before the first use
    int lockDepth;
    int lockWaiting;
    WaitEntry queue[kQueueSize];
    qzp::CRITICAL_SECTION section;
};

EngineCallLock g_lock;

constexpr qzp::DWORD kNoOwner = static_cast<qzp::DWORD>(-1);

void CreateLockResources()
{
    // Not itself protected: the first LockEngineCall of a run comes from EngineInit on the
    // main thread, before any other thread can ask for the lock.
    g_lock.lockReady = 1;
    for (WaitEntry& entry : g_lock.queue) {
        entry.threadId = 0;
        entry.event = qzp::CreateEventA(nullptr, qzp::TRUE, qzp::FALSE, nullptr);
    }
    qzp::InitializeCriticalSection(&g_lock.section);
}

// Takes the lock; the critical section is held on entry and left here.
void TakeLock(qzp::DWORD me)
{
    g_lock.lockDepth += 1;
    g_lock.lockHeld = 1;
    g_lock.lockOwner = me;
    qzp::LeaveCriticalSection(&g_lock.section);
}

}  // namespace

void LockEngineCall()
{
    if (g_lock.lockReady == 0) CreateLockResources();
    const qzp::DWORD me = qzp::GetCurrentThreadId();
    for (;;) {
        qzp::EnterCriticalSection(&g_lock.section);
        const int n = g_lock.lockWaiting;
        if (g_lock.lockHeld == 1) {
            if (g_lock.lockOwner == me) {
                TakeLock(me);
                return;
            }
        } else {
            if (n == 0 || g_lock.lockOwner == me) {
                TakeLock(me);
                return;
            }
            if (g_lock.queue[0].threadId == me) {
                // Leave the head of the queue; the head's event moves to the freed tail slot
                // so that the events stay one per entry.
                if (n > 1) {
                    qzp::HANDLE headEvent = g_lock.queue[0].event;
                    for (int i = 1; i < n; ++i) g_lock.queue[i - 1] = g_lock.queue[i];
                    g_lock.queue[n - 1].event = headEvent;
                    g_lock.queue[n - 1].threadId = 0;
                } else {
                    g_lock.queue[0].threadId = 0;
                }
                g_lock.lockWaiting = n - 1;
                TakeLock(me);
                return;
            }
        }
        // Queue up behind the threads already waiting.
        if (n == kQueueSize) {
            qzp::LeaveCriticalSection(&g_lock.section);
            qzp::Sleep(1);
            continue;
        }
        g_lock.queue[n].threadId = me;
        qzp::HANDLE event = g_lock.queue[n].event;
        g_lock.lockWaiting = n + 1;
        qzp::LeaveCriticalSection(&g_lock.section);
        qzp::WaitForSingleObject(event, qzp::INFINITE);
        qzp::ResetEvent(event);
    }
}

void UnlockEngineCall()
{
    if (g_lock.lockReady == 0) return;
    bool wakeHead = false;
    qzp::EnterCriticalSection(&g_lock.section);
    if (g_lock.lockDepth == 1) {
        g_lock.lockHeld = 0;
        g_lock.lockOwner = kNoOwner;
        wakeHead = g_lock.lockWaiting > 0;
    }
    g_lock.lockDepth -= 1;
    qzp::HANDLE headEvent = g_lock.queue[0].event;
    qzp::LeaveCriticalSection(&g_lock.section);
    if (wakeHead) {
        qzp::SetEvent(headEvent);
        qzp::Sleep(0);
    }
}

void DestroyEngineCallLock()
{
    if (g_lock.lockReady != 1) return;
    // Threads still queued (or holding the lock) wait on these events and will come back
    // for the critical section: the resources stay until the lock is free of them. They
    // are used again by the next LockEngineCall.
    qzp::EnterCriticalSection(&g_lock.section);
    const bool inUse = g_lock.lockHeld == 1 || g_lock.lockWaiting > 0;
    qzp::LeaveCriticalSection(&g_lock.section);
    if (inUse) return;
    g_lock.lockReady = 0;
    for (WaitEntry& entry : g_lock.queue) {
        qzp::CloseHandle(entry.event);
        entry.event = nullptr;
    }
    qzp::DeleteCriticalSection(&g_lock.section);
}

int EngineCallLockReady() { return g_lock.lockReady; }
int EngineCallLockDepth() { return g_lock.lockDepth; }

int EngineCallLockWaiting()
{
    if (g_lock.lockReady == 0) return 0;
    qzp::EnterCriticalSection(&g_lock.section);
    int waiting = g_lock.lockWaiting;
    qzp::LeaveCriticalSection(&g_lock.section);
    return waiting;
}
