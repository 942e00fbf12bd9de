// The system report and memory report written at start-up, and the getters for what they
// found.
#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "QzLog.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"
#include "QzSystemReport.h"
#include "QzTestSupport.h"
#include "QzTimer.h"
#include "QzTestLog.h"
#include "QzTestSystemLog.h"

namespace {

// Log fixture for the start-up reports: Lines parses the captured log and fails on a parse error,
// and Texts keeps only each line's text, for checks that ignore tab depth.
class SystemReportTest : public SystemLogTest {
protected:
    std::vector<logtest::LogLine> Lines()
    {
        std::vector<logtest::LogLine> lines;
        EXPECT_EQ(logtest::ParseLog(LogBytes(), &lines), "");
        return lines;
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const auto& line : Lines()) texts.push_back(line.text);
        return texts;
    }
};

// The system name, release and machine from uname, which the report places inside the OS line
// after the build number.
std::string HostServiceText()
{
    struct utsname host;
    uname(&host);
    return std::string(host.sysname) + " " + host.release + " " + host.machine;
}

// Total RAM in bytes: totalram counts units of mem_unit bytes, so 2 000 000 units of 4096 give 8
// 192 000 000 bytes.
uint64_t HostTotalMemory()
{
    struct sysinfo info;
    sysinfo(&info);
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

// A probe with only the feature level, vendor and name filled in; snprintf truncates text that is
// too long for a field and still terminates it.
ProcessorProbe Probe(int level, const char* vendor, const char* name)
{
    ProcessorProbe probe{};
    probe.level = level;
    std::snprintf(probe.vendor, sizeof(probe.vendor), "%s", vendor);
    std::snprintf(probe.name, sizeof(probe.name), "%s", name);
    return probe;
}

}  // namespace

TEST_F(SystemReportTest, ReportNamesTheEngineProcessorsAndTheSystem)
{
    WriteSystemReport();
    auto lines = Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "システムの情報を出力します");
    EXPECT_EQ(lines[0].tabs, 0);
    // Only the heading is at tab depth 0; every later line is indented by one tab.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].tabs, 1) << lines[i].text;
    EXPECT_EQ(lines[1].text, "ＱＺライブラリ Ver3.10a");
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(lines[2].text, "論理プロセッサの数 : " + std::to_string(processors));
    // The count in the line must match both sysconf's online count and the global that the report
    // sets.
    EXPECT_EQ(g_processorCount, processors);
    // A fixed version name and build number around the host's uname text; GetSystemInfoText
    // returns the same text.
    const std::string osText = "Windows7 ( Build 7601 " + HostServiceText() + " )";
    EXPECT_EQ(lines[3].text, "ＯＳ  " + osText);

    // 265 is the code that the OS table gives for platform 2, version 6.1. GetSystemVersionInfo
    // returns it as its third value, and it still returns 0 when given null pointers.
    EXPECT_EQ(g_osCode, 265);
    int engineVersion = 0, directX = 0, os = 0;
    EXPECT_EQ(GetSystemVersionInfo(&engineVersion, &directX, &os), 0);
    EXPECT_EQ(engineVersion, 12554);
    EXPECT_EQ(directX, 0x70000);
    EXPECT_EQ(os, 265);
    EXPECT_EQ(GetSystemVersionInfo(nullptr, nullptr, nullptr), 0);

    char text[256] = {};
    EXPECT_EQ(GetSystemInfoText(text, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(text), osText);
}

