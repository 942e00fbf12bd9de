// The process's current directory, in Windows form.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

// Copies the current directory ("C:\...") into buffer; returns its length, or the size
// needed (with the terminator) when the buffer is too small, or 0 on failure. A current
// directory whose host path holds a backslash in a name has no Windows form: 0, with the
// last error ERROR_INVALID_NAME (System/QzpLastError.h).
DWORD GetCurrentDirectoryA(DWORD bufferSize, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);

}  // namespace qzp
