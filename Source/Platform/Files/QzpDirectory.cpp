#include "QzpDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "../System/QzpLastError.h"
#include "QzpPath.h"

namespace qzp {

DWORD GetCurrentDirectoryA(DWORD bufferSize, char* buffer)
{
    char host[PATH_MAX];
    if (getcwd(host, sizeof(host)) == nullptr) return 0;
    std::string windows = WindowsPathFromHost(host);
    if (windows.empty()) return 0;  // not expressible: the last error says why
    if (buffer == nullptr || windows.size() + 1 > bufferSize) return static_cast<DWORD>(windows.size() + 1);
    std::memcpy(buffer, windows.c_str(), windows.size() + 1);
    return static_cast<DWORD>(windows.size());
}

BOOL SetCurrentDirectoryA(const char* path)
{
    if (path == nullptr) return FALSE;
    const std::string host = HostPathFromWindows(path);
    if (host.empty()) return FALSE;  // not Shift-JIS: the last error says so
    if (chdir(host.c_str()) != 0) {
        SetLastError(LastErrorFromErrno(errno, true));
        return FALSE;
    }
    return TRUE;
}

}  // namespace qzp
