// Asynchronous loading: the job queue and its end index, parameter packing, the loader
// threads (oldest job first, woken one at a time up to maxActiveThreads), requests served
// by the main thread's step, deleting a loading handle, and shut-down with jobs queued.
// Suites whose name ends in "Threads" start loader threads.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "QzASyncLoad.h"
#include "QzHandle.h"
#include "QzSystemFunctions.h"
#include "QzTestWindow.h"
#include "System/QzpThread.h"

namespace {

// ---- Helpers ----------------------------------------------------------------------------

// A gate jobs wait at until the test opens it.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What the test jobs did, in order.
struct JobLog {
    std::mutex mutex;
    std::vector<int> ran;          // job ids in the order they began
    int running = 0;
    int mostRunning = 0;           // the most jobs running at one time
    void Begin(int id)
    {
        std::lock_guard<std::mutex> hold(mutex);
        ran.push_back(id);
        running += 1;
        if (running > mostRunning) mostRunning = running;
    }
    void End()
    {
        std::lock_guard<std::mutex> hold(mutex);
        running -= 1;
    }
    std::vector<int> Ran()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return ran;
    }
};

JobLog* g_log;
Gate* g_gate;

// Parameters: id, whether to wait at the gate.
void RecordingJob(LoadJob* job)
{
    int offset = 0;
    const int id = ReadJobInt(LoadJobParameters(job), &offset);
    const int waits = ReadJobInt(LoadJobParameters(job), &offset);
    g_log->Begin(id);
    if (waits != 0) g_gate->Wait();
    g_log->End();
}

LoadJob* MakeJob(LoadJobFunction run, int id, int waits)
{
    int size = 0;
    PackJobInt(nullptr, &size, id);
    PackJobInt(nullptr, &size, waits);
    LoadJob* job = CreateLoadJob(size);
    if (job == nullptr) return nullptr;
    job->run = run;
    int offset = 0;
    PackJobInt(LoadJobParameters(job), &offset, id);
    PackJobInt(LoadJobParameters(job), &offset, waits);
    return job;
}

// Runs the main thread's step until `done` holds (bounded: a hang fails instead of hanging).
template <typename Done>
bool ServiceUntil(Done done)
{
    for (int i = 0; i < 2000000; ++i) {
        if (done()) return true;
        ServiceAsyncLoad();
        qzp::Sleep(0);
    }
    return done();
}

bool AllThreadsSuspended()
{
    return ServiceUntil([] { return GetActiveLoaderThreads() == 0; });
}

// The loader without an engine: its own main thread, the system's millisecond counter.
class LoaderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSystemFunctionTable();
        g_log = &log_;
        g_gate = &gate_;
        ASSERT_EQ(InitAsyncLoader(qzp::GetCurrentThreadId()), 0);
    }
    void TearDown() override
    {
        gate_.Open();
        TerminateAsyncLoader();
        ReleaseSystemFunctionTable();
        g_log = nullptr;
        g_gate = nullptr;
    }
    void StartThreads(int processors)
    {
        ASSERT_EQ(StartLoaderThreads(processors), 0);
        // The start returns only once every thread has suspended itself, so even the first
        // jobs queued meet the limit on running threads.
        ASSERT_EQ(GetActiveLoaderThreads(), 0);
    }

    JobLog log_;
    Gate gate_;
};

using AsyncLoadQueue = LoaderFixture;
using AsyncLoadThreads = LoaderFixture;

// ---- The queue without threads ----------------------------------------------------------

