/*
 * Converts FILETIME values, which count 100 ns ticks since 1601, to local file times and to
 * calendar fields, and converts host timespecs into FILETIMEs. A tick count is split into two
 * DWORD halves. Calendar fields come from a day count relative to 1970, converted by
 * CivilFromDays. The local shift uses the offset localtime_r reports for that UTC moment. It is
 * added to the ticks only after a check that the result stays within 0 to 2^64-1.
 */
#include "QzpFileTime.h"

#include "../QzpFaults.h"
#include "QzpLastError.h"

namespace qzp {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;                // 100 ns units
// 11644473600 divides evenly by 86400, giving 134774 days, which FileTimeToSystemTime uses to
// rebase day counts to 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;    // 369 years, 89 of them leap

uint64_t Ticks(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Days since 1970-01-01 to a civil date in the proleptic Gregorian calendar.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day)
{
    // Moves the epoch to a day in March of year 0, so each year runs March to February and a leap
    // day falls last. 146097 is the number of days in 400 Gregorian years.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The three subtractions and additions remove the leap days within the era before dividing by
    // 365, giving a year index from 0 to 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month index 0 is March, so indexes 10 and 11 become January and February, and those months
    // count toward the following calendar year.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    if (fileTime == nullptr || localFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (faults::ShouldFail("FileTimeToLocalFileTime")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t ticks = Ticks(*fileTime);
    // Seconds since 1970, used only to ask the host which UTC offset applies at that moment.
    const time_t seconds = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // tm_gmtoff is seconds east of UTC. For example, +9 hours gives a shift of 32400 × 10^7 =
    // 324000000000 ticks.
    const int64_t shift = static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
    // Refuses a shift that would take the tick count below zero or above 2^64-1.
    if ((shift < 0 && ticks < static_cast<uint64_t>(-shift)) ||
        (shift > 0 && ticks > UINT64_MAX - static_cast<uint64_t>(shift))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localFileTime = FromTicks(ticks + static_cast<uint64_t>(shift));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    // Only tick counts below 2^63 are accepted, so totalSeconds stays non-negative in int64_t.
    if (fileTime == nullptr || systemTime == nullptr || (fileTime->dwHighDateTime & 0x80000000u) != 0 ||
        faults::ShouldFail("FileTimeToSystemTime")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t ticks = Ticks(*fileTime);
    const int64_t totalSeconds = static_cast<int64_t>(ticks / kTicksPerSecond);
    const int64_t daysSince1601 = totalSeconds / 86400;
    const int64_t secondOfDay = totalSeconds % 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    // Example: ticks 0 gives 0 days since 1601, which is -134774 days from 1970, which yields
    // 1601-01-01. The weekday is (0+1) % 7 = 1, a Monday.
    CivilFromDays(daysSince1601 - kSecondsFrom1601To1970 / 86400, &year, &month, &day);
    systemTime->wYear = static_cast<WORD>(year);
    systemTime->wMonth = static_cast<WORD>(month);
    systemTime->wDay = static_cast<WORD>(day);
    // 1601-01-01 was a Monday.
    systemTime->wDayOfWeek = static_cast<WORD>((daysSince1601 + 1) % 7);
    systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
    systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
    // Sub-second ticks divided by 10000 give milliseconds, from 0 to 999.
    systemTime->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10000);
    return TRUE;
}

FILETIME FileTimeFromHost(const struct timespec& time)
{
    // Example: tv_sec 0 (1970) gives 11644473600 seconds, which is 116444736000000000 ticks.
    const int64_t seconds = static_cast<int64_t>(time.tv_sec) + kSecondsFrom1601To1970;
    if (seconds < 0) return FromTicks(0);  // before 1601: the earliest file time
    return FromTicks(static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(time.tv_nsec) / 100);
}

}  // namespace qzp
