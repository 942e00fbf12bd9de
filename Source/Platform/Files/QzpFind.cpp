#include "QzpFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../QzpFaults.h"
#include "../System/QzpCodePage.h"
#include "../System/QzpLastError.h"
#include "QzpFile.h"
#include "QzpPath.h"

namespace qzp {
namespace {

// Length in bytes of the Shift-JIS character at `text` (1 or 2; a lead byte at the end
// stands alone).
size_t CharLength(const char* text)
{
    return IsShiftJisLeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0' ? 2 : 1;
}

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

bool SameChar(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength) return false;
    if (aLength == 1) return Upper(static_cast<unsigned char>(*a)) == Upper(static_cast<unsigned char>(*b));
    return a[0] == b[0] && a[1] == b[1];  // the trail byte is no letter, whatever its value
}

// Glob matching by characters, with one remembered '*' to fall back to.
bool GlobMatches(const char* pattern, const char* name)
{
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        const size_t nameLength = CharLength(name);
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
            continue;
        }
        if (*pattern != '\0') {
            const size_t patternLength = CharLength(pattern);
            if (*pattern == '?' || SameChar(pattern, patternLength, name, nameLength)) {
                pattern += patternLength;
                name += nameLength;
                continue;
            }
        }
        if (starPattern == nullptr) return false;
        // Let the last '*' take one more character of the name.
        starName += CharLength(starName);
        name = starName;
        pattern = starPattern;
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// Searches in progress; a HANDLE from FindFirstFileA points at one of these.
struct FindObject {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};
std::mutex g_findLock;
std::set<FindObject*> g_finds;

// Upper-cased bytes, for the listing order.
std::string SortKey(const char* name)
{
    std::string key;
    for (const char* at = name; *at != '\0';) {
        const size_t length = CharLength(at);
        key += length == 1 ? static_cast<char>(Upper(static_cast<unsigned char>(*at))) : at[0];
        if (length == 2) key += at[1];
        at += length;
    }
    return key;
}

int DotRank(const char* name)
{
    if (std::strcmp(name, ".") == 0) return 0;
    if (std::strcmp(name, "..") == 0) return 1;
    return 2;
}

bool ListedBefore(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    const int rankA = DotRank(a.cFileName), rankB = DotRank(b.cFileName);
    if (rankA != rankB) return rankA < rankB;
    const std::string keyA = SortKey(a.cFileName), keyB = SortKey(b.cFileName);
    if (keyA != keyB) return keyA < keyB;
    return std::strcmp(a.cFileName, b.cFileName) < 0;
}

// The find data of one host entry; false when it cannot be looked at.
bool Describe(const std::string& hostPath, const std::string& windowsName, WIN32_FIND_DATAA* data)
{
    struct statx info;
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(AT_FDCWD, hostPath.c_str(), AT_STATX_SYNC_AS_STAT, mask, &info) != 0 &&
        statx(AT_FDCWD, hostPath.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, mask, &info) != 0) {
        return false;
    }
    std::memset(data, 0, sizeof(*data));
    const bool folder = S_ISDIR(info.stx_mode);
    data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.stx_mode & S_IWUSR) == 0) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    auto toTimespec = [](const struct statx_timestamp& t) {
        struct timespec ts;
        ts.tv_sec = static_cast<time_t>(t.tv_sec);
        ts.tv_nsec = static_cast<long>(t.tv_nsec);
        return ts;
    };
    data->ftLastWriteTime = FileTimeFromHost(toTimespec(info.stx_mtime));
    data->ftLastAccessTime = FileTimeFromHost(toTimespec(info.stx_atime));
    data->ftCreationTime =
        (info.stx_mask & STATX_BTIME) != 0 ? FileTimeFromHost(toTimespec(info.stx_btime)) : data->ftLastWriteTime;
    const uint64_t size = folder ? 0 : info.stx_size;
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::memcpy(data->cFileName, windowsName.c_str(), windowsName.size() + 1);
    return true;
}

HANDLE FailWith(DWORD code)
{
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool WildcardMatches(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr) return false;
    if (GlobMatches(pattern, name)) return true;
    // "name.*" also matches "name": the extension part may be missing altogether.
    const size_t length = std::strlen(pattern);
    if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*') {
        // The '.' is a single-byte character unless it is the trail byte of a pair; a trail
        // byte is never 0x2E, so the test on bytes is safe.
        const std::string shorter(pattern, length - 2);
        return GlobMatches(shorter.c_str(), name);
    }
    return false;
}

HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData)
{
    if (fileName == nullptr || findData == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (faults::ShouldFail("FindFirstFileA")) return FailWith(ERROR_ACCESS_DENIED);
    // Split at the last separator, walking by characters so that a trail byte 0x5C stays
    // with its lead byte.
    const std::string text(fileName);
    size_t nameStart = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text.c_str() + i)) {
        if (text[i] == '\\' || text[i] == '/') nameStart = i + 1;
    }
    if (nameStart == 0 && text.size() >= 2 && text[1] == ':') nameStart = 2;  // "C:*.txt"
    std::string folder = text.substr(0, nameStart);
    const std::string pattern = text.substr(nameStart);
    std::string unused;
    if (!Utf8FromShiftJis(pattern, &unused)) return FailWith(ERROR_INVALID_NAME);
    if (pattern.empty()) return FailWith(ERROR_FILE_NOT_FOUND);
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) folder += '.';
    const std::string hostFolder = HostPathFromWindows(folder.c_str());
    if (hostFolder.empty()) return INVALID_HANDLE_VALUE;  // not Shift-JIS: the last error says so

    DIR* dir = opendir(hostFolder.c_str());
    if (dir == nullptr) return FailWith(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                            : LastErrorFromErrno(errno, false));
    auto* find = new FindObject;
    while (dirent* entry = readdir(dir)) {
        std::string windowsName;
        // A host name holding a backslash, or a character Shift-JIS lacks, has no Windows
        // form and is left out.
        if (std::strchr(entry->d_name, '\\') != nullptr || !ShiftJisFromUtf8(entry->d_name, &windowsName)) continue;
        if (windowsName.size() >= MAX_PATH) continue;
        if (!WildcardMatches(pattern.c_str(), windowsName.c_str())) continue;
        WIN32_FIND_DATAA data;
        const std::string hostPath = hostFolder + (hostFolder.back() == '/' ? "" : "/") + entry->d_name;
        if (Describe(hostPath, windowsName, &data)) find->entries.push_back(data);
    }
    closedir(dir);
    if (find->entries.empty()) {
        delete find;
        return FailWith(ERROR_FILE_NOT_FOUND);
    }
    std::sort(find->entries.begin(), find->entries.end(), ListedBefore);
    *findData = find->entries[0];
    find->next = 1;
    std::lock_guard<std::mutex> hold(g_findLock);
    g_finds.insert(find);
    return find;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData)
{
    std::lock_guard<std::mutex> hold(g_findLock);
    auto* find = static_cast<FindObject*>(handle);
    if (g_finds.count(find) == 0 || findData == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (faults::ShouldFail("FindNextFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    std::lock_guard<std::mutex> hold(g_findLock);
    auto* find = static_cast<FindObject*>(handle);
    if (g_finds.count(find) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (faults::ShouldFail("FindClose")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_finds.erase(find);
    delete find;
    return TRUE;
}

}  // namespace qzp