#if defined(__x86_64__) || defined(__i386__)
TEST_F(SystemReportTest, ProcessorLinesFollowWhatCpuidSays)
{
    WriteSystemReport();
    auto texts = Texts();

    // __get_cpuid leaves its outputs untouched for a leaf the processor lacks.
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_NE(__get_cpuid(0, &a, &b, &c, &d), 0);
    char vendor[13] = {};
    // The vendor text is EBX, EDX and ECX of leaf 0, in that order.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    ASSERT_NE(__get_cpuid(1, &a, &b, &c, &d), 0);
    // Leaf 1 EDX bits: 4 is the time-stamp counter, 23 MMX, 25 SSE and 26 SSE2.
    bool tsc = d & (1u << 4), mmx = d & (1u << 23), sse = d & (1u << 25), sse2 = d & (1u << 26);

    // The processor lines begin after the heading, engine, processor-count and OS lines, at index
    // 4.
    size_t at = 4;
    int cpuMHz = -1;
    char cpuName[256] = {};
    GetSystemInfoText(nullptr, cpuName, &cpuMHz, nullptr, nullptr);
    // A speed line appears only with a time-stamp counter; the measured MHz is printed as GHz to
    // two decimals, so 2933 gives 2.93.
    if (tsc) {
        ASSERT_LT(at, texts.size());
        EXPECT_GT(cpuMHz, 0);
        char speed[64];
        std::snprintf(speed, sizeof(speed), "ＣＰＵ動作速度：大体%.2fGHz", cpuMHz / 1000.0);
        EXPECT_EQ(texts[at++], speed);
    }
    std::vector<std::string> expected;
    if (mmx) expected.push_back("ＭＭＸ命令を使用します");
    else expected.push_back("ＭＭＸは使えません");
    // The SSE line needs MMX as well, and the SSE2 line needs both.
    if (mmx && sse) expected.push_back("ＳＳＥ命令が使用可能です");
    if (mmx && sse && sse2) expected.push_back("ＳＳＥ２命令が使用可能です");
    expected.push_back(std::string("ＣＰＵベンダ：") + vendor);
    for (const std::string& line : expected) {
        ASSERT_LT(at, texts.size());
        EXPECT_EQ(texts[at++], line);
    }
    int mmxUsable = -1, sseUsable = -1, sse2Usable = -1;
    GetProcessorFeatures(&mmxUsable, &sseUsable, &sse2Usable);
    EXPECT_EQ(mmxUsable, mmx ? 1 : 0);
    EXPECT_EQ(sseUsable, mmx && sse ? 1 : 0);
    EXPECT_EQ(sse2Usable, mmx && sse && sse2 ? 1 : 0);
    EXPECT_EQ(GetMmxUsable(), mmxUsable);
    EXPECT_EQ(GetSseUsable(), sseUsable);
    EXPECT_EQ(GetSse2Usable(), sse2Usable);

    // a is zeroed so that if the extended leaf is missing, a stays below 0x80000004 and no name
    // line is expected; the brand text lives in the leaves up to 0x80000004.
    a = 0;
    __get_cpuid(0x80000000u, &a, &b, &c, &d);
    if (a >= 0x80000004u) {
        ASSERT_LT(at, texts.size());
        EXPECT_EQ(texts[at++], std::string("ＣＰＵ名：") + cpuName);
        EXPECT_NE(cpuName[0], '\0');
    }
    // Nothing follows the processor lines.
    EXPECT_EQ(at, texts.size());
}
#endif

TEST_F(SystemReportTest, ProcessorLinesByFeatureLevel)
{
    struct Case {
        int level;
        std::vector<std::string> lines;
        int mmx, sse, sse2;
    };
    // Level 0 gives only the no-CPUID line. Levels 1 and 3 differ only in MMX, 4 adds SSE and 5
    // adds SSE2, and the usable flags follow the same steps.
    const Case cases[] = {
        {0, {"ＣＰＵＩＤ命令は使えません"}, 0, 0, 0},
        {1, {"ＭＭＸは使えません", "ＣＰＵベンダ：GenuineIntel", "ＣＰＵ名：Test CPU"}, 0, 0, 0},
        {3, {"ＭＭＸ命令を使用します", "ＣＰＵベンダ：GenuineIntel", "ＣＰＵ名：Test CPU"}, 1, 0, 0},
        {4,
         {"ＭＭＸ命令を使用します", "ＳＳＥ命令が使用可能です", "ＣＰＵベンダ：GenuineIntel", "ＣＰＵ名：Test CPU"},
         1, 1, 0},
        {5,
         {"ＭＭＸ命令を使用します", "ＳＳＥ命令が使用可能です", "ＳＳＥ２命令が使用可能です",
          "ＣＰＵベンダ：GenuineIntel", "ＣＰＵ名：Test CPU"},
         1, 1, 1},
    };
    for (const Case& c : cases) {
        // The capture is restarted so that each case sees only its own lines.
        StartLog();
        WriteProcessorFeatureLines(Probe(c.level, "GenuineIntel", "Test CPU"));
        EXPECT_EQ(Texts(), c.lines) << "level " << c.level;
        int mmx = -1, sse = -1, sse2 = -1;
        GetProcessorFeatures(&mmx, &sse, &sse2);
        EXPECT_EQ(mmx, c.mmx) << "level " << c.level;
        EXPECT_EQ(sse, c.sse) << "level " << c.level;
        EXPECT_EQ(sse2, c.sse2) << "level " << c.level;
    }
    // Without a brand text there is no name line.
    StartLog();
    WriteProcessorFeatureLines(Probe(1, "AuthenticAMD", ""));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ＭＭＸは使えません", "ＣＰＵベンダ：AuthenticAMD"}));
}

TEST(OperatingSystemTable, VersionsGiveTheirTextAndCode)
{
    struct Case {
        uint32_t platform, major, minor;
        char service;
        const char* text;
        int code;
    };
    // Codes below 4 belong to platforms 0 and 1, where the service letter changes only the text.
    // Platform 2 codes start at 260. Versions outside the table, such as 10.0 or 1/4.50, give an
    // empty text.
    const Case cases[] = {
        {0, 3, 10, ' ', "3.1", 0},       {1, 4, 0, ' ', "95", 1},          {1, 4, 0, 'C', "95OSR2", 1},
        {1, 4, 10, ' ', "98", 2},        {1, 4, 10, 'A', "98SE", 2},       {1, 4, 90, ' ', "Me", 3},
        {2, 3, 51, ' ', "NT 3.51", 260}, {2, 4, 0, ' ', "4.0", 261},       {2, 5, 0, ' ', "2000", 262},
        {2, 5, 1, ' ', "XP", 263},       {2, 6, 0, ' ', "Vista", 264},     {2, 6, 1, 'L', "7", 265},
        {2, 10, 0, ' ', "", 777},        {1, 4, 50, ' ', "", 777},
    };
    for (const Case& c : cases) {
        int code = 777;  // left as it was when the version is not in the table
        EXPECT_STREQ(OperatingSystemSuffix(c.platform, c.major, c.minor, c.service, &code), c.text)
            << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(code, c.code) << c.platform << " " << c.major << "." << c.minor;
    }
}

