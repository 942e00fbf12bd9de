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
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
BOOL SetThreadPriority(HANDLE thread, int priority);
HANDLE GetCurrentThread();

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
