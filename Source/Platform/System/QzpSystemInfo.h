// System information: processors, the system's version, memory status and the local time.
//
// The host is presented as an NT 6.1 system (the newest version the engine's table knows,
// so its modern paths run), with the real host named in the service text. Processor count
// and memory figures are the host's own.
//
// Faults (control::FailCall): "GetVersionExA", "GlobalMemoryStatus", "GlobalMemoryStatusEx".
// Time: control::FixLocalTime makes GetLocalTime report a given moment.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

// ---- Processors ---------------------------------------------------------------------
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    uintptr_t dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;  // logical processors online
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
void GetSystemInfo(SYSTEM_INFO* info);

// ---- Version ------------------------------------------------------------------------
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];     // service text: here the host system, e.g. "Linux 6.1.0 x86_64"
};
// FALSE when the caller's size field is not sizeof(OSVERSIONINFOA).
BOOL GetVersionExA(OSVERSIONINFOA* info);

// ---- Memory -------------------------------------------------------------------------
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // percent of physical memory in use
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
    size_t dwTotalVirtual;
    size_t dwAvailVirtual;
};
// Fills every field (dwLength included). Under an injected fault it leaves the record as
// it was, as a failing query would.
void GlobalMemoryStatus(MEMORYSTATUS* status);

struct MEMORYSTATUSEX {
    DWORD dwLength;  // set by the caller to sizeof(MEMORYSTATUSEX), 64
    DWORD dwMemoryLoad;
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalPageFile;
    uint64_t ullAvailPageFile;
    uint64_t ullTotalVirtual;
    uint64_t ullAvailVirtual;
    uint64_t ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64, "MEMORYSTATUSEX is 64 bytes long");
// FALSE when dwLength is not 64.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// ---- Local time ---------------------------------------------------------------------
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1-12
    WORD wDayOfWeek;  // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* time);

// ---- For the control surface ----------------------------------------------------------
// Makes GetLocalTime report this moment from now on (null: the real local time again).
void SetFixedLocalTime(const SYSTEMTIME* moment);

}  // namespace qzp
