// Searching a folder: FindFirstFileA / FindNextFileA / FindClose over the host's folders.
//
// The pattern is a Windows path in Shift-JIS whose last component may hold the wildcards
// '*' (any run of characters, none included) and '?' (exactly one character; a double-byte
// character counts as one). Letters match without regard to ASCII case, and a pattern
// ending in ".*" also matches names without a dot, so "*.*" matches everything. Folders
// list "." and ".." as the system does. Names come back in Shift-JIS; a host name that has
// no Shift-JIS form is not listed. Entries come sorted: ".", "..", then the others in the
// order of their upper-case bytes.
//
// Faults (control::FailCall): "FindFirstFileA", "FindNextFileA", "FindClose".
#pragma once

#include "../QzpTypes.h"
#include "QzpFile.h"
#include "../System/QzpFileTime.h"

namespace qzp {

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;

constexpr DWORD ERROR_NO_MORE_FILES = 18;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;     // the host's birth time where it keeps one, else last write
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];  // always empty: no short names here
};

// The first match, or INVALID_HANDLE_VALUE with the last error ERROR_FILE_NOT_FOUND (no
// match, or an empty name part), ERROR_PATH_NOT_FOUND (no such folder) or
// ERROR_INVALID_NAME (the pattern is not Shift-JIS).
HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData);
// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* findData);
// Ends a search; FALSE with ERROR_INVALID_HANDLE for a value that is no open search.
BOOL FindClose(HANDLE find);

// The matching rule alone: `pattern` and `name` in Shift-JIS.
bool WildcardMatches(const char* pattern, const char* name);

}  // namespace qzp