TEST_F(AsyncLoadQueue, CancellingTheLastSlotShrinksTheEndIndexPastEmptySlots)
{
    LoadJob* jobs[3];
    for (int i = 0; i < 3; ++i) {
        jobs[i] = MakeJob(RecordingJob, i, 0);
        ASSERT_NE(jobs[i], nullptr);
        ASSERT_EQ(QueueLoadJob(jobs[i]), 0);
        EXPECT_EQ(jobs[i]->queueIndex, i);
        EXPECT_EQ(jobs[i]->started, 0);
    }
    EXPECT_EQ(GetQueuedLoadJobCount(), 3);
    EXPECT_EQ(GetLoadJobEndIndex(), 3);

    EXPECT_EQ(CancelLoadJob(1, 1), 0);
    EXPECT_EQ(GetLoadJobEndIndex(), 3);
    EXPECT_EQ(CancelLoadJob(1, 1), -1);
    EXPECT_EQ(CancelLoadJob(2, 0), 0);
    EXPECT_EQ(GetLoadJobEndIndex(), 1) << "past the empty slot 1";
    EXPECT_EQ(GetQueuedLoadJobCount(), 1);

    // A started job is only kept when the caller asks for that.
    jobs[0]->started = 1;
    EXPECT_EQ(CancelLoadJob(0, 1), -2);
    EXPECT_EQ(CancelLoadJob(0, 0), 0);
    EXPECT_EQ(GetLoadJobEndIndex(), 0);
    EXPECT_EQ(GetQueuedLoadJobCount(), 0);
    for (int index : {-1, 0, kLoadJobSlots, INT_MAX}) EXPECT_EQ(CancelLoadJob(index, 0), -1) << index;
}

TEST_F(AsyncLoadQueue, AFullEndIndexReusesTheFirstEmptySlotAndAFullQueueEndsTheProgram)
{
    for (int i = 0; i < kLoadJobSlots; ++i) ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, i, 0)), 0);
    EXPECT_EQ(GetLoadJobEndIndex(), kLoadJobSlots);
    ASSERT_EQ(CancelLoadJob(10, 1), 0);
    LoadJob* job = MakeJob(RecordingJob, 0, 0);
    ASSERT_EQ(QueueLoadJob(job), 0);
    EXPECT_EQ(job->queueIndex, 10);
    EXPECT_EQ(GetQueuedLoadJobCount(), kLoadJobSlots);
    EXPECT_EXIT(QueueLoadJob(MakeJob(RecordingJob, 0, 0)), ::testing::ExitedWithCode(255), "");
}

TEST_F(AsyncLoadQueue, AMainThreadRequestFromAnotherThreadEndsTheProgram)
{
    MainThreadRequest request{[](MainThreadRequest*) { return 0; }, -1, 0};
    EXPECT_EXIT(RequestMainThreadCall(&request), ::testing::ExitedWithCode(255), "");
}

TEST(AsyncLoadSetting, IsOffByDefaultAndTakesZeroOrOne)
{
    EXPECT_EQ(GetUseAsyncLoad(), 0);
    SetUseAsyncLoad(1);
    EXPECT_EQ(GetUseAsyncLoad(), 1);
    SetUseAsyncLoad(0);
    EXPECT_EQ(GetUseAsyncLoad(), 0);
}

