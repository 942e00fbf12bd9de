#include "QzpTempFile.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../QzpFaults.h"
#include "../System/QzpCodePage.h"
#include "../System/QzpLastError.h"
#include "../System/QzpThread.h"
#include "QzpFile.h"
#include "QzpFind.h"
#include "QzpPath.h"

namespace qzp {
namespace {

// The next number to try for a new temporary file; starts somewhere that differs between
// processes so two programs rarely race for the same names.
std::atomic<unsigned> g_nextUnique{0};

unsigned NextUnique()
{
    unsigned value = g_nextUnique.fetch_add(1, std::memory_order_relaxed);
    if (value == 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned seed = static_cast<unsigned>(now.tv_nsec / 1000) ^ static_cast<unsigned>(getpid()) * 2654435761u;
        unsigned expected = 1;
        // Whoever comes first seeds; the others go on from there.
        g_nextUnique.compare_exchange_strong(expected, seed | 1u, std::memory_order_relaxed);
        value = g_nextUnique.fetch_add(1, std::memory_order_relaxed);
    }
    return value & 0xFFFFu;
}

UINT Fail(DWORD code)
{
    SetLastError(code);
    return 0;
}

}  // namespace

DWORD GetTempPathA(DWORD bufferLength, char* buffer)
{
    if (faults::ShouldFail("GetTempPathA")) return Fail(ERROR_ACCESS_DENIED);
    const char* host = std::getenv("TMPDIR");
    if (host == nullptr || host[0] != '/') host = "/tmp";
    std::string windows = WindowsPathFromHost(host);
    if (windows.empty()) return 0;  // no Windows form: the last error says so
    if (windows.back() != '\\') windows += '\\';
    const DWORD needed = static_cast<DWORD>(windows.size() + 1);
    if (buffer == nullptr || bufferLength < needed) return needed;
    std::memcpy(buffer, windows.c_str(), needed);
    return needed - 1;
}

UINT GetTempFileNameA(const char* pathName, const char* prefix, UINT unique, char* tempFileName)
{
    if (pathName == nullptr || tempFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (faults::ShouldFail("GetTempFileNameA")) return Fail(ERROR_ACCESS_DENIED);
    std::string folder(pathName);
    // Whether the folder already ends in a separator, by characters: "表" ends in 0x5C.
    bool endsInSeparator = false;
    for (size_t i = 0; i < folder.size();) {
        const size_t length = IsShiftJisLeadByte(static_cast<unsigned char>(folder[i])) && i + 1 < folder.size() ? 2 : 1;
        endsInSeparator = length == 1 && (folder[i] == '\\' || folder[i] == '/');
        i += length;
    }
    if (!folder.empty() && !endsInSeparator) folder += '\\';
    std::string start;
    for (const char* at = prefix != nullptr ? prefix : ""; *at != '\0' && start.size() < 3;) {
        const size_t length = IsShiftJisLeadByte(static_cast<unsigned char>(*at)) && at[1] != '\0' ? 2 : 1;
        if (start.size() + length > 3) break;  // a pair that would be cut stays out whole
        start.append(at, length);
        at += length;
    }
    std::string check;
    if (!Utf8FromShiftJis(folder + start, &check)) return Fail(ERROR_INVALID_NAME);

    auto makeName = [&](unsigned number, std::string* name) {
        char digits[8];
        std::snprintf(digits, sizeof(digits), "%X", number);
        *name = folder + start + digits + ".tmp";
        return name->size() < MAX_PATH;
    };
    std::string name;
    if (unique != 0) {
        unique &= 0xFFFFu;
        if (unique == 0) unique = 1;  // low bits all zero: still a fixed name, never "create"
        if (!makeName(unique, &name)) return Fail(ERROR_BUFFER_OVERFLOW);
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        unsigned number = NextUnique();
        if (number == 0) continue;
        if (!makeName(number, &name)) return Fail(ERROR_BUFFER_OVERFLOW);
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;  // the create's own error stays
    }
    return Fail(ERROR_FILE_EXISTS);
}

}  // namespace qzp
