// The engine's clocks: the tick count, the high-resolution count and the timer test that
// chooses its source, and the local date.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "QzLog.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"
#include "QzTestSupport.h"
#include "QzTimer.h"
#include "QzTestLog.h"
#include "QzTestSystemLog.h"
#include "System/QzpClock.h"
#include "System/QzpThread.h"

namespace {

// Log-capturing fixture for the clock tests; each test may move the tick count, replace the
// performance counter, fix the local time or step the clock by hand, and TearDown puts all four
// back so no test inherits another's clock.
class TimerTest : public SystemLogTest {
protected:
    void TearDown() override
    {
        // The base fixture is torn down first, and only then are the clock overrides reset.
        SystemLogTest::TearDown();
        qzp::control::SetTickOffset(0);
        qzp::control::SetPerformanceCounter(-1, 0);
        qzp::control::UseRealLocalTime();
        qzp::control::UseManualClock(false);
    }
    // Parses the captured log into lines; ParseLog returns an empty string when it succeeds, and
    // any other text is its error, which fails the calling test.
    std::vector<logtest::LogLine> Lines()
    {
        std::vector<logtest::LogLine> lines;
        // Kept as a copy so that a closing line break can be added before parsing.
        std::string bytes = LogBytes();
        // The timer test leaves its last line open for the next log text: close it.
        if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) bytes += "\r\n";
        EXPECT_EQ(logtest::ParseLog(bytes, &lines), "");
        return lines;
    }
};

// The host's monotonic clock in microseconds, the unit that GetHighResCount gives on a fine
// counter, so a count read between two calls must fall between their results.
int64_t MonotonicMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are truncated to whole microseconds: 5 s and 1 999 ns give 5 000 001.
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

// No fixture runs here, so no system function table is loaded: both counts are -1 and the
// high-resolution flag is 0.
TEST(TimerBeforeStart, BothCountsAreMinusOneWithoutTheSystemTable)
{
    EXPECT_EQ(GetTickMs(0), -1);
    EXPECT_EQ(GetHighResCount(), -1);
    EXPECT_EQ(GetHighResCounterFlag(), 0);
}

TEST_F(TimerTest, TickCountIsTheSystemCounterWithTheTopBitCleared)
{
    // With the manual clock, Sleep(20) moves the tick count by at least 20, so the difference
    // check does not depend on scheduling.
    qzp::control::UseManualClock(true);
    int first = GetTickMs(0);
    EXPECT_GE(first, 0);
    qzp::Sleep(20);
    int second = GetTickMs(0);
    EXPECT_GE(second - first, 20);

    // Above 2^31 the top bit is dropped, not the value clamped or made negative.
    qzp::control::SetTickOffset(0x90000000u - qzp::timeGetTime());
    // The raw counter is read on both sides of the tick. With the counter placed near 0x90000000,
    // masking off the top bit gives about 0x10000000, which is what the final bound checks.
    uint32_t rawBefore = qzp::timeGetTime();
    int tick = GetTickMs(0);
    uint32_t rawAfter = qzp::timeGetTime();
    EXPECT_GE(static_cast<uint32_t>(tick), rawBefore & 0x7FFFFFFFu);
    EXPECT_LE(static_cast<uint32_t>(tick), rawAfter & 0x7FFFFFFFu);
    EXPECT_LT(tick, 0x10000000 + 1000);
}

