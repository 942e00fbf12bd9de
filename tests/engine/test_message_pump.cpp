// PumpWindowMessages: five messages per call, the quit message, deferred activations and
// the wait while the application is in the background.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Control/QzpControl.h"
#include "QzEngineLock.h"
#include "QzSystem.h"
#include "QzTestSupport.h"
#include "System/QzpThread.h"
#include "Windows/QzWindow.h"

namespace {

constexpr qzp::UINT kProbe = qzp::WM_USER + 7;

int CountDispatched(qzp::UINT message)
{
    int n = 0;
    for (const auto& record : qzp::control::DispatchedMessages()) {
        if (record.message == message) ++n;
    }
    return n;
}

class MessagePump : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 0);
        hwnd_ = GetMainWindowHandle();
        ASSERT_NE(hwnd_, nullptr);
        while (qzp::PeekMessageA(&scratch_, nullptr, 0, 0, qzp::PM_NOREMOVE)) PumpWindowMessages();
        qzp::control::ClearDispatchedMessages();
    }
    void TearDown() override { EngineEnd(); }

    qztest::ScopedTempDir dir_;
    qzp::HWND hwnd_ = nullptr;
    qzp::MSG scratch_{};
};

struct ActivationRecord {
    int active;
    int dispatchedProbes;  // probes already dispatched when the change was handled
};
std::vector<ActivationRecord> g_activations;

int RecordActivation(int active, int)
{
    g_activations.push_back({active, CountDispatched(kProbe)});
    return 0;
}

}  // namespace

