// The handle manager's loading bookkeeping and its meeting with the asynchronous loader:
// queued jobs are cancelled, running ones are waited for without the table lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QzHandle.h"
#include "QzMemory.h"

namespace {

constexpr int kType = 22;

struct Call {
    int jobIndex;
    int onlyIfNotStarted;
};

// A stand-in loader: cancel answers come from a table by job index.
std::vector<Call> g_cancelCalls;
int g_runningJobIndex = -100;       // the job that counts as running
int g_serviceCalls;
int g_finishAfterCalls;             // the service step finishes the running job on this call
int g_jobHandle = -1;
int g_jobDeletesItsHandle;
int g_lockFreeDuringWait = -1;      // whether another thread could take the table lock
int g_deleteCalls;

int FakeCancel(int jobIndex, int onlyIfNotStarted)
{
    g_cancelCalls.push_back({jobIndex, onlyIfNotStarted});
    return jobIndex == g_runningJobIndex ? -2 : 0;
}

int FakeService()
{
    ++g_serviceCalls;
    if (g_serviceCalls == 1) {
        // The table lock must be free while the main thread waits for a job.
        std::thread other([] {
            qzp::CRITICAL_SECTION* lock = &GetHandleTable(kType)->lock;
            g_lockFreeDuringWait = qzp::TryEnterCriticalSection(lock) ? 1 : 0;
            if (g_lockFreeDuringWait == 1) qzp::LeaveCriticalSection(lock);
        });
        other.join();
    }
    if (g_serviceCalls == g_finishAfterCalls) {
        // The job ends; a job whose work failed deletes its own handle.
        EndHandleLoading(g_jobHandle);
        if (g_jobDeletesItsHandle) DeleteHandle(g_jobHandle);
    }
    return 0;
}

int CountDelete(HandleHeader*)
{
    ++g_deleteCalls;
    return 0;
}

class HandleLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_cancelCalls.clear();
        g_runningJobIndex = -100;
        g_serviceCalls = 0;
        g_finishAfterCalls = 0;
        g_jobHandle = -1;
        g_jobDeletesItsHandle = 0;
        g_lockFreeDuringWait = -1;
        g_deleteCalls = 0;
        SetHandleLoaderCalls(FakeCancel, FakeService);
        ASSERT_EQ(InitHandleTable(kType, sizeof(HandleHeader) + 16, 64, nullptr, CountDelete, "テスト"), 0);
    }
    void TearDown() override
    {
        TerminateHandleTable(kType);
        SetHandleLoaderCalls(nullptr, nullptr);
    }
};

}  // namespace

TEST_F(HandleLoadingTest, LoadingStateFollowsBeginAndEnd)
{
    int h = CreateHandle(kType, -1);
    EXPECT_EQ(IsHandleLoading(h), 0);
    EXPECT_NE(GetReadyHandleRecord(kType, h), nullptr);

    ASSERT_EQ(BeginHandleLoading(h, 5), 0);
    ASSERT_EQ(BeginHandleLoading(h, 9), 0);
    EXPECT_EQ(IsHandleLoading(h), 1);
    EXPECT_EQ(GetHandleRecord(h)->loadJobIndex, 9);
    // Other subsystems refuse a loading handle; the manager's own lookup still finds it.
    EXPECT_EQ(GetReadyHandleRecord(kType, h), nullptr);
    EXPECT_NE(GetHandleRecord(h), nullptr);

    ASSERT_EQ(EndHandleLoading(h), 0);
    EXPECT_EQ(IsHandleLoading(h), 1);
    ASSERT_EQ(EndHandleLoading(h), 0);
    EXPECT_EQ(IsHandleLoading(h), 0);
    // An unmatched end does not leave the handle loading for good.
    ASSERT_EQ(EndHandleLoading(h), 0);
    EXPECT_EQ(GetHandleRecord(h)->loadingCount, 0);
    EXPECT_EQ(IsHandleLoading(h), 0);

    GetHandleRecord(h)->loadResult = 17;
    EXPECT_EQ(GetHandleLoadResult(h), 17);
}

TEST_F(HandleLoadingTest, DeletingAHandleWithAQueuedJobCancelsItAndDeletesAtOnce)
{
    int h = CreateHandle(kType, -1);
    int lost = 0;
    SetHandleLostFlagPointer(h, &lost);
    ASSERT_EQ(BeginHandleLoading(h, 42), 0);
    EXPECT_EQ(DeleteHandle(h), 0);
    ASSERT_EQ(g_cancelCalls.size(), 1u);
    EXPECT_EQ(g_cancelCalls[0].jobIndex, 42);
    EXPECT_EQ(g_cancelCalls[0].onlyIfNotStarted, 1);
    EXPECT_EQ(g_serviceCalls, 0);
    EXPECT_EQ(GetHandleRecord(h), nullptr);
    EXPECT_EQ(lost, -1);
    EXPECT_EQ(g_deleteCalls, 1);
}