TEST_F(TimerTest, TickCountNeverGoesNegativeAndWrapsPast2To31)
{
    struct Case {
        uint32_t placeAt;  // the system counter's value at the start
        const char* name;
    };
    // Each start is 40 ms short of a boundary: 0x80000000 - 40 masks to 0x7FFFFFD8, and 0xFFFFFFFF
    // - 40 masks to 0x7FFFFFD7. Both are within 100 of 0x7FFFFFFF.
    const Case cases[] = {{0x80000000u - 40, "2^31"}, {0xFFFFFFFFu - 40, "2^32"}};
    qzp::control::UseManualClock(true);  // each Sleep(1) below is one millisecond exactly
    for (const Case& c : cases) {
        // The offset is zeroed first so that timeGetTime returns the unshifted counter, and the
        // next offset places it exactly at placeAt.
        qzp::control::SetTickOffset(0);
        qzp::control::SetTickOffset(c.placeAt - qzp::timeGetTime());
        int before = GetTickMs(0);
        EXPECT_GE(before, 0x7FFFFFFF - 100) << c.name;
        bool wrapped = false;
        int last = before;
        // Stops at the first decrease. The 200 one-millisecond steps reach well past the 40 ms to
        // the boundary, and every value along the way must be non-negative.
        for (int i = 0; i < 200 && !wrapped; ++i) {
            int now = GetTickMs(0);
            ASSERT_GE(now, 0) << c.name;
            wrapped = now < last;
            last = now;
            qzp::Sleep(1);
        }
        EXPECT_TRUE(wrapped) << c.name;
        // After the wrap the count starts again near 0, so the last value read is below 1000.
        EXPECT_LT(last, 1000) << c.name << ": continues from 0";
    }
}

TEST_F(TimerTest, CoarsePerformanceCounterLosesTheTimerTestAndCountsBecomeMilliseconds)
{
    // One counter step per second: the multimedia timer updates far more often.
    qzp::control::SetPerformanceCounter(1000000, 1000000);
    // Setting a frequency turns the flag on before the timer test runs; the test can then turn it
    // off.
    QueryPerformanceFrequencyIntoTimer();
    EXPECT_EQ(GetHighResCounterFlag(), 1);
    RunTimerTest();
    EXPECT_EQ(GetHighResCounterFlag(), 0);
    qzp::control::UseManualClock(true);  // the test above ran on real time; now step it
    for (int i = 0; i < 20; ++i) {
        int64_t count = GetHighResCount();
        ASSERT_GE(count, 0);
        // Once the millisecond timer is chosen, the count is whole milliseconds given in
        // microseconds, so every value is a multiple of 1000.
        EXPECT_EQ(count % 1000, 0) << count;
        qzp::Sleep(1);
    }
    auto lines = Lines();
    int test = logtest::FindLine(lines, "タイマーの精度を検査します");
    ASSERT_GE(test, 0);
    ASSERT_LT(static_cast<size_t>(test + 2), lines.size());
    // The line after the test's opening line gives the update counts, with 60 for the multimedia
    // timer; the line after that names the timer it chose and its 1.00 ms precision.
    EXPECT_EQ(lines[static_cast<size_t>(test + 1)].text.find("精度結果 更新回数 マルチメディアタイマー：60  パフォーマンスカウンター："), 0u);
    EXPECT_EQ(lines[static_cast<size_t>(test + 2)].text, " Multi Media Timer を使用します Timer 精度 : 1.00 ms  ");
}

TEST_F(TimerTest, FinePerformanceCounterWinsAndCountsMicrosecondsOnTheHostClock)
{
    QueryPerformanceFrequencyIntoTimer();
    RunTimerTest();
    EXPECT_EQ(GetHighResCounterFlag(), 1);
    auto lines = Lines();
    int test = logtest::FindLine(lines, "タイマーの精度を検査します");
    ASSERT_GE(test, 0);
    ASSERT_LT(static_cast<size_t>(test + 2), lines.size());
    EXPECT_EQ(lines[static_cast<size_t>(test + 2)].text,
              " パフォーマンスカウンターを使用します タイマー精度 : 10000.000000 KHz  ");

    // The platform's counter runs on the monotonic clock, so the count is its time in µs.
    int64_t before = MonotonicMicroseconds();
    int64_t count = GetHighResCount();
    int64_t after = MonotonicMicroseconds();
    // One microsecond of slack on each side covers the truncation in both conversions.
    EXPECT_GE(count, before - 1);
    EXPECT_LE(count, after + 1);
    bool finerThanMilliseconds = false;
    // Up to 1000 reads must find a value that is not a whole number of milliseconds.
    for (int i = 0; i < 1000 && !finerThanMilliseconds; ++i) finerThanMilliseconds = GetHighResCount() % 1000 != 0;
    EXPECT_TRUE(finerThanMilliseconds);
}

