// System information, local time, the debugger output and wide-text conversion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Control/QzpControl.h"
#include "QzTestSupport.h"
#include "System/QzpDebugOutput.h"
#include "System/QzpModule.h"
#include "System/QzpSystemInfo.h"
#include "System/QzpWideChar.h"

namespace {

using namespace qzp;

// Undoes injected faults and any fixed local time after every test, so FailCall, HideFunction or
// FixLocalTime cannot leak into later tests.
class SystemInfoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        control::ClearFaults();
        control::UseRealLocalTime();
    }
};

uint64_t HostTotalMemory()
{
    struct sysinfo info;
    sysinfo(&info);
    // totalram is counted in units of mem_unit bytes, so the product is in bytes.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace

TEST_F(SystemInfoTest, ProcessorCountIsTheHostsOnlineProcessors)
{
    SYSTEM_INFO info;
    // A non-zero fill pattern means a field the call leaves unwritten cannot pass the comparisons
    // by chance.
    std::memset(&info, 0xCC, sizeof(info));
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
}

TEST_F(SystemInfoTest, VersionIsNt61NamingTheHost)
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_GT(info.dwBuildNumber, 0u);
    struct utsname host;
    ASSERT_EQ(uname(&host), 0);
    // szCSDVersion must hold the host's sysname, release and machine joined by spaces, cut to 127
    // characters so the terminator fits its 128 bytes.
    std::string expected = std::string(host.sysname) + " " + host.release + " " + host.machine;
    EXPECT_EQ(std::string(info.szCSDVersion), expected.substr(0, 127));
}

TEST_F(SystemInfoTest, VersionQueryRefusesAWrongSizeAndInjectedFaults)
{
    OSVERSIONINFOA info{};
    // A size one byte short is refused, just as a null pointer is.
    info.dwOSVersionInfoSize = sizeof(info) - 1;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_FALSE(GetVersionExA(nullptr));
    info.dwOSVersionInfoSize = sizeof(info);
    // FailCall with a count of 1 makes only the next call fail; the call after it succeeds again.
    control::FailCall("GetVersionExA", 1);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_TRUE(GetVersionExA(&info));
}

TEST_F(SystemInfoTest, MemoryStatusGivesTheHostsFigures)
{
    MEMORYSTATUSEX extended{};
    extended.dwLength = sizeof(extended);
    ASSERT_TRUE(GlobalMemoryStatusEx(&extended));
    EXPECT_EQ(extended.ullTotalPhys, HostTotalMemory());
    EXPECT_GT(extended.ullAvailPhys, 0u);
    EXPECT_LE(extended.ullAvailPhys, extended.ullTotalPhys);
    EXPECT_LE(extended.dwMemoryLoad, 100u);
    EXPECT_GE(extended.ullTotalPageFile, extended.ullTotalPhys);
    EXPECT_GT(extended.ullTotalVirtual, extended.ullAvailVirtual);

    MEMORYSTATUS plain{};
    GlobalMemoryStatus(&plain);
    EXPECT_EQ(plain.dwLength, sizeof(plain));
    EXPECT_EQ(plain.dwTotalPhys, extended.ullTotalPhys);
    EXPECT_GT(plain.dwAvailPhys, 0u);
}

TEST_F(SystemInfoTest, MemoryStatusFailures)
{
    MEMORYSTATUSEX extended{};
    // 60 does not match sizeof(MEMORYSTATUSEX), so the query is refused.
    extended.dwLength = 60;
    EXPECT_FALSE(GlobalMemoryStatusEx(&extended));
    extended.dwLength = sizeof(extended);
    control::FailCall("GlobalMemoryStatusEx", 1);
    EXPECT_FALSE(GlobalMemoryStatusEx(&extended));
    // The injected failure writes nothing, so the field keeps the zero it was initialised with.
    EXPECT_EQ(extended.ullTotalPhys, 0u);

    MEMORYSTATUS plain{};
    control::FailCall("GlobalMemoryStatus", 1);
    GlobalMemoryStatus(&plain);
    EXPECT_EQ(plain.dwTotalPhys, 0u) << "a failing query leaves the record as it was";
}

TEST_F(SystemInfoTest, Kernel32ExportsTheExtendedMemoryQuery)
{
    HMODULE kernel = GetModuleHandleA("Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    auto query = reinterpret_cast<BOOL (*)(MEMORYSTATUSEX*)>(GetProcAddress(kernel, "GlobalMemoryStatusEx"));
    ASSERT_NE(query, nullptr);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    EXPECT_TRUE(query(&status));
    EXPECT_EQ(status.ullTotalPhys, HostTotalMemory());
    // Hiding takes effect on the next lookup by name, on the module handle that is already open.
    control::HideFunction("Kernel32.dll", "GlobalMemoryStatusEx");
    EXPECT_EQ(GetProcAddress(kernel, "GlobalMemoryStatusEx"), nullptr);
}

TEST_F(SystemInfoTest, LocalTimeIsTheHostsOrTheFixedMoment)
{
    SYSTEMTIME now{};
    time_t before = time(nullptr);
    GetLocalTime(&now);
    time_t after = time(nullptr);
    int weekday = -1;
    // The returned fields are turned back into a host time_t and weekday. That time must fall
    // between the two time() readings taken around the call.
    time_t reported =
        qztest::HostLocalTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, &weekday);
    EXPECT_GE(reported, before);
    EXPECT_LE(reported, after);
    EXPECT_EQ(now.wDayOfWeek, weekday);
    EXPECT_LT(now.wMilliseconds, 1000);

    // From here GetLocalTime returns this fixed moment, and the weekday is worked out from the
    // date.
    control::FixLocalTime(2024, 3, 5, 9, 7, 42);
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 5);
    EXPECT_EQ(now.wDayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(now.wHour, 9);
    EXPECT_EQ(now.wMinute, 7);
    EXPECT_EQ(now.wSecond, 42);
    // Back on the host clock, the year is checked against localtime_r of the current time.
    control::UseRealLocalTime();
    GetLocalTime(&now);
    time_t current = time(nullptr);
    struct tm local;
    localtime_r(&current, &local);
    EXPECT_EQ(now.wYear, local.tm_year + 1900) << "back on the host's clock";
}

