// Files opened by path: the Windows file calls over POSIX descriptors.
//
// A file handle is a kernel object, so CloseHandle closes it. Share modes are honoured
// between the opens of this process: an open that the share mode of an earlier open (or
// its own share mode against an earlier open's access) does not allow fails, as does
// deleting a file that is open without FILE_SHARE_DELETE. Paths go through QzpPath, so
// "C:\dir\name" and relative names both work, and names are Shift-JIS (a name that is not
// fails with ERROR_INVALID_NAME). OPEN_EXISTING tries the name as written first and looks
// for another case only when that finds nothing.
//
// Each handle keeps its own file position: SetFilePointer with FILE_BEGIN or FILE_CURRENT
// costs no system call; FILE_END and GetFileSize ask the host for the size as it is now.
// A handle opened for reading only keeps up to 16 KiB of the file from its last host read,
// so a run of small reads costs one host read and a move inside those bytes keeps them.
// A write or truncation through any other handle of this process drops the bytes the
// handle keeps, so such a change is always seen by the next read. A change made outside
// the platform (another process, or stdio in this one) is seen once the reader leaves the
// bytes it keeps, as with a stdio stream.
//
// Faults (control::FailCall): "CreateFileA", "ReadFile", "WriteFile", "SetFilePointer",
// "GetFileSize", "DeleteFileA".
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;         // fails when the file exists
constexpr DWORD CREATE_ALWAYS = 2;      // creates, or empties an existing file
constexpr DWORD OPEN_EXISTING = 3;      // fails when the file does not exist
constexpr DWORD OPEN_ALWAYS = 4;        // opens, or creates a missing file
constexpr DWORD TRUNCATE_EXISTING = 5;  // empties an existing file; needs write access

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Move methods of SetFilePointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Opens or creates a file. Returns the handle, or INVALID_HANDLE_VALUE (never null) on
// failure: a missing file or folder, an existing file with CREATE_NEW, a folder, a share
// mode conflict, or no permission. `security`, `flags` and `templateFile` are accepted and
// ignored apart from the attribute bits, which this host has no use for.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Writes all `count` bytes at the file position (unless the disk refuses); `written` gets
// the number written. `overlapped` must be null.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
// Reads up to `count` bytes; at the end of the file it succeeds with 0 bytes read.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);

// Moves the file position. Without `distanceHigh` the distance is a signed 32-bit value;
// with it the two make a signed 64-bit distance and `*distanceHigh` receives the high half
// of the new position. Returns the low half of the new position, or
// INVALID_SET_FILE_POINTER when the handle is bad or the position would be negative.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
// The size's low half (the high half into `sizeHigh` when given), or INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);

// Deletes a file (not a folder). Fails when it is missing or open without FILE_SHARE_DELETE.
BOOL DeleteFileA(const char* fileName);

// ---- For the control surface ----------------------------------------------------------
// ReadFile calls made by the process so far, failed ones included.
uint64_t ReadFileCallCount();
// The next `successes` CreateFileA calls that get as far as the file go on as usual, the
// one after them fails (ERROR_ACCESS_DENIED); a negative count disarms.
void FailCreateFileAfter(int successes);
// While paused, every ReadFile call waits (after it was counted) until reads resume.
void PauseFileReads(bool paused);

}  // namespace qzp
