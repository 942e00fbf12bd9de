#include "QzpThread.h"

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
    DWORD exitCode = 259;  // STILL_ACTIVE
    DWORD threadId = 0;
};

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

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
    object->thread = std::thread([object, proc, parameter] {
        t_threadId = object->threadId;
        DWORD code = proc(parameter);
        {
            std::lock_guard<std::mutex> hold(object->mutex);
            object->exitCode = code;
            object->signalled = true;
        }
        object->changed.notify_all();
        Release(object);
    });
    object->thread.detach();
    return object;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    auto* object = KernelObjectAs<KernelObject>(handle);
    if (object == nullptr || exitCode == nullptr) return FALSE;
    std::lock_guard<std::mutex> hold(object->mutex);
    *exitCode = object->exitCode;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE, int) { return TRUE; }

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