TEST(DebugOutput, KeepsTextInOrderForTheControlSurface)
{
    // The captured text is shared by the whole process, so it is cleared first to keep earlier
    // output out of the comparison.
    control::ClearDebuggerOutput();
    OutputDebugStringA("one ");
    OutputDebugStringA("ＴＷＯ\r\n");
    // A null string adds nothing, and the text around it stays in order.
    OutputDebugStringA(nullptr);
    EXPECT_EQ(control::DebuggerOutput(), "one ＴＷＯ\r\n");
    control::ClearDebuggerOutput();
    EXPECT_EQ(control::DebuggerOutput(), "");
}

TEST(DebugOutput, KeepsTheMostRecentTextOfALongRun)
{
    control::ClearDebuggerOutput();
    std::string block(1000, 'x');
    // 3000 blocks of 1000 bytes plus "end" is 3000003 bytes, well over 1u << 20 (1048576). Older
    // text must be dropped so that the newest text, ending in "end", is kept.
    for (int i = 0; i < 3000; ++i) OutputDebugStringA(block.c_str());
    OutputDebugStringA("end");
    std::string kept = control::DebuggerOutput();
    EXPECT_LE(kept.size(), 1u << 20);
    EXPECT_GT(kept.size(), 1000u);
    EXPECT_EQ(kept.substr(kept.size() - 3), "end");
}

TEST(DebugOutput, GoesToStandardErrorInUtf8WhenAsked)
{
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Flushing first stops earlier buffered stderr text from landing in the capture. The dup keeps
    // the real stderr so it can be put back.
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);

    // Without QZP_DEBUG_OUTPUT, "quiet" must not reach stderr. Only the text written while it is
    // set appears, converted to UTF-8.
    unsetenv("QZP_DEBUG_OUTPUT");
    OutputDebugStringA("quiet\n");
    setenv("QZP_DEBUG_OUTPUT", "1", 1);
    OutputDebugStringA("ログ\n");
    unsetenv("QZP_DEBUG_OUTPUT");

    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(capture);
    char buffer[64] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, capture);
    std::fclose(capture);
    EXPECT_EQ(std::string(buffer, n), std::string(u8"ログ\n"));
}

TEST(WideText, ConvertsToShiftJisAndUtf8)
{
    char out[32] = {};
    int n = WideCharToMultiByte(932, 0, L"日本語abc", -1, out, sizeof(out), nullptr, nullptr);
    EXPECT_EQ(n, 10);  // three two-byte characters, three letters, the terminator
    EXPECT_STREQ(out, "日本語abc");  // this file's narrow strings are Shift-JIS
    // With a null buffer and size 0, the call returns the bytes needed: 2 characters of 2 bytes
    // each make 4, so CP_ACP behaves as code page 932 here.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"日本", 2, nullptr, 0, nullptr, nullptr), 4);
    // Each character takes 3 bytes in UTF-8, so 6 in all. With an explicit length of 2 no
    // terminator is written, so exactly 6 bytes are compared.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"日本", 2, out, sizeof(out), nullptr, nullptr), 6);
    EXPECT_EQ(std::string(out, 6), std::string(u8"日本"));
    // Code page 1252 is refused with 0, even for a plain letter.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a", 1, out, sizeof(out), nullptr, nullptr), 0);
}

TEST(WideText, TooSmallBufferWritesWholeCharactersAndReturnsZero)
{
    char out[8];
    std::memset(out, '#', sizeof(out));
    // Five bytes hold two 2-byte characters (4 bytes), while the third would need 6. The call
    // returns 0 but keeps the two whole characters.
    EXPECT_EQ(WideCharToMultiByte(932, 0, L"あいう", 3, out, 5, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(out, 4), "あい");
    EXPECT_EQ(out[4], '#') << "half a character is never written";
}

TEST(WideText, CharactersTheCodePageLacksBecomeTheDefault)
{
    char out[16] = {};
    BOOL usedDefault = FALSE;
    // The middle code point has no Shift-JIS mapping.
    const wchar_t text[] = {L'a', static_cast<wchar_t>(0x1F600), L'b', 0};
    // 'a', '?', 'b' and the terminator make 4. With no default character given, '?' is used.
    EXPECT_EQ(WideCharToMultiByte(932, 0, text, -1, out, sizeof(out), nullptr, &usedDefault), 4);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(usedDefault);
    // An explicit length of 3 gives no terminator, and the "*" passed in replaces the missing
    // character.
    EXPECT_EQ(WideCharToMultiByte(932, 0, text, 3, out, sizeof(out), "*", &usedDefault), 3);
    EXPECT_EQ(std::string(out, 3), "a*b");
    // A conversion that needs no default character sets usedDefault back to FALSE.
    WideCharToMultiByte(932, 0, L"ok", 2, out, sizeof(out), nullptr, &usedDefault);
    EXPECT_FALSE(usedDefault);
}
