// File times: calendar fields of a FILETIME and the shift to local time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "Control/QzpControl.h"
#include "System/QzpFileTime.h"

namespace {

using namespace qzp;

// Splits a 64-bit count of 100 ns ticks into the low and high DWORD halves of a FILETIME, and
// Ticks joins them again, so Ticks(FromTicks(t)) == t; for example 0x0000000100000002 becomes low
// 2, high 1.
FILETIME FromTicks(uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }
uint64_t Ticks(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Sets the host's time zone for the life of the object.
class ScopedZone {
public:
    // Keeps the old TZ before overwriting it, so the destructor can put it back. tzset() makes the
    // C library reread TZ; without it the local-time conversion could keep using the previous
    // zone.
    explicit ScopedZone(const char* zone)
    {
        const char* old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        // Puts back the exact earlier state: if TZ was absent it is removed, not set to an empty
        // string, which the C library would read as a different zone.
        if (hadOld_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// FILETIME counts 100 ns ticks, so one second is 10,000,000 of them.
constexpr uint64_t kSecond = 10000000;

}  // namespace

TEST(FilesTime, CalendarFieldsOfFileTimes)
{
    struct Case {
        uint64_t ticks;
        WORD year, month, day, dayOfWeek, hour, minute, second, milliseconds;
    };
    // 11644473600 is the number of seconds from 1601-01-01 to 1970-01-01, so adding a Unix time
    // gives FILETIME seconds. wDayOfWeek counts from 0 for Sunday. In the 2020 case the extra
    // 7890000 ticks are 0.789 s, which gives 789 ms. 0x7FFFFFFFFFFFFFFF is the largest value that
    // stays positive as a signed 64-bit number.
    const Case cases[] = {
        {0, 1601, 1, 1, 1, 0, 0, 0, 0},                                               // a Monday
        {11644473600ull * kSecond, 1970, 1, 1, 4, 0, 0, 0, 0},                        // a Thursday
        {(11644473600ull + 1582979696ull) * kSecond + 7890000, 2020, 2, 29, 6, 12, 34, 56, 789},
        {(11644473600ull + 951825599ull) * kSecond, 2000, 2, 29, 2, 11, 59, 59, 0},   // leap century
        {(11644473600ull + 4107542399ull) * kSecond, 2100, 2, 28, 0, 23, 59, 59, 0},  // no leap day
        {0x7FFFFFFFFFFFFFFFull, 30828, 9, 14, 4, 2, 48, 5, 477},                     // the last one
    };
    for (const Case& c : cases) {
        const FILETIME time = FromTicks(c.ticks);
        SYSTEMTIME fields{};
        ASSERT_TRUE(FileTimeToSystemTime(&time, &fields)) << c.ticks;
        EXPECT_EQ(fields.wYear, c.year) << c.ticks;
        EXPECT_EQ(fields.wMonth, c.month) << c.ticks;
        EXPECT_EQ(fields.wDay, c.day) << c.ticks;
        EXPECT_EQ(fields.wDayOfWeek, c.dayOfWeek) << c.ticks;
        EXPECT_EQ(fields.wHour, c.hour) << c.ticks;
        EXPECT_EQ(fields.wMinute, c.minute) << c.ticks;
        EXPECT_EQ(fields.wSecond, c.second) << c.ticks;
        EXPECT_EQ(fields.wMilliseconds, c.milliseconds) << c.ticks;
    }
    // With the top bit set, the value is negative as a signed 64-bit count and is refused.
    const FILETIME negative = FromTicks(0x8000000000000000ull);
    SYSTEMTIME fields;
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &fields));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &fields));
}

TEST(FilesTime, LocalFileTimeFollowsTheHostZoneAtThatMoment)
{
    const uint64_t winter = (11644473600ull + 1579000000ull) * kSecond;  // 2020-01-14
    const uint64_t summer = (11644473600ull + 1594000000ull) * kSecond;  // 2020-07-06
    struct Case {
        const char* zone;
        uint64_t ticks;
        int64_t shiftSeconds;
    };
    // POSIX TZ strings turn the sign around: "JST-9" is nine hours east of UTC. The EST5EDT rule
    // moves to daylight time on the second Sunday of March and back on the first Sunday of
    // November, so the July moment shifts by -4 h and the January one by -5 h.
    const Case cases[] = {
        {"UTC0", winter, 0},
        {"JST-9", winter, 9 * 3600},
        {"JST-9", summer, 9 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", winter, -5 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", summer, -4 * 3600},
    };
    for (const Case& c : cases) {
        ScopedZone zone(c.zone);
        const FILETIME utc = FromTicks(c.ticks);
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local)) << c.zone;
        // The subtraction is done in unsigned 64-bit and then cast, so a westward shift wraps
        // around and comes back as the negative int64_t.
        EXPECT_EQ(static_cast<int64_t>(Ticks(local) - c.ticks), c.shiftSeconds * static_cast<int64_t>(kSecond))
            << c.zone;
    }
    FILETIME out;
    EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &out));
}

TEST(FilesTime, InjectedFaultsFailTheNamedCall)
{
    const FILETIME time = FromTicks(11644473600ull * kSecond);
    FILETIME local;
    SYSTEMTIME fields;
    // Arming a fault with a count of 1 fails only the next call of that name; the call right after
    // succeeds. ClearFaults at the end leaves no fault armed for later tests.
    control::FailCall("FileTimeToLocalFileTime", 1);
    EXPECT_FALSE(FileTimeToLocalFileTime(&time, &local));
    EXPECT_TRUE(FileTimeToLocalFileTime(&time, &local));
    control::FailCall("FileTimeToSystemTime", 1);
    EXPECT_FALSE(FileTimeToSystemTime(&time, &fields));
    EXPECT_TRUE(FileTimeToSystemTime(&time, &fields));
    control::ClearFaults();
}
