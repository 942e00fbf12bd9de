// The calling thread's last-error code: what a failing platform call leaves for the caller
// to read with GetLastError. Calls set it only when they fail, as the system does, so read
// it only after a failure.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
// A name the system cannot express or accept (for example a host path holding a backslash).
constexpr DWORD ERROR_INVALID_NAME = 123;

DWORD GetLastError();
void SetLastError(DWORD code);

// ---- The codes the file calls leave, and how they come from the host ---------------------
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

// The last-error code for a host errno value; `creating`: a missing name means a missing
// folder (ERROR_PATH_NOT_FOUND) rather than a missing file.
DWORD LastErrorFromErrno(int error, bool creating);

}  // namespace qzp
