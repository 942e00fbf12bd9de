// The native file backend: the current directory, folder searches, and the table of the
// twelve native entries.
#include <cstring>

#include "../../../Platform/Files/QzpDirectory.h"
#include "../../../Platform/Files/QzpFind.h"
#include "../../../Platform/System/QzpFileTime.h"
#include "../QzMemory.h"
#include "QzFileWin.h"
#include "QzFileWinInternal.h"

namespace {

// Joins the two 32-bit halves into one 64-bit count.
uint64_t FileTimeValue(const qzp::FILETIME& time)
{
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// A null info is allowed, so a search can still advance without details being stored.
void FillInfo(const qzp::WIN32_FIND_DATAA& data, FileInfo* info)
{
    if (info == nullptr) return;
    // The find data's name always fits: both hold 260 bytes with the terminator.
    static_assert(sizeof(info->name) >= sizeof(data.cFileName), "a found name fits the FileInfo");
    // Copies the name together with its terminator.
    std::memcpy(info->name, data.cFileName, std::strlen(data.cFileName) + 1);
    info->isDirectory = (data.dwFileAttributes & qzp::FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
    info->size = static_cast<uint64_t>(data.nFileSizeLow) | (static_cast<uint64_t>(data.nFileSizeHigh) << 32);
    info->creationTime = LocalDateFromFileTime(FileTimeValue(data.ftCreationTime));
    info->lastWriteTime = LocalDateFromFileTime(FileTimeValue(data.ftLastWriteTime));
}

}  // namespace

// The UTC value is shifted to local time, then split into fields; if either conversion fails the
// record comes back all zero. Weekday and milliseconds are not kept.
DateRecord LocalDateFromFileTime(uint64_t fileTime)
{
    DateRecord date{};
    qzp::FILETIME utc;
    utc.dwLowDateTime = static_cast<qzp::DWORD>(fileTime);
    utc.dwHighDateTime = static_cast<qzp::DWORD>(fileTime >> 32);
    qzp::FILETIME local;
    qzp::SYSTEMTIME fields;
    if (!qzp::FileTimeToLocalFileTime(&utc, &local) || !qzp::FileTimeToSystemTime(&local, &fields)) return date;
    date.Year = fields.wYear;
    date.Mon = fields.wMonth;
    date.Day = fields.wDay;
    date.Hour = fields.wHour;
    date.Min = fields.wMinute;
    date.Sec = fields.wSecond;
    return date;
}

// Nonzero on success, 0 on failure, as the system call gives.
int NativeChangeDir(const char* path) { return qzp::SetCurrentDirectoryA(path); }

int NativeGetDir(char* buffer)
{
    // The system's answer: the length, or the size needed when 260 bytes are too few (the
    // buffer is then left as it was), or 0.
    return static_cast<int>(qzp::GetCurrentDirectoryA(kFilePathBytes, buffer));
}

// -1 when nothing matches or the pattern is refused; otherwise the system handle, carried as a
// SearchValue for NativeFindNext and NativeFindClose.
SearchValue NativeFindFirst(const char* pattern, FileInfo* info)
{
    qzp::WIN32_FIND_DATAA data;
    qzp::HANDLE find = qzp::FindFirstFileA(pattern, &data);
    if (find == qzp::INVALID_HANDLE_VALUE) return -1;
    FillInfo(data, info);
    return reinterpret_cast<SearchValue>(find);
}

// -1 both at the end of the list and on an error.
int NativeFindNext(SearchValue search, FileInfo* info)
{
    qzp::WIN32_FIND_DATAA data;
    if (!qzp::FindNextFileA(reinterpret_cast<qzp::HANDLE>(search), &data)) return -1;
    FillInfo(data, info);
    return 0;
}

int NativeFindClose(SearchValue search) { return qzp::FindClose(reinterpret_cast<qzp::HANDLE>(search)) ? 0 : -1; }

const StreamFunctionTable* GetNativeStreamFunctionTable()
{
    // A function-local static, built once; its entries must stay in the field order of
    // StreamFunctionTable.
    static const StreamFunctionTable table = {
        NativeOpen, NativeClose,   NativeTell,   NativeSeek,      NativeRead,     NativeEof,
        NativeIdleCheck, NativeChangeDir, NativeGetDir, NativeFindFirst, NativeFindNext, NativeFindClose,
    };
    return &table;
}
