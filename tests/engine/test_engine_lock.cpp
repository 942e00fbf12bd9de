// The engine call lock: recursive for its owner, first come first served for the others.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "QzEngineLock.h"
#include "QzSystem.h"
#include "System/QzpThread.h"

namespace {

void WaitUntilQueued(int count)
{
    while (EngineCallLockWaiting() < count) std::this_thread::yield();
}

}  // namespace

TEST(EngineCallLock, HandsOverInArrivalOrder)
{
    LockEngineCall();  // the main thread holds the lock while the others line up
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::thread> threads;
    constexpr int kThreads = 6;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([i, &order, &orderLock] {
            LockEngineCall();
            {
                std::lock_guard<std::mutex> hold(orderLock);
                order.push_back(i);
            }
            qzp::Sleep(2);
            UnlockEngineCall();
        });
        WaitUntilQueued(i + 1);
    }
    EXPECT_EQ(EngineCallLockWaiting(), kThreads);
    UnlockEngineCall();
    for (std::thread& t : threads) t.join();

    std::vector<int> expected;
    for (int i = 0; i < kThreads; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(EngineCallLockWaiting(), 0);
    EXPECT_EQ(EngineCallLockDepth(), 0);
}

TEST(EngineCallLock, OwnerReentersAndOthersWaitForTheOutermostUnlock)
{
    LockEngineCall();
    LockEngineCall();
    LockEngineCall();
    EXPECT_EQ(EngineCallLockDepth(), 3);

    std::atomic<int> acquired{0};
    std::thread other([&acquired] {
        LockEngineCall();
        acquired = 1;
        UnlockEngineCall();
    });
    WaitUntilQueued(1);
    UnlockEngineCall();
    UnlockEngineCall();
    // Still held once by this thread: the other thread is still queued.
    EXPECT_EQ(EngineCallLockWaiting(), 1);
    EXPECT_EQ(acquired.load(), 0);
    UnlockEngineCall();
    other.join();
    EXPECT_EQ(acquired.load(), 1);
    EXPECT_EQ(EngineCallLockDepth(), 0);
}

TEST(EngineCallLock, ALaterArrivalWaitsBehindAWokenHead)
{
    // The head of the queue is woken by the release; a newcomer that finds the queue
    // non-empty lines up behind it instead of jumping ahead.
    LockEngineCall();
    std::mutex orderLock;
    std::vector<char> order;
    std::thread first([&] {
        LockEngineCall();
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back('a');
        UnlockEngineCall();
    });
    WaitUntilQueued(1);
    std::thread second([&] {
        LockEngineCall();
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back('b');
        UnlockEngineCall();
    });
    WaitUntilQueued(2);
    UnlockEngineCall();
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
}

TEST(EngineCallLock, DestroyedResourcesAreMadeAgainOnNextUse)
{
    LockEngineCall();
    UnlockEngineCall();
    EXPECT_EQ(EngineCallLockReady(), 1);
    DestroyEngineCallLock();
    EXPECT_EQ(EngineCallLockReady(), 0);
    LockEngineCall();
    EXPECT_EQ(EngineCallLockReady(), 1);
    EXPECT_EQ(EngineCallLockDepth(), 1);
    UnlockEngineCall();
    DestroyEngineCallLock();
}

TEST(EngineCallLock, EndingKeepsTheResourcesWhileAThreadStillWaits)
{
    LockEngineCall();
    std::atomic<int> acquired{0};
    std::thread other([&acquired] {
        LockEngineCall();
        acquired = 1;
        UnlockEngineCall();
    });
    while (EngineCallLockWaiting() < 1) std::this_thread::yield();
    // The owner lets go and the lock is torn down at once, as EngineEnd does: the queued
    // thread must still be able to wake and take the lock.
    UnlockEngineCall();
    DestroyEngineCallLock();
    other.join();
    EXPECT_EQ(acquired.load(), 1);
    DestroyEngineCallLock();
    EXPECT_EQ(EngineCallLockReady(), 0);
}