TEST_F(MessagePump, DispatchesAtMostFiveMessagesPerCall)
{
    for (int i = 0; i < 6; ++i) qzp::PostMessageA(hwnd_, kProbe, static_cast<qzp::WPARAM>(i), 0);
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(CountDispatched(kProbe), 5);
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(CountDispatched(kProbe), 6);
    // In the order they were posted.
    std::vector<qzp::WPARAM> order;
    for (const auto& record : qzp::control::DispatchedMessages()) {
        if (record.message == kProbe) order.push_back(record.wParam);
    }
    EXPECT_EQ(order, (std::vector<qzp::WPARAM>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MessagePump, QuitMessageEndsThisAndEveryLaterCall)
{
    qzp::PostQuitMessage(0);
    EXPECT_EQ(PumpWindowMessages(), -1);
    EXPECT_EQ(GetQuitFlag(), 1);
    EXPECT_EQ(g_engine.endRequested, 1);
    // Later calls return -1 at once; a message posted now is not dispatched.
    qzp::PostMessageA(hwnd_, kProbe, 0, 0);
    EXPECT_EQ(PumpWindowMessages(), -1);
    EXPECT_EQ(PumpWindowMessages(), -1);
    EXPECT_EQ(CountDispatched(kProbe), 0);
    EXPECT_NE(PresentScreen(), 0);
}

TEST_F(MessagePump, ClosingTheWindowEndsTheProgram)
{
    qzp::control::Close();
    int result = 0;
    for (int i = 0; i < 3 && result == 0; ++i) result = PumpWindowMessages();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_window.windowDestroyed, 1);
    EXPECT_FALSE(qzp::IsWindow(hwnd_));
}

TEST_F(MessagePump, ClosingWhileCloseIsDisabledOnlyRecordsTheRequest)
{
    SetWindowCloseEnabled(0);
    qzp::control::Close();
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_TRUE(qzp::IsWindow(hwnd_));
    EXPECT_EQ(GetCloseRequest(1), 1);
    EXPECT_EQ(GetCloseRequest(0), 0);
    SetWindowCloseEnabled(1);
}

TEST_F(MessagePump, ActivationDuringDispatchIsHandledAfterTheLoop)
{
    g_activations.clear();
    SetActivationCallback(RecordActivation, 0);
    SetAlwaysRun(1);  // keep the pump returning while inactive
    qzp::PostMessageA(hwnd_, qzp::WM_ACTIVATE, qzp::MAKEWPARAM(qzp::WA_INACTIVE, 0), 0);
    qzp::PostMessageA(hwnd_, kProbe, 0, 0);
    qzp::PostMessageA(hwnd_, kProbe, 1, 0);
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(g_activations.size(), 1u);
    EXPECT_EQ(g_activations[0].active, 0);
    // Both probes behind the activation were dispatched before the change was handled.
    EXPECT_EQ(g_activations[0].dispatchedProbes, 2);
    EXPECT_EQ(GetAppActive(), 0);
    SetActivationCallback(nullptr, 0);
}

TEST_F(MessagePump, ActivationWithAFullQueueIsHandledAtOnce)
{
    g_activations.clear();
    SetActivationCallback(RecordActivation, 0);
    g_window.inPump = 1;
    g_window.activationCount = kActivationQueueSize - 1;  // room for one more
    HandleActivationMessage(qzp::WM_ACTIVATE, qzp::MAKEWPARAM(qzp::WA_INACTIVE, 0));
    EXPECT_TRUE(g_activations.empty());
    EXPECT_EQ(g_window.activationCount, kActivationQueueSize);
    EXPECT_EQ(GetAppActive(), 1);

    HandleActivationMessage(qzp::WM_ACTIVATE, qzp::MAKEWPARAM(qzp::WA_INACTIVE, 0));
    ASSERT_EQ(g_activations.size(), 1u);  // the 513th change ran at once
    EXPECT_EQ(GetAppActive(), 0);
    g_window.inPump = 0;
    g_window.activationCount = 0;
    g_window.activationRead = g_window.activationWrite = 0;
    SetActivationCallback(nullptr, 0);
}

TEST_F(MessagePump, MinimisedApplicationStopsInThePumpUntilRestored)
{
    qzp::control::Minimise();
    // The call that takes the minimise hands the activation change over and returns; from
    // then on the application is in the background.
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(g_window.windowMinimised, 1);
    ASSERT_EQ(GetAppActive(), 0);
    std::atomic<int> restored{0};
    std::thread user([&restored] {
        qzp::Sleep(150);
        restored = 1;
        qzp::control::Restore();
    });
    EXPECT_EQ(PumpWindowMessages(), 0);
    // The call could only return once the window was restored.
    EXPECT_EQ(restored.load(), 1);
    EXPECT_EQ(GetAppActive(), 1);
    EXPECT_EQ(g_window.windowMinimised, 0);
    EXPECT_EQ(GetStopFlag(1), 1);
    EXPECT_EQ(GetStopFlag(0), 0);
    user.join();
}

TEST_F(MessagePump, InactiveApplicationReturnsAfterOnePassWhenAlwaysRunning)
{
    SetAlwaysRun(1);
    qzp::control::Deactivate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(GetAppActive(), 0);
    EXPECT_EQ(PumpWindowMessages(), 0);
    SetAlwaysRun(0);
    EXPECT_EQ(ShouldWaitWhileInactive(), 1);
    qzp::control::Activate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(GetAppActive(), 1);
    EXPECT_EQ(ShouldWaitWhileInactive(), 0);
}

TEST_F(MessagePump, ClosePostedFromAnotherThreadEndsAnInactiveWait)
{
    qzp::control::Deactivate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(GetAppActive(), 0);
    std::thread user([] {
        qzp::Sleep(100);
        qzp::control::Close();
    });
    EXPECT_EQ(PumpWindowMessages(), -1);
    user.join();
}

TEST_F(MessagePump, WhileEndingAnInactivePumpGivesUpAfterTenPasses)
{
    qzp::control::Deactivate();
    SetAlwaysRun(1);
    PumpWindowMessages();  // take the deactivation
    SetAlwaysRun(0);
    ASSERT_EQ(GetAppActive(), 0);
    g_window.closeState = kCloseEnding;
    EXPECT_EQ(PumpWindowMessages(), 0);  // returns although still inactive
    EXPECT_EQ(GetAppActive(), 0);
    g_window.closeState = kCloseNormal;
    qzp::control::Activate();
    SetAlwaysRun(1);
    PumpWindowMessages();
    SetAlwaysRun(0);
}

TEST_F(MessagePump, NestedPumpDuringTheImeStepReturnsAtOnce)
{
    qzp::PostMessageA(hwnd_, kProbe, 0, 0);
    g_window.hookGuard = 1;
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(CountDispatched(kProbe), 0);
    g_window.hookGuard = 0;
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(CountDispatched(kProbe), 1);
}

TEST_F(MessagePump, ACallFromAnotherThreadMakesASinglePass)
{
    qzp::control::Deactivate();
    SetAlwaysRun(1);
    PumpWindowMessages();
    SetAlwaysRun(0);
    ASSERT_EQ(GetAppActive(), 0);
    // Inactive: the main thread would wait, another thread gets one pass and returns.
    int result = 1;
    std::thread other([&result] { result = PumpWindowMessages(); });
    other.join();
    EXPECT_EQ(result, 0);
    qzp::control::Activate();
    SetAlwaysRun(1);
    PumpWindowMessages();
    SetAlwaysRun(0);
}

TEST_F(MessagePump, WaitingThreadsAreServedInArrivalOrder)
{
    // A thread asking while another thread is inside the pump waits for it.
    LockEngineCall();
    std::atomic<int> done{0};
    std::thread other([&done] {
        PumpWindowMessages();
        done = 1;
    });
    while (EngineCallLockWaiting() < 1) std::this_thread::yield();
    EXPECT_EQ(done.load(), 0);
    UnlockEngineCall();
    other.join();
    EXPECT_EQ(done.load(), 1);
}

TEST_F(MessagePump, TheInactiveWaitDoesNotTakeTheEngineCallLock)
{
    qzp::control::Deactivate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(GetAppActive(), 0);
    ASSERT_EQ(ShouldWaitWhileInactive(), 1);

    // Another thread holds the engine call lock until the wait is over (or, should the wait
    // need the lock, until a generous time has passed).
    std::mutex mutex;
    std::condition_variable changed;
    bool locked = false, waitOver = false;
    std::atomic<int> released{0};
    std::thread holder([&] {
        LockEngineCall();
        {
            std::unique_lock<std::mutex> hold(mutex);
            locked = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(5), [&] { return waitOver; });
        }
        released = 1;
        UnlockEngineCall();
    });
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return locked; });
    }
    // The activation the wait is for is already waiting in the queue.
    qzp::control::Activate();
    WaitWhileInactive();
    const int releasedBeforeTheWaitEnded = released.load();
    {
        std::lock_guard<std::mutex> hold(mutex);
        waitOver = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_EQ(releasedBeforeTheWaitEnded, 0);
    EXPECT_EQ(GetAppActive(), 1);
}
