// The engine's clocks: the millisecond tick count, the microsecond high-resolution count,
// the timer test that picks the finer of the two system sources, and the local date.
#include "QzTimer.h"

#include "../../Platform/System/QzpClock.h"
#include "../../Platform/System/QzpSystemInfo.h"
#include "QzLog.h"
#include "QzSystemFunctions.h"


namespace {

// Shared by the high-resolution count, the period calls and the timer test. The test may clear
// perfCounterInUse, and GetHighResCount reads it.
struct TimerState {
    int64_t perfCounterFrequency;
    int perfCounterInUse;
    int periodSet;        // timeBeginPeriod is in force
    qzp::UINT finestPeriod;
};
TimerState g_timer;

// The test ends when either clock has changed 60 times, or after 1000 ms by the multimedia clock.
constexpr int kTimerTestUpdates = 60;
constexpr qzp::DWORD kTimerTestLimitMs = 1000;

}  // namespace

int GetTickMs(int)
{
    // Returns -1 when the multimedia timer is missing. Otherwise it returns the timer's
    // milliseconds cut to 31 bits, so the value is never negative and wraps to 0 after 0x7FFFFFFF.
    if (g_sys.winmmModule == nullptr || g_sys.timeGetTime == nullptr) return -1;
    return static_cast<int>(g_sys.timeGetTime() & 0x7FFFFFFFu);
}

// Returns -1 for a zero frequency. The product is formed in 128 bits because count × 1,000,000
// outgrows 64 bits from about 1.8 × 10^13 counts. For example, a count of 3,000,000,000 at
// 3,000,000 per second gives 1,000,000,000 µs.
int64_t CountToMicroseconds(uint64_t count, uint64_t frequency)
{
    if (frequency == 0) return -1;
    unsigned __int128 product = static_cast<unsigned __int128>(count) * 1000000u;
    return static_cast<int64_t>(product / frequency);
}

int64_t GetHighResCount()
{
    // Falls back to the multimedia clock in microseconds (milliseconds × 1000) when the counter is
    // not in use or the query fails; returns -1 when neither clock is there.
    if (g_timer.perfCounterInUse) {
        qzp::LONGLONG count = 0;
        if (g_timer.perfCounterFrequency > 0 && qzp::QueryPerformanceCounter(&count)) {
            return CountToMicroseconds(static_cast<uint64_t>(count),
                                       static_cast<uint64_t>(g_timer.perfCounterFrequency));
        }
    }
    if (g_sys.winmmModule == nullptr || g_sys.timeGetTime == nullptr) return -1;
    return static_cast<int64_t>(g_sys.timeGetTime()) * 1000;
}

int GetHighResCounterFlag() { return g_timer.perfCounterInUse; }

int QueryLocalDateTime(DateTimeRecord* record)
{
    if (record == nullptr) return -1;
    qzp::SYSTEMTIME now{};
    qzp::GetLocalTime(&now);
    record->Year = now.wYear;
    record->Mon = now.wMonth;
    record->Day = now.wDay;
    record->Hour = now.wHour;
    record->Min = now.wMinute;
    record->Sec = now.wSecond;
    return 0;
}

// A failed query stores 0 and turns the counter off. Any nonzero frequency turns it on, which
// undoes a choice made by an earlier timer test.
int QueryPerformanceFrequencyIntoTimer()
{
    qzp::LONGLONG frequency = 0;
    if (!qzp::QueryPerformanceFrequency(&frequency)) frequency = 0;
    g_timer.perfCounterFrequency = frequency;
    g_timer.perfCounterInUse = frequency != 0 ? 1 : 0;
    return 0;
}

int64_t PerformanceCounterFrequency() { return g_timer.perfCounterFrequency; }

int SetFinestTimerPeriod()
{
    // Begun once and ended once by RestoreTimerPeriod: the system keeps the finest period
    // asked for until every begin has its end.
    if (g_timer.periodSet) return 0;
    if (g_sys.timeGetDevCaps == nullptr || g_sys.timeBeginPeriod == nullptr) return -1;
    qzp::TIMECAPS caps{};
    if (g_sys.timeGetDevCaps(&caps, sizeof(caps)) != qzp::TIMERR_NOERROR) return -1;
    g_timer.finestPeriod = caps.wPeriodMin;
    g_sys.timeBeginPeriod(caps.wPeriodMin);
    g_timer.periodSet = 1;
    return 0;
}

int FinestTimerPeriod() { return static_cast<int>(g_timer.finestPeriod); }

// Ends the period with the same value that was begun, and does nothing when no period is in force.
int RestoreTimerPeriod()
{
    if (g_timer.periodSet == 0) return 0;
    if (g_sys.timeEndPeriod != nullptr) g_sys.timeEndPeriod(g_timer.finestPeriod);
    g_timer.periodSet = 0;
    return 0;
}

// Samples both clocks in a tight loop and counts how often each one changes value; the clock with
// more changes wins. A tie keeps the performance counter.
int RunTimerTest()
{
    SetFinestTimerPeriod();
    // With no counter frequency there is nothing to test, and the multimedia clock is already what
    // GetHighResCount uses.
    if (g_timer.perfCounterFrequency == 0) return 0;
    // Without the multimedia timer the test has no clock to end it by, and nothing to
    // compare: the performance counter stays in use.
    if (g_sys.timeGetTime == nullptr) return 0;

    LogAdd("タイマーの精度を検査します\n");
    int mmUpdates = 0, pcUpdates = 0;
    qzp::LONGLONG lastCount = 0;
    qzp::QueryPerformanceCounter(&lastCount);
    qzp::DWORD lastTime = g_sys.timeGetTime();
    qzp::DWORD start = lastTime;
    while (mmUpdates < kTimerTestUpdates && pcUpdates < kTimerTestUpdates &&
           static_cast<qzp::DWORD>(g_sys.timeGetTime() - start) < kTimerTestLimitMs) {
        qzp::LONGLONG count = 0;
        qzp::QueryPerformanceCounter(&count);
        if (count != lastCount) {
            ++pcUpdates;
            lastCount = count;
        }
        qzp::DWORD time = g_sys.timeGetTime();
        if (time != lastTime) {
            ++mmUpdates;
            lastTime = time;
        }
    }
    LogAddFormatted("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", mmUpdates,
                    pcUpdates);
    LogAdd(" ");
    if (mmUpdates > pcUpdates) {
        LogAddFormattedNoNewline("Multi Media Timer を使用します Timer 精度 : %d.00 ms ", FinestTimerPeriod());
        // Choosing the multimedia timer only clears perfCounterInUse. The frequency stays stored
        // and is still returned by PerformanceCounterFrequency.
        g_timer.perfCounterInUse = 0;
    } else {
        LogAddFormattedNoNewline("パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                                 static_cast<double>(g_timer.perfCounterFrequency) / 1000.0);
    }
    LogAdd(" ");
    return 0;
}
