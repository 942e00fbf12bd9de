// The process's current directory, in Windows form.
//
// The platform keeps it: the host is asked once, and again after SetCurrentDirectoryA, so
// GetCurrentDirectoryA costs no system call. A change made behind the platform's back (a
// chdir by other code) is therefore not seen until ForgetCurrentDirectory is called.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

// Copies the current directory ("C:\...", in Shift-JIS) into buffer; returns its length,
// or the size needed (with the terminator) when the buffer is too small, or 0 on failure.
// A current directory whose host path holds a backslash in a name, or a character that
// Shift-JIS lacks, has no Windows form: 0, with the last error ERROR_INVALID_NAME
// (System/QzpLastError.h).
DWORD GetCurrentDirectoryA(DWORD bufferSize, char* buffer);
// Names are Shift-JIS; one that is not fails with ERROR_INVALID_NAME.
BOOL SetCurrentDirectoryA(const char* path);

// ---- For the control surface ----------------------------------------------------------
// The next GetCurrentDirectoryA asks the host again (after a chdir made by other code).
void ForgetCurrentDirectory();

}  // namespace qzp
