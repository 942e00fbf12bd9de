// qzapack list, unpack and verify: the archive is read into memory and opened with the
// engine's own reader in memory mode; the folder tree is walked with the reader's searches
// and every file read through its entry streams, so the tool sees exactly what a game sees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "QzArchive.h"
#include "QzArchiveCompress.h"
#include "QzaCommands.h"
#include "QzaHost.h"
#include "QzaNames.h"
#include "QzaProgress.h"

namespace {

// Folders nested deeper than this are taken for a loop in a broken directory table.
constexpr int kMaxDepth = 128;

struct ArchiveItem {
    std::string innerPath;                 // Shift-JIS, components joined by '\\'
    std::string hostPath;                  // UTF-8, components joined by '/'; empty when refused
    std::vector<std::string> hostComponents;
    bool isDirectory = false;
    ArchiveFileEntry entry{};              // files
};

struct OpenedArchive {
    std::vector<unsigned char> image;
    ArchiveContext context{};
    bool open = false;
    bool shiftJis = true;
    ~OpenedArchive()
    {
        if (open) CloseArchive(&context);
    }
};

// Reads the whole file into image and opens the reader on it. The context is given a pointer into
// image, so image is not changed after opening.
bool OpenArchiveImage(const std::string& path, const std::string& key, OpenedArchive* archive)
{
    std::string error;
    if (!ReadHostFile(path, &archive->image, &error)) {
        std::fprintf(stderr, "qzapack: %s\n", error.c_str());
        return false;
    }
    // An empty file is turned away before the reader sees it, and an empty key string is passed as
    // null.
    if (archive->image.empty() ||
        OpenArchiveFromMemory(&archive->context, archive->image.data(), archive->image.size(),
                              key.empty() ? nullptr : key.c_str()) != 0) {
        std::fprintf(stderr, "qzapack: %s: cannot open: not an archive of versions 0-5, damaged, or the key does "
                             "not match\n", path.c_str());
        return false;
    }
    archive->open = true;
    const ArchiveCharset charset = archive->context.charset;
    // Archives that name no charset are read as Shift-JIS too. The result tells UnpackNameProblem
    // how to read the stored names.
    archive->shiftJis = charset == CharsetShiftJis || charset == CharsetDefault;
    return true;
}

// Joins path parts without a leading separator: Join("", "a", '/') is "a", and Join("d", "a", '/')
// is "d/a".
std::string Join(const std::string& a, const std::string& b, char separator)
{
    return a.empty() ? b : a + separator + b;
}

// Walks one folder and, depth first, the folders in it. Names that unpack would refuse are
// listed in `problems` and not descended into or looked up.
void Collect(OpenedArchive* archive, const ArchiveItem& folder, int depth, std::vector<ArchiveItem>* items,
             std::vector<std::string>* problems)
{
    // This is the number of records in the file table. The walk collects at most this many items.
    // A sound tree gives one fewer, because the root's own record is no item. Example: with 5
    // records a sound tree yields 4 items, and a fifth means some folder was reached twice.
    const size_t entries = archive->context.fileTableSize / ArchiveFileEntrySize(archive->context.header.version);
    if (items->size() + 1 > entries) return;  // reported by CollectAll
    if (depth > kMaxDepth) {
        problems->push_back(PrintableArchiveName(folder.innerPath) + ": folders nested too deep");
        return;
    }
    const bool root = folder.innerPath.empty();
    // The root is listed with "*". A folder "a\\b" is listed with "a\\b\\*", in the archive's own
    // backslash form.
    const std::string pattern = root ? std::string("*") : folder.innerPath + "\\*";
    FileInfo info{};
    const SearchValue search = BeginArchiveSearch(&archive->context, pattern.c_str(), &info);
    if (search == -1) {
        problems->push_back(PrintableArchiveName(folder.innerPath) + ": the folder cannot be listed");
        return;
    }
    // The search starts with "." (and ".." outside the root); those are no entries.
    int position = 0;
    std::vector<ArchiveItem> found;
    int result = 0;
    // The first pass uses the entry that BeginArchiveSearch filled in, and each later pass fetches
    // the next one. Any nonzero result ends the loop. position counts every entry, skipped ones
    // too.
    for (; result == 0; result = NextArchiveSearch(search, &info), ++position) {
        // strnlen bounds the name by the array, so a name with no terminator in info.name is cut
        // at the array's end.
        const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
        // Only "." in the first place and ".." in the second are skipped. Such a name anywhere
        // else reaches the name check and is refused there.
        if ((position == 0 && name == ".") || (position == 1 && !root && name == "..")) continue;
        ArchiveItem item;
        item.isDirectory = info.isDirectory != 0;
        item.innerPath = Join(folder.innerPath, name, '\\');
        std::string hostName;
        // hostName receives the UTF-8 form used for every host path below this one. A refused name
        // also cuts off everything inside it.
        const std::string problem = UnpackNameProblem(name, archive->shiftJis, &hostName);
        if (!problem.empty()) {
            const std::string where = root ? std::string() : PrintableArchiveName(folder.innerPath) + "\\";
            problems->push_back(where + PrintableArchiveName(name) + ": " + problem);
            continue;
        }
        item.hostComponents = folder.hostComponents;
        item.hostComponents.push_back(hostName);
        item.hostPath = Join(folder.hostPath, hostName, '/');
        // Files are looked up once more by path to fill entry with their sizes, times and
        // compressed size. Folders need none of this.
        if (!item.isDirectory && FindArchiveEntry(&archive->context, item.innerPath.c_str(), &item.entry) != 0) {
            problems->push_back(item.hostPath + ": listed but cannot be found");
            continue;
        }
        // Items are gathered first and the search is ended before any descent, so no two searches
        // are open at once.
        found.push_back(item);
    }
    EndArchiveSearch(search);
    for (const ArchiveItem& item : found) {
        if (items->size() + 1 > entries) return;
        // A folder is pushed before its contents, so unpack creates it before writing into it.
        items->push_back(item);
        if (item.isDirectory) Collect(archive, item, depth + 1, items, problems);
    }
}

// Walks from the root, whose item has an empty innerPath and empty host path. Afterwards it flags
// a walk that hit the record cap.
void CollectAll(OpenedArchive* archive, std::vector<ArchiveItem>* items, std::vector<std::string>* problems)
{
    ArchiveItem root;
    root.isDirectory = true;
    Collect(archive, root, 0, items, problems);
    // Every entry but the root's own is listed once in a sound tree; more means a folder
    // is reached twice, and the walk is cut short.
    const size_t entries = archive->context.fileTableSize / ArchiveFileEntrySize(archive->context.header.version);
    if (items->size() + 1 > entries) problems->push_back("the folder tree lists entries more than once");
}

// Versions below 2 have no compressed storage, so pressDataSize is not consulted for them.
bool IsCompressed(const OpenedArchive& archive, const ArchiveFileEntry& entry)
{
    return archive.context.header.version >= 2 && entry.pressDataSize != kArchiveNone;
}

// The whole content of one file through an entry stream; false when it cannot be opened or
// gives another size than its entry says.
bool ReadEntry(OpenedArchive* archive, const ArchiveItem& item, std::vector<unsigned char>* bytes, std::string* error)
{
    // Reads through the same stream a game would use. bytes is sized up front from the entry, so a
    // stream that gives more is caught before any copy overruns it.
    ArchiveEntryStream stream{};
    if (OpenArchiveEntry(&stream, &archive->context, item.innerPath.c_str(), 0) != 0) {
        *error = "the reader cannot open it";
        return false;
    }
    bytes->assign(item.entry.dataSize, 0);
    size_t total = 0;
    for (;;) {
        unsigned char chunk[1 << 16];
        const size_t n = ReadArchiveEntry(&stream, chunk, sizeof(chunk));
        if (n == 0) break;
        // The first test also catches a reader that returns more than it was asked for.
        if (n > sizeof(chunk) || total + n > bytes->size()) {
            EndArchiveEntry(&stream);
            *error = "the reader gives more bytes than its size";
            return false;
        }
        std::memcpy(bytes->data() + total, chunk, n);
        total += n;
    }
    EndArchiveEntry(&stream);
    // Example: an entry saying 100 bytes whose stream ends after 60 fails here with "gives 60 of
    // 100 bytes".
    if (total != bytes->size()) {
        *error = "the reader gives " + std::to_string(total) + " of " + std::to_string(bytes->size()) + " bytes";
        return false;
    }
    return true;
}

void ReportProblems(const std::string& archivePath, const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "qzapack: %s: %s\n", archivePath.c_str(), problem.c_str());
    }
}

