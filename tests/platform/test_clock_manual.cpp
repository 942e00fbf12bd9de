// The manual clock: time stands still until a test advances it, Sleep advances it instead of
// blocking, window timers follow it, waits on kernel objects keep real time, and leaving it
// lets real time continue from where it stood.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Control/QzpControl.h"
#include "System/QzpClock.h"
#include "System/QzpThread.h"
#include "Window/QzpWindowTimer.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

class ManualClock : public ::testing::Test {
protected:
    void SetUp() override { control::UseManualClock(true); }
    void TearDown() override
    {
        control::UseManualClock(false);
        control::SetTickOffset(0);
        control::SetPerformanceCounter(-1, -1);
    }
};

LONGLONG Counter()
{
    LONGLONG count = 0;
    EXPECT_TRUE(QueryPerformanceCounter(&count));
    return count;
}

std::atomic<int> g_timerCalls{0};
void CountTimer(HWND, UINT, uintptr_t, DWORD) { ++g_timerCalls; }

int DueTimers()
{
    int seen = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        DispatchMessageA(&msg);
        ++seen;
    }
    return seen;
}

}  // namespace

TEST_F(ManualClock, TimeStandsStillUntilAdvanced)
{
    EXPECT_TRUE(control::ManualClock());
    const DWORD ms = timeGetTime();
    const LONGLONG count = Counter();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(timeGetTime(), ms);
        ASSERT_EQ(Counter(), count);
    }
    // Both clocks move by exactly what was asked, in their own units (the counter runs at
    // 10 MHz).
    struct Step {
        DWORD advanceMs;
        LONGLONG advanceUs;
    };
    const Step steps[] = {{1, 0}, {16, 0}, {0, 250}, {1000, 0}, {0, 750}};
    DWORD expectedMs = ms;
    LONGLONG expectedCount = count;
    LONGLONG partialUs = 0;
    for (const Step& step : steps) {
        if (step.advanceMs != 0) control::AdvanceClock(step.advanceMs);
        if (step.advanceUs != 0) control::AdvanceClockMicroseconds(step.advanceUs);
        partialUs += step.advanceUs;
        expectedMs += step.advanceMs + static_cast<DWORD>(partialUs / 1000);
        partialUs %= 1000;
        expectedCount += (static_cast<LONGLONG>(step.advanceMs) * 1000 + step.advanceUs) * 10;
        EXPECT_EQ(timeGetTime(), expectedMs) << step.advanceMs << " ms, " << step.advanceUs << " us";
        EXPECT_EQ(Counter(), expectedCount) << step.advanceMs << " ms, " << step.advanceUs << " us";
    }
}

TEST_F(ManualClock, SleepAdvancesTheClockInsteadOfBlocking)
{
    const DWORD before = timeGetTime();
    Sleep(16);
    EXPECT_EQ(timeGetTime(), before + 16);
    Sleep(0);  // only yields
    EXPECT_EQ(timeGetTime(), before + 16);
    // An hour's sleep returns at once with the hour passed (a real one would time the test out).
    Sleep(3600 * 1000);
    EXPECT_EQ(timeGetTime(), before + 16 + 3600 * 1000);
    // Another thread's sleep moves the same clock.
    std::thread other([] { Sleep(5); });
    other.join();
    EXPECT_EQ(timeGetTime(), before + 16 + 3600 * 1000 + 5);
}

TEST_F(ManualClock, TheTickOffsetAndTheCounterShapeStillApply)
{
    const DWORD base = timeGetTime();
    control::SetTickOffset(0xFFFFFFFFu - base - 4);  // 5 ms before the 2^32 wrap
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu - 4);
    Sleep(10);
    EXPECT_EQ(timeGetTime(), 5u);  // wrapped, exactly
    control::SetTickOffset(0);

    // A 1 kHz counter moving 16 counts at a time reads the manual milliseconds rounded down
    // to a multiple of 16 (the millisecond timer and the counter share one time base).
    control::SetPerformanceCounter(1000, 16);
    for (DWORD step : {15u, 1u, 17u, 31u, 1u}) {
        control::AdvanceClock(step);
        const LONGLONG ms = timeGetTime();
        EXPECT_EQ(Counter(), ms - ms % 16) << "after " << step << " ms more";
    }
}

TEST_F(ManualClock, WindowTimersFireWhenTheClockReachesThem)
{
    ASSERT_NE(platformtest::UseHeadlessWithClass("ManualClockTimers", DefWindowProcA), 0);
    HWND hwnd = platformtest::CreateSmallWindow("ManualClockTimers");
    ASSERT_NE(hwnd, nullptr);
    platformtest::DrainMessages();
    g_timerCalls = 0;
    uintptr_t timer = SetTimer(nullptr, 0, 32, CountTimer);
    ASSERT_NE(timer, 0u);
    control::AdvanceClock(31);
    EXPECT_EQ(DueTimers(), 0);
    EXPECT_EQ(g_timerCalls.load(), 0);
    control::AdvanceClock(1);
    EXPECT_EQ(DueTimers(), 1);
    EXPECT_EQ(g_timerCalls.load(), 1);
    EXPECT_EQ(DueTimers(), 0);  // not due again until another period has passed
    Sleep(32);
    EXPECT_EQ(DueTimers(), 1);
    EXPECT_EQ(g_timerCalls.load(), 2);
    EXPECT_TRUE(KillTimer(nullptr, timer));
    platformtest::DestroyWindowAndClass(hwnd, "ManualClockTimers");
}

TEST_F(ManualClock, WaitsOnKernelObjectsKeepRealTime)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const DWORD before = timeGetTime();
    // A timed wait really times out and leaves the manual clock where it was.
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    EXPECT_EQ(timeGetTime(), before);
    std::thread setter([event] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(timeGetTime(), before);
    CloseHandle(event);
}

TEST_F(ManualClock, LeavingItContinuesFromWhereItStood)
{
    control::AdvanceClock(5000);  // well ahead of real time
    const DWORD manualMs = timeGetTime();
    const LONGLONG manualCount = Counter();
    control::UseManualClock(false);
    EXPECT_FALSE(control::ManualClock());
    const DWORD realMs = timeGetTime();
    const LONGLONG realCount = Counter();
    // Forward from the manual reading, never back to the host's (5 s earlier) reading.
    EXPECT_GE(realMs, manualMs);
    EXPECT_LT(realMs - manualMs, 5000u);
    EXPECT_GE(realCount, manualCount);
    // And a manual clock started again begins no earlier than that.
    control::UseManualClock(true);
    EXPECT_GE(timeGetTime(), realMs);
    EXPECT_GE(Counter(), realCount);
}

TEST_F(ManualClock, AdvancingARealClockMovesEveryLaterReading)
{
    control::UseManualClock(false);
    const DWORD before = timeGetTime();
    control::AdvanceClock(100000);
    EXPECT_GE(timeGetTime() - before, 100000u);
}

TEST_F(ManualClock, ABusyWaitOnAStillClockEndsByCreeping)
{
    // A loop that waits for the clock to move (as start-up's measurements do) is not left
    // spinning for ever: after a long run of unchanged readings the clock creeps forward.
    const DWORD start = timeGetTime();
    long readings = 0;
    while (timeGetTime() == start) ++readings;
    EXPECT_GE(readings, 10000);
    EXPECT_LE(readings, 10100);  // and it starts creeping soon after
    EXPECT_EQ(timeGetTime(), start + 1);
    // An advance ends the creep: the clock stands still again.
    control::AdvanceClock(1);
    const DWORD after = timeGetTime();
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(timeGetTime(), after);
}