TEST(AsyncLoadPacking, ValuesComeBackInOrderAndTheMeasureMatchesTheWrite)
{
    static const unsigned char kBlock[] = {1, 2, 3, 0, 5};
    int dummy = 7;
    auto pack = [&](unsigned char* buffer, int* offset) {
        PackJobInt(buffer, offset, -123456);
        PackJobPointer(buffer, offset, &dummy);
        PackJobFloat(buffer, offset, 2.5f);
        PackJobByte(buffer, offset, 0xAB);
        PackJobBlock(buffer, offset, kBlock, 5);
        PackJobString(buffer, offset, "data\\img\\bar.png");
        PackJobString(buffer, offset, nullptr);
        PackJobString(buffer, offset, "");
    };
    int size = 0;
    pack(nullptr, &size);
    EXPECT_EQ(size, 4 + static_cast<int>(sizeof(void*)) + 4 + 1 + (2 + 5) + (2 + 17) + 2 + (2 + 1));
    std::vector<unsigned char> buffer(static_cast<size_t>(size) + 8, 0xEE);
    int written = 0;
    pack(buffer.data(), &written);
    EXPECT_EQ(written, size);
    EXPECT_EQ(buffer[static_cast<size_t>(size)], 0xEE) << "nothing written past the measure";

    int offset = 0;
    EXPECT_EQ(ReadJobInt(buffer.data(), &offset), -123456);
    EXPECT_EQ(ReadJobPointer(buffer.data(), &offset), &dummy);
    EXPECT_EQ(ReadJobFloat(buffer.data(), &offset), 2.5f);
    EXPECT_EQ(ReadJobByte(buffer.data(), &offset), 0xAB);
    int blockSize = 0;
    const void* block = ReadJobBlock(buffer.data(), &offset, &blockSize);
    ASSERT_EQ(blockSize, 5);
    EXPECT_EQ(std::memcmp(block, kBlock, 5), 0);
    EXPECT_STREQ(ReadJobString(buffer.data(), &offset), "data\\img\\bar.png");
    EXPECT_EQ(ReadJobString(buffer.data(), &offset), nullptr);
    EXPECT_STREQ(ReadJobString(buffer.data(), &offset), "");
    EXPECT_EQ(offset, size);

    // A string or block longer than the 16-bit length can say is refused, nothing written.
    const std::string tooLong(70000, 'x');
    int measure = 0;
    EXPECT_EQ(PackJobString(nullptr, &measure, tooLong.c_str()), -1);
    EXPECT_EQ(PackJobBlock(nullptr, &measure, tooLong.data(), 65534), -1);
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(PackJobBlock(nullptr, &measure, tooLong.data(), 65533), 0);
    EXPECT_EQ(measure, 65535);
}

// ---- Loader threads ---------------------------------------------------------------------

TEST_F(AsyncLoadThreads, JobsRunOldestFirstAndTwoOfTheSameMillisecondLaterSlotFirst)
{
    StartThreads(1);
    EXPECT_EQ(GetMaxActiveLoaderThreads(), 1);
    // The first job holds the only active thread while three more are queued on a clock
    // that stands still: one millisecond for all three.
    ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, 0, 1)), 0);
    ASSERT_TRUE(ServiceUntil([&] { return log_.Ran().size() == 1; }));
    // A fresh manual millisecond: the clock creeps only after many readings in a row.
    qzp::control::AdvanceClock(1);
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, id, 0)), 0);
    gate_.Open();
    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
    EXPECT_EQ(log_.Ran(), (std::vector<int>{0, 3, 2, 1}));

    // Queued a millisecond apart, the older job goes first.
    LoadJob* older = MakeJob(RecordingJob, 10, 1);
    Gate second;
    g_gate = &second;
    ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, 9, 1)), 0);   // holds the thread
    ASSERT_TRUE(ServiceUntil([&] { return log_.Ran().size() == 5; }));
    qzp::control::AdvanceClock(1);
    ASSERT_EQ(QueueLoadJob(older), 0);
    qzp::Sleep(1);
    ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, 11, 0)), 0);
    second.Open();
    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
    EXPECT_EQ(log_.Ran(), (std::vector<int>{0, 3, 2, 1, 9, 10, 11}));
    g_gate = &gate_;
}

struct ActiveCase {
    int processors;
    int maxActive;
};

class AsyncLoadActiveThreads : public LoaderFixture, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(AsyncLoadActiveThreads, AtMostMaxActiveJobsRunAtOnce)
{
    const ActiveCase c = GetParam();
    StartThreads(c.processors);
    EXPECT_EQ(GetMaxActiveLoaderThreads(), c.maxActive);
    for (int id = 0; id < 6; ++id) ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, id, 1)), 0);
    ASSERT_TRUE(ServiceUntil([&] { return static_cast<int>(log_.Ran().size()) == c.maxActive; }));
    // Further steps wake no one while maxActiveThreads run.
    for (int i = 0; i < 50; ++i) {
        ServiceAsyncLoad();
        qzp::Sleep(0);
    }
    EXPECT_EQ(static_cast<int>(log_.Ran().size()), c.maxActive);
    EXPECT_EQ(GetActiveLoaderThreads(), c.maxActive);
    gate_.Open();
    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
    EXPECT_EQ(log_.Ran().size(), 6u);
    EXPECT_EQ(log_.mostRunning, c.maxActive);
    EXPECT_TRUE(AllThreadsSuspended());
}

