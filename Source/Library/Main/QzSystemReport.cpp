// The system report written at start-up (engine version, processors, operating system,
// processor features and speed), the memory report, and the getters for what they found.
#include <cstdio>
#include <cstring>

#include "../../Platform/System/QzpDebugOutput.h"
#include "../../Platform/System/QzpModule.h"
#include "../../Platform/System/QzpSystemInfo.h"
#include "QzSystemReport.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QZ_HAVE_X86_PROBE 1
#else
#define QZ_HAVE_X86_PROBE 0
#endif

#include "QzLog.h"
#include "QzTimer.h"

// Stays 1 until WriteSystemReport reads the system information.
int g_processorCount = 1;
// Set by OperatingSystemSuffix through WriteOperatingSystem; WriteMemoryReport compares it with
// the codes in that function's table.
int g_osCode = 0;

namespace {

constexpr int kEngineVersion = 0x310A;
constexpr char kEngineVersionText[] = "3.10a";
constexpr int kDirectXVersion = 0x70000;

// The text and memory figures that GetSystemInfoText hands out. They are zero-filled until the
// reports run.
struct SystemTextRecord {
    char osText[256];
    char cpuName[256];
    uint64_t totalPhysicalMemory;
    uint64_t freePhysicalMemory;
};
SystemTextRecord g_systemText;

// The results of the processor probe and the speed measurement, read by the feature getters.
struct ProcessorFeatures {
    int mmxUsable, sseUsable, sse2Usable;
    int cpuMHz;
    int directXVersion;
};
ProcessorFeatures g_features;

#if QZ_HAVE_X86_PROBE
// The processor answers CPUID when bit 21 of its flags (the ID flag) can be toggled.
bool CanToggleIdFlag()
{
    // Flips bit 21 of the flags register, reads it back, and then writes the original value back,
    // so the flags are left as they were found.
    constexpr unsigned long kIdFlag = 1ul << 21;
#if defined(__x86_64__)
    unsigned long long original = __readeflags();
    __writeeflags(original ^ kIdFlag);
    unsigned long long toggled = __readeflags();
    __writeeflags(original);
#else
    unsigned int original = __readeflags();
    __writeeflags(original ^ kIdFlag);
    unsigned int toggled = __readeflags();
    __writeeflags(original);
#endif
    return ((original ^ toggled) & kIdFlag) != 0;
}

// Writes the four 32-bit result registers one after another into 16 bytes, in the host's byte
// order.
void CopyRegisters(char* out, unsigned a, unsigned b, unsigned c, unsigned d)
{
    std::memcpy(out, &a, 4);
    std::memcpy(out + 4, &b, 4);
    std::memcpy(out + 8, &c, 4);
    std::memcpy(out + 12, &d, 4);
}
#endif

// Measures the processor clock against the tick count over at least 100 ms; 0 when the
// tick count is not available (the wait would never end).
int MeasureCpuMHz()
{
#if QZ_HAVE_X86_PROBE
    // Returns 0 at once when the tick count reports -1.
    if (GetTickMs(0) == -1) return 0;
    // Counts time-stamp ticks across a busy wait of at least 100 ms. Dividing by 100000 turns
    // ticks per 100 ms into ticks per microsecond, which is MHz: 300,000,000 ticks give 3000.
    unsigned long long before = __rdtsc();
    int start = GetTickMs(0);
    // Masking the difference to 31 bits keeps it right when the tick count wraps. A start of
    // 0x7FFFFFF0 and a later reading of 5 give 21.
    while (((GetTickMs(0) - start) & 0x7FFFFFFF) < 100) {
    }
    unsigned long long after = __rdtsc();
    return static_cast<int>(static_cast<double>(after - before) / 100000.0);
#else
    return 0;
#endif
}

void WriteOperatingSystem()
{
    LogAdd("ＯＳ  ");
    // If the call fails the record is zeroed, so the text becomes "Windows ( Build 0  )" with an
    // empty service-pack part.
    qzp::OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    char osText[64] = "Windows";
    if (qzp::GetVersionExA(&version)) {
        const char* suffix = OperatingSystemSuffix(version.dwPlatformId, version.dwMajorVersion,
                                                   version.dwMinorVersion, version.szCSDVersion[0], &g_osCode);
        std::snprintf(osText, sizeof(osText), "Windows%s", suffix);
    } else {
        std::memset(&version, 0, sizeof(version));
    }
    // Forces a terminator onto the service-pack text before it is printed.
    version.szCSDVersion[sizeof(version.szCSDVersion) - 1] = '\0';
    std::snprintf(g_systemText.osText, sizeof(g_systemText.osText), "%s ( Build %d %s )", osText,
                  static_cast<int>(version.dwBuildNumber), version.szCSDVersion);
    LogAddFormatted("%s", g_systemText.osText);
}

}  // namespace

