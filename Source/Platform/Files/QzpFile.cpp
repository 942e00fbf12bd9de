#include "QzpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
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

// Handles opened for reading only keep the bytes of their last host read, so that a run of
// small reads (a decoder's 4, 8 and 13 bytes) costs one read of the host. Reads of this many
// bytes or more go straight to the caller's buffer.
constexpr DWORD kReadBufferBytes = 16 * 1024;

struct FileObject : KernelObjectBase {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;
    DWORD share = 0;

    // The file position is the handle's own (reads and writes go to the host at it), so
    // moving it costs no system call. Guarded by `lock`, as is the read buffer: a handle
    // used by two threads at once sees its calls one after the other.
    std::mutex lock;
    uint64_t position = 0;
    std::unique_ptr<unsigned char[]> buffer;  // read-only handles, made on first use
    uint64_t bufferStart = 0;                 // file offset of buffer[0]
    DWORD bufferLength = 0;                   // valid bytes; 0: nothing held
    // Set (under g_openLock) when this process changes the file through another handle;
    // the held bytes are then dropped before the next read.
    std::atomic<bool> bufferStale{false};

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

// The file behind `info` was changed (written or emptied) by this process: every other
// handle on it drops the bytes it holds. Caller holds g_openLock.
void MarkBuffersStale(const struct stat& info, const FileObject* changer)
{
    for (FileObject* open : g_openFiles) {
        if (open != changer && SameFile(*open, info)) open->bufferStale.store(true, std::memory_order_release);
    }
}

void MarkBuffersStale(const FileObject& changer)
{
    struct stat info {};
    info.st_dev = changer.device;
    info.st_ino = changer.inode;
    std::lock_guard<std::mutex> hold(g_openLock);
    MarkBuffersStale(info, &changer);
}

// Leaves `code` as the calling thread's last error and answers the failed open.
HANDLE FailWith(DWORD code)
{
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

// Keeps an open descriptor as a new file handle. Caller holds g_openLock.
HANDLE AdoptDescriptor(int descriptor, const struct stat& info, DWORD access, DWORD share)
{
    auto* file = new FileObject{};
    file->descriptor = descriptor;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->access = access;
    file->share = share;
    g_openFiles.push_back(file);
    return file;
}

// OPEN_EXISTING, the way nearly every file is opened: the name as written is opened at
// once, and only when that finds nothing are its components matched case-insensitively.
// Nothing is created or emptied, so the share check can come after the open. Caller holds
// g_openLock.
HANDLE OpenExisting(const std::string& written, int flags, DWORD access, DWORD share)
{
    std::string host = written;
    int descriptor = open(host.c_str(), flags);
    if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        host = HostPathMatchingCase(written);
        if (host != written) descriptor = open(host.c_str(), flags);
    }
    struct stat info;
    if (descriptor < 0) {
        const int openError = errno;
        if (stat(host.c_str(), &info) != 0) return FailWith(ERROR_FILE_NOT_FOUND);
        if (S_ISDIR(info.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
        return FailWith(LastErrorFromErrno(openError, false));
    }
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(descriptor);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    if (!SharingAllowsAll(info, access, share)) {
        close(descriptor);
        return FailWith(ERROR_SHARING_VIOLATION);
    }
    return AdoptDescriptor(descriptor, info, access, share);
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void*,
                   DWORD creationDisposition, DWORD, HANDLE)
{
    if (fileName == nullptr || fileName[0] == '\0') return FailWith(ERROR_PATH_NOT_FOUND);
    if (faults::ShouldFail("CreateFileA")) return FailWith(ERROR_ACCESS_DENIED);
    const std::string written = HostPathAsWritten(fileName);
    if (written.empty()) return FailWith(ERROR_INVALID_NAME);  // not Shift-JIS

    int flags = O_CLOEXEC;
    bool read = (desiredAccess & GENERIC_READ) != 0;
    bool write = (desiredAccess & GENERIC_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;

    // Every other disposition may create or empty the file, so the name is resolved and the
    // file looked at before anything is done to it.
    const std::string host = creationDisposition == OPEN_EXISTING ? written : HostPathMatchingCase(written);

    std::lock_guard<std::mutex> hold(g_openLock);
    if (g_opensBeforeFailure >= 0 && g_opensBeforeFailure-- == 0) return FailWith(ERROR_ACCESS_DENIED);
    if (creationDisposition == OPEN_EXISTING) return OpenExisting(written, flags, desiredAccess, shareMode);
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
    // An emptied file: bytes other handles hold are gone.
    if ((flags & O_TRUNC) != 0) MarkBuffersStale(info, nullptr);
    return AdoptDescriptor(descriptor, info, desiredAccess, shareMode);
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* written, void* overlapped)
{
    if (written != nullptr) *written = 0;
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || overlapped != nullptr || (buffer == nullptr && count != 0)) return FALSE;
    if (faults::ShouldFail("WriteFile")) return FALSE;
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    bool failed = false;
    {
        std::lock_guard<std::mutex> hold(file->lock);
        while (done < count) {
            ssize_t n = pwrite(file->descriptor, bytes + done, count - done,
                               static_cast<off_t>(file->position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<DWORD>(n);
        }
        file->position += done;
    }
    if (done > 0) MarkBuffersStale(*file);
    if (written != nullptr) *written = done;
    return failed ? FALSE : TRUE;
}

namespace {

// Reads from the host at `offset` until `count` bytes came or the end of the file; the
// bytes read. `failed` is set when the host refused (after the bytes that came before).
DWORD ReadAt(int descriptor, unsigned char* destination, DWORD count, uint64_t offset, bool* failed)
{
    DWORD done = 0;
    while (done < count) {
        ssize_t n = pread(descriptor, destination + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *failed = true;
            break;
        }
        if (n == 0) break;  // end of file
        done += static_cast<DWORD>(n);
    }
    return done;
}

// Copies what the read buffer holds at the file position (up to `count` bytes) and moves
// the position past it; the bytes copied. Caller holds file->lock.
DWORD TakeFromBuffer(FileObject* file, unsigned char* destination, DWORD count)
{
    if (count == 0 || file->bufferLength == 0 || file->position < file->bufferStart ||
        file->position >= file->bufferStart + file->bufferLength) {
        return 0;
    }
    const uint64_t offset = file->position - file->bufferStart;
    const DWORD take = static_cast<DWORD>(std::min<uint64_t>(count, file->bufferLength - offset));
    std::memcpy(destination, file->buffer.get() + offset, take);
    file->position += take;
    return take;
}

// A read through a handle opened for reading only: from the buffer where it holds the
// bytes; a small remainder by filling the buffer once, a large one straight from the host.
// Caller holds file->lock.
BOOL ReadBuffered(FileObject* file, unsigned char* destination, DWORD count, DWORD* read)
{
    if (file->bufferStale.exchange(false, std::memory_order_acq_rel)) file->bufferLength = 0;
    DWORD done = TakeFromBuffer(file, destination, count);
    const DWORD remaining = count - done;
    bool failed = false;
    if (remaining >= kReadBufferBytes) {
        const DWORD got = ReadAt(file->descriptor, destination + done, remaining, file->position, &failed);
        done += got;
        file->position += got;
    } else if (remaining > 0) {
        // One host read, however short: a short one means the file ends there (asking again
        // would only hear so a second time), and a full one holds more than `remaining`.
        if (!file->buffer) file->buffer.reset(new unsigned char[kReadBufferBytes]);
        ssize_t got = 0;
        do {
            got = pread(file->descriptor, file->buffer.get(), kReadBufferBytes, static_cast<off_t>(file->position));
        } while (got < 0 && errno == EINTR);
        failed = got < 0;
        file->bufferStart = file->position;
        file->bufferLength = got > 0 ? static_cast<DWORD>(got) : 0;
        done += TakeFromBuffer(file, destination + done, remaining);
    }
    if (read != nullptr) *read = done;
    return failed ? FALSE : TRUE;
}

}  // namespace

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, void* overlapped)
{
    if (read != nullptr) *read = 0;
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || overlapped != nullptr || (buffer == nullptr && count != 0)) return FALSE;
    g_readFileCalls.fetch_add(1, std::memory_order_relaxed);
    WaitWhileReadsPaused();
    if (faults::ShouldFail("ReadFile")) return FALSE;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::lock_guard<std::mutex> hold(file->lock);
    if ((file->access & kDataAccess) == GENERIC_READ) return ReadBuffered(file, bytes, count, read);
    bool failed = false;
    const DWORD got = ReadAt(file->descriptor, bytes, count, file->position, &failed);
    file->position += got;
    if (read != nullptr) *read = got;
    return failed ? FALSE : TRUE;
}

namespace {

// The size of the file behind a handle, from the host; false when it cannot tell.
bool HostSize(const FileObject& file, uint64_t* size)
{
    struct stat info;
    if (fstat(file.descriptor, &info) != 0) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

}  // namespace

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
    if (moveMethod != FILE_BEGIN && moveMethod != FILE_CURRENT && moveMethod != FILE_END) {
        return INVALID_SET_FILE_POINTER;
    }
    std::lock_guard<std::mutex> hold(file->lock);
    // The base: the start, the handle's own position, or the end as the host has it now
    // (another handle or process may have grown the file since this one last looked).
    uint64_t base = 0;
    if (moveMethod == FILE_CURRENT) base = file->position;
    if (moveMethod == FILE_END && !HostSize(*file, &base)) return INVALID_SET_FILE_POINTER;
    // A position before the start, or beyond what the host's offsets can hold, is refused
    // and the position stays where it was.
    // (The distance's size is taken in unsigned arithmetic, where INT64_MIN has one too.)
    constexpr uint64_t kLargest = static_cast<uint64_t>(INT64_MAX);
    const bool back = offset < 0;
    const uint64_t size = back ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    if (back ? size > base : size > kLargest - base) return INVALID_SET_FILE_POINTER;
    const uint64_t position = back ? base - size : base + size;
    file->position = position;
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    return static_cast<DWORD>(position & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh)
{
    FileObject* file = KernelObjectAs<FileObject>(handle);
    if (file == nullptr || faults::ShouldFail("GetFileSize")) return INVALID_FILE_SIZE;
    // Asked of the host every time: the size may have changed through another handle or
    // another process, and a caller asks once per open, not once per read.
    uint64_t size = 0;
    if (!HostSize(*file, &size)) return INVALID_FILE_SIZE;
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