INSTANTIATE_TEST_SUITE_P(Processors, AsyncLoadActiveThreads,
                         ::testing::Values(ActiveCase{1, 1}, ActiveCase{2, 1}, ActiveCase{4, 3}),
                         [](const ::testing::TestParamInfo<ActiveCase>& info) {
                             return std::to_string(info.param.processors) + "Processors";
                         });

// A request that notes the thread it ran on.
struct NotingRequest {
    MainThreadRequest header;
    qzp::DWORD ranOn;
    int value;
};

std::atomic<int> g_requestResult{0};
std::atomic<int> g_requestAsked{0};
std::atomic<qzp::DWORD> g_jobThread{0};

int NoteThread(MainThreadRequest* request)
{
    auto* noting = reinterpret_cast<NotingRequest*>(request);
    noting->ranOn = qzp::GetCurrentThreadId();
    return noting->value * 2;
}

NotingRequest g_request;

void RequestingJob(LoadJob*)
{
    g_jobThread = qzp::GetCurrentThreadId();
    g_request = NotingRequest{{NoteThread, -1, -1}, 0, 21};
    g_requestAsked = 1;
    g_requestResult = RequestMainThreadCall(&g_request.header);
}

TEST_F(AsyncLoadThreads, AMainThreadRequestIsServedByTheMainThreadsStep)
{
    StartThreads(2);
    g_requestAsked = 0;
    g_requestResult = 0;
    ASSERT_EQ(QueueLoadJob(MakeJob(RequestingJob, 0, 0)), 0);
    // Without a step nobody runs the request: the job waits, its thread suspended.
    for (int i = 0; i < 2000000 && g_requestAsked == 0; ++i) qzp::Sleep(0);
    ASSERT_EQ(g_requestAsked.load(), 1);
    for (int i = 0; i < 1000; ++i) qzp::Sleep(0);
    EXPECT_EQ(g_request.ranOn, 0u);
    EXPECT_EQ(GetQueuedLoadJobCount(), 1);

    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
    EXPECT_EQ(g_request.ranOn, qzp::GetCurrentThreadId());
    EXPECT_NE(g_jobThread.load(), qzp::GetCurrentThreadId());
    EXPECT_EQ(g_request.header.result, 42);
    EXPECT_EQ(g_requestResult.load(), 42);
    EXPECT_GE(g_request.header.threadIndex, 0);
    EXPECT_LT(g_request.header.threadIndex, kLoaderThreadCount);
}

std::atomic<int> g_serviceFromLoader{0};
std::atomic<int> g_loaderIndexSeen{-5};

void ServicingJob(LoadJob*)
{
    g_loaderIndexSeen = CurrentLoaderThreadIndex();
    g_serviceFromLoader = ServiceAsyncLoad();
}

TEST_F(AsyncLoadThreads, TheStepOnALoaderThreadIsRefused)
{
    StartThreads(2);
    g_serviceFromLoader = 0;
    ASSERT_EQ(QueueLoadJob(MakeJob(ServicingJob, 0, 0)), 0);
    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
    EXPECT_EQ(g_serviceFromLoader.load(), -1);
    EXPECT_GE(g_loaderIndexSeen.load(), 0);
    EXPECT_EQ(CurrentLoaderThreadIndex(), -1);
    // Another thread that is no loader thread is refused too.
    int fromOther = 0;
    std::thread other([&fromOther] { fromOther = ServiceAsyncLoad(); });
    other.join();
    EXPECT_EQ(fromOther, -1);
}