TEST_F(HandleLoadingTest, DeletingAHandleWithARunningJobWaitsForItWithoutTheLock)
{
    int h = CreateHandle(kType, -1);
    ASSERT_EQ(BeginHandleLoading(h, 7), 0);
    g_runningJobIndex = 7;
    g_jobHandle = h;
    g_finishAfterCalls = 3;
    EXPECT_EQ(DeleteHandle(h), 0);
    EXPECT_EQ(g_serviceCalls, 3);       // it returned only after the job had finished
    EXPECT_EQ(g_lockFreeDuringWait, 1);
    EXPECT_EQ(GetHandleRecord(h), nullptr);
    EXPECT_EQ(g_deleteCalls, 1);
    EXPECT_EQ(GetHandleTable(kType)->count, 0);
}

TEST_F(HandleLoadingTest, ARunningJobThatDeletesItsOwnHandleIsNotDeletedTwice)
{
    int blocks = GetMemoryBlockCount();
    int h = CreateHandle(kType, -1);
    ASSERT_EQ(BeginHandleLoading(h, 3), 0);
    g_runningJobIndex = 3;
    g_jobHandle = h;
    g_finishAfterCalls = 2;
    g_jobDeletesItsHandle = 1;
    EXPECT_EQ(DeleteHandle(h), 0);
    EXPECT_EQ(g_deleteCalls, 1);
    EXPECT_EQ(GetHandleRecord(h), nullptr);
    EXPECT_EQ(GetHandleTable(kType)->count, 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

TEST_F(HandleLoadingTest, DeleteAllDropsQueuedJobsFirstAndWaitsForRunningOnes)
{
    int idle = CreateHandle(kType, -1);
    int queued = CreateHandle(kType, -1);
    int running = CreateHandle(kType, -1);
    ASSERT_EQ(BeginHandleLoading(queued, 11), 0);
    ASSERT_EQ(BeginHandleLoading(running, 12), 0);
    g_runningJobIndex = 12;
    g_jobHandle = running;
    g_finishAfterCalls = 2;

    ASSERT_EQ(DeleteAllHandlesOfType(kType, nullptr), 0);
    // First pass: both asked; only the queued one stopped loading there. Second pass: the
    // running one is asked again and waited for; the queued one is no longer loading.
    ASSERT_EQ(g_cancelCalls.size(), 3u);
    EXPECT_EQ(g_cancelCalls[0].jobIndex, 11);
    EXPECT_EQ(g_cancelCalls[1].jobIndex, 12);
    EXPECT_EQ(g_cancelCalls[2].jobIndex, 12);
    EXPECT_EQ(g_serviceCalls, 2);
    EXPECT_EQ(GetHandleRecord(idle), nullptr);
    EXPECT_EQ(GetHandleRecord(queued), nullptr);
    EXPECT_EQ(GetHandleRecord(running), nullptr);
    EXPECT_EQ(g_deleteCalls, 3);
}

TEST_F(HandleLoadingTest, WithoutALoaderALoadingHandleIsDeletedAtOnce)
{
    SetHandleLoaderCalls(nullptr, nullptr);
    int h = CreateHandle(kType, -1);
    ASSERT_EQ(BeginHandleLoading(h, 1), 0);
    EXPECT_EQ(DeleteHandle(h), 0);
    EXPECT_EQ(GetHandleRecord(h), nullptr);
}

TEST_F(HandleLoadingTest, ThreadsCreateLookUpAndDeleteConcurrently)
{
    int blocks = GetMemoryBlockCount();
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < kRounds; ++i) {
                int h = CreateHandle(kType, -1);
                if (h < 0) {
                    ++failures;
                    continue;
                }
                HandleHeader* record = GetHandleRecord(h);
                if (record == nullptr || record->handle != h) ++failures;
                // Tracked memory from several threads at once as well.
                void* block = QZ_ALLOC(16 + t);
                if (block == nullptr) ++failures;
                QZ_FREE(block);
                if (DeleteHandle(h) != 0) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(GetHandleTable(kType)->count, 0);
    EXPECT_EQ(g_deleteCalls, kThreads * kRounds);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(CheckAllMemoryBlocks(), 0);
}
