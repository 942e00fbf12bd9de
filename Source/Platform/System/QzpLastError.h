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

}  // namespace qzp
