// The calling thread's last error: the code a failing call leaves behind, read with
// GetLastError right after the failure (a later call may change it); 0 means no error.
// (ERROR_SUCCESS, the name of 0, comes with the XInput declarations.)
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

DWORD GetLastError();
void SetLastError(DWORD code);

// The last-error code for a host errno value (for the calls that run over POSIX).
DWORD LastErrorFromErrno(int error, bool creating);

}  // namespace qzp