// Times are shown in UTC. A zero time, or one that cannot be converted, gives 19 spaces, the width
// of a formatted time, so the listing's columns stay aligned.
std::string FormatTime(uint64_t fileTime)
{
    if (fileTime == 0) return "                   ";
    const struct timespec time = TimespecFromFileTime(fileTime);
    struct tm parts {};
    char text[32];
    if (gmtime_r(&time.tv_sec, &parts) == nullptr ||
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts) == 0) {
        return "                   ";
    }
    return text;
}

// ---- Unpack: checks and writes ----------------------------------------------------------

// Opens the folder of `components` minus the last below `top`, never following a link.
int OpenParent(int top, const std::vector<std::string>& components)
{
    // Works on a copy of top, so the caller's descriptor stays open. Each level is opened relative
    // to the one before, and the one before is then closed. For components {"a", "b", "f"} it
    // returns a/b. A link or a missing folder on the way gives -1.
    int fd = dup(top);
    for (size_t i = 0; fd >= 0 && i + 1 < components.size(); ++i) {
        const int next = openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}

// What stands in the way of writing `item` below the target, or empty.
std::string UnpackObstacle(int top, const ArchiveItem& item, bool force)
{
    // Checks each existing level with fstatat without following links, stepping down by openat.
    // The first level that does not exist yet ends the check with no problem.
    int fd = top < 0 ? -1 : dup(top);
    std::string problem;
    for (size_t i = 0; fd >= 0 && i < item.hostComponents.size(); ++i) {
        const bool last = i + 1 == item.hostComponents.size();
        struct stat info {};
        if (fstatat(fd, item.hostComponents[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) break;  // not there yet
        if (S_ISLNK(info.st_mode)) {
            problem = "a symbolic link is in the way";
        } else if (!last || item.isDirectory) {
            if (!S_ISDIR(info.st_mode)) problem = "exists and is not a folder";
        } else if (!S_ISREG(info.st_mode)) {
            problem = "exists and is not a plain file";
        } else if (!force) {
            problem = "exists (use --force to replace it)";
        }
        if (!problem.empty() || last) break;
        const int next = openat(fd, item.hostComponents[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd >= 0) close(fd);
    return problem;
}

// Creates one folder or file below top. The file is always made new with O_EXCL, so an existing
// file is never written through.
bool WriteItem(int top, const ArchiveItem& item, const std::vector<unsigned char>& bytes, bool force,
               std::string* error)
{
    const int parent = OpenParent(top, item.hostComponents);
    if (parent < 0) {
        *error = ErrnoText(errno);
        return false;
    }
    const char* name = item.hostComponents.back().c_str();
    bool ok = true;
    if (item.isDirectory) {
        // An existing folder is accepted, since UnpackObstacle has already checked that it is a
        // folder.
        if (mkdirat(parent, name, 0755) != 0 && errno != EEXIST) {
            *error = ErrnoText(errno);
            ok = false;
        }
        close(parent);
        return ok;
    }
    // With --force the old file is removed first, because O_EXCL below refuses any existing name.
    // Finding nothing there is no error.
    if (force && unlinkat(parent, name, 0) != 0 && errno != ENOENT) {
        *error = ErrnoText(errno);
        close(parent);
        return false;
    }
    // O_EXCL with O_NOFOLLOW keeps a file or link that appeared after the checks from being
    // written through.
    const int fd = openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    close(parent);
    if (fd < 0) {
        *error = ErrnoText(errno);
        return false;
    }
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        if (n <= 0) {
            *error = ErrnoText(errno);
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    if (ok) {
        struct timespec times[2];
        times[0] = TimespecFromFileTime(item.entry.lastAccessTime);
        times[1] = TimespecFromFileTime(item.entry.lastWriteTime);
        // A zero time in the archive means no time. UTIME_OMIT leaves that time as the system set
        // it.
        if (item.entry.lastAccessTime == 0) times[0].tv_nsec = UTIME_OMIT;
        if (item.entry.lastWriteTime == 0) times[1].tv_nsec = UTIME_OMIT;
        futimens(fd, times);
    }
    // A failing close is reported only when nothing failed before it, so the first error is the
    // one kept.
    if (close(fd) != 0 && ok) {
        *error = ErrnoText(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

// Prints the version line, one line per item in walk order, and then the totals. The stored column
// shows "-" for files kept uncompressed.
int ListArchive(const std::string& archivePath, const std::string& key)
{
    OpenedArchive archive;
    if (!OpenArchiveImage(archivePath, key, &archive)) return 1;
    std::vector<ArchiveItem> items;
    std::vector<std::string> problems;
    CollectAll(&archive, &items, &problems);
    uint64_t files = 0, folders = 0, bytes = 0, stored = 0;
    std::printf("version %u, code page %u\n", archive.context.header.version, archive.context.header.codePage);
    for (const ArchiveItem& item : items) {
        if (item.isDirectory) {
            std::printf("%s %10s %10s  %s/\n", FormatTime(0).c_str(), "<dir>", "", item.hostPath.c_str());
            ++folders;
            continue;
        }
        const bool compressed = IsCompressed(archive, item.entry);
        // This is the file's size inside the archive: the compressed size when compressed,
        // otherwise the content size.
        const uint32_t storedSize = compressed ? item.entry.pressDataSize : item.entry.dataSize;
        std::printf("%s %10u %10s  %s\n", FormatTime(item.entry.lastWriteTime).c_str(), item.entry.dataSize,
                    compressed ? std::to_string(storedSize).c_str() : "-", item.hostPath.c_str());
        ++files;
        bytes += item.entry.dataSize;
        stored += storedSize;
    }
    std::printf("%llu files, %llu folders, %llu bytes (%llu stored)\n", static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(folders), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(stored));
    // Entries whose names cannot be shown on this host are still counted as faults.
    ReportProblems(archivePath, problems);
    // Problems found by the walk make the exit status 1, even though the listing was printed.
    return problems.empty() ? 0 : 1;
}

// Reads each file twice, through the entry stream and straight from the image, and compares the
// two. Compressed files are compared by decoding the stored block, the others byte for byte.
int VerifyArchive(const std::string& archivePath, const std::string& key)
{
    OpenedArchive archive;
    if (!OpenArchiveImage(archivePath, key, &archive)) return 1;
    std::vector<ArchiveItem> items;
    std::vector<std::string> problems;
    CollectAll(&archive, &items, &problems);
    const unsigned char* image = static_cast<const unsigned char*>(GetArchiveImage(&archive.context));
    uint64_t files = 0;
    std::vector<unsigned char> content;
    std::vector<unsigned char> decoded;
    for (const ArchiveItem& item : items) {
        if (item.isDirectory) continue;
        ++files;
        std::string error;
        if (!ReadEntry(&archive, item, &content, &error)) {
            problems.push_back(item.hostPath + ": " + error);
            continue;
        }
        // The same bytes once more, straight from the image, without the entry stream.
        uint64_t offset = 0, size = 0;
        // The location must report the entry's own content size, or the two reads could not be
        // compared.
        if (image == nullptr || GetArchiveFileLocation(&archive.context, item.innerPath.c_str(), &offset, &size) != 0 ||
            size != item.entry.dataSize) {
            problems.push_back(item.hostPath + ": no location for its stored bytes");
            continue;
        }
        const bool compressed = IsCompressed(archive, item.entry);
        const uint64_t storedSize = compressed ? item.entry.pressDataSize : item.entry.dataSize;
        // Checked in an order that cannot overflow: offset first, then storedSize against what is
        // left. Example: a 1000-byte image with offset 900 and storedSize 200 fails, since 200 >
        // 100.
        if (offset > archive.image.size() || storedSize > archive.image.size() - offset) {
            problems.push_back(item.hostPath + ": stored bytes beyond the end of the archive");
            continue;
        }
        if (compressed) {
            decoded.assign(item.entry.dataSize, 0);
            // The decoder must produce exactly dataSize bytes, and they must equal what the stream
            // gave.
            const int64_t n = DecodeCompressedBlockChecked(image + offset, storedSize, decoded.data(), decoded.size());
            if (n != static_cast<int64_t>(item.entry.dataSize) || decoded != content) {
                problems.push_back(item.hostPath + ": the compressed block does not decode to its content");
            }
        } else if (!content.empty() && std::memcmp(image + offset, content.data(), content.size()) != 0) {
            problems.push_back(item.hostPath + ": the reader gives other bytes than are stored");
        }
    }
    if (!problems.empty()) {
        ReportProblems(archivePath, problems);
        return 1;
    }
    std::printf("%s: OK, %llu files in %zu entries\n", archivePath.c_str(), static_cast<unsigned long long>(files),
                items.size());
    return 0;
}

// Collects everything and checks it first, for duplicate host names and for obstacles under the
// target. If any check fails nothing is written. Only then is the target made and each item
// written in walk order.
int UnpackArchive(const std::string& archivePath, const std::string& folder, const std::string& key, bool force)
{
    OpenedArchive archive;
    if (!OpenArchiveImage(archivePath, key, &archive)) return 1;
    std::vector<ArchiveItem> items;
    std::vector<std::string> problems;
    CollectAll(&archive, &items, &problems);

    std::set<std::string> seen;
    uint64_t total = 0;
    for (const ArchiveItem& item : items) {
        // Two archive names can turn into the same host path, and unpacking both would replace one
        // with the other.
        if (!seen.insert(item.hostPath).second) problems.push_back(item.hostPath + ": two entries of this name");
        if (!item.isDirectory) total += item.entry.dataSize;
    }
    struct stat info {};
    int top = -1;
    // An existing target is opened and checked. A missing target is created only after all checks
    // pass.
    if (lstat(folder.c_str(), &info) == 0) {
        top = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            std::fprintf(stderr, "qzapack: %s: not a folder that can be opened\n", folder.c_str());
            return 1;
        }
    } else if (errno != ENOENT) {
        std::fprintf(stderr, "qzapack: %s: %s\n", folder.c_str(), ErrnoText(errno).c_str());
        return 1;
    }
    for (const ArchiveItem& item : items) {
        // A target that does not exist yet has nothing in its way.
        const std::string obstacle = top < 0 ? std::string() : UnpackObstacle(top, item, force);
        if (!obstacle.empty()) problems.push_back(folder + "/" + item.hostPath + ": " + obstacle);
    }
    if (!problems.empty()) {
        ReportProblems(archivePath, problems);
        std::fprintf(stderr, "qzapack: nothing was unpacked\n");
        if (top >= 0) close(top);
        return 1;
    }
    if (top < 0) {
        // mkdir fails if the folder appeared after the lstat, and O_NOFOLLOW keeps a link from
        // being used as the target.
        if (mkdir(folder.c_str(), 0755) != 0 ||
            (top = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
            std::fprintf(stderr, "qzapack: %s: %s\n", folder.c_str(), ErrnoText(errno).c_str());
            return 1;
        }
    }

    QzaProgress progress;
    BeginProgress(&progress, "unpacking");
    uint64_t done = 0;
    int status = 0;
    std::vector<unsigned char> content;
    for (const ArchiveItem& item : items) {
        std::string error;
        if (!item.isDirectory && !ReadEntry(&archive, item, &content, &error)) {
            // The progress line is ended first, so the error message starts on its own line.
            EndProgress(&progress);
            std::fprintf(stderr, "qzapack: %s: %s: %s\n", archivePath.c_str(), item.hostPath.c_str(), error.c_str());
            status = 1;
            break;
        }
        // Folders pass empty content, so done counts file bytes only.
        if (item.isDirectory) content.clear();
        if (!WriteItem(top, item, content, force, &error)) {
            EndProgress(&progress);
            std::fprintf(stderr, "qzapack: %s/%s: %s\n", folder.c_str(), item.hostPath.c_str(), error.c_str());
            status = 1;
            break;
        }
        // done uses the same measure as total, the content bytes, so a run that completes ends the
        // bar at 100%.
        done += content.size();
        UpdateProgress(&progress, done, total);
    }
    EndProgress(&progress);
    close(top);
    return status;
}