TEST_F(AsyncLoadThreads, StoppingWithJobsQueuedEndsEveryThreadAndDropsTheQueue)
{
    StartThreads(2);
    ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, 0, 1)), 0);
    ASSERT_TRUE(ServiceUntil([&] { return log_.Ran().size() == 1; }));
    for (int id = 1; id <= 5; ++id) ASSERT_EQ(QueueLoadJob(MakeJob(RecordingJob, id, 0)), 0);
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate_.Open();
    });
    EXPECT_EQ(StopLoaderThreads(), 0);
    opener.join();
    EXPECT_EQ(AreLoaderThreadsRunning(), 0);
    EXPECT_EQ(GetActiveLoaderThreads(), 0);
    // The running job finished; the queued ones never started and go with the loader.
    EXPECT_EQ(log_.Ran(), std::vector<int>{0});
    EXPECT_EQ(GetQueuedLoadJobCount(), 5);
    EXPECT_EQ(TerminateAsyncLoader(), 0);
    EXPECT_EQ(GetQueuedLoadJobCount(), 0);
    EXPECT_EQ(InitAsyncLoader(qzp::GetCurrentThreadId()), 0);
}

// ---- Loading handles --------------------------------------------------------------------

constexpr int kTestType = 23;
std::atomic<int> g_jobHandle{-1};
std::atomic<int> g_jobFinished{0};

// Parameters: handle. Waits at the gate, then ends the handle's loading.
void HandleJob(LoadJob* job)
{
    int offset = 0;
    const int handle = ReadJobInt(LoadJobParameters(job), &offset);
    g_log->Begin(handle);
    g_gate->Wait();
    g_jobFinished = 1;
    g_log->End();
    EndHandleLoading(handle);
}

class AsyncLoadHandleThreads : public LoaderFixture {
protected:
    void SetUp() override
    {
        LoaderFixture::SetUp();
        ASSERT_EQ(InitHandleTable(kTestType, sizeof(HandleHeader), 16, nullptr, nullptr, "test"), 0);
        g_jobFinished = 0;
    }
    void TearDown() override
    {
        gate_.Open();
        TerminateHandleTable(kTestType);
        LoaderFixture::TearDown();
    }
    int QueueFor(int handle)
    {
        int size = 0;
        PackJobInt(nullptr, &size, handle);
        LoadJob* job = CreateLoadJob(size);
        job->run = HandleJob;
        int offset = 0;
        PackJobInt(LoadJobParameters(job), &offset, handle);
        if (QueueLoadJobForHandle(job, handle) != 0) {
            FreeLoadJob(job);
            return -1;
        }
        return job->queueIndex;
    }
};

TEST_F(AsyncLoadHandleThreads, DeletingAHandleWhoseJobIsQueuedCancelsIt)
{
    StartThreads(1);
    const int running = CreateHandle(kTestType, -1);
    const int queued = CreateHandle(kTestType, -1);
    ASSERT_EQ(QueueFor(running), 0);
    ASSERT_TRUE(ServiceUntil([&] { return log_.Ran().size() == 1; }));
    const int index = QueueFor(queued);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(IsHandleLoading(queued), 1);
    EXPECT_EQ(GetQueuedLoadJobCount(), 2);

    EXPECT_EQ(DeleteHandle(queued), 0);
    EXPECT_EQ(GetHandleRecord(queued), nullptr);
    EXPECT_EQ(GetQueuedLoadJobCount(), 1);
    EXPECT_EQ(GetLoadJobEndIndex(), 1);
    gate_.Open();
    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
    EXPECT_EQ(log_.Ran(), std::vector<int>{running}) << "the cancelled job never ran";
    EXPECT_EQ(IsHandleLoading(running), 0);
}

