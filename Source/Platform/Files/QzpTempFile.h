// The temporary folder and unique temporary file names.
//
// Faults (control::FailCall): "GetTempPathA", "GetTempFileNameA".
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;

// The host's temporary folder (TMPDIR when it holds an absolute path, else /tmp) in
// Windows form, Shift-JIS, ending in a backslash. Returns the length copied (without the
// terminator); when `buffer` is null or `bufferLength` too small, nothing is written and
// the size needed (with the terminator) comes back; 0 on failure (ERROR_INVALID_NAME
// when the folder has no Windows form).
DWORD GetTempPathA(DWORD bufferLength, char* buffer);

// Makes "<pathName>\<prefix><hex>.tmp": the first three characters of `prefix` and the
// number in upper-case hex without leading zeros. With `unique` 0 a number is chosen and
// the file is created empty (so the name is taken); with a non-zero `unique` only its low
// 16 bits are used and nothing is created. `tempFileName` holds MAX_PATH bytes. Returns
// the number used, or 0: ERROR_BUFFER_OVERFLOW when the name would not fit, the error of
// the create (ERROR_PATH_NOT_FOUND for a missing folder), ERROR_INVALID_NAME for text
// that is not Shift-JIS, ERROR_FILE_EXISTS when every number is taken.
UINT GetTempFileNameA(const char* pathName, const char* prefix, UINT unique, char* tempFileName);

}  // namespace qzp
