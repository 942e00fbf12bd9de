// The host's side of the packer; see QzaHost.h.
#include "QzaHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Files/QzpPath.h"
#include "System/QzpFileTime.h"

namespace {

// 11644473600 seconds from 1601 to 1970, times kStepsPerSecond.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1970-01-01 in FILETIME steps
constexpr uint64_t kStepsPerSecond = 10000000ull;

// write may take fewer bytes than asked, so it loops over the rest and retries on EINTR. A 0
// return is treated as failure so the loop cannot spin forever.
bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ErrnoText(int error) { return std::strerror(error); }

// The conversion itself is done by qzp::FileTimeFromHost. The two 32-bit halves are then joined
// into one value, high half first.
uint64_t FileTimeFromTimespec(const struct timespec& time)
{
    const qzp::FILETIME value = qzp::FileTimeFromHost(time);
    return static_cast<uint64_t>(value.dwHighDateTime) << 32 | value.dwLowDateTime;
}

struct timespec TimespecFromFileTime(uint64_t fileTime)
{
    // Signed, so times before 1970 give a negative step count.
    const int64_t unixSteps = static_cast<int64_t>(fileTime) - static_cast<int64_t>(kFileTimeUnixEpoch);
    int64_t seconds = unixSteps / static_cast<int64_t>(kStepsPerSecond);
    int64_t rest = unixSteps % static_cast<int64_t>(kStepsPerSecond);
    // C++ division truncates toward zero, so a negative remainder borrows one second. For −5
    // steps: seconds 0 and rest −5 become seconds −1 and rest 9999995, which is 999999500 ns.
    if (rest < 0) {
        rest += kStepsPerSecond;
        seconds -= 1;
    }
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(seconds);
    // One step is 100 ns.
    time.tv_nsec = static_cast<long>(rest * 100);
    return time;
}

bool HostFileTimes(const std::string& path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    struct statx info {};
    // AT_SYMLINK_NOFOLLOW reads the link's own times. A birth time is asked for, but stx_mask
    // shows whether the file system returned one; when it did not, creation falls back to the last
    // write time.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_ATIME | STATX_MTIME | STATX_BTIME, &info) != 0) {
        return false;
    }
    auto toTimespec = [](const struct statx_timestamp& t) {
        struct timespec time {};
        time.tv_sec = static_cast<time_t>(t.tv_sec);
        time.tv_nsec = static_cast<long>(t.tv_nsec);
        return time;
    };
    *lastAccess = FileTimeFromTimespec(toTimespec(info.stx_atime));
    *lastWrite = FileTimeFromTimespec(toTimespec(info.stx_mtime));
    *creation = (info.stx_mask & STATX_BTIME) != 0 ? FileTimeFromTimespec(toTimespec(info.stx_btime)) : *lastWrite;
    return true;
}

bool ReadHostFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + ErrnoText(errno);
        return false;
    }
    struct stat info {};
    // The check uses the open descriptor, so it applies to the very file that is read. Folders and
    // special files are refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = path + ": not a regular file";
        close(fd);
        return false;
    }
    bytes->clear();
    // The stat size is only a capacity hint. The loop reads until end of file, so a file that
    // changes size is still read as it is.
    bytes->reserve(static_cast<size_t>(info.st_size));
    // A 64 KiB buffer on the stack, per read.
    unsigned char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": " + ErrnoText(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    close(fd);
    return true;
}

bool WriteHostFileNew(const std::string& path, const std::vector<unsigned char>& bytes, bool overwrite,
                      std::string* error)
{
    if (!overwrite) {
        // O_EXCL makes the open fail with EEXIST when the path exists, so an existing file is
        // never opened for writing.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = path + (errno == EEXIST ? ": exists (use --force to replace it)" : ": " + ErrnoText(errno));
            return false;
        }
        const bool written = WriteAll(fd, bytes.data(), bytes.size());
        // errno is saved before close can overwrite it. On failure the partial file is removed,
        // and the error reported is the write's own when the write failed, otherwise close's.
        const int saved = errno;
        if (close(fd) != 0 || !written) {
            unlink(path.c_str());
            *error = path + ": " + ErrnoText(written ? errno : saved);
            return false;
        }
        return true;
    }
    struct stat info {};
    // A folder at the target path is refused before any temporary file is made.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = path + ": is a folder";
        return false;
    }
    // mkstemp replaces the six X's and creates the file beside the target. The rename then stays
    // inside one folder and puts the new file in place in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        *error = temporary + ": " + ErrnoText(errno);
        return false;
    }
    // Sets the same 0644 mode that the no-overwrite path passes to open.
    fchmod(fd, 0644);
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    const int saved = errno;
    // On any failure the temporary file is removed and the old file at `path` is left as it was.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = written ? errno : saved;
        unlink(temporary.c_str());
        *error = path + ": " + ErrnoText(reason);
        return false;
    }
    return true;
}

bool ResolveKeyString(const KeySources& sources, std::string* key, bool* haveKey, std::string* error)
{
    std::string text;
    *haveKey = false;
    // Both sources given is an error before any file is read.
    if (sources.keyArgument != nullptr && sources.keyFile != nullptr) {
        *error = "give the key either with --key or with --key-file, not both";
        return false;
    }
    if (sources.keyArgument != nullptr) {
        text = sources.keyArgument;
    } else if (sources.keyFile != nullptr) {
        std::vector<unsigned char> bytes;
        if (!ReadHostFile(sources.keyFile, &bytes, error)) return false;
        text.assign(bytes.begin(), bytes.end());
        // Only the first line counts: "fromfile\nsecond line\n" gives "fromfile".
        const size_t end = text.find_first_of("\r\n");
        if (end != std::string::npos) text.resize(end);
    } else if (sources.environment != nullptr) {
        text = sources.environment;
    }
    // An empty text from the chosen source means no key; it does not fall back to the next source.
    // An empty key file therefore gives no key even when QZAPACK_KEY is set.
    if (text.empty()) {
        key->clear();
        return true;
    }
    // Arguments and environment values are C strings, so only a key file can bring a zero byte
    // here.
    if (text.find('\0') != std::string::npos) {
        *error = "the key holds a zero byte";
        return false;
    }
    // Converts from UTF-8 into `key`. A key with no Shift-JIS form is an error.
    if (!qzp::ShiftJisFromUtf8(text, key)) {
        *error = "the key has no Shift-JIS form";
        return false;
    }
    *haveKey = true;
    return true;
}