TEST_F(AsyncLoadHandleThreads, DeletingAHandleWhoseJobRunsWaitsForIt)
{
    StartThreads(2);
    const int handle = CreateHandle(kTestType, -1);
    ASSERT_EQ(QueueFor(handle), 0);
    ASSERT_TRUE(ServiceUntil([&] { return log_.Ran().size() == 1; }));
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate_.Open();
    });
    EXPECT_EQ(DeleteHandle(handle), 0);
    // DeleteHandle came back only once the job had ended.
    EXPECT_EQ(g_jobFinished.load(), 1);
    EXPECT_EQ(GetHandleRecord(handle), nullptr);
    opener.join();
    ASSERT_TRUE(ServiceUntil([] { return GetQueuedLoadJobCount() == 0; }));
}

// ---- With the engine --------------------------------------------------------------------

class AsyncLoadEngineThreads : public windowtest::WindowTest {};

TEST_F(AsyncLoadEngineThreads, TheWindowStartsTheLoaderAndAFailedJobAllocationIsLogged)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(AreLoaderThreadsRunning(), 1);
    EXPECT_GE(GetMaxActiveLoaderThreads(), 1);
    EXPECT_EQ(CreateLoadJob(INT_MAX), nullptr);
    EXPECT_TRUE(LogHas(u8"非同期読み込みデータを格納するメモリ領域 2147483647Byte の確保に失敗しました"));
    EXPECT_EQ(CreateLoadJob(-1), nullptr);
    EngineEnd();
    EXPECT_EQ(AreLoaderThreadsRunning(), 0);
}

// A job that asks the main thread three times in a row.
std::atomic<int> g_requestsServed{0};
int CountRequest(MainThreadRequest*) { return ++g_requestsServed; }
void ThreeRequestsJob(LoadJob*)
{
    for (int i = 0; i < 3; ++i) {
        MainThreadRequest request{CountRequest, -1, 0};
        RequestMainThreadCall(&request);
    }
}

TEST_F(AsyncLoadEngineThreads, AnActivationChangeFinishesEveryPendingLoadFirst)
{
    ASSERT_EQ(EngineInit(), 0);
    SetAlwaysRun(1);
    g_requestsServed = 0;
    ASSERT_EQ(QueueLoadJob(MakeJob(ThreeRequestsJob, 0, 0)), 0);
    qzp::control::Deactivate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    // The job needed three steps of the main thread; the activation handler ran them all
    // before the pump came back.
    EXPECT_EQ(g_requestsServed.load(), 3);
    EXPECT_EQ(GetQueuedLoadJobCount(), 0);
    SetAlwaysRun(0);
}

}  // namespace

namespace {

// The loader's fatal states end the program through the engine's fatal exit: the message in
// the log, the engine shut down (its loader threads stopped), exit code -1. The engine runs
// in the child only, which shares the test's folder and so leaves its log there.
class AsyncLoadFatalThreads : public windowtest::WindowTest {};

int QuitAfterNothing(MainThreadRequest*) { return 0; }

// Starts the engine and asks for a main-thread call from the main thread itself.
void StartAndRequestFromTheMainThread()
{
    ChangeWindowMode(1);
    if (EngineInit() != 0) return;
    MainThreadRequest request{QuitAfterNothing, -1, 0};
    RequestMainThreadCall(&request);
}

TEST_F(AsyncLoadFatalThreads, ARequestFromAThreadThatIsNoLoaderThreadEndsTheProgram)
{
    EXPECT_EXIT(StartAndRequestFromTheMainThread(), ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(LogHas(u8"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました")) << Log();
    EXPECT_TRUE(LogHas(u8"ＣＯＭを終了")) << "the engine was shut down";
}

}  // namespace

namespace {

TEST_F(AsyncLoadEngineThreads, ALoaderThreadThatCannotBeMadeFailsTheStart)
{
    ChangeWindowMode(1);
    // The first thread the start-up makes is the first loader thread: it cannot be made.
    qzp::control::FailCall("CreateThread", 1);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_TRUE(LogHas(u8"非同期読み込み処理を行うスレッドの立ち上げに失敗しました")) << Log();
    EXPECT_EQ(AreLoaderThreadsRunning(), 0);
    EXPECT_EQ(GetQuitFlag(), 1);
}

}  // namespace
