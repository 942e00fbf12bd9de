// File times: FILETIME counts 100-nanosecond intervals since 1601-01-01 00:00 UTC, and the
// conversions to local time and to calendar fields (SYSTEMTIME, System/QzpSystemInfo.h).
//
// Faults (control::FailCall): "FileTimeToLocalFileTime", "FileTimeToSystemTime".
#pragma once

#include <ctime>

#include "../QzpTypes.h"
#include "QzpSystemInfo.h"

namespace qzp {

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Shifts a UTC file time by the host's offset from UTC at that moment (the TZ rules of the
// host, summer time included). FALSE for null arguments or a result outside the range.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// Calendar fields of a file time (no zone shift). FALSE for null arguments or a time with
// the top bit set, as the system refuses those.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// ---- For the platform's own use ----------------------------------------------------------
// A host time stamp (seconds and nanoseconds since 1970 UTC) as a FILETIME.
FILETIME FileTimeFromHost(const struct timespec& time);

}  // namespace qzp
