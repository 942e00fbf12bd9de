#include "QzpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../QzpFaults.h"
#include "../System/QzpKernelObject.h"
#include "../System/QzpLastError.h"
#include "QzpPath.h"

namespace qzp {
namespace {

struct FileObject;

// Every file this process holds open, so that share modes can be checked the way the
// system checks them. Guarded by g_openLock, which is also held across the existence
// check and the open itself so that two threads cannot both pass the check.
std::mutex g_openLock;
std::vector<FileObject*> g_openFiles;

// ReadFile calls made so far (for the control surface: a test can tell whether data came
// from the disk or from a cache above it).
std::atomic<uint64_t> g_readFileCalls{0};

// Reads held back by the control surface: while paused, ReadFile waits before it reads.
std::atomic<bool> g_readsPaused{false};
std::mutex g_pauseLock;
std::condition_variable g_pauseChanged;

void WaitWhileReadsPaused()
{
    if (!g_readsPaused.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> hold(g_pauseLock);
    g_pauseChanged.wait(hold, [] { return !g_readsPaused.load(std::memory_order_acquire); });
}

// A delayed fault for the control surface: this many more opens succeed, then one fails
// (-1: none armed). Guarded by g_openLock.
int g_opensBeforeFailure = -1;

struct FileObject : KernelObjectBase {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;
    DWORD share = 0;

    ~FileObject() override
    {
        {
            std::lock_guard<std::mutex> hold(g_openLock);
            for (size_t i = 0; i < g_openFiles.size(); ++i) {
                if (g_openFiles[i] == this) {
                    g_openFiles.erase(g_openFiles.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
        if (descriptor >= 0) close(descriptor);
    }
};

constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;

// Whether an open with `access`/`share` may coexist with an open that is already there.
// Opens that ask for no data access (attribute queries) take no part in sharing.
bool SharingAllows(DWORD access, DWORD share, const FileObject& open)
{
    if ((access & kDataAccess) == 0 || (open.access & kDataAccess) == 0) return true;
    if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return false;
    if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

bool SameFile(const FileObject& open, const struct stat& info)
{
    return open.device == info.st_dev && open.inode == info.st_ino;
}

// Caller holds g_openLock.
bool SharingAllowsAll(const struct stat& info, DWORD access, DWORD share)
{
    for (const FileObject* open : g_openFiles) {
        if (SameFile(*open, info) && !SharingAllows(access, share, *open)) return false;
    }
    return true;
}

// Leaves `code` as the calling thread's last error and answers the failed open.
HANDLE FailWith(DWORD code)
{
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void*,
                   DWORD creationDisposition, DWORD, HANDLE)
{
    if (fileName == nullptr || fileName[0] == '\0') return FailWith(ERROR_PATH_NOT_FOUND);
    if (faults::ShouldFail("CreateFileA")) return FailWith(ERROR_ACCESS_DENIED);
    std::string host = HostPathFromWindows(fileName);
    if (host.empty()) return FailWith(ERROR_INVALID_NAME);  // not Shift-JIS

    int flags = O_CLOEXEC;
    bool read = (desiredAccess & GENERIC_READ) != 0;
    bool write = (desiredAccess & GENERIC_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;

    std::lock_guard<std::mutex> hold(g_openLock);
    if (g_opensBeforeFailure >= 0 && g_opensBeforeFailure-- == 0) return FailWith(ERROR_ACCESS_DENIED);
    struct stat info;
    bool exists = stat(host.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    switch (creationDisposition) {
    case CREATE_NEW:
        if (exists) return FailWith(ERROR_FILE_EXISTS);
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        if (!exists) return FailWith(ERROR_FILE_NOT_FOUND);
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!exists || !write) return FailWith(exists ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        flags |= O_TRUNC;
        break;
    default:
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    // The share check comes before the open, so a refused open never empties the file.
    if (exists && !SharingAllowsAll(info, desiredAccess, shareMode)) return FailWith(ERROR_SHARING_VIOLATION);

    int descriptor = open(host.c_str(), flags, 0666);
    if (descriptor < 0) return FailWith(LastErrorFromErrno(errno, (flags & O_CREAT) != 0));
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(descriptor);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    auto* file = new FileObject{};
    file->descriptor = descriptor;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->access = desiredAccess;
    file->share = shareMode;
    g_openFiles.push_back(file);
    return file;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* written, void* overlapped)
{
    if (written != nullptr) *written = 0;
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || overlapped != nullptr || (buffer == nullptr && count != 0)) return FALSE;
    if (faults::ShouldFail("WriteFile")) return FALSE;
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = write(file->descriptor, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (written != nullptr) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, void* overlapped)
{
    if (read != nullptr) *read = 0;
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || overlapped != nullptr || (buffer == nullptr && count != 0)) return FALSE;
    g_readFileCalls.fetch_add(1, std::memory_order_relaxed);
    WaitWhileReadsPaused();
    if (faults::ShouldFail("ReadFile")) return FALSE;
    char* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = ::read(file->descriptor, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (read != nullptr) *read = done;
            return FALSE;
        }
        if (n == 0) break;  // end of file
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD moveMethod)
{
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || faults::ShouldFail("SetFilePointer")) return INVALID_SET_FILE_POINTER;
    int64_t offset = distance;
    if (distanceHigh != nullptr) {
        uint64_t combined = (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                            static_cast<uint32_t>(distance);
        offset = static_cast<int64_t>(combined);
    }
    int whence = moveMethod == FILE_BEGIN ? SEEK_SET
                 : moveMethod == FILE_CURRENT ? SEEK_CUR
                 : moveMethod == FILE_END     ? SEEK_END
                                              : -1;
    if (whence < 0) return INVALID_SET_FILE_POINTER;
    off_t position = lseek(file->descriptor, static_cast<off_t>(offset), whence);
    if (position < 0) return INVALID_SET_FILE_POINTER;
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
    return static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh)
{
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || faults::ShouldFail("GetFileSize")) return INVALID_FILE_SIZE;
    struct stat info;
    if (fstat(file->descriptor, &info) != 0) return INVALID_FILE_SIZE;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL DeleteFileA(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') return FALSE;
    if (faults::ShouldFail("DeleteFileA")) return FALSE;
    std::string host = HostPathFromWindows(fileName);
    if (host.empty()) return FALSE;  // not Shift-JIS: the last error says so
    std::lock_guard<std::mutex> hold(g_openLock);
    struct stat info;
    if (stat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return FALSE;
    for (const FileObject* open : g_openFiles) {
        if (SameFile(*open, info) && !(open->share & FILE_SHARE_DELETE)) return FALSE;
    }
    return unlink(host.c_str()) == 0 ? TRUE : FALSE;
}

void FailCreateFileAfter(int successes)
{
    std::lock_guard<std::mutex> hold(g_openLock);
    g_opensBeforeFailure = successes;
}

void PauseFileReads(bool paused)
{
    {
        std::lock_guard<std::mutex> hold(g_pauseLock);
        g_readsPaused.store(paused, std::memory_order_release);
    }
    g_pauseChanged.notify_all();
}

uint64_t ReadFileCallCount() { return g_readFileCalls.load(std::memory_order_relaxed); }

}  // namespace qzp