TEST_F(TimerTest, HighFrequencyCounterDoesNotOverflowTheProductOnTheHostClock)
{
    // At 5 GHz, count x 1 000 000 passes 2^63 after about half an hour of up-time.
    qzp::control::SetPerformanceCounter(5000000000LL, 1);
    QueryPerformanceFrequencyIntoTimer();
    int64_t before = MonotonicMicroseconds();
    // The count is still in microseconds and lies between the host clock reads, so the product did
    // not wrap.
    int64_t count = GetHighResCount();
    int64_t after = MonotonicMicroseconds();
    EXPECT_GE(count, before - 1);
    EXPECT_LE(count, after + 1);
}

TEST_F(TimerTest, WithoutAPerformanceCounterThereIsNoTimerTest)
{
    // A zero frequency means there is no counter: the flag stays 0, no timer test is logged, and
    // counts fall back to whole milliseconds.
    qzp::control::SetPerformanceCounter(0, 1);
    QueryPerformanceFrequencyIntoTimer();
    EXPECT_EQ(GetHighResCounterFlag(), 0);
    RunTimerTest();
    EXPECT_EQ(logtest::FindLine(Lines(), "タイマーの精度を検査します"), -1);
    EXPECT_EQ(GetHighResCount() % 1000, 0);
    EXPECT_GE(GetHighResCount(), 0);
}

TEST_F(TimerTest, WithoutTheMillisecondTimerTheTimerTestEndsAndKeepsTheCounter)
{
    // The table is reloaded with timeGetTime hidden, so the tick count has no source and GetTickMs
    // returns -1.
    ReleaseSystemFunctionTable();
    qzp::control::HideFunction("winmm.dll", "timeGetTime");
    LoadSystemFunctionTable();
    qzp::control::SetPerformanceCounter(1000000, 1000000);  // would never reach 60 updates
    QueryPerformanceFrequencyIntoTimer();
    RunTimerTest();
    // With nothing to compare against, the timer test ends and keeps the performance counter
    // rather than waiting for 60 updates.
    EXPECT_EQ(GetHighResCounterFlag(), 1);
    EXPECT_EQ(GetTickMs(0), -1);
}

TEST(CountToMicroseconds, UsesA128BitProduct)
{
    struct Case {
        uint64_t count, frequency;
        int64_t microseconds;
    };
    // {10, 3}: 10 x 1 000 000 / 3 truncates to 3 333 333. {~0, ~0} is exactly one second, but its
    // product passes 2^64, so it needs 128 bits. A zero frequency gives -1.
    const Case cases[] = {
        {10, 3, 3333333},
        {1ull << 62, 1ull << 40, (1ll << 22) * 1000000},
        {~0ull, ~0ull, 1000000},
        {1ull << 63, 10000000, (1ll << 62) / 5},
        {12345, 1000000, 12345},
        {5, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountToMicroseconds(c.count, c.frequency), c.microseconds) << c.count << " / " << c.frequency;
    }
}

TEST(LocalDateTime, FillsTheRecordFromTheLocalTime)
{
    // The local time is pinned so that every field can be checked exactly. A null record returns
    // -1, and the real time is restored here because this test has no fixture to do it.
    qzp::control::FixLocalTime(2024, 3, 5, 9, 7, 5);
    DateTimeRecord record{};
    EXPECT_EQ(QueryLocalDateTime(&record), 0);
    EXPECT_EQ(record.Year, 2024);
    EXPECT_EQ(record.Mon, 3);
    EXPECT_EQ(record.Day, 5);
    EXPECT_EQ(record.Hour, 9);
    EXPECT_EQ(record.Min, 7);
    EXPECT_EQ(record.Sec, 5);
    EXPECT_EQ(QueryLocalDateTime(nullptr), -1);
    qzp::control::UseRealLocalTime();
}

TEST(LocalDateTime, RealClockAgreesWithTheHostsLocalTime)
{
    DateTimeRecord record{};
    time_t before = time(nullptr);
    QueryLocalDateTime(&record);
    time_t after = time(nullptr);
    // The reported fields are turned back into a time_t. They have whole-second resolution, so the
    // result must lie between the two time() reads.
    time_t reported =
        qztest::HostLocalTime(record.Year, record.Mon, record.Day, record.Hour, record.Min, record.Sec);
    EXPECT_GE(reported, before);
    EXPECT_LE(reported, after);
}
