// The control surface's system side: the clocks, the code page, the local time and the
// debugger output.
#include <time.h>

#include "../System/QzpClock.h"
#include "../System/QzpCodePage.h"
#include "../System/QzpDebugOutput.h"
#include "../System/QzpSystemInfo.h"
#include "QzpControl.h"

namespace qzp {
namespace control {

void SetTickOffset(DWORD offsetMs) { SetTickOffsetMs(offsetMs); }

void SetPerformanceCounter(LONGLONG frequency, LONGLONG granularityCounts)
{
    SetPerformanceCounterShape(frequency, granularityCounts);
}

void UseManualClock(bool manual) { SetManualClock(manual); }

bool ManualClock() { return ManualClockInUse(); }

// Milliseconds are widened to 64 bits before scaling to nanoseconds, so the largest DWORD, about
// 4.29e9 ms, becomes about 4.29e15 ns without overflow.
void AdvanceClock(DWORD milliseconds) { AdvanceClockBy(static_cast<LONGLONG>(milliseconds) * 1000000LL); }

// Times 1000 gives the nanoseconds AdvanceClockBy takes, so 250 microseconds becomes 250,000.
void AdvanceClockMicroseconds(LONGLONG microseconds) { AdvanceClockBy(microseconds * 1000LL); }

void SetOemCodePage(UINT codePage) { SetOemCodePageSetting(codePage); }

std::string DebuggerOutput() { return KeptDebugOutput(); }

void ClearDebuggerOutput() { ClearKeptDebugOutput(); }

// Hour, minute and second are stored as given. Only the calendar date goes to timegm, at a fixed
// noon, so the weekday depends on the date alone. Milliseconds are always zero.
void FixLocalTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm moment {};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = 12;
    time_t t = timegm(&moment);  // only for the day of the week
    struct tm normalised;
    gmtime_r(&t, &normalised);
    SYSTEMTIME fixed{};
    fixed.wYear = static_cast<WORD>(year);
    fixed.wMonth = static_cast<WORD>(month);
    fixed.wDayOfWeek = static_cast<WORD>(normalised.tm_wday);
    fixed.wDay = static_cast<WORD>(day);
    fixed.wHour = static_cast<WORD>(hour);
    fixed.wMinute = static_cast<WORD>(minute);
    fixed.wSecond = static_cast<WORD>(second);
    fixed.wMilliseconds = 0;
    SetFixedLocalTime(&fixed);
}

// A null time hands local time back to the real clock.
void UseRealLocalTime() { SetFixedLocalTime(nullptr); }

}  // namespace control
}  // namespace qzp
