#include "QzpDirectory.h"

#include <unistd.h>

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
    return chdir(HostPathFromWindows(path).c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace qzp