TEST_F(SystemReportTest, FailingVersionQueryLeavesThePlainName)
{
    qzp::control::FailCall("GetVersionExA");
    // Zeroed first so that the check below shows the failing report did not assign a code.
    g_osCode = 0;
    WriteSystemReport();
    auto texts = Texts();
    ASSERT_GE(texts.size(), 4u);
    // With the version query failing, the line has no suffix, build 0 and no host text.
    EXPECT_EQ(texts[3], "ＯＳ  Windows ( Build 0  )");
    EXPECT_EQ(g_osCode, 0);
}

TEST_F(SystemReportTest, MemoryReportGivesTheHostsPhysicalMemory)
{
    // 265 selects the extended memory query, as the next test shows.
    g_osCode = 265;
    qzp::control::ClearDebuggerOutput();
    WriteMemoryReport();
    double freeMB = 0, totalMB = 0;
    GetSystemInfoText(nullptr, nullptr, nullptr, &freeMB, &totalMB);
    uint64_t total = HostTotalMemory();
    // Compared exactly against the sysinfo total divided by 1048576.
    EXPECT_DOUBLE_EQ(totalMB, static_cast<double>(total) / 1048576.0);
    EXPECT_GT(freeMB, 0.0);
    EXPECT_LE(freeMB, totalMB);

    auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", totalMB, freeMB);
    EXPECT_EQ(texts[0], expected);
    // The free amount also goes to the debugger output on its own.
    std::string debug = qzp::control::DebuggerOutput();
    char freeText[64];
    std::snprintf(freeText, sizeof(freeText), "%.2fMB\n", freeMB);
    ASSERT_GE(debug.size(), std::strlen(freeText));
    EXPECT_EQ(debug.substr(debug.size() - std::strlen(freeText)), freeText);
}

TEST_F(SystemReportTest, MemoryQueryChoiceFollowsTheSystemVersion)
{
    struct Case {
        int osCode;
        const char* failing;   // the query made to fail
        const char* hidden;    // hidden from Kernel32's exports
        bool figures;          // whether the report still has figures
    };
    const Case cases[] = {
        {265, "GlobalMemoryStatus", nullptr, true},     // the extended query is used
        {265, "GlobalMemoryStatusEx", nullptr, true},   // no total from it: the plain query
        {265, "GlobalMemoryStatus", "GlobalMemoryStatusEx", false},
        {263, "GlobalMemoryStatusEx", nullptr, true},
        {261, "GlobalMemoryStatus", nullptr, false},    // before 262 only the plain query
    };
    for (const Case& c : cases) {
        // Faults from the previous case are cleared before this case's fault is set.
        qzp::control::ClearFaults();
        g_osCode = c.osCode;
        qzp::control::FailCall(c.failing);
        if (c.hidden != nullptr) qzp::control::HideFunction("Kernel32.dll", c.hidden);
        WriteMemoryReport();
        double freeMB = -1, totalMB = -1;
        GetSystemInfoText(nullptr, nullptr, nullptr, &freeMB, &totalMB);
        if (c.figures) {
            EXPECT_DOUBLE_EQ(totalMB, static_cast<double>(HostTotalMemory()) / 1048576.0) << c.osCode << " " << c.failing;
        } else {
            EXPECT_EQ(totalMB, 0.0) << c.osCode << " " << c.failing;
            EXPECT_EQ(freeMB, 0.0) << c.osCode << " " << c.failing;
        }
    }
    // Each report adds one line, so five cases give five lines; the last case has no figures and
    // reports zeros.
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[4], "メモリ総量:0.00MB  空きメモリ領域:0.00MB ");
}

TEST_F(SystemReportTest, ReportEndsEvenWithoutTheMillisecondTimer)
{
    // The clock measurement waits on the tick count; without it, it must not wait forever.
    RestoreTimerPeriod();
    // The table is reloaded with timeGetTime hidden, so the report runs with no tick count.
    ReleaseSystemFunctionTable();
    qzp::control::HideFunction("winmm.dll", "timeGetTime");
    LoadSystemFunctionTable();
    EXPECT_EQ(WriteSystemReport(), 0);
    int cpuMHz = -1;
    GetSystemInfoText(nullptr, nullptr, &cpuMHz, nullptr, nullptr);
    // Without the tick count the speed comes out as 0 MHz, while the OS code is still found.
    EXPECT_EQ(cpuMHz, 0);
    EXPECT_EQ(g_osCode, 265);
}