// Returns the text of the first row whose platform matches and whose major and minor versions
// match or are kAny. For example, NT 5.1 gives "XP" and that row's code. With no match it returns
// an empty text and leaves *osCode as it was.
const char* OperatingSystemSuffix(uint32_t platformId, uint32_t major, uint32_t minor, char serviceFirst,
                                  int* osCode)
{
    struct Row {
        uint32_t platformId, major, minor;
        const char* text;
        int code;
    };
    // Windows 9x rows match on the minor version only, NT rows on both.
    constexpr uint32_t kAny = 0xFFFFFFFFu;
    static const Row kRows[] = {
        {qzp::VER_PLATFORM_WIN32s, kAny, kAny, "3.1", 0},
        {qzp::VER_PLATFORM_WIN32_WINDOWS, kAny, 0, "95", 1},
        {qzp::VER_PLATFORM_WIN32_WINDOWS, kAny, 10, "98", 2},
        {qzp::VER_PLATFORM_WIN32_WINDOWS, kAny, 90, "Me", 3},
        {qzp::VER_PLATFORM_WIN32_NT, 3, kAny, "NT 3.51", 0x104},
        {qzp::VER_PLATFORM_WIN32_NT, 4, kAny, "4.0", 0x105},
        {qzp::VER_PLATFORM_WIN32_NT, 5, 0, "2000", 0x106},
        {qzp::VER_PLATFORM_WIN32_NT, 5, 1, "XP", 0x107},
        {qzp::VER_PLATFORM_WIN32_NT, 6, 0, "Vista", 0x108},
        {qzp::VER_PLATFORM_WIN32_NT, 6, 1, "7", 0x109},
    };
    for (const Row& row : kRows) {
        if (row.platformId != platformId) continue;
        if (row.major != kAny && row.major != major) continue;
        if (row.minor != kAny && row.minor != minor) continue;
        if (osCode != nullptr) *osCode = row.code;
        // The first character of the service-pack text picks a variant: 'C' on the 95 row and 'A'
        // on the 98 row.
        if (row.code == 1 && serviceFirst == 'C') return "95OSR2";
        if (row.code == 2 && serviceFirst == 'A') return "98SE";
        return row.text;
    }
    return "";
}

