// Asynchronous loading: the job queue, the loader threads that suspend themselves when idle
// and are woken one at a time, and the requests they hand back to the main thread.
//
// The loader lock guards the queue, the thread records, the active count and the request
// list. It is never held while a job or a main-thread request runs.
#include "QzASyncLoad.h"

#include <cstddef>
#include <cstring>

#include "../../Platform/System/QzpThread.h"
#include "QzHandle.h"
#include "QzLib.h"
#include "QzMemory.h"

namespace {

struct LoaderThread {
    qzp::ThreadProc entry;
    void* parameter;
    qzp::HANDLE handle;
    qzp::DWORD threadId;
    int ended;
    int busy;              // running a job
    int waitingForMain;    // its main-thread request has not been run yet
    int suspended;
    int suspendTime;       // ms
    LoadJob* currentJob;
};

struct LoaderState {
    int initialised;
    qzp::CRITICAL_SECTION lock;
    qzp::DWORD mainThreadId;
    int endFlag;
    int maxActiveThreads;
    int activeThreads;     // created threads that are not suspended (nor ended)
    int threadsCreated;
    LoaderThread threads[kLoaderThreadCount];
    MainThreadRequest* requests[kLoaderThreadCount];   // at most one per loader thread
    int requestCount;
    LoadJob* jobs[kLoadJobSlots];
    int jobCount;
    int endIndex;          // one past the highest used slot
};

LoaderState g_loader;
int g_useAsyncLoad;
int g_loaderProcessorCount = 1;

// Parameter bytes follow the header at an address fit for any of the packed values.
constexpr size_t kJobHeaderSize = (sizeof(LoadJob) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                  alignof(std::max_align_t);

void Enter() { qzp::EnterCriticalSection(&g_loader.lock); }
void Leave() { qzp::LeaveCriticalSection(&g_loader.lock); }

int Now() { return GetTickMs(0); }

// Among the jobs not yet started, the one queued first; among equal times the later slot.
LoadJob* PickJob()
{
    LoadJob* best = nullptr;
    for (int i = 0; i < g_loader.endIndex; ++i) {
        LoadJob* job = g_loader.jobs[i];
        if (job == nullptr || job->started != 0) continue;
        if (best == nullptr || job->queueTime <= best->queueTime) best = job;
    }
    return best;
}

// Chooses a thread to wake: a suspended one that is neither ended nor waiting for the main
// thread; first among the busy ones (their request has been answered) the one whose job is
// oldest, then, unless only busy ones will do, the one suspended longest. -1 for none.
int ChooseThreadToWake(bool busyOnly)
{
    int chosen = -1;
    for (int i = 0; i < g_loader.threadsCreated; ++i) {
        const LoaderThread& t = g_loader.threads[i];
        if (t.suspended == 0 || t.ended != 0 || t.waitingForMain != 0 || t.busy == 0) continue;
        if (chosen < 0 || t.currentJob->queueTime < g_loader.threads[chosen].currentJob->queueTime) chosen = i;
    }
    if (chosen >= 0 || busyOnly) return chosen;
    for (int i = 0; i < g_loader.threadsCreated; ++i) {
        const LoaderThread& t = g_loader.threads[i];
        if (t.suspended == 0 || t.ended != 0 || t.waitingForMain != 0) continue;
        if (chosen < 0 || t.suspendTime < g_loader.threads[chosen].suspendTime) chosen = i;
    }
    return chosen;
}

// Wakes at most one thread while fewer than extra + maxActiveThreads run. Called with the
// lock held.
void WakeThread(int extra, bool busyOnly)
{
    if (g_loader.activeThreads >= extra + g_loader.maxActiveThreads) return;
    for (;;) {
        const int index = ChooseThreadToWake(busyOnly);
        if (index < 0) return;
        LoaderThread& t = g_loader.threads[index];
        // 0: the thread has marked itself suspended but not yet stopped; it will in a
        // moment, and is chosen again.
        const qzp::DWORD previous = qzp::ResumeThread(t.handle);
        if (previous == 0) {
            qzp::SwitchToThread();
            continue;
        }
        if (previous == static_cast<qzp::DWORD>(-1)) return;
        t.suspended = 0;
        g_loader.activeThreads += 1;
        return;
    }
}

void WakeLoaderThread(int extra) { WakeThread(extra, false); }

// Marks the calling thread suspended (lock held), leaves the lock and stops until woken.
void SuspendSelf(LoaderThread& self)
{
    self.suspended = 1;
    self.suspendTime = Now();
    g_loader.activeThreads -= 1;
    Leave();
    qzp::SuspendThread(qzp::GetCurrentThread());
}

thread_local int t_loaderIndex = -1;

qzp::DWORD LoaderThreadMain(void* parameter)
{
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
    t_loaderIndex = index;
    LoaderThread& self = g_loader.threads[index];
    for (;;) {
        Enter();
        if (g_loader.endFlag != 0) break;
        LoadJob* job = g_loader.endIndex != 0 ? PickJob() : nullptr;
        if (job != nullptr) {
            job->started = 1;
            self.busy = 1;
            self.currentJob = job;
            Leave();
            job->run(job);
            Enter();
            CancelLoadJob(job->queueIndex, 0);
            self.busy = 0;
            self.currentJob = nullptr;
            Leave();
            continue;
        }
        // Nothing to start: before giving up the processor, let a thread that can go on
        // with a job it has begun have it. Waking an idle thread would only hand the same
        // empty queue round from thread to thread.
        if (g_loader.endIndex != 0) WakeThread(1, true);
        SuspendSelf(self);
    }
    self.ended = 1;
    g_loader.activeThreads -= 1;
    Leave();
    return 0;
}

// Empties a slot (lock held): the count drops, and the end index with it when the slot was
// the last one, past every empty slot below.
void RemoveJob(int index)
{
    g_loader.jobs[index] = nullptr;
    g_loader.jobCount -= 1;
    if (index == g_loader.endIndex - 1) {
        while (g_loader.endIndex > 0 && g_loader.jobs[g_loader.endIndex - 1] == nullptr) g_loader.endIndex -= 1;
    }
}

void FreeQueuedJobs()
{
    for (int i = 0; i < g_loader.endIndex; ++i) {
        QZ_FREE(g_loader.jobs[i]);
        g_loader.jobs[i] = nullptr;
    }
    g_loader.jobCount = 0;
    g_loader.endIndex = 0;
}

}  // namespace

// ---- Setting ----------------------------------------------------------------------------

int SetUseAsyncLoad(int flag)
{
    g_useAsyncLoad = flag != 0 ? 1 : 0;
    return 0;
}

int GetUseAsyncLoad() { return g_useAsyncLoad; }

// ---- Lifetime ---------------------------------------------------------------------------

int InitAsyncLoader(qzp::DWORD mainThreadId)
{
    if (g_loader.initialised != 0) return -1;
    std::memset(static_cast<void*>(&g_loader), 0, sizeof(g_loader));
    qzp::InitializeCriticalSection(&g_loader.lock);
    g_loader.mainThreadId = mainThreadId;
    g_loader.maxActiveThreads = 1;
    g_loader.initialised = 1;
    SetHandleLoaderCalls(CancelLoadJob, ServiceAsyncLoad);
    return 0;
}

int TerminateAsyncLoader()
{
    if (g_loader.initialised == 0) return -1;
    if (g_loader.threadsCreated > 0) StopLoaderThreads();
    SetHandleLoaderCalls(nullptr, nullptr);
    Enter();
    FreeQueuedJobs();
    Leave();
    qzp::DeleteCriticalSection(&g_loader.lock);
    g_loader.initialised = 0;
    return 0;
}

int StartLoaderThreads(int processorCount)
{
    if (g_loader.initialised == 0 || g_loader.threadsCreated > 0) return -1;
    Enter();
    g_loader.endFlag = 0;
    g_loaderProcessorCount = processorCount;
    g_loader.maxActiveThreads = processorCount - 1 < 1 ? 1 : processorCount - 1;
    Leave();
    for (int i = 0; i < kLoaderThreadCount; ++i) {
        LoaderThread& t = g_loader.threads[i];
        Enter();
        t = LoaderThread{};
        t.entry = LoaderThreadMain;
        t.parameter = reinterpret_cast<void*>(static_cast<intptr_t>(i));
        g_loader.activeThreads += 1;
        g_loader.threadsCreated = i + 1;
        Leave();
        qzp::DWORD id = 0;
        qzp::HANDLE handle = qzp::CreateThread(nullptr, 0, t.entry, t.parameter, 0, &id);
        Enter();
        if (handle == nullptr) {
            g_loader.activeThreads -= 1;
            g_loader.threadsCreated = i;
            Leave();
            // The threads made so far are stopped again: the caller ends the program.
            StopLoaderThreads();
            return -1;
        }
        t.handle = handle;
        t.threadId = id;
        Leave();
        qzp::SetThreadPriority(handle, qzp::THREAD_PRIORITY_LOWEST);
    }
    // Time for each thread to find the queue empty and suspend itself. Until all have, more
    // of them than the limit could take the first jobs at once, and on a loaded machine a new
    // thread may need far longer than this to run at all; so yield until every one has. The
    // queue is empty and nothing else wakes them, so each of them gets there.
    qzp::Sleep(16);
    for (;;) {
        Enter();
        const int active = g_loader.activeThreads;
        Leave();
        if (active == 0) break;
        qzp::SwitchToThread();
    }
    return 0;
}

int StopLoaderThreads()
{
    if (g_loader.initialised == 0) return 0;
    Enter();
    g_loader.endFlag = 1;
    const int created = g_loader.threadsCreated;
    Leave();
    for (int i = 0; i < created; ++i) {
        LoaderThread& t = g_loader.threads[i];
        // A thread cannot wait for its own end (a fatal exit on a loader thread).
        if (i == t_loaderIndex) continue;
        for (;;) {
            Enter();
            const int ended = t.ended;
            Leave();
            if (ended != 0) break;
            ServiceAsyncLoad();
            Enter();
            if (g_loader.activeThreads == 0) WakeLoaderThread(0);
            Leave();
            qzp::Sleep(1);
        }
        if (t.handle != nullptr) {
            qzp::WaitForSingleObject(t.handle, 0xFFFFFFFFu);
            qzp::CloseHandle(t.handle);
            t.handle = nullptr;
        }
    }
    Enter();
    g_loader.threadsCreated = 0;
    g_loader.activeThreads = 0;
    Leave();
    return 0;
}

int AreLoaderThreadsRunning()
{
    if (g_loader.initialised == 0) return 0;
    Enter();
    const int running = g_loader.threadsCreated > 0 && g_loader.endFlag == 0 ? 1 : 0;
    Leave();
    return running;
}

// ---- Jobs -------------------------------------------------------------------------------

unsigned char* LoadJobParameters(LoadJob* job) { return reinterpret_cast<unsigned char*>(job) + kJobHeaderSize; }

LoadJob* CreateLoadJob(int parameterSize)
{
    const size_t size = parameterSize < 0 ? static_cast<size_t>(-1) : kJobHeaderSize + static_cast<size_t>(parameterSize);
    auto* job = parameterSize < 0 ? nullptr : static_cast<LoadJob*>(QZ_CALLOC(size));
    if (job == nullptr) {
        LogAddFormatted("非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", parameterSize);
        return nullptr;
    }
    job->queueIndex = -1;
    return job;
}

void FreeLoadJob(LoadJob* job) { QZ_FREE(job); }

int QueueLoadJob(LoadJob* job)
{
    if (g_loader.initialised == 0 || job == nullptr) return -1;
    Enter();
    if (g_loader.jobCount >= kLoadJobSlots) {
        Leave();
        FatalErrorExit("非同期読み込みデータの数が許容量を越えました終了します");
    }
    int slot = g_loader.endIndex;
    if (slot >= kLoadJobSlots) {
        slot = 0;
        while (g_loader.jobs[slot] != nullptr) ++slot;
    }
    job->queueIndex = slot;
    job->started = 0;
    job->queueTime = Now();
    g_loader.jobs[slot] = job;
    if (slot == g_loader.endIndex) g_loader.endIndex += 1;
    g_loader.jobCount += 1;
    WakeLoaderThread(0);
    Leave();
    return 0;
}

int QueueLoadJobForHandle(LoadJob* job, int handle)
{
    if (g_loader.initialised == 0 || job == nullptr) return -1;
    // Loader threads take jobs under the lock, so none can start (and end) this one before
    // the handle counts as loading.
    Enter();
    int result = QueueLoadJob(job);
    if (result == 0 && BeginHandleLoading(handle, job->queueIndex) != 0) {
        RemoveJob(job->queueIndex);   // the caller frees it
        result = -1;
    }
    Leave();
    return result;
}

int CancelLoadJob(int index, int onlyIfNotStarted)
{
    if (g_loader.initialised == 0 || index < 0 || index >= kLoadJobSlots) return -1;
    Enter();
    LoadJob* job = g_loader.jobs[index];
    if (job == nullptr) {
        Leave();
        return -1;
    }
    if (job->started != 0 && onlyIfNotStarted != 0) {
        Leave();
        return -2;
    }
    RemoveJob(index);
    QZ_FREE(job);
    Leave();
    return 0;
}

int GetQueuedLoadJobCount()
{
    if (g_loader.initialised == 0) return 0;
    Enter();
    const int count = g_loader.jobCount;
    Leave();
    return count;
}

int GetLoadJobEndIndex()
{
    if (g_loader.initialised == 0) return 0;
    Enter();
    const int end = g_loader.endIndex;
    Leave();
    return end;
}

// ---- Threads ----------------------------------------------------------------------------

int OnAsyncMainThread()
{
    return g_loader.initialised != 0 && qzp::GetCurrentThreadId() == g_loader.mainThreadId ? 1 : 0;
}

int ServiceAsyncLoad()
{
    if (g_loader.initialised == 0) return 0;
    if (qzp::GetCurrentThreadId() != g_loader.mainThreadId) return -1;
    const int began = Now();
    Enter();
    while (g_loader.requestCount > 0 && Now() - began <= 2) {
        MainThreadRequest* request = g_loader.requests[0];
        g_loader.requestCount -= 1;
        std::memmove(&g_loader.requests[0], &g_loader.requests[1],
                     sizeof(g_loader.requests[0]) * static_cast<size_t>(g_loader.requestCount));
        Leave();
        const int result = request->function(request);
        Enter();
        request->result = result;
        g_loader.threads[request->threadIndex].waitingForMain = 0;
        WakeLoaderThread(0);
    }
    int wanted = g_loader.maxActiveThreads == 1 ? 1 : g_loader.maxActiveThreads - 1;
    if (wanted > g_loader.jobCount) wanted = g_loader.jobCount;
    if (g_loader.jobCount > 0 && g_loader.activeThreads < wanted) {
        const int wakes = wanted - g_loader.activeThreads;
        for (int i = 0; i < wakes; ++i) WakeLoaderThread(0);
    }
    Leave();
    return 0;
}

int RequestMainThreadCall(MainThreadRequest* request)
{
    const int index = t_loaderIndex;
    if (g_loader.initialised == 0 || index < 0) {
        FatalErrorExit("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
    }
    Enter();
    if (g_loader.requestCount >= kLoaderThreadCount) {
        Leave();
        FatalErrorExit("非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します");
    }
    request->result = 0;
    request->threadIndex = index;
    g_loader.requests[g_loader.requestCount++] = request;
    LoaderThread& self = g_loader.threads[index];
    self.waitingForMain = 1;
    // Another thread may use the processor while this one waits.
    WakeLoaderThread(1);
    SuspendSelf(self);
    return request->result;
}

int FinishAllAsyncLoads()
{
    if (AreLoaderThreadsRunning() == 0) return 0;
    if (qzp::GetCurrentThreadId() != g_loader.mainThreadId) return -1;
    const int pause = g_loaderProcessorCount > 1 ? 0 : 2;
    while (GetQueuedLoadJobCount() > 0) {
        ServiceAsyncLoad();
        qzp::Sleep(static_cast<qzp::DWORD>(pause));
    }
    return 0;
}

int GetMaxActiveLoaderThreads()
{
    if (g_loader.initialised == 0) return 0;
    Enter();
    const int value = g_loader.maxActiveThreads;
    Leave();
    return value;
}

int GetActiveLoaderThreads()
{
    if (g_loader.initialised == 0) return 0;
    Enter();
    const int value = g_loader.activeThreads;
    Leave();
    return value;
}

int CurrentLoaderThreadIndex() { return t_loaderIndex; }
