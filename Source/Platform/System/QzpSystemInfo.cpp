/*
 * Answers system-information queries from the host. GetSystemInfo uses sysconf, GetVersionExA
 * reports a fixed NT 6.1 version plus uname text, and both memory-status calls use ReadHostMemory.
 * GetLocalTime reads the real clock unless SetFixedLocalTime has pinned a moment. Memory figures
 * are read afresh on every call and nothing is cached. The only shared state is the fixed-time
 * flag and value, both under g_timeLock.
 */
#include "QzpSystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "../QzpFaults.h"

namespace qzp {
namespace {

// The version the stand-in presents: NT 6.1, the newest the engine's table names.
constexpr DWORD kMajorVersion = 6;
constexpr DWORD kMinorVersion = 1;
constexpr DWORD kBuildNumber = 7601;

// A 64-bit process's user address space as the system reports it (128 TiB less 128 KiB).
constexpr uint64_t kUserAddressSpace = 0x7FFFFFFE0000ull;

std::mutex g_timeLock;
// Read and written only under g_timeLock; g_fixedTime counts only while this flag is set.
bool g_timeFixed = false;
SYSTEMTIME g_fixedTime;

// All figures are in bytes. valid is set only when a source gave a non-zero physical total, and
// usedVirtual stays 0 when /proc/self/statm cannot be read.
struct HostMemory {
    uint64_t totalPhys = 0, availPhys = 0, totalSwap = 0, availSwap = 0, usedVirtual = 0;
    bool valid = false;
};

// Physical memory and swap from /proc/meminfo (kB figures), or sysinfo when that file is
// not readable. "MemAvailable" is what a program can still get without swapping, which is
// what the system's "available physical memory" means.
HostMemory ReadHostMemory()
{
    HostMemory memory;
    if (FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        uint64_t memFree = 0, buffers = 0, cached = 0;
        bool haveAvailable = false;
        // Each line is tried against each key in turn. "MemTotal: 16384 kB" gives totalPhys
        // 16777216. "SwapCached:" does not match the "Cached:" pattern because the first
        // characters differ.
        while (std::fgets(line, sizeof(line), file) != nullptr) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) memory.totalPhys = kb * 1024;
            else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                memory.availPhys = kb * 1024;
                haveAvailable = true;
            } else if (std::sscanf(line, "MemFree: %llu kB", &kb) == 1) memFree = kb * 1024;
            else if (std::sscanf(line, "Buffers: %llu kB", &kb) == 1) buffers = kb * 1024;
            else if (std::sscanf(line, "Cached: %llu kB", &kb) == 1) cached = kb * 1024;
            else if (std::sscanf(line, "SwapTotal: %llu kB", &kb) == 1) memory.totalSwap = kb * 1024;
            else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) memory.availSwap = kb * 1024;
        }
        std::fclose(file);
        // Kernels that give no MemAvailable get an estimate instead: free plus buffers plus page
        // cache.
        if (!haveAvailable) memory.availPhys = memFree + buffers + cached;
        // A file without MemTotal leaves valid false, so sysinfo is tried next.
        memory.valid = memory.totalPhys != 0;
    }
    if (!memory.valid) {
        struct sysinfo info;
        if (sysinfo(&info) == 0) {
            // Every sysinfo field is counted in mem_unit; a unit of 0 is taken as 1. For example,
            // totalram 4194304 with unit 4096 gives 16 GiB.
            uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
            memory.totalPhys = info.totalram * unit;
            // sysinfo gives no page cache figure, so available memory here is free plus buffers
            // only.
            memory.availPhys = (info.freeram + info.bufferram) * unit;
            memory.totalSwap = info.totalswap * unit;
            memory.availSwap = info.freeswap * unit;
            memory.valid = memory.totalPhys != 0;
        }
    }
    // Capping availPhys at the total keeps the subtraction in MemoryLoad from going below zero.
    if (memory.availPhys > memory.totalPhys) memory.availPhys = memory.totalPhys;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        unsigned long long pages = 0;
        // The first statm field is the process's total size in pages; multiplied by the page size
        // it becomes bytes.
        if (std::fscanf(file, "%llu", &pages) == 1) {
            memory.usedVirtual = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        }
        std::fclose(file);
    }
    return memory;
}

