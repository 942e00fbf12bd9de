#include "QzpThread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "../QzpFaults.h"
#include "QzpClock.h"
#include "QzpKernelObject.h"

namespace qzp {
namespace {

enum class ObjectKind { Event, Thread };

// Events and threads share one waitable form: a signalled flag under a mutex.
struct KernelObject : KernelObjectBase {
    ObjectKind kind = ObjectKind::Event;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = true;
    // Threads only.
    std::thread thread;
    DWORD exitCode = STILL_ACTIVE;
    DWORD threadId = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    DWORD suspendCount = 0;   // under mutex; the thread waits on `changed` while non-zero
};

std::atomic<DWORD> g_nextThreadId{1};
std::atomic<int> g_runningThreads{0};   // made by CreateThread and not yet ended
thread_local DWORD t_threadId = 0;
thread_local KernelObject* t_self = nullptr;   // the record of a thread made by CreateThread
thread_local DWORD t_exitCode = 0;

// A thread handle, or the pseudo handle of the calling thread when it has a record.
KernelObject* ThreadObject(HANDLE handle)
{
    if (reinterpret_cast<intptr_t>(handle) == -2) return t_self;
    auto* object = KernelObjectAs<KernelObject>(handle);
    return object != nullptr && object->kind == ObjectKind::Thread ? object : nullptr;
}

void Release(KernelObject* object) { ReleaseKernelObject(object); }

}  // namespace

void ReleaseKernelObject(KernelObjectBase* object)
{
    if (object->references.fetch_sub(1) == 1) delete object;
}

BOOL CloseHandle(HANDLE handle)
{
    if (!IsObjectHandle(handle)) return FALSE;
    ReleaseKernelObject(static_cast<KernelObjectBase*>(handle));
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto* object = KernelObjectAs<KernelObject>(handle);
    if (object == nullptr) return WAIT_FAILED;
    // The wait holds its own reference, so closing the handle meanwhile cannot free the
    // object under it.
    object->references.fetch_add(1);
    struct Reference {
        KernelObject* object;
        ~Reference() { ReleaseKernelObject(object); }
    } reference{object};
    std::unique_lock<std::mutex> hold(object->mutex);
    auto ready = [object] { return object->signalled; };
    if (milliseconds == INFINITE) {
        object->changed.wait(hold, ready);
    } else if (milliseconds == 0) {
        // A poll: answered from the state, without a timed wait that enters the kernel.
        if (!ready()) return WAIT_TIMEOUT;
    } else if (!object->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ready)) {
        return WAIT_TIMEOUT;
    }
    if (object->kind == ObjectKind::Event && !object->manualReset) object->signalled = false;
    return WAIT_OBJECT_0;
}

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

HANDLE CreateThread(void*, size_t, ThreadProc proc, void* parameter, DWORD, DWORD* threadId)
{
    if (proc == nullptr || faults::ShouldFail("CreateThread")) return nullptr;
    auto* object = new KernelObject{};
    object->kind = ObjectKind::Thread;
    object->threadId = g_nextThreadId.fetch_add(1);
    object->references = 2;  // the caller's handle and the running thread
    if (threadId != nullptr) *threadId = object->threadId;
    g_runningThreads.fetch_add(1);
    object->thread = std::thread([object, proc, parameter] {
        t_threadId = object->threadId;
        t_self = object;
        // Runs when the procedure returns and also when ExitThread unwinds the thread.
        struct Finish {
            KernelObject* object;
            ~Finish()
            {
                // Counted out before the handle is signalled, so whoever sees the thread
                // ended also sees it gone from the count.
                g_runningThreads.fetch_sub(1);
                {
                    std::lock_guard<std::mutex> hold(object->mutex);
                    object->exitCode = t_exitCode;
                    object->signalled = true;
                }
                object->changed.notify_all();
                t_self = nullptr;
                Release(object);
            }
        } finish{object};
        t_exitCode = proc(parameter);
    });
    object->thread.detach();
    return object;
}

int RunningThreadCount() { return g_runningThreads.load(); }

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    auto* object = KernelObjectAs<KernelObject>(handle);
    if (object == nullptr || exitCode == nullptr) return FALSE;
    std::lock_guard<std::mutex> hold(object->mutex);
    *exitCode = object->exitCode;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    KernelObject* object = ThreadObject(handle);
    if (object == nullptr) return reinterpret_cast<intptr_t>(handle) == -2 ? TRUE : FALSE;
    std::lock_guard<std::mutex> hold(object->mutex);
    object->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle)
{
    KernelObject* object = ThreadObject(handle);
    if (object == nullptr) return THREAD_PRIORITY_NORMAL;
    std::lock_guard<std::mutex> hold(object->mutex);
    return object->priority;
}

void ExitThread(DWORD exitCode)
{
    t_exitCode = exitCode;
    // Forced unwinding runs the destructors of the frames being left, the thread record's
    // finishing step among them.
    pthread_exit(nullptr);
}

DWORD SuspendThread(HANDLE handle)
{
    KernelObject* object = ThreadObject(handle);
    if (object == nullptr || object != t_self) return static_cast<DWORD>(-1);
    std::unique_lock<std::mutex> hold(object->mutex);
    const DWORD previous = object->suspendCount++;
    object->changed.wait(hold, [object] { return object->suspendCount == 0; });
    return previous;
}

DWORD ResumeThread(HANDLE handle)
{
    KernelObject* object = ThreadObject(handle);
    if (object == nullptr) return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard<std::mutex> hold(object->mutex);
        previous = object->suspendCount;
        if (previous > 0) --object->suspendCount;
    }
    if (previous == 1) object->changed.notify_all();
    return previous;
}

HANDLE GetCurrentThread()
{
    // A pseudo handle, as on the system; it is never waited on by the engine.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    if (faults::ShouldFail("CreateEventA")) return nullptr;
    auto* object = new KernelObject{};
    object->kind = ObjectKind::Event;
    object->manualReset = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    return object;
}

BOOL SetEvent(HANDLE handle)
{
    auto* object = KernelObjectAs<KernelObject>(handle);
    if (object == nullptr) return FALSE;
    {
        std::lock_guard<std::mutex> hold(object->mutex);
        object->signalled = true;
    }
    if (object->manualReset) {
        object->changed.notify_all();
    } else {
        object->changed.notify_one();
    }
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto* object = KernelObjectAs<KernelObject>(handle);
    if (object == nullptr) return FALSE;
    std::lock_guard<std::mutex> hold(object->mutex);
    object->signalled = false;
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }
void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}
void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }

void Sleep(DWORD milliseconds)
{
    if (SleepOnManualClock(milliseconds)) return;
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&request, &request) != 0) {
    }
}

BOOL SwitchToThread()
{
    sched_yield();
    return TRUE;
}

void ExitProcess(UINT exitCode)
{
    std::exit(static_cast<int>(exitCode));
}

}  // namespace qzp
