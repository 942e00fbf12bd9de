#include "QzpDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "../System/QzpLastError.h"
#include "QzpPath.h"

namespace qzp {
namespace {

// The current directory as the platform knows it. The host is asked once (and again after
// each SetCurrentDirectoryA), so that reading it, which the engine does for every file it
// opens by a relative name, costs no system call. Both forms are kept: the Windows form is
// what callers want, and an empty one with its error says that the host path has none.
struct CurrentDirectory {
    std::mutex lock;
    bool known = false;
    std::string windows;  // empty: the host path has no Windows form (or could not be read)
    DWORD error = 0;      // the last error that goes with an empty `windows` (0: leave it be)
};

CurrentDirectory g_current;

// Caller holds g_current.lock.
void ReadFromHost()
{
    char host[PATH_MAX];
    g_current.known = true;
    g_current.windows.clear();
    g_current.error = 0;
    if (getcwd(host, sizeof(host)) == nullptr) return;
    g_current.windows = WindowsPathFromHost(host);
    g_current.error = g_current.windows.empty() ? GetLastError() : 0;
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferSize, char* buffer)
{
    std::lock_guard<std::mutex> hold(g_current.lock);
    if (!g_current.known) ReadFromHost();
    const std::string& windows = g_current.windows;
    if (windows.empty()) {
        if (g_current.error != 0) SetLastError(g_current.error);  // no Windows form: says why
        return 0;
    }
    if (buffer == nullptr || windows.size() + 1 > bufferSize) return static_cast<DWORD>(windows.size() + 1);
    std::memcpy(buffer, windows.c_str(), windows.size() + 1);
    return static_cast<DWORD>(windows.size());
}

BOOL SetCurrentDirectoryA(const char* path)
{
    if (path == nullptr) return FALSE;
    const std::string host = HostPathFromWindows(path);
    if (host.empty()) return FALSE;  // not Shift-JIS: the last error says so
    std::lock_guard<std::mutex> hold(g_current.lock);
    if (chdir(host.c_str()) != 0) {
        SetLastError(LastErrorFromErrno(errno, true));
        return FALSE;
    }
    // Read back lazily: the host's own spelling (links resolved, ".." taken) comes from getcwd.
    g_current.known = false;
    return TRUE;
}

void ForgetCurrentDirectory()
{
    std::lock_guard<std::mutex> hold(g_current.lock);
    g_current.known = false;
}

}  // namespace qzp