DWORD MemoryLoad(const HostMemory& memory)
{
    if (memory.totalPhys == 0) return 0;
    // Integer percent, rounded down: a 16 GiB total with 4 GiB available gives 12 * 100 / 16 = 75.
    // A zero total returns 0 instead of dividing.
    return static_cast<DWORD>((memory.totalPhys - memory.availPhys) * 100 / memory.totalPhys);
}

}  // namespace

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr) return;
    // Zeroing first leaves the fields not set below at 0, such as wReserved and
    // wProcessorRevision, and also dwProcessorType on other architectures.
    std::memset(info, 0, sizeof(*info));
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = 8664;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = 586;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; 4096 is used then.
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<void*>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(kUserAddressSpace - 0x10001));
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 1) processors = 1;
    info->dwNumberOfProcessors = static_cast<DWORD>(processors);
    // One bit per online processor, so 4 processors give 0xF. At or above the pointer width every
    // bit is set, because shifting by the full width is undefined.
    info->dwActiveProcessorMask =
        processors >= static_cast<long>(sizeof(uintptr_t) * 8) ? ~static_cast<uintptr_t>(0)
                                                                : (static_cast<uintptr_t>(1) << processors) - 1;
    // Fixed at 64 KiB whatever the host page size is.
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    // Checked before anything is written, so a record with the wrong size is left untouched.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    if (faults::ShouldFail("GetVersionExA")) return FALSE;
    info->dwMajorVersion = kMajorVersion;
    info->dwMinorVersion = kMinorVersion;
    info->dwBuildNumber = kBuildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    struct utsname host;
    if (uname(&host) == 0) {
        std::string text = std::string(host.sysname) + " " + host.release + " " + host.machine;
        // At most 127 bytes are copied and std::string::copy adds no terminator, so the memset
        // above supplies it. If uname fails, the text stays empty.
        text.copy(info->szCSDVersion, sizeof(info->szCSDVersion) - 1);
    }
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    // Unlike the Ex form, this one fills the record even when neither source was read; then the
    // physical and swap figures are all 0.
    if (status == nullptr || faults::ShouldFail("GlobalMemoryStatus")) return;
    HostMemory memory = ReadHostMemory();
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = MemoryLoad(memory);
    status->dwTotalPhys = static_cast<size_t>(memory.totalPhys);
    status->dwAvailPhys = static_cast<size_t>(memory.availPhys);
    // The page file figures are the commit limit: physical memory plus swap.
    status->dwTotalPageFile = static_cast<size_t>(memory.totalPhys + memory.totalSwap);
    status->dwAvailPageFile = static_cast<size_t>(memory.availPhys + memory.availSwap);
    status->dwTotalVirtual = static_cast<size_t>(kUserAddressSpace);
    // Available virtual space is the user address space less the process's current size, and never
    // goes below 0.
    status->dwAvailVirtual = static_cast<size_t>(
        memory.usedVirtual < kUserAddressSpace ? kUserAddressSpace - memory.usedVirtual : 0);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    // dwLength is only checked and never written, so the caller's value stays.
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
    if (faults::ShouldFail("GlobalMemoryStatusEx")) return FALSE;
    HostMemory memory = ReadHostMemory();
    // Reports FALSE when neither /proc/meminfo nor sysinfo gave a physical total.
    if (!memory.valid) return FALSE;
    status->dwMemoryLoad = MemoryLoad(memory);
    status->ullTotalPhys = memory.totalPhys;
    status->ullAvailPhys = memory.availPhys;
    status->ullTotalPageFile = memory.totalPhys + memory.totalSwap;
    status->ullAvailPageFile = memory.availPhys + memory.availSwap;
    status->ullTotalVirtual = kUserAddressSpace;
    status->ullAvailVirtual = memory.usedVirtual < kUserAddressSpace ? kUserAddressSpace - memory.usedVirtual : 0;
    // Always 0.
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time == nullptr) return;
    {
        // The lock covers only the fixed-time check; the real clock is read outside it.
        std::lock_guard<std::mutex> hold(g_timeLock);
        if (g_timeFixed) {
            *time = g_fixedTime;
            return;
        }
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    // localtime_r applies the host time zone and writes only to the local struct, so concurrent
    // callers do not share a buffer.
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    // Truncated, not rounded: 999999999 ns gives 999.
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void SetFixedLocalTime(const SYSTEMTIME* moment)
{
    std::lock_guard<std::mutex> hold(g_timeLock);
    // A null moment clears the pin; the stored g_fixedTime is kept but no longer read.
    g_timeFixed = moment != nullptr;
    if (moment != nullptr) g_fixedTime = *moment;
}
}  // namespace qzp
