// Threads, thread ids, events, critical sections, sleeping and yielding.
#pragma once

#include <pthread.h>

#include "../QzpTypes.h"

namespace qzp {

// ---- Kernel objects -----------------------------------------------------------------
BOOL CloseHandle(HANDLE object);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// ---- Threads ------------------------------------------------------------------------
using ThreadProc = DWORD (*)(void* parameter);
// Starts a thread running proc(parameter). The handle is signalled when the thread ends.
HANDLE CreateThread(void* security, size_t stackSize, ThreadProc proc, void* parameter,
                    DWORD flags, DWORD* threadId);
// A small number unique to the calling thread for the life of the process; never 0.
DWORD GetCurrentThreadId();
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Threads made by CreateThread that have not ended yet. A thread leaves the count before
// its handle is signalled or its exit code is readable.
int RunningThreadCount();
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
// Accepted and kept (GetThreadPriority reads it back); the host scheduler is not told.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
HANDLE GetCurrentThread();
// Ends the calling thread (one made by CreateThread) with `exitCode`: its handle becomes
// signalled and GetExitCodeThread reports the code. The frames being left are unwound.
[[noreturn]] void ExitThread(DWORD exitCode);
// A thread made by CreateThread may suspend itself (its own handle or GetCurrentThread()):
// the call returns the previous suspend count once another thread has resumed it. A thread
// cannot be suspended from outside here: that gives (DWORD)-1. ResumeThread returns the
// previous suspend count (0: the thread was not suspended, nothing changes) and lets the
// thread run when the count falls to 0; (DWORD)-1 for a handle that is no thread.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);

// ---- Events -------------------------------------------------------------------------
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---- Critical sections --------------------------------------------------------------
// Recursive for the owning thread, like the system's.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- Sleeping -----------------------------------------------------------------------
// Sleep(0) gives up the rest of the time slice. On the manual clock (System/QzpClock.h)
// Sleep(ms) advances the clock by ms and yields instead of blocking.
void Sleep(DWORD milliseconds);
BOOL SwitchToThread();

// ---- Process ------------------------------------------------------------------------
[[noreturn]] void ExitProcess(UINT exitCode);

}  // namespace qzp