// Zeroes the whole probe first. With no CPUID, or on a non-x86 build, the probe therefore reports
// level 0, no time-stamp counter, and an empty vendor and name.
void ProbeProcessor(ProcessorProbe* probe)
{
    std::memset(probe, 0, sizeof(*probe));
#if QZ_HAVE_X86_PROBE
    if (!CanToggleIdFlag()) return;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0 puts the highest standard leaf in the first register. Leaf 1 is asked for only when
    // that leaf exists; otherwise the features stay 0 and the level stays 1.
    __cpuid(0, a, b, c, d);
    unsigned maxLeaf = a;
    // The vendor text is in the second, fourth and third result words.
    std::memcpy(probe->vendor, &b, 4);
    std::memcpy(probe->vendor + 4, &d, 4);
    std::memcpy(probe->vendor + 8, &c, 4);
    probe->vendor[12] = '\0';
    probe->level = 1;
    unsigned features = 0;
    if (maxLeaf >= 1) {
        __cpuid(1, a, b, c, d);
        features = d;
    }
    // Feature bit 4 marks the time-stamp counter, which MeasureCpuMHz needs.
    probe->hasTimeStampCounter = (features >> 4) & 1;
    // The brand text comes from three extended leaves of 16 bytes each, 48 bytes in all. It is
    // read only when the highest extended leaf reaches the last of the three; otherwise name stays
    // empty.
    __cpuid(0x80000000u, a, b, c, d);
    if (a >= 0x80000004u) {
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            __cpuid(0x80000002u + leaf, a, b, c, d);
            CopyRegisters(probe->name + leaf * 16, a, b, c, d);
        }
        probe->name[48] = '\0';
    }
    // Bits 23, 25 and 26 mark MMX, SSE and SSE2. Each level is granted only on top of the one
    // before it, so SSE2 without SSE still gives level 3.
    if (features & (1u << 23)) {
        probe->level = 3;
        if (features & (1u << 25)) {
            probe->level = 4;
            if (features & (1u << 26)) probe->level = 5;
        }
    }
#endif
}

// Resets the three flags first, then sets them from the level: 3 gives MMX, 4 adds SSE and 5 adds
// SSE2. Level 2, or any other value, falls to the default and writes no feature line.
int WriteProcessorFeatureLines(const ProcessorProbe& probe)
{
    g_features.mmxUsable = g_features.sseUsable = g_features.sse2Usable = 0;
    switch (probe.level) {
    case 0:
        LogAdd("ＣＰＵＩＤ命令は使えません\n");
        break;
    case 1:
        LogAdd("ＭＭＸは使えません\n");
        break;
    case 5:
    case 4:
    case 3:
        LogAdd("ＭＭＸ命令を使用します\n");
        g_features.mmxUsable = 1;
        if (probe.level >= 4) {
            LogAdd("ＳＳＥ命令が使用可能です\n");
            g_features.sseUsable = 1;
        }
        if (probe.level >= 5) {
            LogAdd("ＳＳＥ２命令が使用可能です\n");
            g_features.sse2Usable = 1;
        }
        break;
    default:
        break;
    }
    // The vendor and name are written only when CPUID answered. The vendor goes out in three
    // 4-character pieces, each with its own terminator.
    if (probe.level > 0) {
        LogAdd("ＣＰＵベンダ：");
        for (int piece = 0; piece < 3; ++piece) {
            char text[5];
            std::memcpy(text, probe.vendor + piece * 4, 4);
            text[4] = '\0';
            LogAdd(text);
        }
        LogAdd("\n");
        // The record's CPU name is written only when the processor gave a brand text; otherwise it
        // keeps its earlier contents.
        if (probe.name[0] != '\0') {
            LogAddFormatted("ＣＰＵ名：%s", probe.name);
            std::snprintf(g_systemText.cpuName, sizeof(g_systemText.cpuName), "%s", probe.name);
        }
    }
    return 0;
}

// Writes the report in a fixed order: version, processor count, operating system, timer period,
// speed, and then the processor lines. The operating-system step sets g_osCode, which
// WriteMemoryReport depends on.
int WriteSystemReport()
{
    LogAdd("システムの情報を出力します\n");
    LogIndentIncrease();
    LogAddFormattedNoNewline("ＱＺライブラリ Ver%s\n", kEngineVersionText);

    qzp::SYSTEM_INFO system{};
    qzp::GetSystemInfo(&system);
    g_processorCount = static_cast<int>(system.dwNumberOfProcessors);
    LogAddFormatted("論理プロセッサの数 : %d", g_processorCount);

    WriteOperatingSystem();

    g_features.directXVersion = kDirectXVersion;
    // The finest timer period is set before the speed measurement, so the tick count that its busy
    // wait reads is as fine as the system allows.
    SetFinestTimerPeriod();

    ProcessorProbe probe;
    ProbeProcessor(&probe);
    g_features.cpuMHz = 0;
    // The speed is measured only when there is a time-stamp counter. The log shows MHz divided by
    // 1000 as GHz, so 3000 MHz shows as 3.00.
    if (probe.hasTimeStampCounter) {
        g_features.cpuMHz = MeasureCpuMHz();
        LogAddFormatted("ＣＰＵ動作速度：大体%.2fGHz", g_features.cpuMHz / 1000.0);
    }
    WriteProcessorFeatureLines(probe);

    LogIndentDecrease();
    return 0;
}

int WriteMemoryReport()
{
    uint64_t total = 0, available = 0;
    // From the code of the "2000" row upward, the extended status function is looked up by name in
    // the loaded Kernel32.dll and its 64-bit totals are used.
    if (g_osCode >= 0x106) {
        using StatusEx = qzp::BOOL (*)(qzp::MEMORYSTATUSEX*);
        qzp::HMODULE kernel = qzp::GetModuleHandleA("Kernel32.dll");
        auto statusEx = kernel != nullptr
                            ? reinterpret_cast<StatusEx>(qzp::GetProcAddress(kernel, "GlobalMemoryStatusEx"))
                            : nullptr;
        if (statusEx != nullptr) {
            qzp::MEMORYSTATUSEX status{};
            status.dwLength = sizeof(status);
            if (statusEx(&status)) {
                total = status.ullTotalPhys;
                available = status.ullAvailPhys;
            }
        }
    }
    // A total of 0 (an older system, a missing function or a failed call) falls back to the older
    // status call.
    if (total == 0) {
        qzp::MEMORYSTATUS status{};
        status.dwLength = sizeof(status);
        qzp::GlobalMemoryStatus(&status);
        total = status.dwTotalPhys;
        available = status.dwAvailPhys;
    }
    // Bytes are turned into megabytes by dividing by 1048576 (1024 × 1024).
    double totalMB = static_cast<double>(total) / 1048576.0;
    double freeMB = static_cast<double>(available) / 1048576.0;
    LogAddFormatted("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", totalMB, freeMB);
    char text[64];
    std::snprintf(text, sizeof(text), "%.2fMB\n", freeMB);
    // Only the free figure also goes to the debugger output.
    qzp::OutputDebugStringA(text);
    g_systemText.totalPhysicalMemory = total;
    g_systemText.freePhysicalMemory = available;
    return 0;
}

// Fills each non-null pointer and skips null ones; always returns 0.
int GetSystemVersionInfo(int* engineVersion, int* directXVersion, int* osCode)
{
    if (engineVersion != nullptr) *engineVersion = kEngineVersion;
    if (directXVersion != nullptr) *directXVersion = g_features.directXVersion;
    if (osCode != nullptr) *osCode = g_osCode;
    return 0;
}

// Copies the full 256-byte buffers, so each non-null text pointer must have room for 256 bytes.
// Memory is turned into MB on each call from the stored byte counts.
int GetSystemInfoText(char* osText, char* cpuName, int* cpuMHz, double* freeMemMB, double* totalMemMB)
{
    if (osText != nullptr) std::memcpy(osText, g_systemText.osText, sizeof(g_systemText.osText));
    if (cpuName != nullptr) std::memcpy(cpuName, g_systemText.cpuName, sizeof(g_systemText.cpuName));
    if (cpuMHz != nullptr) *cpuMHz = g_features.cpuMHz;
    if (freeMemMB != nullptr) *freeMemMB = static_cast<double>(g_systemText.freePhysicalMemory) / 1048576.0;
    if (totalMemMB != nullptr) *totalMemMB = static_cast<double>(g_systemText.totalPhysicalMemory) / 1048576.0;
    return 0;
}

int GetProcessorFeatures(int* mmx, int* sse, int* sse2)
{
    if (mmx != nullptr) *mmx = g_features.mmxUsable;
    if (sse != nullptr) *sse = g_features.sseUsable;
    if (sse2 != nullptr) *sse2 = g_features.sse2Usable;
    return 0;
}

int GetMmxUsable() { return g_features.mmxUsable; }
int GetSseUsable() { return g_features.sseUsable; }
int GetSse2Usable() { return g_features.sse2Usable; }
